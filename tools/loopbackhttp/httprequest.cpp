/*
 * Looks up request headers by a linear, case-insensitive scan in arrival order; hasHeader() tells
 * an absent header from an empty one, which header() cannot.
 */
#include "loopbackhttp/httprequest.h"

#include <strings.h>

namespace loopback {

std::string HttpRequest::header(const std::string& name) const
{
    for (const auto& h : headers) {
        if (strcasecmp(h.first.c_str(), name.c_str()) == 0) return h.second;
    }
    return "";
}

bool HttpRequest::hasHeader(const std::string& name) const
{
    for (const auto& h : headers) {
        if (strcasecmp(h.first.c_str(), name.c_str()) == 0) return true;
    }
    return false;
}

} // namespace loopback
