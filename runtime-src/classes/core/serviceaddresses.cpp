/*
 * Builds the two service URLs from one set of scheme and host strings shared by the whole process.
 * Configuring checks each value on its own and stores just those that pass; the getters join the
 * stored strings with fixed ports and paths and check nothing, so all checking has to happen
 * before a value is stored.
 */
#include "core/serviceaddresses.h"

#include <cctype>

#include "cocos2d.h"

namespace {

struct Settings {
    std::string scheme = "https";
    std::string centerHost = "localhost";
    std::string updateHost = "localhost";
};

Settings& settings()
{
    static Settings current;
    return current;
}

// A DNS name or IPv4 address, or an IPv6 address in brackets: nothing that
// could end the authority or start a path, query or user part.
bool isHost(const std::string& host)
{
    // 253 characters is the longest a DNS name can be in text form.
    if (host.empty() || host.size() > 253) return false;
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') return false;
        for (size_t i = 1; i + 1 < host.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(host[i]);
            if (!std::isxdigit(c) && c != ':' && c != '.') return false;
        }
        return true;
    }
    for (unsigned char c : host) {
        if (!std::isalnum(c) && c != '.' && c != '-') return false;
    }
    return host.front() != '.' && host.front() != '-';
}

bool isHostWithPort(const std::string& value)
{
    const size_t colon = value.rfind(':');
    // A colon inside the brackets belongs to the address: "[::1]" goes to isHost whole, while
    // "[::1]:8080" is cut at the colon after the bracket.
    if (colon == std::string::npos || (value.front() == '[' && colon < value.rfind(']'))) return isHost(value);
    const std::string port = value.substr(colon + 1);
    // At most five digits, so stoi below sees no more than 99999 and cannot overflow.
    if (port.empty() || port.size() > 5) return false;
    for (unsigned char c : port) {
        if (!std::isdigit(c)) return false;
    }
    return std::stoi(port) > 0 && std::stoi(port) <= 65535 && isHost(value.substr(0, colon));
}

bool take(const std::string& value, bool valid, const char* what, std::string& slot)
{
    // Tested before valid, because an empty string also fails the scheme and host checks.
    if (value.empty()) return true;
    if (!valid) {
        cocos2d::log("ServiceAddresses::configure refused the %s \"%s\"", what, value.c_str());
        return false;
    }
    slot = value;
    return true;
}

} // namespace

bool ServiceAddresses::configure(const std::string& scheme, const std::string& centerHost,
                                 const std::string& updateHost)
{
    Settings& s = settings();
    bool ok = take(scheme, scheme == "http" || scheme == "https", "scheme", s.scheme);
    // The call to take stands left of &&, so it runs even after an earlier refusal.
    ok = take(centerHost, isHost(centerHost), "central service host", s.centerHost) && ok;
    ok = take(updateHost, isHostWithPort(updateHost), "update service host", s.updateHost) && ok;
    return ok;
}

void ServiceAddresses::reset() { settings() = Settings(); }

std::string ServiceAddresses::getCenterUrl()
{
    const Settings& s = settings();
    return s.scheme + "://" + s.centerHost + ":99/api/";
}

std::string ServiceAddresses::getUpdateUrl()
{
    const Settings& s = settings();
    return s.scheme + "://" + s.updateHost + "/android/";
}
