#pragma once
// The global script class UtilEx: temporary and update folders, zip unpacking
// with a progress handler, and the addresses of the two services (set from
// the launch configuration through ServiceAddresses).

struct lua_State;

// Registers the global class table UtilEx (no base, no `new`). Returns 1.
int register_UtilEx(lua_State* L);
