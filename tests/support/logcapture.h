#pragma once
// Collects engine log lines while in scope, from any thread.

#include <mutex>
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

    // A copy: other threads may log while the test reads.
    std::vector<std::string> lines() const;
    bool contains(const std::string& fragment) const;
    void clear();

private:
    int _sink;
    mutable std::mutex _mutex;
    std::vector<std::string> _lines;
};

} // namespace testsupport
