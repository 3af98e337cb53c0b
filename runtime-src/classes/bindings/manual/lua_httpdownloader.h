#pragma once
// Script binding of the client's HTTP downloader: the global class
// HttpDownloader (create, addRequest, delRequest, setCallback and the three
// figures). Hand-written: its wrong-call texts are its own, not the kit's.

struct lua_State;

// Registers the class in the global table; returns 1.
int register_HttpDownloader(lua_State* L);
