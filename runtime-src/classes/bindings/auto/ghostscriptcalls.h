#pragma once
// Native calls shared by the rows of PixesGhost, PixesAvatar and
// PixesMainAvatar: the script words (uint cells and directions, ignored
// arguments) turned into the native parameters. Each is instantiated for the
// class whose table holds the row; the call goes through the object, so the
// run-time class's override runs.

#include "cocos2d.h"
#include "net/netclient.h"

struct lua_State;

namespace ghostscript {

// Pushes the registry table named key, made on first use with weak keys: an
// entry lasts as long as the script keeps its key object.
void pushWeakKeyedTable(lua_State* L, const char* key);

// Wraps `new` of the class table on top of the stack so that the record
// given to it lives as long as the object made: the object keeps a pointer to
// it, and a record the script made would otherwise be collected first.
void keepRecordOfNew(lua_State* L);

// Tables of the avatar hold eight directions: a larger one from a script is
// taken as the fallback direction, as the message decoder takes the server's.
inline int direction(unsigned dir) { return dir < 8 ? static_cast<int>(dir) : NetClient::FALLBACK_DIRECTION; }

template <class T>
void attach(T* ghost, cocos2d::Layer* parent)
{
    ghost->attach(parent);
}

template <class T>
void detach(T* ghost)
{
    ghost->detach();
}

template <class T>
void onRender(T* ghost, float dt)
{
    ghost->onRender(dt);
}

template <class T>
void handleNotifyJump(T* avatar, unsigned a, unsigned b)
{
    avatar->handleNotifyJump(static_cast<int>(a), static_cast<int>(b));
}

template <class T>
void handleNotifyForceMove(T* avatar, unsigned dir, unsigned x, unsigned y)
{
    avatar->handleNotifyForceMove(direction(dir), static_cast<int>(x), static_cast<int>(y));
}

} // namespace ghostscript
