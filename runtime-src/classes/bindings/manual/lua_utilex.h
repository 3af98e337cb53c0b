#pragma once
// The global script class UtilEx: temporary and update folders, zip unpacking
// with a progress handler, and the addresses of the two services.

#include <string>

struct lua_State;

// Registers the global class table UtilEx (no base, no `new`). Returns 1.
int register_UtilEx(lua_State* L);

// The service hosts behind getCenterUrl ("http://<host>:99/api/") and
// getUpdateUrl ("http://<host>/android/"); a setting, "localhost" until set.
void setUtilExServiceHosts(const std::string& centerHost, const std::string& updateHost);
