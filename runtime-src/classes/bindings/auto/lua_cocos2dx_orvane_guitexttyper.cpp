/*
 * Puts the typewriter text widget into a Lua state. Label gets its script type before the class is
 * built, because getContent hands the typer's label to scripts. A script then either calls create,
 * which initialises in one step, or `new` followed by init; only after that can setTextTyper and
 * runScheduler do their work.
 */
#include <string>

#include "bindings/auto/lua_cocos2dx_orvane_auto.h"
#include "scripting/lua/cclua.h"
#include "ui/guitexttyper.h"

using cocos2d::Color3B;
using cocos2d::LuaClass;
using cocos2d::LuaDefaults;
using cocos2d::LuaDoc;

// The typewriter text widget. `new` makes a typer without its label: it
// refuses to work (logged) until init.
int lua_register_cocos2dx_orvane_GuiTextTyper(lua_State* L)
{
    // Declared only while Label has no script name, so a name set by an earlier registration stays
    // as it is.
    if (!cocos2d::LuaUserType<cocos2d::Label>::name()) cocos2d::luaDeclareType<cocos2d::Label>("cc.Label");
    tolua_usertype(L, "cc.Label");

    // LuaDefaults fills the trailing parameters: create() becomes create(0, 0, 24), an area of
    // zero size with font size 24. The init method has no defaults, so a script must pass width,
    // height and font size itself, in that order.
    LuaClass<GuiTextTyper>(L, "GuiTextTyper", nullptr, "ccui.Widget")
        .describe("A label that types its text out one character at a time.")
        .constructor<>(LuaDoc("Makes a typer that is not initialised (use create)."))
        .method(
            "setTextTyper", &GuiTextTyper::setTextTyper, LuaDefaults(20, Color3B::WHITE),
            LuaDoc("Shows the whole text in the colour and gives the label's height in points; fontSize is not read."))
        .method("runScheduler", &GuiTextTyper::runScheduler,
                LuaDoc("Types the text out over durationMs milliseconds, one character at a time; nothing for a "
                       "duration below 1 or an empty text."))
        .method(
            "onEnter", [](GuiTextTyper* self) { self->onEnter(); },
            LuaDoc("The engine calls it when the typer enters the scene."))
        .method(
            "onExit", [](GuiTextTyper* self) { self->onExit(); },
            LuaDoc("The engine calls it when the typer leaves the scene."))
        .method(
            "init",
            [](GuiTextTyper* self, int width, int height, int fontSize) { return self->init(width, height, fontSize); },
            LuaDoc("Sets up the label of width x height points and the font size; false when it cannot."))
        .method("getContent", &GuiTextTyper::getContent, LuaDoc("Its label; nil before init."))
        .function(
            "create", [](int width, int height, int fontSize) { return GuiTextTyper::create(width, height, fontSize); },
            LuaDefaults(0, 0, 24), LuaDoc("Makes an initialised typer (autoreleased); nil when init fails."));
    return 1;
}
