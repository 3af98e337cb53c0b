// The command line and the service hosts of config.json's init_cfg:
// LaunchOptions::parseCommandLine on arbitrary argument vectors and
// ServiceAddresses::configure on arbitrary scheme and host texts.
// Input: byte 0 holds switches, the rest is split at zero bytes into pieces;
// with bit 0 set the first three pieces are the scheme, the central host and
// the update host, and the pieces after them (all of them otherwise) are the
// arguments. Bit 1 puts the argument vector after a second copy of itself.
// Checked: the option vector of a record recreates the same record (what a
// relaunch relies on); resolved folders are absolute; the service addresses
// always form http(s)://authority/path with an authority that holds nothing
// that ends it or starts a path, query, fragment or user part, and a refused
// value keeps the address it had.

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "cocos2d.h"
#include "core/serviceaddresses.h"
#include "fuzzsupport.h"
#include "launcher/launchoptions.h"

using fuzzsupport::require;

namespace {

void requireSameRecord(const LaunchOptions& a, const LaunchOptions& b)
{
    require(a.getProjectDir() == b.getProjectDir());
    require(a.getScriptFile() == b.getScriptFile());
    // An empty writable path means the project folder, which -workdir writes.
    const auto writable = [](const LaunchOptions& o) {
        return o.getWritablePath().empty() ? o.getProjectDir() : o.getWritablePath();
    };
    require(writable(a) == writable(b));
    require(a.getFrameSize().equals(b.getFrameSize()));
    require(a.getFrameScale() == b.getFrameScale());
    require(a.isShowConsole() == b.isShowConsole());
    require(a.isWriteDebugLogToFile() == b.isWriteDebugLogToFile());
    if (a.isWriteDebugLogToFile()) require(a.getDebugLogFilePath() == b.getDebugLogFilePath());
    require(a.getWindowOffset().equals(b.getWindowOffset()));
    require(a.getDebuggerType() == b.getDebuggerType());
    require(a.isAppMenu() == b.isAppMenu());
    require(a.isResizeWindow() == b.isResizeWindow());
    require(a.isRetinaDisplay() == b.isRetinaDisplay());
    require(a.getBindAddress() == b.getBindAddress());
    require(a.getResourceUrl() == b.getResourceUrl());
    require(a.getSearchPaths() == b.getSearchPaths());
}

bool isHostCharacter(unsigned char c) { return std::isalnum(c) || c == '.' || c == '-'; }

// "scheme://authority" + path, the authority a host name or bracketed IPv6
// address with, where allowed, ":" and a port of 1 to 65535. The authority
// goes to authority.
bool wellFormedUrl(const std::string& url, const std::string& path, bool portAllowed, std::string& authority)
{
    std::string rest;
    if (url.compare(0, 7, "http://") == 0)
        rest = url.substr(7);
    else if (url.compare(0, 8, "https://") == 0)
        rest = url.substr(8);
    else
        return false;
    if (rest.size() <= path.size() || rest.compare(rest.size() - path.size(), path.size(), path) != 0) return false;
    authority = rest.substr(0, rest.size() - path.size());

    std::string host = authority;
    if (portAllowed) {
        const size_t colon = authority.rfind(':');
        const size_t bracket = authority.rfind(']');
        if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
            const std::string port = authority.substr(colon + 1);
            if (port.empty() || port.size() > 5) return false;
            for (unsigned char c : port) {
                if (!std::isdigit(c)) return false;
            }
            if (std::stoi(port) < 1 || std::stoi(port) > 65535) return false;
            host = authority.substr(0, colon);
        }
    }
    if (host.empty()) return false;
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') return false;
        for (size_t i = 1; i + 1 < host.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(host[i]);
            if (!std::isxdigit(c) && c != ':' && c != '.') return false;
        }
        return true;
    }
    for (unsigned char c : host) {
        if (!isHostCharacter(c)) return false;
    }
    return host.front() != '.' && host.front() != '-';
}

void checkServices(const std::string& scheme, const std::string& center, const std::string& update)
{
    ServiceAddresses::reset();
    // A configuration that takes every value, so a refused one has something to keep.
    require(ServiceAddresses::configure("http", "before.example", "before.example:8080"));
    const std::string centerBefore = ServiceAddresses::getCenterUrl();
    const std::string updateBefore = ServiceAddresses::getUpdateUrl();

    const bool taken = ServiceAddresses::configure(scheme, center, update);
    const std::string centerUrl = ServiceAddresses::getCenterUrl();
    const std::string updateUrl = ServiceAddresses::getUpdateUrl();
    std::string centerAuthority;
    std::string updateAuthority;
    require(wellFormedUrl(centerUrl, "/api/", true, centerAuthority));
    require(wellFormedUrl(updateUrl, "/android/", true, updateAuthority));
    require(centerAuthority.size() > 3 && centerAuthority.compare(centerAuthority.size() - 3, 3, ":99") == 0);
    // The central address carries its own port: its host is the rest.
    std::string centerHost = centerAuthority.substr(0, centerAuthority.size() - 3);
    std::string unused;
    require(wellFormedUrl("http://" + centerHost + "/", "/", false, unused));

    const std::string usedScheme = centerUrl.substr(0, centerUrl.find(':'));
    require(updateUrl.compare(0, usedScheme.size() + 3, usedScheme + "://") == 0);
    // Each value is either taken as it is or refused, keeping the old one.
    require(usedScheme == "http" || usedScheme == scheme);
    require(centerHost == "before.example" || centerHost == center);
    require(updateAuthority == "before.example:8080" || updateAuthority == update);
    if (taken) {
        if (!scheme.empty()) require(usedScheme == scheme);
        if (!center.empty()) require(centerHost == center);
        if (!update.empty()) require(updateAuthority == update);
    }
    if (scheme.empty() && center.empty() && update.empty()) {
        require(taken && centerUrl == centerBefore && updateUrl == updateBefore);
    }
}

void checkOptions(const std::vector<std::string>& args)
{
    LaunchOptions options;
    options.parseCommandLine(args);
    (void)LaunchOptions::asksForHelp(args);
    (void)LaunchOptions::findProjectDir(args);

    require(options.getFrameSize().width > 0 && options.getFrameSize().height > 0);
    require(options.getFrameScale() > 0.0f);
    for (const std::string& path : options.getSearchPaths()) {
        require(!path.empty() && path.find(';') == std::string::npos);
    }

    const std::vector<std::string> relaunch = options.makeCommandLineVector();
    LaunchOptions again;
    again.parseCommandLine(relaunch);
    requireSameRecord(options, again);

    options.resolveFolders("/start");
    for (const std::string* dir : {&options.getProjectDir(), &options.getWritablePath()}) {
        require(dir->empty() || (*dir)[0] == '/');
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return fuzzsupport::quietLog(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 8192) return 0;
    std::vector<std::string> pieces;
    std::string piece;
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 0) {
            pieces.push_back(piece);
            piece.clear();
        } else {
            piece += static_cast<char>(data[i]);
        }
    }
    pieces.push_back(piece);

    size_t first = 0;
    if (data[0] & 1) {
        while (pieces.size() < 3) pieces.emplace_back();
        checkServices(pieces[0], pieces[1], pieces[2]);
        first = 3;
    }
    std::vector<std::string> args(pieces.begin() + long(first), pieces.end());
    if (data[0] & 2) {
        std::vector<std::string> twice = args;
        twice.insert(twice.end(), args.begin(), args.end());
        args.swap(twice);
    }
    checkOptions(args);
    return 0;
}
