/*
 * Registers the client's static helpers for the Lua scripts as functions of one class table. The
 * ccui.Widget type is declared before the class rows are added. The rows bind the C++ statics
 * directly, except stringSplit, which goes through a small lambda because scripts give its
 * separator as a number. The local storage rows share one store, which localStorageInit opens and
 * localStorageFree closes, so the reads and writes belong between those two calls.
 */
#include <string>

#include "bindings/auto/lua_cocos2dx_orvane_auto.h"
#include "core/systemutil.h"
#include "scripting/lua/cclua.h"
#include "ui/widget.h"

using cocos2d::LuaClass;
using cocos2d::LuaDefaults;
using cocos2d::LuaDoc;

// The static utilities. `new` makes an object with no data (the statics do not
// accept it in place of the class table).
int lua_register_cocos2dx_orvane_SystemUtil(lua_State* L)
{
    // Declares the script name of the widget type only when it has none yet, so a name given
    // earlier is kept.
    if (!cocos2d::LuaUserType<cocos2d::ui::Widget>::name()) cocos2d::luaDeclareType<cocos2d::ui::Widget>("ccui.Widget");
    // Runs even when the name was already known: the name is looked up without a Lua state, while
    // the metatable made here belongs to this state.
    tolua_usertype(L, "ccui.Widget");

    // Points given in map pixels have y up and cells have y down, so the two direction rows are
    // not interchangeable: a step of +1 in y is direction 0 (up) for getPixesDirection but 4
    // (down) for getLogicDirection.
    LuaClass<SystemUtil>(L, "SystemUtil")
        .describe(
            "Statics: the game clock, directions and angles, colours, text helpers, local storage and the frame rate.")
        .constructor<>(LuaDoc("Makes an object with nothing to do (every function is a static)."))
        .function("localStorageRemoveItem", &SystemUtil::localStorageRemoveItem,
                  LuaDoc("Removes the key from local storage."))
        .function("localStorageInit", &SystemUtil::localStorageInit, LuaDefaults(""),
                  LuaDoc("Opens local storage in the database file at path (\"\": in memory)."))
        .function("getAngle", &SystemUtil::getAngle,
                  LuaDoc("Degrees in (0, 360], counter-clockwise from +x, from one map-pixel point to another (y up); "
                         "not a number for equal points."))
        .function("getTime", &SystemUtil::getTime,
                  LuaDoc("The game clock: milliseconds since the epoch, with the fraction."))
        .function("localStorageGetItem", &SystemUtil::localStorageGetItem,
                  LuaDoc("The stored value of the key; \"\" when not stored."))
        .function("showWebView", &SystemUtil::showWebView, LuaDoc("Does nothing (no web view on this platform)."))
        .function("clearNumStr", &SystemUtil::clearNumStr, LuaDoc("The text without its ASCII digits."))
        .function("getUtf8StrLen", &SystemUtil::getUtf8StrLen, LuaDoc("Characters in the UTF-8 text."))
        .function("localStorageSetItem", &SystemUtil::localStorageSetItem, LuaDoc("Stores the value under the key."))
        .function("getColorByHex", &SystemUtil::getColorByHex,
                  LuaDoc("The colour of \"0xRRGGBB\"; white unless the text starts with \"0x\" and has 8 characters."))
        .function("intToString", &SystemUtil::intToString, LuaDoc("The number as decimal text."))
        .function("localStorageFree", &SystemUtil::localStorageFree, LuaDoc("Closes local storage."))
        .function("getPixesDirection", &SystemUtil::getPixesDirection,
                  LuaDoc("Direction 0 to 7, clockwise from up, from one map-pixel point to another (y up)."))
        .function("getColor4", &SystemUtil::getColor4, LuaDoc("The colour of 0xAARRGGBB."))
        .function("setDefaultFont", &SystemUtil::setDefaultFont, LuaDoc("The font file labels of the world use."))
        .function("setRenderFps", &SystemUtil::setRenderFps,
                  LuaDoc("Frames per second the socket pump's budget and the move checks assume; refused (logged) when "
                         "not finite and above 0."))
        .function("stringToInt", &SystemUtil::stringToInt,
                  LuaDoc("The leading decimal number of the text (blanks and a sign allowed); 0 when none; saturated "
                         "to the int range."))
        .function("getColor3", &SystemUtil::getColor3, LuaDoc("The colour of 0xRRGGBB."))
        .function("localStorageClear", &SystemUtil::localStorageClear, LuaDoc("Removes every key from local storage."))
        .function("getLogicDirection", &SystemUtil::getLogicDirection,
                  LuaDoc("Direction 0 to 7, clockwise from up, from one cell to another (y down)."))
        // The separator is a character code; its low 8 bits name the byte.
        .function(
            "stringSplit",
            [](const std::string& text, int separator) {
                // The mask brings the code into 0 to 255 before the narrowing cast: 44 is a comma,
                // and 300 (0x12C) gives 0x2C, a comma again. The separator is a single byte, so it
                // can only stand for an ASCII character in UTF-8 text.
                return SystemUtil::stringSplit(text, static_cast<char>(separator & 0xFF));
            },
            LuaDoc("The pieces between the separator (a character code), empty pieces kept; at least one."))
        .function("resolution", &SystemUtil::resolution,
                  LuaDoc("Relaunches the client with a window of width x height pixels and ends this run."));
    // One result for a caller in Lua, the value on top of the stack.
    return 1;
}
