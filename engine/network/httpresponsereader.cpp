/*
 * Splits a reply into status text, header pairs and body, and enforces one size limit in two
 * places. A Content-Length above the limit sets the over-limit flag as soon as the header arrives;
 * otherwise the running size is checked with each chunk. Nothing clears the flag again, not even a
 * new status line, so later body chunks are refused too.
 */
#include "network/httpresponsereader.h"

#include <cctype>
#include <cstdlib>

namespace cocos2d {
namespace network {

namespace {

bool equalsIgnoringCase(const std::string& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return i == a.size() && b[i] == '\0';
}

// The announced length when the value is a plain decimal number that fits.
bool parseLength(const std::string& value, unsigned long long& length)
{
    // Nineteen digits reach at most 9999999999999999999, below the 64-bit maximum of
    // 18446744073709551615, so the loop cannot overflow. A longer value counts as no announcement,
    // which leaves the limit to appendBody.
    if (value.empty() || value.size() > 19) return false;
    length = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return false;
        length = length * 10 + static_cast<unsigned long long>(c - '0');
    }
    return true;
}

} // namespace

bool HttpResponseReader::addHeaderLine(const char* bytes, size_t size)
{
    std::string line(bytes, size);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.empty()) return true;
    if (line.compare(0, 5, "HTTP/") == 0) {
        _headers.clear();
        _statusText.clear();
        const size_t code = line.find(' ');
        // The reason follows the second space: "HTTP/1.1 404 Not Found" gives "Not Found", while
        // "HTTP/2 200" has none and leaves the text empty.
        const size_t reason = code == std::string::npos ? code : line.find(' ', code + 1);
        if (reason != std::string::npos) _statusText = line.substr(reason + 1);
        return true;
    }
    if (line[0] == ' ' || line[0] == '\t') {
        // A folded continuation of the previous header.
        const size_t start = line.find_first_not_of(" \t");
        if (start != std::string::npos && !_headers.empty()) _headers.back().second += " " + line.substr(start);
        return true;
    }
    const size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0) return true;
    const size_t start = line.find_first_not_of(" \t", colon + 1);
    std::string value = start == std::string::npos ? "" : line.substr(start);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
    std::string name = line.substr(0, colon);
    unsigned long long announced = 0;
    if (equalsIgnoringCase(name, "Content-Length") && parseLength(value, announced) && announced > _maxBodySize) {
        _overLimit = true;
    }
    _headers.emplace_back(std::move(name), std::move(value));
    return !_overLimit;
}

bool HttpResponseReader::appendBody(const char* bytes, size_t size)
{
    // The stored body never exceeds the limit, so this subtraction cannot wrap, whereas adding the
    // two sizes could. With a limit of 10 and 8 bytes held, 2 more fit and 3 are refused whole.
    if (_overLimit || size > _maxBodySize - _body.size()) {
        _overLimit = true;
        return false;
    }
    _body.append(bytes, size);
    return true;
}

} // namespace network
} // namespace cocos2d
