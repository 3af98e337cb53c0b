#include "bindings/manual/lua_animatesprite.h"

#include <cstdio>
#include <string>

#include "assets/animatesprite.h"
#include "scripting/lua/cclua.h"

using cocos2d::LuaEngine;
using cocos2d::LuaStack;
using cocos2d::ScriptHandlerMgr;

namespace {

const char* const kTypeName = "AnimateSprite";
// Handler type number under which the sprite's script listener is kept.
const auto kListenerHandler = static_cast<ScriptHandlerMgr::HandlerType>(10000);

// Argument 1 as the sprite; raises the binding's own errors otherwise. Only
// trivial locals here: the raise unwinds this frame.
AnimateSprite* selfOrRaise(lua_State* L, const char* binding)
{
    char text[160];
    tolua_Error err{};
    if (!tolua_isusertype(L, 1, kTypeName, 0, &err)) {
        std::snprintf(text, sizeof text, "#finvalid 'cobj' in function '%s'", binding);
        tolua_error(L, text, &err);
        return nullptr;
    }
    auto* self = static_cast<AnimateSprite*>(tolua_tousertype(L, 1, nullptr));
    if (!self) luaL_error(L, "null 'cobj' in function '%s'", binding);
    return self;
}

// A wrong count is not an error here: a log line and no values.
bool countIs(lua_State* L, const char* method, int expected)
{
    const int count = lua_gettop(L) - 1;
    if (count == expected) return true;
    cocos2d::log("%s has wrong number of arguments: %d, was expecting %d \n", method, count, expected);
    return false;
}

// An object argument: anything but a userdata becomes null (with the binding
// layer's warning); a userdata of another type is refused without a word.
template <class T>
bool objectArg(lua_State* L, int lo, const char* typeName, T** out)
{
    if (!lua_isuserdata(L, lo)) {
        *out = nullptr;
        cocos2d::log("Warning: %s argument %d is invalid native object(nullptr)", "", lo);
        return true;
    }
    return cocos2d::toNativeObject(L, lo, typeName, out, "");
}

void pushSprite(lua_State* L, AnimateSprite* sprite) { cocos2d::pushNativeObject(L, kTypeName, sprite); }

// Getters and setters of one value: the row is the whole binding.
#define ANIMATESPRITE_GETTER(NAME, PUSH)                                          \
    int lua_client_AnimateSprite_##NAME(lua_State* L)                             \
    {                                                                             \
        AnimateSprite* self = selfOrRaise(L, "lua_client_AnimateSprite_" #NAME); \
        if (!countIs(L, #NAME, 0)) return 0;                                      \
        PUSH(L, self->NAME());                                                    \
        return 1;                                                                 \
    }

void pushBool(lua_State* L, bool value) { lua_pushboolean(L, value ? 1 : 0); }
void pushNumber(lua_State* L, double value) { lua_pushnumber(L, value); }
void pushInt(lua_State* L, int value) { lua_pushinteger(L, value); }

ANIMATESPRITE_GETTER(getFrameInterval, pushNumber)
ANIMATESPRITE_GETTER(isFlipX, pushBool)
ANIMATESPRITE_GETTER(getCurrLoop, pushInt)
ANIMATESPRITE_GETTER(isPauseLastFrame, pushBool)
ANIMATESPRITE_GETTER(isStart, pushBool)
ANIMATESPRITE_GETTER(getTotalCount, pushInt)
ANIMATESPRITE_GETTER(getCurrFrame, pushInt)
ANIMATESPRITE_GETTER(getHeight, pushNumber)
ANIMATESPRITE_GETTER(isUpdateCallback, pushBool)
ANIMATESPRITE_GETTER(getLoops, pushInt)
ANIMATESPRITE_GETTER(getElapsed, pushNumber)

#undef ANIMATESPRITE_GETTER

bool readArg(lua_State* L, int lo, bool* out) { return cocos2d::luaval_to_boolean(L, lo, out, ""); }
bool readArg(lua_State* L, int lo, float* out) { return cocos2d::luaval_to_float(L, lo, out, ""); }
bool readArg(lua_State* L, int lo, int32_t* out) { return cocos2d::luaval_to_int32(L, lo, out, ""); }
bool readArg(lua_State* L, int lo, std::string* out) { return cocos2d::luaval_to_std_string(L, lo, out, ""); }

#define ANIMATESPRITE_SETTER(NAME, TYPE)                                          \
    int lua_client_AnimateSprite_##NAME(lua_State* L)                             \
    {                                                                             \
        AnimateSprite* self = selfOrRaise(L, "lua_client_AnimateSprite_" #NAME); \
        if (!countIs(L, #NAME, 1)) return 0;                                      \
        TYPE value{};                                                             \
        if (!readArg(L, 2, &value)) return 0;                                     \
        self->NAME(value);                                                        \
        return 0;                                                                 \
    }

ANIMATESPRITE_SETTER(setIsFlipX, bool)
ANIMATESPRITE_SETTER(setFrameInterval, float)
ANIMATESPRITE_SETTER(setElapsed, float)
ANIMATESPRITE_SETTER(setIsUpdateCallback, bool)
ANIMATESPRITE_SETTER(setIsPauseLastFrame, bool)
ANIMATESPRITE_SETTER(setLoops, int32_t)

#undef ANIMATESPRITE_SETTER

int lua_client_AnimateSprite_constructor(lua_State* L)
{
    if (!countIs(L, kTypeName, 0)) return 0;
    auto* sprite = new (std::nothrow) AnimateSprite();
    if (!sprite) return 0;
    sprite->autorelease();
    pushSprite(L, sprite);
    return 1;
}

int lua_client_AnimateSprite_setTexture(lua_State* L)
{
    AnimateSprite* self = selfOrRaise(L, "lua_client_AnimateSprite_setTexture");
    if (!countIs(L, "setTexture", 1)) return 0;
    cocos2d::Texture2D* texture = nullptr;
    if (!objectArg(L, 2, "cc.Texture2D", &texture)) return 0;
    self->setTexture(texture);
    return 0;
}

int lua_client_AnimateSprite_isClick(lua_State* L)
{
    AnimateSprite* self = selfOrRaise(L, "lua_client_AnimateSprite_isClick");
    if (!countIs(L, "isClick", 2)) return 0;
    float x = 0.0f;
    float y = 0.0f;
    bool ok = readArg(L, 2, &x);
    ok = readArg(L, 3, &y) && ok;
    if (!ok) return 0;
    pushBool(L, self->isClick(x, y));
    return 1;
}

int lua_client_AnimateSprite_setViewRect(lua_State* L)
{
    AnimateSprite* self = selfOrRaise(L, "lua_client_AnimateSprite_setViewRect");
    if (!countIs(L, "setViewRect", 1)) return 0;
    cocos2d::Rect rect;
    if (!cocos2d::luaval_to_rect(L, 2, &rect, "")) return 0;
    self->setViewRect(rect);
    return 0;
}

int lua_client_AnimateSprite_setStart(lua_State* L)
{
    AnimateSprite* self = selfOrRaise(L, "lua_client_AnimateSprite_setStart");
    if (!countIs(L, "setStart", 0)) return 0;
    self->setStart(-1);
    return 0;
}

int lua_client_AnimateSprite_setStop(lua_State* L)
{
    AnimateSprite* self = selfOrRaise(L, "lua_client_AnimateSprite_setStop");
    if (!countIs(L, "setStop", 0)) return 0;
    self->setStop();
    return 0;
}

int lua_client_AnimateSprite_cancelUseViewRect(lua_State* L)
{
    AnimateSprite* self = selfOrRaise(L, "lua_client_AnimateSprite_cancelUseViewRect");
    if (!countIs(L, "cancelUseViewRect", 0)) return 0;
    self->cancelUseViewRect();
    return 0;
}

int lua_client_AnimateSprite_draw(lua_State* L)
{
    AnimateSprite* self = selfOrRaise(L, "lua_client_AnimateSprite_draw");
    if (!countIs(L, "draw", 3)) return 0;
    cocos2d::Renderer* renderer = nullptr;
    cocos2d::Mat4 transform;
    int32_t flags = 0;
    bool ok = objectArg(L, 2, "cc.Renderer", &renderer);
    ok = cocos2d::luaval_to_mat4(L, 3, &transform, "") && ok;
    ok = readArg(L, 4, &flags) && ok;
    if (!ok || !renderer) return 0;
    self->draw(renderer, transform, static_cast<uint32_t>(flags));
    return 0;
}

// The eight arguments of setAnimate and create, from position 2 on.
struct AnimateArgs {
    std::string path;
    std::string key;
    int32_t loops = 0;
    float interval = 0.0f;
    bool flipX = false;
    int32_t type = 0;
    int32_t id = 0;
    int32_t dir = 0;

    bool read(lua_State* L)
    {
        bool ok = readArg(L, 2, &path);
        ok = readArg(L, 3, &key) && ok;
        ok = readArg(L, 4, &loops) && ok;
        ok = readArg(L, 5, &interval) && ok;
        ok = readArg(L, 6, &flipX) && ok;
        ok = readArg(L, 7, &type) && ok;
        ok = readArg(L, 8, &id) && ok;
        ok = readArg(L, 9, &dir) && ok;
        return ok;
    }
};

int lua_client_AnimateSprite_setAnimate(lua_State* L)
{
    AnimateSprite* self = selfOrRaise(L, "lua_client_AnimateSprite_setAnimate");
    if (!countIs(L, "setAnimate", 8)) return 0;
    AnimateArgs args;
    if (!args.read(L)) return 0;
    const bool done = self->setAnimate(args.path, args.key, args.loops, args.interval, args.flipX, args.type,
                                       args.id, args.dir, -1, nullptr);
    pushBool(L, done);
    return 1;
}

// Calls the sprite's script handler with (sprite, event, frame); whatever the
// handler does, the stack keeps the height it had.
void callHandler(int handler, AnimateSprite* sprite, AnimateEventType type, int frame)
{
    LuaEngine* engine = LuaEngine::peekInstance();
    LuaStack* stack = engine ? engine->getLuaStack() : nullptr;
    if (!stack) return;
    lua_State* L = stack->getLuaState();
    const int top = lua_gettop(L);
    pushSprite(L, sprite);
    stack->pushInt(static_cast<int>(type));
    stack->pushInt(frame);
    stack->executeFunctionByHandler(handler, 3);
    lua_settop(L, top);
}

int lua_client_AnimateSprite_addEventListener(lua_State* L)
{
    AnimateSprite* self = selfOrRaise(L, "lua_client_AnimateSprite_addEventListener");
    const int count = lua_gettop(L) - 1;
    if (count != 1) {
        cocos2d::log("'addEventListener' function of AnimateSprite has wrong number of arguments: %d, was expecting %d\n",
                     count, 1);
        return 0;
    }
    if (!lua_isfunction(L, 2)) {
        tolua_Error err{};
        err.index = 2;
        err.array = 0;
        err.type = "function";
        tolua_error(L, "#ferror in function 'lua_client_AnimateSprite_addEventListener'.", &err);
        return 0;
    }
    const int handler = LuaStack::retainFunction(L, 2);
    // Replaces (and releases) a handler the sprite had; released with the sprite.
    ScriptHandlerMgr::getInstance()->addObjectHandler(self, handler, kListenerHandler);
    self->addEventListener([handler](AnimateSprite* sprite, AnimateEventType type, int frame) {
        callHandler(handler, sprite, type, frame);
    });
    return 0;
}

int lua_client_AnimateSprite_create(lua_State* L)
{
    tolua_Error err{};
    if (!tolua_isusertable(L, 1, kTypeName, 0, &err)) {
        tolua_error(L, "#ferror in function 'lua_client_AnimateSprite_create'.", &err);
        return 0;
    }
    const int count = lua_gettop(L) - 1;
    if (count == 0) {
        pushSprite(L, AnimateSprite::create());
        return 1;
    }
    if (count == 8) {
        AnimateArgs args;
        if (args.read(L)) {
            pushSprite(L, AnimateSprite::create(args.path, args.key, args.loops, args.interval, args.flipX, args.type,
                                                args.id, args.dir));
            return 1;
        }
    }
    cocos2d::log("%s has wrong number of arguments: %d, was expecting %d", "create", count, 0);
    return 0;
}

} // namespace

int register_client_AnimateSprite(lua_State* L)
{
    tolua_open(L);
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    // The base may not be registered yet (no engine modules without _G).
    tolua_usertype(L, "cc.Sprite");
    tolua_usertype(L, kTypeName);
    // No collector: the sprite's life follows its reference count.
    tolua_cclass(L, kTypeName, kTypeName, "cc.Sprite", nullptr);
    tolua_beginmodule(L, kTypeName);
    tolua_function(L, "new", lua_client_AnimateSprite_constructor);
    tolua_function(L, "setIsFlipX", lua_client_AnimateSprite_setIsFlipX);
    tolua_function(L, "setTexture", lua_client_AnimateSprite_setTexture);
    tolua_function(L, "isClick", lua_client_AnimateSprite_isClick);
    tolua_function(L, "getFrameInterval", lua_client_AnimateSprite_getFrameInterval);
    tolua_function(L, "setViewRect", lua_client_AnimateSprite_setViewRect);
    tolua_function(L, "setFrameInterval", lua_client_AnimateSprite_setFrameInterval);
    tolua_function(L, "setStart", lua_client_AnimateSprite_setStart);
    tolua_function(L, "setElapsed", lua_client_AnimateSprite_setElapsed);
    tolua_function(L, "isFlipX", lua_client_AnimateSprite_isFlipX);
    tolua_function(L, "setStop", lua_client_AnimateSprite_setStop);
    tolua_function(L, "getCurrLoop", lua_client_AnimateSprite_getCurrLoop);
    tolua_function(L, "draw", lua_client_AnimateSprite_draw);
    tolua_function(L, "cancelUseViewRect", lua_client_AnimateSprite_cancelUseViewRect);
    tolua_function(L, "isPauseLastFrame", lua_client_AnimateSprite_isPauseLastFrame);
    tolua_function(L, "isStart", lua_client_AnimateSprite_isStart);
    tolua_function(L, "setIsUpdateCallback", lua_client_AnimateSprite_setIsUpdateCallback);
    tolua_function(L, "getTotalCount", lua_client_AnimateSprite_getTotalCount);
    tolua_function(L, "getCurrFrame", lua_client_AnimateSprite_getCurrFrame);
    tolua_function(L, "setIsPauseLastFrame", lua_client_AnimateSprite_setIsPauseLastFrame);
    tolua_function(L, "getHeight", lua_client_AnimateSprite_getHeight);
    tolua_function(L, "isUpdateCallback", lua_client_AnimateSprite_isUpdateCallback);
    tolua_function(L, "setLoops", lua_client_AnimateSprite_setLoops);
    tolua_function(L, "setAnimate", lua_client_AnimateSprite_setAnimate);
    tolua_function(L, "getLoops", lua_client_AnimateSprite_getLoops);
    tolua_function(L, "getElapsed", lua_client_AnimateSprite_getElapsed);
    tolua_function(L, "addEventListener", lua_client_AnimateSprite_addEventListener);
    tolua_function(L, "create", lua_client_AnimateSprite_create);
    tolua_endmodule(L);
    cocos2d::LuaTypeRegistry::registerClass(typeid(AnimateSprite), kTypeName, kTypeName);
    tolua_endmodule(L);
    return 1;
}
