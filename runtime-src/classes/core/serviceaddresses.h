#pragma once
// The two service addresses the scripts read from UtilEx: the central API
// service (scheme://host:99/api/) and the update service
// (scheme://host[:port]/android/). Scheme and hosts are deployment settings
// of the launch configuration; the scheme is https unless the configuration
// says http. Main thread only.

#include <string>

class ServiceAddresses {
public:
    // Sets what is valid and keeps the rest: the scheme must be "http" or
    // "https", the central host a host name or address, the update host one
    // optionally followed by ":port". Each refused value is logged; false
    // when any was refused. An empty value keeps the current one silently.
    static bool configure(const std::string& scheme, const std::string& centerHost, const std::string& updateHost);
    // Back to https and "localhost" for both.
    static void reset();

    static std::string getCenterUrl();
    static std::string getUpdateUrl();
};
