#pragma once
// The Lua layer in one line, for the launcher, the game's bindings and tests.
// Kept out of cocos2d.h so game code that does not bind anything never sees Lua.

#include "tolua++.h"

#include "scripting/lua/bindingkit.h"
#include "scripting/lua/luabasicconversions.h"
#include "scripting/lua/luaengine.h"
#include "scripting/lua/luamodules.h"
#include "scripting/lua/luaobjectregistry.h"
#include "scripting/lua/luastack.h"
#include "scripting/lua/luatrackedobject.h"
#include "scripting/lua/luatyperegistry.h"
#include "scripting/lua/scripthandlermgr.h"
