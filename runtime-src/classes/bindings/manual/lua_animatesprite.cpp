/*
 * Exposes the animated sprite to the Lua scripts through hand-written C functions, which the
 * registration at the end lists with their help texts. An instance binding fetches the sprite from
 * position 1, compares the argument count, reads the arguments from position 2 on and only then
 * calls the sprite, so a bad argument changes nothing. Simple getters and setters come from two
 * macros, while setAnimate and create share one argument reader. Events go the other way: the
 * listener given to the sprite holds the number of a retained Lua function, and callHandler runs
 * that function on the engine's own Lua stack.
 */
#include "bindings/manual/lua_animatesprite.h"

#include <string>

#include "assets/animatesprite.h"
#include "bindings/manual/manualbindinghelpers.h"
#include "scripting/lua/cclua.h"

using cocos2d::LuaEngine;
using cocos2d::LuaStack;
using cocos2d::ScriptHandlerMgr;
using manualbinding::countIs;

namespace {

// The one name used for checking self, pushing sprites and registering the class. These uses have
// to agree, or pushed sprites would not pass the check of self.
const char* const kTypeName = "AnimateSprite";
// Handler type number under which the sprite's script listener is kept.
const auto kListenerHandler = static_cast<ScriptHandlerMgr::HandlerType>(10000);

// The bindings use the result without a null test, so this must not hand null back to them. The
// binding name is passed along for the error.
AnimateSprite* selfOrRaise(lua_State* L, const char* binding)
{
    return manualbinding::selfOrRaise<AnimateSprite>(L, kTypeName, binding);
}

// An object argument: anything but a userdata becomes null (with the binding
// layer's warning); a userdata of another type is refused without a word.
template <class T>
bool objectArg(lua_State* L, int lo, const char* typeName, T** out)
{
    // nil, a number or a string all count as success with a null object, so setTexture(nil) does
    // reach the sprite. Callers that cannot work with null have to test for it themselves, as draw
    // does.
    if (!lua_isuserdata(L, lo)) {
        *out = nullptr;
        cocos2d::log("Warning: %s argument %d is invalid native object(nullptr)", "", lo);
        return true;
    }
    return cocos2d::toNativeObject(L, lo, typeName, out, "");
}

// Sprites returned to scripts and sprites passed to event handlers go through here, so both carry
// the same type name.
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

// The name is pasted into both the C function and the call: this line makes
// lua_client_AnimateSprite_getFrameInterval, which returns self->getFrameInterval(). The script
// name, the binding and the C++ member therefore have to be spelled alike.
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
// The overload is picked by the type of the out pointer, which is how the setter macro and
// AnimateArgs read different types with the same call. A setter of a new type needs an overload
// here first.
bool readArg(lua_State* L, int lo, float* out) { return cocos2d::luaval_to_float(L, lo, out, ""); }
bool readArg(lua_State* L, int lo, int32_t* out) { return cocos2d::luaval_to_int32(L, lo, out, ""); }
bool readArg(lua_State* L, int lo, std::string* out) { return cocos2d::luaval_to_std_string(L, lo, out, ""); }

// A setter reads its one value from position 2, behind self. When the value cannot be read, it
// returns before the sprite is touched, so the old setting stays.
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

// The second macro argument must be a type that readArg accepts and that the sprite's setter
// takes: bool, float and int32_t are used here.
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
    // The nothrow form gives null when memory runs out, so the script gets no value and no C++
    // exception starts out of this call.
    auto* sprite = new (std::nothrow) AnimateSprite();
    if (!sprite) return 0;
    // Hands the first reference to the autorelease pool. A script that wants the sprite to outlive
    // the current frame has to retain it or add it to a parent.
    sprite->autorelease();
    pushSprite(L, sprite);
    return 1;
}

int lua_client_AnimateSprite_setTexture(lua_State* L)
{
    AnimateSprite* self = selfOrRaise(L, "lua_client_AnimateSprite_setTexture");
    if (!countIs(L, "setTexture", 1)) return 0;
    cocos2d::Texture2D* texture = nullptr;
    // A userdata of another type ends the call here and the sprite keeps its texture; only a value
    // that is no userdata arrives below as null.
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
    // The read stands left of && so that y is read even when x failed; with the operands swapped,
    // a bad x would skip it.
    ok = readArg(L, 3, &y) && ok;
    if (!ok) return 0;
    // A script can tell a miss from a bad call: a miss returns false, while a wrong count or an
    // unreadable number returns no value at all.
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
    // Scripts cannot choose this argument; they always start with -1.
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
    // The renderer needs its own test, since objectArg reports success for nil. Without it, draw
    // would be called with a null renderer.
    if (!ok || !renderer) return 0;
    // The flags are read as a signed number and the cast keeps their bits: -1 arrives as
    // 0xFFFFFFFF.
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

    // Position 1 holds the sprite for setAnimate and the class table for create, so argument n
    // lies at position n + 1: loops, the third, is at 4 and dir, the eighth, at 9. All eight are
    // read even after a failure. The fields may then be partly filled, so callers must not use
    // them when this returns false.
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
    // The last two arguments are fixed for scripts. The result false means the sprite refused the
    // values, whereas a wrong count or an unreadable argument leaves through the returns above
    // without a result.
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
    // An event raised while there is no script engine or no Lua stack is dropped.
    if (!stack) return;
    // The state is taken from the engine and not from the call that set the listener: events come
    // later, when a coroutine that made that call may be gone.
    lua_State* L = stack->getLuaState();
    const int top = lua_gettop(L);
    pushSprite(L, sprite);
    stack->pushInt(static_cast<int>(type));
    stack->pushInt(frame);
    // The 3 has to match the three pushes above, whose order is the order of the handler's
    // parameters.
    stack->executeFunctionByHandler(handler, 3);
    lua_settop(L, top);
}

int lua_client_AnimateSprite_addEventListener(lua_State* L)
{
    AnimateSprite* self = selfOrRaise(L, "lua_client_AnimateSprite_addEventListener");
    // Self is not counted: sprite:addEventListener(f) has two values on the stack, which gives 1.
    const int count = lua_gettop(L) - 1;
    if (count != 1) {
        cocos2d::log("'addEventListener' function of AnimateSprite has wrong number of arguments: %d, was expecting %d\n",
                     count, 1);
        return 0;
    }
    tolua_Error err{};
    // Checked before the function is retained, so a refused argument leaves no reference behind
    // and the present listener stays in place.
    if (!manualbinding::isFunctionArg(L, 2, &err)) {
        manualbinding::raiseError(L, "lua_client_AnimateSprite_addEventListener", &err);
        return 0;
    }
    // Retaining gives a number that stands for the function and keeps it from being collected
    // while the sprite may still call it. The Lua stack position itself is only valid during this
    // call.
    const int handler = LuaStack::retainFunction(L, 2);
    // Replaces (and releases) a handler the sprite had; released with the sprite.
    ScriptHandlerMgr::getInstance()->addObjectHandler(self, handler, kListenerHandler);
    // The number is captured by value because the local is gone when the first event arrives. The
    // sprite is not captured, it comes in as a parameter, so the listener adds no reference that
    // would keep the sprite alive. This has to follow the handler's registration, which releases
    // the function an earlier listener used.
    self->addEventListener([handler](AnimateSprite* sprite, AnimateEventType type, int frame) {
        callHandler(handler, sprite, type, frame);
    });
    return 0;
}

int lua_client_AnimateSprite_create(lua_State* L)
{
    // create is a static, so position 1 must be the class table: scripts call
    // AnimateSprite:create(...) with a colon, and the count below leaves that table out.
    if (!manualbinding::classTableOrRaise(L, kTypeName, "lua_client_AnimateSprite_create")) return 0;
    const int count = lua_gettop(L) - 1;
    if (count == 0) {
        pushSprite(L, AnimateSprite::create());
        return 1;
    }
    if (count == 8) {
        AnimateArgs args;
        // Arguments that cannot be read make no sprite: control falls through to the log line
        // below and the script gets no value.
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

// Lists the class for the scripts, a row giving the script name, the C function, the kind, the
// parameters, the result and the help text. The functions above do their own checking of counts
// and types, so a changed parameter has to be changed both in the function and in the text of its
// row.
int register_client_AnimateSprite(lua_State* L)
{
    // No collector: the sprite's life follows its reference count.
    manualbinding::registerClass(
        L, kTypeName, "cc.Sprite",
        "A sprite that plays one direction of an animation record frame by frame (a wrong argument count is logged and "
        "returns nothing).",
        {
            {"new", lua_client_AnimateSprite_constructor, "new", "-", "AnimateSprite",
             "Makes an empty animated sprite (autoreleased)."},
            {"setIsFlipX", lua_client_AnimateSprite_setIsFlipX, "method", "flipX:bool", "none",
             "Mirrors the sprite left to right, or not."},
            {"setTexture", lua_client_AnimateSprite_setTexture, "method", "texture:cc.Texture2D", "none",
             "Swaps only the picture's texture; nil leaves the sprite without a picture."},
            {"isClick", lua_client_AnimateSprite_isClick, "method", "x:number,y:number", "bool",
             "Whether (x, y), a point relative to the sprite's position in its parent's units, lies on the frame "
             "shown; false with no picture."},
            {"getFrameInterval", lua_client_AnimateSprite_getFrameInterval, "method", "-", "number",
             "Seconds per frame (0 after a stop)."},
            {"setViewRect", lua_client_AnimateSprite_setViewRect, "method", "rect:rect", "none",
             "Stores a view rectangle; nothing draws with it."},
            {"setFrameInterval", lua_client_AnimateSprite_setFrameInterval, "method", "seconds:number", "none",
             "Sets the seconds per frame."},
            {"setStart", lua_client_AnimateSprite_setStart, "method", "-", "none",
             "Plays from the start and raises the start event; nothing while it plays."},
            {"setElapsed", lua_client_AnimateSprite_setElapsed, "method", "seconds:number", "none",
             "Sets the play time in seconds; a negative time hides the picture until the time passes 0."},
            {"isFlipX", lua_client_AnimateSprite_isFlipX, "method", "-", "bool", "Whether the sprite is mirrored."},
            {"setStop", lua_client_AnimateSprite_setStop, "method", "-", "none",
             "Stops (and cancels a pending load), raises the stop event and clears the picture 0.1 s later."},
            {"getCurrLoop", lua_client_AnimateSprite_getCurrLoop, "method", "-", "int", "Plays completed so far."},
            {"draw", lua_client_AnimateSprite_draw, "method", "renderer:cc.Renderer,transform:mat4,flags:int", "none",
             "Draws the sprite through the renderer (the engine calls it each frame); nothing with a nil renderer."},
            {"cancelUseViewRect", lua_client_AnimateSprite_cancelUseViewRect, "method", "-", "none",
             "Forgets the stored view rectangle."},
            {"isPauseLastFrame", lua_client_AnimateSprite_isPauseLastFrame, "method", "-", "bool",
             "Whether the last frame stays after the last play."},
            {"isStart", lua_client_AnimateSprite_isStart, "method", "-", "bool", "Whether the sprite is playing."},
            {"setIsUpdateCallback", lua_client_AnimateSprite_setIsUpdateCallback, "method", "on:bool", "none",
             "Stores a flag that nothing reads."},
            {"getTotalCount", lua_client_AnimateSprite_getTotalCount, "method", "-", "int",
             "Frames of the played direction (0 before the animation is there and after a stop)."},
            {"getCurrFrame", lua_client_AnimateSprite_getCurrFrame, "method", "-", "int",
             "The frame shown, from 0 (-1 before the first)."},
            {"setIsPauseLastFrame", lua_client_AnimateSprite_setIsPauseLastFrame, "method", "on:bool", "none",
             "Keeps the last frame after the last play instead of stopping."},
            {"getHeight", lua_client_AnimateSprite_getHeight, "method", "-", "number",
             "Points from the sprite's position up to the top of the frame shown (0 with no picture)."},
            {"isUpdateCallback", lua_client_AnimateSprite_isUpdateCallback, "method", "-", "bool",
             "The flag setIsUpdateCallback stored."},
            {"setLoops", lua_client_AnimateSprite_setLoops, "method", "loops:int", "none",
             "Sets how many times the animation plays."},
            {"setAnimate", lua_client_AnimateSprite_setAnimate, "method",
             "path:string,key:string,loops:int,interval:number,flipX:bool,type:int,id:int,dir:int", "bool",
             "Plays the animation of the image path (type and id name its record; direction 4 whatever dir says), "
             "loading it in the background when not cached; false (nothing changed) when loops < 1 or interval <= 0."},
            {"getLoops", lua_client_AnimateSprite_getLoops, "method", "-", "int",
             "How many times the animation plays."},
            {"getElapsed", lua_client_AnimateSprite_getElapsed, "method", "-", "number", "Seconds played so far."},
            {"addEventListener", lua_client_AnimateSprite_addEventListener, "method", "handler:function", "none",
             "Sets the function called with (sprite, event, frame): event 0 start, 1 a new frame, 2 stop; replaces the "
             "last one."},
            {"create", lua_client_AnimateSprite_create, "static",
             "|path:string,key:string,loops:int,interval:number,flipX:bool,type:int,id:int,dir:int", "AnimateSprite",
             "No arguments: an empty sprite; eight: create and setAnimate, nil when setAnimate refuses."},
        });
    // Links the C++ type to the script name through its run-time type information, in addition to
    // the class rows registered above.
    cocos2d::LuaTypeRegistry::registerClass(typeid(AnimateSprite), kTypeName, kTypeName);
    return 1;
}
