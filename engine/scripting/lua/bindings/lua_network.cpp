// The network module for the scripts: cc.XMLHttpRequest and its response-type
// constants.

#include <cstdio>
#include <string>

#include "network/xmlhttprequest.h"
#include "scripting/lua/bindings/luabindinghelpers.h"
#include "scripting/lua/bindings/luaenginebindings.h"

namespace cocos2d {

namespace {

using network::XMLHttpRequest;

// Both selfOf and the registration below use this name; if they differed, the property accessors
// would turn down genuine requests.
const char* const kUserType = "cc.XMLHttpRequest";

// The handler table has no ready-state kind of its own; a request is never a
// CallFunc, so this kind cannot meet another handler of the same object.
constexpr ScriptHandlerMgr::HandlerType kReadyStateHandler = ScriptHandlerMgr::HandlerType::CALLFUNC;

// A request body: the script string's bytes, embedded zeros included.
struct Body {
    std::string bytes;
};

} // namespace

namespace luakit {

// Reads a script argument into a Body with its explicit length, where luaval_to_std_string would
// stop at the first zero byte. Nil gives an empty body, and a number is accepted as its text,
// since lua_isstring is true for numbers.
template <>
struct Arg<Body> {
    using Store = Body;
    static bool get(lua_State* L, int lo, Store& s, const char* sig)
    {
        // An argument that is absent altogether fails here, while an explicit nil passes; lo is
        // compared with the stack height to tell the two apart.
        if (lua_gettop(L) < lo || !(lua_isnil(L, lo) || lua_isstring(L, lo))) {
            luaval_report_error(L, lo, "string", sig);
            return false;
        }
        s.bytes.clear();
        if (lua_isnil(L, lo)) return true;
        lua_pushvalue(L, lo); // a number argument stays a number on the stack
        size_t size = 0;
        // The conversion changes the stack slot in place, which is why it works on the copy. The
        // pointer belongs to that slot's string, so the bytes are copied out before the pop.
        const char* bytes = lua_tolstring(L, -1, &size);
        s.bytes.assign(bytes, size);
        lua_pop(L, 1);
        return true;
    }
    static const Store& pass(Store& s) { return s; }
    static void setDefault(Store& s, const Body& d) { s = d; }
};
template <>
struct WordOf<Body> {
    static constexpr LuaWord value{"bytes", nullptr};
};

} // namespace luakit

namespace {

// Returns the request at stack position 1 for the property accessors. Both failure paths raise a
// Lua error, which does not return to the caller, so the accessors use the result without a null
// check.
XMLHttpRequest* selfOf(lua_State* L, const char* binding)
{
    tolua_Error err;
    if (!tolua_isusertype(L, 1, kUserType, 0, &err)) {
        // Raised with nothing but plain data alive in this frame.
        char text[128];
        // The leading "#f" is a tolua marker: tolua_error replaces it with its function-argument
        // form and appends the argument's position, found type and expected type taken from err.
        std::snprintf(text, sizeof(text), "#ferror in function '%s'.", binding);
        tolua_error(L, text, &err);
        return nullptr;
    }
    auto* self = static_cast<XMLHttpRequest*>(tolua_tousertype(L, 1, nullptr));
    // A userdata can have the right type and still carry a null native pointer, so the type check
    // alone is not enough.
    if (!self) luaL_error(L, "invalid 'cobj' in function '%s'", binding);
    return self;
}

// A property value written by the script: a number in [low, high].
double numberArgument(lua_State* L, const char* binding, double low, double high)
{
    // The value sits at position 2 because tolua calls a setter with the object and the assigned
    // value. A numeric string such as "5" also counts as a number here.
    if (!lua_isnumber(L, 2)) luaL_error(L, "invalid arguments in function '%s': a number is expected", binding);
    double value = lua_tonumber(L, 2);
    // Written as a negated range test so that NaN fails too: its comparisons are both false,
    // whereas "value < low || value > high" would let it through.
    if (!(value >= low && value <= high)) {
        luaL_error(L, "invalid arguments in function '%s': %f is outside %.0f..%.0f", binding, value, low, high);
    }
    return value;
}

int getResponseType(lua_State* L)
{
    XMLHttpRequest* self = selfOf(L, "lua_get_XMLHttpRequest_responseType");
    lua_pushinteger(L, static_cast<int>(self->getResponseType()));
    return 1;
}

int setResponseType(lua_State* L)
{
    XMLHttpRequest* self = selfOf(L, "lua_set_XMLHttpRequest_responseType");
    // The check has to come before the casts, because converting a double that does not fit an int
    // is undefined. A fraction inside the range is cut off, so 1.7 selects the type with value 1.
    // The bounds cover the whole enumeration only while STRING is its smallest value and JSON its
    // largest.
    double value = numberArgument(L, "lua_set_XMLHttpRequest_responseType",
                                  static_cast<double>(XMLHttpRequest::ResponseType::STRING),
                                  static_cast<double>(XMLHttpRequest::ResponseType::JSON));
    self->setResponseType(static_cast<XMLHttpRequest::ResponseType>(static_cast<int>(value)));
    return 0;
}

int getTimeout(lua_State* L)
{
    XMLHttpRequest* self = selfOf(L, "lua_get_XMLHttpRequest_timeout");
    // Pushed as a number rather than an integer: a double holds the whole unsigned 32-bit range
    // exactly, while a 32-bit lua_Integer would turn the upper half negative.
    lua_pushnumber(L, self->getTimeout());
    return 1;
}

int setTimeout(lua_State* L)
{
    XMLHttpRequest* self = selfOf(L, "lua_set_XMLHttpRequest_timeout");
    // The upper bound is the largest uint32_t, so the cast below cannot overflow; it only drops a
    // fraction, and 1.9 becomes 1.
    double value = numberArgument(L, "lua_set_XMLHttpRequest_timeout", 0.0, 4294967295.0);
    self->setTimeout(static_cast<uint32_t>(value));
    return 0;
}

int getReadyState(lua_State* L)
{
    XMLHttpRequest* self = selfOf(L, "lua_get_XMLHttpRequest_readyState");
    lua_pushinteger(L, static_cast<int>(self->getReadyState()));
    return 1;
}

int getStatus(lua_State* L)
{
    XMLHttpRequest* self = selfOf(L, "lua_get_XMLHttpRequest_status");
    lua_pushinteger(L, self->getStatus());
    return 1;
}

int getStatusText(lua_State* L)
{
    XMLHttpRequest* self = selfOf(L, "lua_get_XMLHttpRequest_statusText");
    lua_pushlstring(L, self->getStatusText().data(), self->getStatusText().size());
    return 1;
}

int getResponseText(lua_State* L)
{
    XMLHttpRequest* self = selfOf(L, "lua_get_XMLHttpRequest_responseText");
    // Passing the length keeps zero bytes inside the body, so binary data also reaches the script
    // whole as a string.
    lua_pushlstring(L, self->getResponseData().data(), self->getResponseData().size());
    return 1;
}

// An array buffer reaches the script as a table of byte values (1-based);
// every other type as the body string (a JSON body is decoded by the script).
int getResponse(lua_State* L)
{
    XMLHttpRequest* self = selfOf(L, "lua_get_XMLHttpRequest_response");
    const std::string& data = self->getResponseData();
    if (self->getResponseType() == XMLHttpRequest::ResponseType::ARRAY_BUFFER) {
        // The array part is sized up front, so filling it does not grow the table step by step.
        lua_createtable(L, static_cast<int>(data.size()), 0);
        for (size_t i = 0; i < data.size(); ++i) {
            // Going through unsigned char keeps bytes in 0..255; where char is signed, 0xFF would
            // otherwise arrive as -1. A body of the bytes 0x41 0xFF becomes {65, 255}.
            lua_pushinteger(L, static_cast<unsigned char>(data[i]));
            lua_rawseti(L, -2, static_cast<int>(i + 1));
        }
        return 1;
    }
    lua_pushlstring(L, data.data(), data.size());
    return 1;
}

// Expects the global table on top of the stack, where register_network_module puts it.
void registerXMLHttpRequest(lua_State* L)
{
    LuaModule cc(L, "cc");
    tolua_constant(L, "XMLHTTPREQUEST_RESPONSE_STRING", static_cast<int>(XMLHttpRequest::ResponseType::STRING));
    tolua_constant(L, "XMLHTTPREQUEST_RESPONSE_ARRAY_BUFFER",
                   static_cast<int>(XMLHttpRequest::ResponseType::ARRAY_BUFFER));
    tolua_constant(L, "XMLHTTPREQUEST_RESPONSE_BLOB", static_cast<int>(XMLHttpRequest::ResponseType::BLOB));
    tolua_constant(L, "XMLHTTPREQUEST_RESPONSE_DOCUMENT", static_cast<int>(XMLHttpRequest::ResponseType::DOCUMENT));
    tolua_constant(L, "XMLHTTPREQUEST_RESPONSE_JSON", static_cast<int>(XMLHttpRequest::ResponseType::JSON));

    LuaClass<XMLHttpRequest> xhr(L, "XMLHttpRequest", kUserType, "cc.Ref", "lua_cocos2dx_");
    xhr.describe("An HTTP request in the browser's form: open, send, then the handler hears readyState changes; fields "
                 "responseType, timeout, readyState, status, statusText, responseText, response.")
        .constructor<>(LuaDoc("Makes a request."))
        // The third argument of the browser form (async) is accepted; every
        // request here is asynchronous.
        .method(
            "open",
            [](XMLHttpRequest* self, const std::string& method, const std::string& url, bool async) {
                // A false async is only logged; the request is opened all the same, so a script
                // that expects to block must wait for its handler instead.
                if (!async) log("XMLHttpRequest::open: synchronous requests are not supported; sending asynchronously");
                return self->open(method, url);
            },
            LuaDefaults(true),
            LuaDoc("method, url, async",
                   "Sets the method and URL (every request is asynchronous); false for a bad method or URL."))
        .method(
            "send", [](XMLHttpRequest* self, Body body) { return self->send(body.bytes); }, LuaDefaults(Body()),
            LuaDoc("body", "Starts the request with the body (nil: none); false when it cannot start."))
        .method("abort", &XMLHttpRequest::abort, LuaDoc("Stops the request."))
        .method("setRequestHeader", &XMLHttpRequest::setRequestHeader,
                LuaDoc("name, value", "Adds a request header; false when refused."))
        .method("getResponseHeader", &XMLHttpRequest::getResponseHeader,
                LuaDoc("name", "The response header's value; \"\" when absent."))
        .method("getAllResponseHeaders", &XMLHttpRequest::getAllResponseHeaders,
                LuaDoc("Every response header, one per line."))
        .method(
            "registerScriptHandler",
            [](XMLHttpRequest* self, LuaFunction fn) {
                // The function is held twice: by the handler table under (self, kind), and by ref,
                // which the callback below captures. The captured reference keeps the function
                // alive as long as the callback exists.
                auto ref = luabind::ownObjectHandler(self, fn, kReadyStateHandler);
                // The handler gets no arguments, as the pushed count is 0, so the script reads
                // readyState and the other fields from the request. Once the Lua state is gone,
                // callHandler returns 0 without calling anything.
                self->setOnReadyStateChange([ref] { luabind::callHandler(ref, [](lua_State*) { return 0; }); });
            },
            LuaDoc("handler", "Calls handler() when readyState changes; replaces the last one."))
        .method(
            "unregisterScriptHandler",
            [](XMLHttpRequest* self) {
                // Both holders must be cleared. With only the table entry removed, the callback
                // would go on calling the function through its own reference.
                ScriptHandlerMgr::getInstance()->removeObjectHandler(self, kReadyStateHandler);
                self->setOnReadyStateChange(nullptr);
            },
            LuaDoc("Drops the handler."));
    // tolua_variable adds to the table on top of the stack, so these calls belong here, while xhr
    // is in scope.
    tolua_variable(L, "responseType", getResponseType, setResponseType);
    tolua_variable(L, "timeout", getTimeout, setTimeout);
    // With a null setter no native write function is registered, so an assignment from a script
    // does not reach the request.
    tolua_variable(L, "readyState", getReadyState, nullptr);
    tolua_variable(L, "status", getStatus, nullptr);
    tolua_variable(L, "statusText", getStatusText, nullptr);
    tolua_variable(L, "responseText", getResponseText, nullptr);
    tolua_variable(L, "response", getResponse, nullptr);
}

} // namespace

int register_network_module(lua_State* L)
{
    lua_getglobal(L, "_G");
    if (lua_istable(L, -1)) registerXMLHttpRequest(L);
    // Takes _G off again whether or not it was a table; this relies on registerXMLHttpRequest
    // leaving the stack at the height it found.
    lua_pop(L, 1);
    return 1;
}

} // namespace cocos2d
