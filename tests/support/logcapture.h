#pragma once
// Collects engine log lines while in scope.

#include <string>
#include <vector>

#include "base/log.h"

namespace testsupport {

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& lines() const { return _lines; }
    bool contains(const std::string& fragment) const;
    void clear() { _lines.clear(); }

private:
    int _sink;
    std::vector<std::string> _lines;
};

} // namespace testsupport
