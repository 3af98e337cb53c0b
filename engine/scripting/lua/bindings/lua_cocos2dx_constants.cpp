// The script constants and helpers of this engine family: the numeric tables
// come from the native enums (so they cannot drift from them), the helpers
// from a small Lua script embedded here (so no file lookup can fail).

#include <utility>

#include "base/eventkeyboard.h"
#include "base/eventlistener.h"
#include "base/eventtouch.h"
#include "platform/glview.h"
#include "scripting/lua/bindings/luabindinghelpers.h"
#include "scripting/lua/bindings/luaenginebindings.h"

namespace cocos2d {

namespace {

using KeyCode = EventKeyboard::KeyCode;
using HandlerType = ScriptHandlerMgr::HandlerType;

// One row of a constant table, pairing the field name scripts use with the native enum value. It
// stays a plain aggregate, so the arrays below can be written as brace lists, and the template
// parameter keeps the rows of one array to a single enum type. The arrays reach Lua through
// setFields, either by way of constantTable or directly.
template <class E>
struct NamedValue {
    // Not owned and not copied here. The rows below point at string literals, which live as long
    // as the program does; a row built from a temporary string would dangle.
    const char* name;
    E value;
};

// Sets table[name] = value for each entry, on the table at the top of the stack.
template <class E, size_t N>
void setFields(lua_State* L, const NamedValue<E> (&entries)[N])
{
    // The array is taken by reference and its length deduced, so a table needs no end marker and
    // no count to keep up to date. If two rows carry the same name, the later one wins, because it
    // overwrites the same field.
    for (const auto& entry : entries) {
        // The step through int gives one conversion that works for scoped enums, which do not turn
        // into numbers by themselves. A script therefore sees a plain number and can compare it
        // with numbers that native code hands over.
        lua_pushnumber(L, static_cast<lua_Number>(static_cast<int>(entry.value)));
        // The push has moved the target table from -1 to -2. lua_setfield pops the value again, so
        // each turn of the loop starts with the table back on top.
        lua_setfield(L, -2, entry.name);
    }
}

// Opens (creating it when missing) module.name as a table and fills it.
template <class E, size_t N>
void constantTable(lua_State* L, const char* module, const char* name, const NamedValue<E> (&entries)[N])
{
    // The depth is remembered so that the whole function can be undone with one lua_settop,
    // whichever of the branches below ran.
    int top = lua_gettop(L);
    lua_getglobal(L, module);
    // Anything other than a table counts as missing, be it nil or a number left under that name,
    // and is replaced. An existing table is kept and only extended, which is what lets several
    // calls with the same module add to one table.
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        // lua_setglobal pops what it stores, so a second reference is pushed first. The original
        // stays on top for the lookup that follows.
        lua_pushvalue(L, -1);
        lua_setglobal(L, module);
    }
    lua_getfield(L, -1, name);
    // The same create-or-reuse step, one level down. For module "cc" and name "Handler" the stack
    // now holds cc at -2 and the value of cc.Handler at -1.
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        // With the new table and its copy on top, the stack reads module, table, copy, so the
        // module is at -3. The call pops the copy and leaves the new table on top, where setFields
        // expects it.
        lua_setfield(L, -3, name);
    }
    setFields(L, entries);
    // Drops both the module table and the inner table. They stay alive because the global and the
    // field refer to them.
    lua_settop(L, top);
}

// Becomes cc.Handler. Two rows give the same value under different names, so scripts with either
// spelling get the same number. EVENT_CUSTOM here is a HandlerType and is separate from the
// cc.EVENT_CUSTOM field made from the listener types, so the two must not be swapped.
const NamedValue<HandlerType> kHandlers[] = {
    {"NODE", HandlerType::NODE},
    {"MENU_CLICKED", HandlerType::MENU_CLICKED},
    {"CALLFUNC", HandlerType::CALLFUNC},
    {"SCHEDULE", HandlerType::SCHEDULE},
    {"TOUCHES", HandlerType::TOUCHES},
    {"KEYPAD", HandlerType::KEYPAD},
    {"ACCELEROMETER", HandlerType::ACCELEROMETER},
    {"EVENT_TOUCH_BEGAN", HandlerType::EVENT_TOUCH_BEGAN},
    {"EVENT_TOUCH_MOVED", HandlerType::EVENT_TOUCH_MOVED},
    {"EVENT_TOUCH_ENDED", HandlerType::EVENT_TOUCH_ENDED},
    {"EVENT_TOUCH_CANCELLED", HandlerType::EVENT_TOUCH_CANCELLED},
    {"EVENT_TOUCHES_BEGAN", HandlerType::EVENT_TOUCHES_BEGAN},
    {"EVENT_TOUCHES_MOVED", HandlerType::EVENT_TOUCHES_MOVED},
    {"EVENT_TOUCHES_ENDED", HandlerType::EVENT_TOUCHES_ENDED},
    {"EVENT_TOUCHES_CANCELLED", HandlerType::EVENT_TOUCHES_CANCELLED},
    {"EVENT_MOUSE_DOWN", HandlerType::EVENT_MOUSE_DOWN},
    {"EVENT_MOUSE_UP", HandlerType::EVENT_MOUSE_UP},
    {"EVENT_MOUSE_MOVE", HandlerType::EVENT_MOUSE_MOVE},
    {"EVENT_MOUSE_SCROLL", HandlerType::EVENT_MOUSE_SCROLL},
    {"EVENT_KEYBOARD_PRESSED", HandlerType::EVENT_KEYBOARD_PRESSED},
    {"EVENT_KEYBOARD_RELEASED", HandlerType::EVENT_KEYBOARD_RELEASED},
    {"EVENT_CUSTOM", HandlerType::EVENT_CUSTOM},
    // The family's scripts know this constant by its old spelling.
    {"EVENT_CUSTIOM", HandlerType::EVENT_CUSTOM},
    {"WIDGET_TOUCH", HandlerType::WIDGET_TOUCH},
    {"EVENT_LISTENER", HandlerType::EVENT_LISTENER},
};

// Becomes cc.KeyCode. The table goes from name to number only, and nothing here requires the
// numbers to differ, so a script should not count on turning a code back into a single name.
// Letters have separate rows for the capital and the small form, as in KEY_CAPITAL_A and KEY_A.
const NamedValue<KeyCode> kKeyCodes[] = {
    {"KEY_NONE", KeyCode::KEY_NONE},
    {"KEY_PAUSE", KeyCode::KEY_PAUSE},
    {"KEY_SCROLL_LOCK", KeyCode::KEY_SCROLL_LOCK},
    {"KEY_PRINT", KeyCode::KEY_PRINT},
    {"KEY_SYSREQ", KeyCode::KEY_SYSREQ},
    {"KEY_BREAK", KeyCode::KEY_BREAK},
    {"KEY_ESCAPE", KeyCode::KEY_ESCAPE},
    {"KEY_BACK", KeyCode::KEY_BACK},
    {"KEY_BACKSPACE", KeyCode::KEY_BACKSPACE},
    {"KEY_TAB", KeyCode::KEY_TAB},
    {"KEY_BACK_TAB", KeyCode::KEY_BACK_TAB},
    {"KEY_RETURN", KeyCode::KEY_RETURN},
    {"KEY_CAPS_LOCK", KeyCode::KEY_CAPS_LOCK},
    {"KEY_SHIFT", KeyCode::KEY_SHIFT},
    {"KEY_LEFT_SHIFT", KeyCode::KEY_LEFT_SHIFT},
    {"KEY_RIGHT_SHIFT", KeyCode::KEY_RIGHT_SHIFT},
    {"KEY_CTRL", KeyCode::KEY_CTRL},
    {"KEY_LEFT_CTRL", KeyCode::KEY_LEFT_CTRL},
    {"KEY_RIGHT_CTRL", KeyCode::KEY_RIGHT_CTRL},
    {"KEY_ALT", KeyCode::KEY_ALT},
    {"KEY_LEFT_ALT", KeyCode::KEY_LEFT_ALT},
    {"KEY_RIGHT_ALT", KeyCode::KEY_RIGHT_ALT},
    {"KEY_MENU", KeyCode::KEY_MENU},
    {"KEY_HYPER", KeyCode::KEY_HYPER},
    {"KEY_INSERT", KeyCode::KEY_INSERT},
    {"KEY_HOME", KeyCode::KEY_HOME},
    {"KEY_PG_UP", KeyCode::KEY_PG_UP},
    {"KEY_DELETE", KeyCode::KEY_DELETE},
    {"KEY_END", KeyCode::KEY_END},
    {"KEY_PG_DOWN", KeyCode::KEY_PG_DOWN},
    {"KEY_LEFT_ARROW", KeyCode::KEY_LEFT_ARROW},
    {"KEY_RIGHT_ARROW", KeyCode::KEY_RIGHT_ARROW},
    {"KEY_UP_ARROW", KeyCode::KEY_UP_ARROW},
    {"KEY_DOWN_ARROW", KeyCode::KEY_DOWN_ARROW},
    {"KEY_NUM_LOCK", KeyCode::KEY_NUM_LOCK},
    {"KEY_KP_PLUS", KeyCode::KEY_KP_PLUS},
    {"KEY_KP_MINUS", KeyCode::KEY_KP_MINUS},
    {"KEY_KP_MULTIPLY", KeyCode::KEY_KP_MULTIPLY},
    {"KEY_KP_DIVIDE", KeyCode::KEY_KP_DIVIDE},
    {"KEY_KP_ENTER", KeyCode::KEY_KP_ENTER},
    {"KEY_KP_HOME", KeyCode::KEY_KP_HOME},
    {"KEY_KP_UP", KeyCode::KEY_KP_UP},
    {"KEY_KP_PG_UP", KeyCode::KEY_KP_PG_UP},
    {"KEY_KP_LEFT", KeyCode::KEY_KP_LEFT},
    {"KEY_KP_FIVE", KeyCode::KEY_KP_FIVE},
    {"KEY_KP_RIGHT", KeyCode::KEY_KP_RIGHT},
    {"KEY_KP_END", KeyCode::KEY_KP_END},
    {"KEY_KP_DOWN", KeyCode::KEY_KP_DOWN},
    {"KEY_KP_PG_DOWN", KeyCode::KEY_KP_PG_DOWN},
    {"KEY_KP_INSERT", KeyCode::KEY_KP_INSERT},
    {"KEY_KP_DELETE", KeyCode::KEY_KP_DELETE},
    {"KEY_F1", KeyCode::KEY_F1},
    {"KEY_F2", KeyCode::KEY_F2},
    {"KEY_F3", KeyCode::KEY_F3},
    {"KEY_F4", KeyCode::KEY_F4},
    {"KEY_F5", KeyCode::KEY_F5},
    {"KEY_F6", KeyCode::KEY_F6},
    {"KEY_F7", KeyCode::KEY_F7},
    {"KEY_F8", KeyCode::KEY_F8},
    {"KEY_F9", KeyCode::KEY_F9},
    {"KEY_F10", KeyCode::KEY_F10},
    {"KEY_F11", KeyCode::KEY_F11},
    {"KEY_F12", KeyCode::KEY_F12},
    {"KEY_SPACE", KeyCode::KEY_SPACE},
    {"KEY_EXCLAM", KeyCode::KEY_EXCLAM},
    {"KEY_QUOTE", KeyCode::KEY_QUOTE},
    {"KEY_NUMBER", KeyCode::KEY_NUMBER},
    {"KEY_DOLLAR", KeyCode::KEY_DOLLAR},
    {"KEY_PERCENT", KeyCode::KEY_PERCENT},
    {"KEY_CIRCUMFLEX", KeyCode::KEY_CIRCUMFLEX},
    {"KEY_AMPERSAND", KeyCode::KEY_AMPERSAND},
    {"KEY_APOSTROPHE", KeyCode::KEY_APOSTROPHE},
    {"KEY_LEFT_PARENTHESIS", KeyCode::KEY_LEFT_PARENTHESIS},
    {"KEY_RIGHT_PARENTHESIS", KeyCode::KEY_RIGHT_PARENTHESIS},
    {"KEY_ASTERISK", KeyCode::KEY_ASTERISK},
    {"KEY_PLUS", KeyCode::KEY_PLUS},
    {"KEY_COMMA", KeyCode::KEY_COMMA},
    {"KEY_MINUS", KeyCode::KEY_MINUS},
    {"KEY_PERIOD", KeyCode::KEY_PERIOD},
    {"KEY_SLASH", KeyCode::KEY_SLASH},
    {"KEY_0", KeyCode::KEY_0},
    {"KEY_1", KeyCode::KEY_1},
    {"KEY_2", KeyCode::KEY_2},
    {"KEY_3", KeyCode::KEY_3},
    {"KEY_4", KeyCode::KEY_4},
    {"KEY_5", KeyCode::KEY_5},
    {"KEY_6", KeyCode::KEY_6},
    {"KEY_7", KeyCode::KEY_7},
    {"KEY_8", KeyCode::KEY_8},
    {"KEY_9", KeyCode::KEY_9},
    {"KEY_COLON", KeyCode::KEY_COLON},
    {"KEY_SEMICOLON", KeyCode::KEY_SEMICOLON},
    {"KEY_LESS_THAN", KeyCode::KEY_LESS_THAN},
    {"KEY_EQUAL", KeyCode::KEY_EQUAL},
    {"KEY_GREATER_THAN", KeyCode::KEY_GREATER_THAN},
    {"KEY_QUESTION", KeyCode::KEY_QUESTION},
    {"KEY_AT", KeyCode::KEY_AT},
    {"KEY_CAPITAL_A", KeyCode::KEY_CAPITAL_A},
    {"KEY_CAPITAL_B", KeyCode::KEY_CAPITAL_B},
    {"KEY_CAPITAL_C", KeyCode::KEY_CAPITAL_C},
    {"KEY_CAPITAL_D", KeyCode::KEY_CAPITAL_D},
    {"KEY_CAPITAL_E", KeyCode::KEY_CAPITAL_E},
    {"KEY_CAPITAL_F", KeyCode::KEY_CAPITAL_F},
    {"KEY_CAPITAL_G", KeyCode::KEY_CAPITAL_G},
    {"KEY_CAPITAL_H", KeyCode::KEY_CAPITAL_H},
    {"KEY_CAPITAL_I", KeyCode::KEY_CAPITAL_I},
    {"KEY_CAPITAL_J", KeyCode::KEY_CAPITAL_J},
    {"KEY_CAPITAL_K", KeyCode::KEY_CAPITAL_K},
    {"KEY_CAPITAL_L", KeyCode::KEY_CAPITAL_L},
    {"KEY_CAPITAL_M", KeyCode::KEY_CAPITAL_M},
    {"KEY_CAPITAL_N", KeyCode::KEY_CAPITAL_N},
    {"KEY_CAPITAL_O", KeyCode::KEY_CAPITAL_O},
    {"KEY_CAPITAL_P", KeyCode::KEY_CAPITAL_P},
    {"KEY_CAPITAL_Q", KeyCode::KEY_CAPITAL_Q},
    {"KEY_CAPITAL_R", KeyCode::KEY_CAPITAL_R},
    {"KEY_CAPITAL_S", KeyCode::KEY_CAPITAL_S},
    {"KEY_CAPITAL_T", KeyCode::KEY_CAPITAL_T},
    {"KEY_CAPITAL_U", KeyCode::KEY_CAPITAL_U},
    {"KEY_CAPITAL_V", KeyCode::KEY_CAPITAL_V},
    {"KEY_CAPITAL_W", KeyCode::KEY_CAPITAL_W},
    {"KEY_CAPITAL_X", KeyCode::KEY_CAPITAL_X},
    {"KEY_CAPITAL_Y", KeyCode::KEY_CAPITAL_Y},
    {"KEY_CAPITAL_Z", KeyCode::KEY_CAPITAL_Z},
    {"KEY_LEFT_BRACKET", KeyCode::KEY_LEFT_BRACKET},
    {"KEY_BACK_SLASH", KeyCode::KEY_BACK_SLASH},
    {"KEY_RIGHT_BRACKET", KeyCode::KEY_RIGHT_BRACKET},
    {"KEY_UNDERSCORE", KeyCode::KEY_UNDERSCORE},
    {"KEY_GRAVE", KeyCode::KEY_GRAVE},
    {"KEY_A", KeyCode::KEY_A},
    {"KEY_B", KeyCode::KEY_B},
    {"KEY_C", KeyCode::KEY_C},
    {"KEY_D", KeyCode::KEY_D},
    {"KEY_E", KeyCode::KEY_E},
    {"KEY_F", KeyCode::KEY_F},
    {"KEY_G", KeyCode::KEY_G},
    {"KEY_H", KeyCode::KEY_H},
    {"KEY_I", KeyCode::KEY_I},
    {"KEY_J", KeyCode::KEY_J},
    {"KEY_K", KeyCode::KEY_K},
    {"KEY_L", KeyCode::KEY_L},
    {"KEY_M", KeyCode::KEY_M},
    {"KEY_N", KeyCode::KEY_N},
    {"KEY_O", KeyCode::KEY_O},
    {"KEY_P", KeyCode::KEY_P},
    {"KEY_Q", KeyCode::KEY_Q},
    {"KEY_R", KeyCode::KEY_R},
    {"KEY_S", KeyCode::KEY_S},
    {"KEY_T", KeyCode::KEY_T},
    {"KEY_U", KeyCode::KEY_U},
    {"KEY_V", KeyCode::KEY_V},
    {"KEY_W", KeyCode::KEY_W},
    {"KEY_X", KeyCode::KEY_X},
    {"KEY_Y", KeyCode::KEY_Y},
    {"KEY_Z", KeyCode::KEY_Z},
    {"KEY_LEFT_BRACE", KeyCode::KEY_LEFT_BRACE},
    {"KEY_BAR", KeyCode::KEY_BAR},
    {"KEY_RIGHT_BRACE", KeyCode::KEY_RIGHT_BRACE},
    {"KEY_TILDE", KeyCode::KEY_TILDE},
    {"KEY_EURO", KeyCode::KEY_EURO},
    {"KEY_POUND", KeyCode::KEY_POUND},
    {"KEY_YEN", KeyCode::KEY_YEN},
    {"KEY_MIDDLE_DOT", KeyCode::KEY_MIDDLE_DOT},
    {"KEY_SEARCH", KeyCode::KEY_SEARCH},
    {"KEY_DPAD_LEFT", KeyCode::KEY_DPAD_LEFT},
    {"KEY_DPAD_RIGHT", KeyCode::KEY_DPAD_RIGHT},
    {"KEY_DPAD_UP", KeyCode::KEY_DPAD_UP},
    {"KEY_DPAD_DOWN", KeyCode::KEY_DPAD_DOWN},
    {"KEY_DPAD_CENTER", KeyCode::KEY_DPAD_CENTER},
    {"KEY_ENTER", KeyCode::KEY_ENTER},
    {"KEY_PLAY", KeyCode::KEY_PLAY},
};

// Becomes cc.ResolutionPolicy. UNKNOWN is exposed like the other values, so a script can name it
// too.
const NamedValue<ResolutionPolicy> kPolicies[] = {
    {"EXACT_FIT", ResolutionPolicy::EXACT_FIT},
    {"NO_BORDER", ResolutionPolicy::NO_BORDER},
    {"SHOW_ALL", ResolutionPolicy::SHOW_ALL},
    {"FIXED_HEIGHT", ResolutionPolicy::FIXED_HEIGHT},
    {"FIXED_WIDTH", ResolutionPolicy::FIXED_WIDTH},
    {"UNKNOWN", ResolutionPolicy::UNKNOWN},
};

// Becomes cc.EventCode and holds touch phases only. ccui.TouchEventType in the helper script is a
// separate table with its own lower-case names and literal numbers.
const NamedValue<EventTouch::EventCode> kTouchCodes[] = {
    {"BEGAN", EventTouch::EventCode::BEGAN},
    {"MOVED", EventTouch::EventCode::MOVED},
    {"ENDED", EventTouch::EventCode::ENDED},
    {"CANCELLED", EventTouch::EventCode::CANCELLED},
};

// Listener types, as cc.EVENT_* fields of cc itself.
const NamedValue<EventListener::Type> kListenerTypes[] = {
    {"EVENT_UNKNOWN", EventListener::Type::UNKNOWN},
    {"EVENT_TOUCH_ONE_BY_ONE", EventListener::Type::TOUCH_ONE_BY_ONE},
    {"EVENT_TOUCH_ALL_AT_ONCE", EventListener::Type::TOUCH_ALL_AT_ONCE},
    {"EVENT_KEYBOARD", EventListener::Type::KEYBOARD},
    {"EVENT_MOUSE", EventListener::Type::MOUSE},
    {"EVENT_ACCELERATION", EventListener::Type::ACCELERATION},
    {"EVENT_CUSTOM", EventListener::Type::CUSTOM},
};

// Runs once per registration. The constructors return plain Lua tables, and an argument left out
// simply leaves its field absent: cc.c4b(1, 2, 3) has no a. cc.p also takes a single point and
// copies it, so cc.p({x = 3, y = 4}) gives a new table equal to cc.p(3, 4), while cc.p(3) raises
// an error because a number has no x. The alignment and ccui numbers are literals, not tied to an
// enum by the compiler, so a change to the native numbering must be repeated here by hand.
const char* const kHelperScript = R"lua(
cc = cc or {}
ccui = ccui or {}

function cc.p(_x, _y)
    if nil == _y then
        return { x = _x.x, y = _x.y }
    else
        return { x = _x, y = _y }
    end
end

function cc.size(_width, _height)
    return { width = _width, height = _height }
end

function cc.rect(_x, _y, _width, _height)
    return { x = _x, y = _y, width = _width, height = _height }
end

function cc.c3b(_r, _g, _b)
    return { r = _r, g = _g, b = _b }
end

function cc.c4b(_r, _g, _b, _a)
    return { r = _r, g = _g, b = _b, a = _a }
end

function cc.c4f(_r, _g, _b, _a)
    return { r = _r, g = _g, b = _b, a = _a }
end

cc.TEXT_ALIGNMENT_LEFT = 0
cc.TEXT_ALIGNMENT_CENTER = 1
cc.TEXT_ALIGNMENT_RIGHT = 2

cc.VERTICAL_TEXT_ALIGNMENT_TOP = 0
cc.VERTICAL_TEXT_ALIGNMENT_CENTER = 1
cc.VERTICAL_TEXT_ALIGNMENT_BOTTOM = 2

ccui.TouchEventType = {
    began = 0,
    moved = 1,
    ended = 2,
    canceled = 3,
}
)lua";

} // namespace

// Fills the cc table from the enum arrays, then runs the helper script over the same table. A
// second run writes the same constants into the existing tables, but replaces the helper functions
// and ccui.TouchEventType with fresh ones.
int register_cocos2dx_constants(lua_State* L)
{
    // These calls also create the global cc when it does not exist yet, and the listener step
    // below relies on that.
    constantTable(L, "cc", "Handler", kHandlers);
    constantTable(L, "cc", "KeyCode", kKeyCodes);
    constantTable(L, "cc", "ResolutionPolicy", kPolicies);
    constantTable(L, "cc", "EventCode", kTouchCodes);
    {
        // The braces keep this top apart from the one declared further down for the helper script.
        int top = lua_gettop(L);
        lua_getglobal(L, "cc");
        // Here the table on top is cc itself, so the fields land directly on it, as in
        // cc.EVENT_MOUSE, and not in a sub-table. Were cc not a table, the step would be skipped
        // without a message.
        if (lua_istable(L, -1)) setFields(L, kListenerTypes);
        lua_settop(L, top);
    }

    int top = lua_gettop(L);
    if (luaL_loadbuffer(L, kHelperScript, std::char_traits<char>::length(kHelperScript), "=cc.helpers") != 0 ||
        lua_pcall(L, 0, 0, 0) != 0) {
        // Both a failed load and a failed call leave their error value on top. lua_tostring gives
        // null when that value is neither a string nor a number, hence the fallback to an empty
        // text below.
        const char* message = lua_tostring(L, -1);
        log("register_cocos2dx_constants: the helper script failed: %s", message ? message : "");
    }
    // Must come after the log call, since the message text belongs to the Lua value that this
    // removes. A failure is only logged: the constants set earlier stay in place.
    lua_settop(L, top);
    return 1;
}

} // namespace cocos2d
