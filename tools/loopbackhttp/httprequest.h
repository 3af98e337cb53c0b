#pragma once
// One request as the loopback HTTP server received it, kept for assertions.

#include <string>
#include <utility>
#include <vector>

namespace loopback {

struct HttpRequest {
    std::string method;
    std::string target; // as sent, query included
    std::string path;   // the target without its query, percent-decoded
    std::vector<std::pair<std::string, std::string>> headers; // names lower-cased, arrival order
    std::string body;

    // The first header of that name (case-insensitive), "" when absent.
    std::string header(const std::string& name) const;
    bool hasHeader(const std::string& name) const;
};

} // namespace loopback
