/*
 * Owns one Lua state and carries calls and values between the engine and its scripts. Source from
 * a string, a file or a zip archive goes through loadScriptChunk, which leaves a compiled chunk on
 * the stack; calls then go through executeFunction, which runs it under an error handler and
 * reduces the result to an int. Callbacks are kept in a registry table under integer handlers
 * until they are released. init sets up the libraries, that table, the error handler and the
 * module loader, and has to succeed before the other methods are used. Most entry points restore
 * the stack height they found.
 */
#include "scripting/lua/luastack.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>
#include <vector>

#include <unzip.h>

#include "base/data.h"
#include "base/log.h"
#include "base/ref.h"
#include "platform/fileutils.h"
#include "scripting/lua/luabasicconversions.h"
#include "scripting/lua/luamissingfunctions.h"
#include "scripting/lua/luamodules.h"
#include "scripting/lua/luaobjectregistry.h"
#include "scripting/lua/luatyperegistry.h"
#include "scripting/lua/scripthandlermgr.h"
#include "tolua++.h"

extern "C" {
#include "lualib.h"
}

namespace cocos2d {

namespace {

// Registry key of the table from handler number to function. Being in that table is what keeps a
// retained callback from being collected.
const char* const kHandlersKey = "cclua.handlers";
// Shared by the states of the process and only counted up, so a released number is not handed out
// again soon. The first handler is 1, which leaves 0 to mean none.
int g_nextHandler = 0;
// Upper bound for one file unpacked from a script archive.
constexpr uLong kMaxZipEntrySize = 64u * 1024u * 1024u;

// The leading "@" tells Lua that the chunk comes from a file, so messages for "ui/menu.lua" start
// with ui/menu.lua:12: instead of quoting source text.
std::string chunkNameForFile(const std::string& name)
{
    return "@" + name;
}

// Reads a file through FileUtils and passes it through the hook. Leaves the
// chunk (status 0) or the error message on the stack.
int loadFileChunk(lua_State* L, const std::string& fullPath, const std::string& chunkName)
{
    Data data = FileUtils::getInstance()->getDataFromFile(fullPath);
    // A separate copy, because loadScriptChunk takes a writable buffer.
    std::vector<char> buffer(data.getBytes(), data.getBytes() + data.getSize());
    // Keeps buffer.data() usable for an empty or unreadable file. The size passed on stays 0, so
    // Lua compiles an empty chunk.
    if (buffer.empty()) buffer.push_back('\0');
    int size = static_cast<int>(data.getSize());
    return LuaStack::loadScriptChunk(L, buffer.data(), size, chunkName.c_str());
}

// Continues the search after the inserted text, so a replacement that contains the searched text
// does not loop. The searched text must not be empty.
void replaceAll(std::string& s, const std::string& from, const std::string& to)
{
    size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), to);
        pos += to.size();
    }
}

// package.loaders entry: each package.path pattern (a leading "./" dropped,
// "?" the module name with "." turned into "/") through the search paths.
int searchPathLoader(lua_State* L)
{
    std::string module = luaL_checkstring(L, 1);
    replaceAll(module, ".", "/");

    lua_getglobal(L, "package");
    lua_getfield(L, -1, "path");
    std::string path = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
    // Both values can go now because the path text has been copied out of Lua.
    lua_pop(L, 2);

    std::string tried;
    size_t begin = 0;
    // The comparison includes path.size() so that the last pattern, which has no semicolon after
    // it, is handled: for "a;b" begin is 0, then 2, then 4, which ends the loop.
    while (begin <= path.size()) {
        size_t end = path.find(';', begin);
        if (end == std::string::npos) end = path.size();
        std::string pattern = path.substr(begin, end - begin);
        begin = end + 1;
        if (pattern.compare(0, 2, "./") == 0) pattern.erase(0, 2);
        if (pattern.empty()) continue;
        // Module "game.ui" with the pattern "src/?.lua" gives "src/game/ui.lua".
        replaceAll(pattern, "?", module);
        FileUtils* files = FileUtils::getInstance();
        if (!files->isFileExist(pattern)) {
            tried += "\n\tno file '" + pattern + "' in the search paths";
            continue;
        }
        std::string full = files->fullPathForFilename(pattern);
        // A file that exists but does not compile raises an error at once instead of letting a
        // later pattern hide it.
        if (loadFileChunk(L, full, chunkNameForFile(pattern)) != 0) {
            return luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", lua_tostring(L, 1),
                              pattern.c_str(), lua_tostring(L, -1));
        }
        return 1;
    }
    // require treats a string from a loader as the reason it found nothing and adds it to its own
    // error message.
    lua_pushstring(L, tried.c_str());
    return 1;
}

// Joins the arguments with tabs into one log line. It uses the global tostring, so __tostring
// metamethods apply, and the function stays on the stack and is copied for each argument because
// lua_call consumes it.
int print(lua_State* L)
{
    int n = lua_gettop(L);
    std::string line;
    lua_getglobal(L, "tostring");
    for (int i = 1; i <= n; ++i) {
        lua_pushvalue(L, -1);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        const char* s = lua_tostring(L, -1);
        if (i > 1) line += "\t";
        line += s ? s : "";
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    log("%s", line.c_str());
    return 0;
}

// Gives the script true when at least one module was loaded.
int loadChunksFromZipBinding(lua_State* L)
{
    const char* path = luaL_checkstring(L, 1);
    lua_pushboolean(L, LuaStack::loadChunksFromZIP(L, path) > 0);
    return 1;
}

// minizip reads the archive from memory (the bytes come through FileUtils).
struct MemoryZip {
    // Borrowed from the Data in loadChunksFromZIP, which has to stay alive until the archive is
    // closed.
    const unsigned char* bytes;
    uLong size;
    // Stays at or below size; zipRead subtracts the two as unsigned numbers and depends on that.
    uLong pos;
};

// Returns the opaque pointer as the stream, which is how the other callbacks get their MemoryZip.
voidpf zipOpen(voidpf opaque, const char*, int) { return opaque; }

uLong zipRead(voidpf, voidpf stream, void* buf, uLong size)
{
    auto* zip = static_cast<MemoryZip*>(stream);
    // Near the end this gives fewer bytes than asked for, and minizip sees the short count.
    uLong n = std::min(size, zip->size - zip->pos);
    std::memcpy(buf, zip->bytes + zip->pos, n);
    zip->pos += n;
    return n;
}

uLong zipWrite(voidpf, voidpf, const void*, uLong) { return 0; }

long zipTell(voidpf, voidpf stream) { return static_cast<long>(static_cast<MemoryZip*>(stream)->pos); }

// Moves pos, or returns -1 and leaves it alone when the target lies past the end. With size 100
// and pos 90, a seek of 20 from the current position fails because 20 is more than the 10 left; a
// seek of 10 reaches the end and succeeds.
long zipSeek(voidpf, voidpf stream, uLong offset, int origin)
{
    auto* zip = static_cast<MemoryZip*>(stream);
    uLong base = 0;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = zip->pos; break;
    case ZLIB_FILEFUNC_SEEK_END: base = zip->size; break;
    default: return -1;
    }
    // Compared by subtraction, since base + offset could wrap round in an unsigned type.
    if (offset > zip->size - std::min(base, zip->size)) return -1;
    zip->pos = base + offset;
    return 0;
}

// Nothing to free: the MemoryZip and its bytes belong to the caller.
int zipClose(voidpf, voidpf) { return 0; }
int zipError(voidpf, voidpf) { return 0; }

// Runs inside lua_pcall with the table as argument 1 and the key as argument 2, so a metamethod
// that raises does so within the protected call.
int protectedGet(lua_State* L)
{
    lua_gettable(L, 1);
    return 1;
}

// The error handler when the scripts define none: the message with the Lua
// stack trace of where it was raised.
int tracebackHandler(lua_State* L)
{
    const char* message = lua_tostring(L, 1);
    // An error value that is neither a string nor a number, such as a table, has no text, so its
    // type name stands in. Level 1 in the next call leaves this handler out of the trace.
    if (!message) message = luaL_typename(L, 1);
    luaL_traceback(L, L, message, 1);
    return 1;
}

} // namespace

// Replaces the key on top of the stack with its value from the table at t, so the height does not
// change. A raw read comes first, and the slower protected read is used only if that gives nil and
// the table has a metatable.
void LuaStack::pushField(lua_State* L, int t)
{
    // The pushes below would shift a relative index, so it is made absolute: -2 with five values
    // on the stack becomes 4. Pseudo-indices such as the globals table are at or below
    // LUA_REGISTRYINDEX and stay as they are.
    if (t < 0 && t > LUA_REGISTRYINDEX) t = lua_gettop(L) + t + 1;
    // lua_rawget overwrites the key, and the protected read may still need it.
    lua_pushvalue(L, -1);
    lua_rawget(L, t);
    if (!lua_isnil(L, -1) || !lua_getmetatable(L, t)) {
        lua_remove(L, -2);
        return;
    }
    // Drops the metatable and the nil, leaving the key on top.
    lua_pop(L, 2);
    // A metatable may compute the value or raise (a "strict" module on _G):
    // read through it in a protected call, an error reading as nil.
    lua_pushcfunction(L, protectedGet);
    lua_pushvalue(L, t);
    // With the function and the table pushed above it, the key is now at -3.
    lua_pushvalue(L, -3);
    if (lua_pcall(L, 2, 1, 0) != 0) {
        lua_pop(L, 1);
        lua_pushnil(L);
    }
    lua_remove(L, -2);
}

// Pushes exactly one value, nil for an undefined name. A metatable on the globals table that
// raises for undefined names does not reach the caller.
void LuaStack::pushGlobal(lua_State* L, const char* name)
{
    lua_pushstring(L, name ? name : "");
    pushField(L, LUA_GLOBALSINDEX);
}

// Returns null when init fails; the destructor copes with a stack that never got a state.
std::unique_ptr<LuaStack> LuaStack::create()
{
    std::unique_ptr<LuaStack> stack(new LuaStack());
    if (!stack->init()) return nullptr;
    return stack;
}

// lua_close also runs the remaining __gc methods, so what they use has to exist until this point.
LuaStack::~LuaStack()
{
    LuaMissingFunctions::forget(this);
    if (_state) {
        lua_close(_state);
        _state = nullptr;
    }
}

// The order matters. The standard libraries come first because the print replacement and the
// loader change what they install, and tolua_open has to precede LuaObjectRegistry::open.
bool LuaStack::init()
{
    _state = luaL_newstate();
    if (!_state) {
        log("LuaStack::init: cannot create the Lua state");
        return false;
    }
    lua_State* L = _state;
    luaL_openlibs(L);
    tolua_open(L);
    LuaObjectRegistry::open(L);

    // retainFunction and pushFunction index this table without testing for it, so it has to exist
    // before the first callback is retained.
    lua_pushstring(L, kHandlersKey);
    lua_newtable(L);
    lua_rawset(L, LUA_REGISTRYINDEX);

    lua_register(L, "print", print);

    // The handler's name, interned once: every call reads the global anew
    // (scripts may redefine it) but no longer hashes the name.
    lua_pushliteral(L, "__G__TRACKBACK__");
    // luaL_ref pops the value and returns an integer slot in the registry, which executeFunction
    // reads with lua_rawgeti.
    _tracebackKey = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pushcfunction(L, tracebackHandler);
    _defaultHandler = luaL_ref(L, LUA_REGISTRYINDEX);

    // tolua_module works on the table on top of the stack, so pushing the globals table makes cc a
    // global; the pop after tolua_endmodule removes that table again.
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    tolua_module(L, "cc", 0);
    tolua_beginmodule(L, "cc");
    tolua_function(L, "LuaLoadChunksFromZIP", loadChunksFromZipBinding);
    tolua_endmodule(L);
    lua_pop(L, 1);

    addLuaLoader(searchPathLoader);
    LuaModules::registerBindingPreloads(L);
    return true;
}

// Appends "<path>/?.lua" to package.path, so earlier entries are searched first. searchPathLoader
// reads package.path on each call, so the change applies from the next require on.
void LuaStack::addSearchPath(const char* path)
{
    lua_State* L = _state;
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "path");
    std::string current = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    current += ";";
    current += path;
    current += "/?.lua";
    lua_pushstring(L, current.c_str());
    lua_setfield(L, -2, "path");
    lua_pop(L, 1);
}

// A loader added later comes before those added earlier, and all of them before Lua's own file
// loaders. A null function is ignored.
void LuaStack::addLuaLoader(lua_CFunction func)
{
    if (!func) return;
    lua_State* L = _state;
    int top = lua_gettop(L);
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "loaders");
    if (lua_istable(L, -1)) {
        // Shift entries 2..n up by one and put the loader at 2, right after preload.
        int n = static_cast<int>(lua_objlen(L, -1));
        // Goes from the top down so that no entry is overwritten before it has moved: with four
        // loaders, 4 goes to 5, 3 to 4 and 2 to 3, which frees 2.
        for (int i = n; i >= 2; --i) {
            lua_rawgeti(L, -1, i);
            lua_rawseti(L, -2, i + 1);
        }
        lua_pushcfunction(L, func);
        lua_rawseti(L, -2, 2);
    }
    lua_settop(L, top);
}

// The object must not be null and must still be readable, because its _luaID is read here.
void LuaStack::removeScriptObjectByObject(Ref* object)
{
    removeTrackedObject(object, object->_luaID);
}

// Id 0 means that there is no userdata to clear. Handlers are looked up by the object's address,
// so they are removed in either case.
void LuaStack::removeTrackedObject(void* object, int luaId)
{
    if (luaId != 0) LuaObjectRegistry::invalidate(_state, luaId);
    ScriptHandlerMgr::getInstance()->removeObjectAllHandlers(object);
}

void LuaStack::removeScriptHandler(int handler)
{
    releaseFunction(_state, handler);
}

// Returns 0 when the code does not load, which a caller cannot tell from a script result of 0.
// codes must not be null.
int LuaStack::executeString(const char* codes)
{
    lua_State* L = _state;
    int top = lua_gettop(L);
    // loadScriptChunk needs a writable buffer, so the text is copied with its final zero; the size
    // passed leaves that zero out. The code itself serves as chunk name, so Lua quotes its
    // beginning in messages.
    std::vector<char> buffer(codes, codes + std::strlen(codes) + 1);
    if (loadScriptChunk(L, buffer.data(), static_cast<int>(buffer.size() - 1), codes) != 0) {
        lua_settop(L, top);
        return 0;
    }
    int result = executeFunction(0);
    lua_settop(L, top);
    return result;
}

// Uses the name as given if such a file exists, and otherwise tries it with ".lua" added unless it
// already ends that way: "main" becomes "main.lua". A missing file or a load error returns 0.
int LuaStack::executeScriptFile(const char* filename)
{
    lua_State* L = _state;
    int top = lua_gettop(L);
    FileUtils* files = FileUtils::getInstance();
    std::string name = filename ? filename : "";
    if (!files->isFileExist(name)) {
        std::string withExt = name + ".lua";
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".lua") != 0) {
            if (files->isFileExist(withExt)) name = withExt;
        }
    }
    if (!files->isFileExist(name)) {
        log("LuaStack::executeScriptFile: cannot find %s", filename ? filename : "");
        return 0;
    }
    // The chunk is named after the name found, not the full path, so messages do not show where
    // the file is installed.
    if (loadFileChunk(L, files->fullPathForFilename(name), chunkNameForFile(name)) != 0) {
        lua_settop(L, top);
        return 0;
    }
    int result = executeFunction(0);
    lua_settop(L, top);
    return result;
}

// Calls a global function without arguments. A name that holds something else is logged and gives
// 0.
int LuaStack::executeGlobalFunction(const char* functionName)
{
    lua_State* L = _state;
    int top = lua_gettop(L);
    pushGlobal(L, functionName);
    if (!lua_isfunction(L, -1)) {
        log("[LUA ERROR] name '%s' does not represent a Lua function", functionName);
        lua_settop(L, top);
        return 0;
    }
    int result = executeFunction(0);
    lua_settop(L, top);
    return result;
}

// Empties the whole stack, including arguments pushed for a call that has not been made yet.
void LuaStack::clean()
{
    lua_settop(_state, 0);
}

// These push one value each, usually an argument for a following executeFunctionByHandler, which
// removes it again.
void LuaStack::pushInt(int value) { lua_pushinteger(_state, value); }
void LuaStack::pushFloat(float value) { lua_pushnumber(_state, value); }
void LuaStack::pushLong(long value) { lua_pushnumber(_state, static_cast<lua_Number>(value)); }
void LuaStack::pushBoolean(bool value) { lua_pushboolean(_state, value); }
void LuaStack::pushString(const char* value) { lua_pushstring(_state, value); }
// The explicit length lets the text contain zero bytes. It must not be negative, since the cast to
// size_t would make it huge.
void LuaStack::pushString(const char* value, int length) { lua_pushlstring(_state, value, static_cast<size_t>(length)); }
void LuaStack::pushNil() { lua_pushnil(_state); }

void LuaStack::pushObject(Ref* object, const char* typeName)
{
    // This test has to come before typeid(*object), which throws for a null pointer.
    if (!object) {
        lua_pushnil(_state);
        return;
    }
    const char* name = LuaTypeRegistry::resolve(object, typeid(*object), typeName);
    // The registry gets the address of _luaID, so it can store the script id in the object on the
    // first push.
    LuaObjectRegistry::pushTracked(_state, object, &object->_luaID, name);
}

void LuaStack::pushLuaValue(const Value& value) { ccvalue_to_luaval(_state, value); }
void LuaStack::pushLuaValueDict(const ValueMap& dict) { ccvaluemap_to_luaval(_state, dict); }
void LuaStack::pushLuaValueArray(const ValueVector& array) { ccvaluevector_to_luaval(_state, array); }

bool LuaStack::pushFunctionByHandler(int handler)
{
    return pushFunction(_state, handler);
}

// Expects the function with its numArgs arguments above it and removes them, except when the stack
// holds too few values, where it is left alone. An error in the script, a nil result and a real 0
// all return 0.
int LuaStack::executeFunction(int numArgs)
{
    lua_State* L = _state;
    int functionIndex = -(numArgs + 1);
    if (numArgs < 0 || lua_gettop(L) < numArgs + 1) {
        log("LuaStack::executeFunction: fewer than %d values on the stack", numArgs + 1);
        return 0;
    }
    if (!lua_isfunction(L, functionIndex)) {
        log("[LUA ERROR] value at stack [%d] is not a function", functionIndex);
        lua_pop(L, numArgs + 1);
        return 0;
    }

    // pushField turns the interned name into the global's current value, and does so without
    // raising under a strict globals table.
    lua_rawgeti(L, LUA_REGISTRYINDEX, _tracebackKey);
    pushField(L, LUA_GLOBALSINDEX);
    const bool scriptHandler = lua_isfunction(L, -1);
    if (!scriptHandler) {
        lua_pop(L, 1);
        lua_rawgeti(L, LUA_REGISTRYINDEX, _defaultHandler);
    }
    // The handler has to lie below the function, since lua_pcall removes the function and its
    // arguments. With two arguments, f a b h becomes h f a b, and handler is 4 - 2 - 1 = 1, an
    // absolute index.
    lua_insert(L, functionIndex - 1);
    const int handler = lua_gettop(L) - numArgs - 1;

    if (lua_pcall(L, numArgs, 1, handler) != 0) {
        // The default handler just builds a message, so it is logged here; a handler defined by
        // the scripts has already received the error itself.
        if (!scriptHandler) {
            const char* message = lua_tostring(L, -1);
            log("[LUA ERROR] %s", message ? message : luaL_typename(L, -1));
        }
        // Removes the error value and the handler below it; the success path does the same with
        // the result.
        lua_pop(L, 2);
        return 0;
    }

    int result = 0;
    // lua_isnumber also accepts a string that reads as a number, such as "7". Types not tested
    // here, tables for example, leave the result at 0.
    if (lua_isnumber(L, -1)) {
        result = luaNumberRoundHalfEven(lua_tonumber(L, -1));
    } else if (lua_isboolean(L, -1)) {
        result = lua_toboolean(L, -1) ? 1 : 0;
    }
    lua_pop(L, 2);
    return result;
}

// Takes the top numArgs values as arguments, and removes them even when the handler has no
// function. base is the height without them.
int LuaStack::executeFunctionByHandler(int handler, int numArgs)
{
    lua_State* L = _state;
    int base = lua_gettop(L) - numArgs;
    if (base < 0) {
        log("LuaStack::executeFunctionByHandler: fewer than %d arguments on the stack", numArgs);
        return 0;
    }
    if (!pushFunction(L, handler)) {
        log("LuaStack::executeFunctionByHandler: no function for handler %d", handler);
        lua_settop(L, base);
        return 0;
    }
    // The function was pushed last but has to lie under its arguments: a b f becomes f a b.
    lua_insert(L, -(numArgs + 1));
    int result = executeFunction(numArgs);
    lua_settop(L, base);
    return result;
}

// Stores the function under a fresh number and returns it, or 0 for a value that is not a
// function. Retaining one function twice gives two handlers, and each needs its own release.
int LuaStack::retainFunction(lua_State* L, int lo)
{
    if (!lua_isfunction(L, lo)) return 0;
    if (lo < 0 && lo > LUA_REGISTRYINDEX) lo = lua_gettop(L) + lo + 1;
    int handler = ++g_nextHandler;
    lua_pushstring(L, kHandlersKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_pushinteger(L, handler);
    lua_pushvalue(L, lo);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    return handler;
}

// Pushes the function and returns true, or pushes nothing and returns false for a number that is
// unknown or already released.
bool LuaStack::pushFunction(lua_State* L, int handler)
{
    lua_pushstring(L, kHandlersKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_pushinteger(L, handler);
    lua_rawget(L, -2);
    lua_remove(L, -2);
    if (lua_isfunction(L, -1)) return true;
    lua_pop(L, 1);
    return false;
}

// Counts by walking the table, because releases leave gaps that make its length unreliable.
int LuaStack::retainedFunctionCount(lua_State* L)
{
    int count = 0;
    lua_pushstring(L, kHandlersKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) {
        lua_pushnil(L);
        while (lua_next(L, -2) != 0) {
            ++count;
            // Removes the value but keeps the key, from which lua_next continues.
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
    return count;
}

// Assigning nil removes the entry, so Lua may collect the function once nothing else refers to it.
// Handler 0 and a null state are ignored, and releasing a number twice just writes nil again.
void LuaStack::releaseFunction(lua_State* L, int handler)
{
    if (!L || handler == 0) return;
    lua_pushstring(L, kHandlersKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) {
        lua_pushinteger(L, handler);
        lua_pushnil(L);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
}

// Source loading ends here. Leaves one value on the stack, the compiled chunk for status 0 or
// Lua's error message otherwise, which the caller has to remove. The buffer must be writable,
// since TovinBuffer gets it before Lua does.
int LuaStack::loadScriptChunk(lua_State* L, char* chunk, int size, const char* chunkName)
{
    FileUtils* files = FileUtils::getInstance();
    std::string password = FileUtils::obscurePassword(files->getDecoderKeyText(), 3);
    std::string signature = files->getDecoderSignature();
    // A negative size counts as 0 instead of turning into a huge unsigned length.
    unsigned int length = size > 0 ? static_cast<unsigned int>(size) : 0;
    files->TovinBuffer(password.c_str(), signature.c_str(), reinterpret_cast<unsigned char*>(chunk), length);

    int status = luaL_loadbuffer(L, chunk, length, chunkName);
    // Only the kind of failure is logged; the detailed message stays on the stack, where
    // searchPathLoader picks it up for its own error.
    if (status != 0) {
        switch (status) {
        case LUA_ERRSYNTAX:
            log("[LUA ERROR] load \"%s\", error: syntax error during pre-compilation.", chunkName);
            break;
        case LUA_ERRMEM:
            log("[LUA ERROR] load \"%s\", error: memory allocation error.", chunkName);
            break;
        case LUA_ERRFILE:
            log("[LUA ERROR] load \"%s\", error: cannot open/read file.", chunkName);
            break;
        default:
            log("[LUA ERROR] load \"%s\", error: unknown.", chunkName);
            break;
        }
    }
    return status;
}

// Compiles the .lua and .luac entries of an archive into package.preload without running them, and
// returns how many were stored. An entry that fails is skipped and the others still load. require
// looks in preload first, so these modules win over files of the same name.
int LuaStack::loadChunksFromZIP(lua_State* L, const char* zipFilePath)
{
    Data data = FileUtils::getInstance()->getDataFromFile(zipFilePath ? zipFilePath : "");
    if (data.isNull()) {
        log("LuaStack::loadChunksFromZIP: cannot read %s", zipFilePath ? zipFilePath : "");
        return 0;
    }
    // Points into data, so both locals have to outlive unzClose.
    MemoryZip memory{data.getBytes(), static_cast<uLong>(data.getSize()), 0};
    zlib_filefunc_def io{};
    io.zopen_file = zipOpen;
    io.zread_file = zipRead;
    io.zwrite_file = zipWrite;
    io.ztell_file = zipTell;
    io.zseek_file = zipSeek;
    io.zclose_file = zipClose;
    io.zerror_file = zipError;
    // Handed to zipOpen by unzOpen2, which makes it the stream for the other callbacks.
    io.opaque = &memory;
    unzFile zip = unzOpen2(zipFilePath, &io);
    if (!zip) {
        log("LuaStack::loadChunksFromZIP: %s is not a zip archive", zipFilePath);
        return 0;
    }

    int top = lua_gettop(L);
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "preload");
    int preload = lua_gettop(L);
    int loaded = 0;
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        char nameBuffer[512];
        unz_file_info info;
        if (unzGetCurrentFileInfo(zip, &info, nameBuffer, sizeof(nameBuffer), nullptr, 0, nullptr, 0) != UNZ_OK) {
            continue;
        }
        std::string name = nameBuffer;
        std::string module = name;
        // The length test leaves out an entry called just ".lua", whose module name would be
        // empty.
        if (module.size() > 4 && module.compare(module.size() - 4, 4, ".lua") == 0) {
            module.resize(module.size() - 4);
        } else if (module.size() > 5 && module.compare(module.size() - 5, 5, ".luac") == 0) {
            module.resize(module.size() - 5);
        } else {
            continue;
        }
        // Checked before the buffer is allocated, because the size comes from the archive.
        if (info.uncompressed_size > kMaxZipEntrySize) {
            log("LuaStack::loadChunksFromZIP: %s in %s is too large", name.c_str(), zipFilePath);
            continue;
        }
        // The extra byte keeps buffer.data() usable for an empty entry.
        std::vector<char> buffer(info.uncompressed_size + 1);
        if (unzOpenCurrentFile(zip) != UNZ_OK) continue;
        int got = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(info.uncompressed_size));
        unzCloseCurrentFile(zip);
        if (got < 0 || static_cast<uLong>(got) != info.uncompressed_size) {
            log("LuaStack::loadChunksFromZIP: cannot unpack %s from %s", name.c_str(), zipFilePath);
            continue;
        }
        // The entry "ui/menu.luac" thus becomes the module "ui.menu"; backslashes are handled for
        // archives that use them as separators.
        replaceAll(module, "/", ".");
        replaceAll(module, "\\", ".");
        if (loadScriptChunk(L, buffer.data(), got, chunkNameForFile(name).c_str()) != 0) {
            lua_pop(L, 1);
            continue;
        }
        // Takes the chunk off the stack, so each pass ends at the height it began with. A later
        // entry with the same module name replaces the earlier one.
        lua_setfield(L, preload, module.c_str());
        ++loaded;
    }
    unzClose(zip);
    lua_settop(L, top);
    return loaded;
}

namespace {

// Null and empty text both count as not given.
bool present(const char* text) { return text && *text; }

// Pushes the global funcName when it is a function; otherwise pushes nothing
// and logs the shape's not-a-function line, the first time for that name.
bool pushGlobalFunction(const LuaStack* stack, lua_State* L, const char* funcName, const char* shape)
{
    const char* name = funcName ? funcName : "";
    LuaStack::pushGlobal(L, name);
    if (lua_isfunction(L, -1)) return true;
    lua_pop(L, 1);
    if (LuaMissingFunctions::note(stack, shape, name)) {
        log("[LUA ERROR] doLuaFuncBy%s '%s' does not represent a Lua function (logged once)", shape, name);
    }
    return false;
}

// The object or pointer when it is not null and has a type name; adds the
// number of values pushed to count.
void pushPointerArgument(lua_State* L, const LuaNativePointer& p, const char* type, int& count)
{
    // A skipped pointer is not replaced by nil, so later arguments move up: a VVS call with a null
    // first object reaches the script as fn(p2, s). count has to match the values pushed, since
    // executeFunction uses it to find the function.
    if (!p.get() || !present(type)) return;
    const char* name = type;
    // Where the pointer carries its runtime type, the class is chosen from that, with the caller's
    // name passed along.
    if (p.runtimeType()) name = LuaTypeRegistry::resolve(p.get(), *p.runtimeType(), type);
    if (!present(name)) return;
    // An object with an id slot gets the userdata that stays the same while it lives; another
    // pointer is pushed without tracking.
    if (p.luaIdSlot()) LuaObjectRegistry::pushTracked(L, p.get(), p.luaIdSlot(), name);
    else LuaObjectRegistry::pushPlain(L, p.get(), name);
    ++count;
}

void pushTextArgument(lua_State* L, const char* text, int& count)
{
    if (!present(text)) return;
    lua_pushstring(L, text);
    ++count;
}

// A number, or a string that reads as one, as the nearest integer; another
// string as itself; anything else the null value.
Value valueAt(lua_State* L, int lo)
{
    // Tested before the string case, so "12" comes back as the number 12 and not as text. A
    // boolean or a table gives the null value.
    if (lua_isnumber(L, lo)) return Value(luaNumberRoundHalfEven(lua_tonumber(L, lo)));
    if (lua_type(L, lo) == LUA_TSTRING) {
        size_t length = 0;
        const char* text = lua_tolstring(L, lo, &length);
        return Value(std::string(text, length));
    }
    return Value();
}

} // namespace

// The three numbers are pushed unconditionally, so the script receives them in fixed positions.
// Restoring top also covers the early returns of executeFunction.
int LuaStack::doLuaFuncByNNN(const char* funcName, int a, int b, int c)
{
    lua_State* L = _state;
    const int top = lua_gettop(L);
    if (!pushGlobalFunction(this, L, funcName, "NNN")) return 0;
    lua_pushinteger(L, a);
    lua_pushinteger(L, b);
    lua_pushinteger(L, c);
    const int result = executeFunction(3);
    lua_settop(L, top);
    return result;
}

// Null or empty texts are left out: without s2 the script is called as fn(s1, s3).
int LuaStack::doLuaFuncBySSS(const char* funcName, const char* s1, const char* s2, const char* s3)
{
    lua_State* L = _state;
    const int top = lua_gettop(L);
    if (!pushGlobalFunction(this, L, funcName, "SSS")) return 0;
    int count = 0;
    pushTextArgument(L, s1, count);
    pushTextArgument(L, s2, count);
    pushTextArgument(L, s3, count);
    const int result = executeFunction(count);
    lua_settop(L, top);
    return result;
}

int LuaStack::doLuaFuncByVVS(const char* funcName, LuaNativePointer p1, const char* type1, LuaNativePointer p2,
                             const char* type2, const char* s)
{
    lua_State* L = _state;
    const int top = lua_gettop(L);
    if (!pushGlobalFunction(this, L, funcName, "VVS")) return 0;
    int count = 0;
    pushPointerArgument(L, p1, type1, count);
    pushPointerArgument(L, p2, type2, count);
    pushTextArgument(L, s, count);
    const int result = executeFunction(count);
    lua_settop(L, top);
    return result;
}

int LuaStack::doLuaFuncByOOS(const char* funcName, Ref* o1, const char* type1, Ref* o2, const char* type2,
                             const char* s)
{
    lua_State* L = _state;
    const int top = lua_gettop(L);
    if (!pushGlobalFunction(this, L, funcName, "OOS")) return 0;
    int count = 0;
    // Wrapping the Ref lets objects and plain pointers share pushPointerArgument.
    pushPointerArgument(L, LuaNativePointer(o1), type1, count);
    pushPointerArgument(L, LuaNativePointer(o2), type2, count);
    pushTextArgument(L, s, count);
    const int result = executeFunction(count);
    lua_settop(L, top);
    return result;
}

int LuaStack::doLuaFuncByIVS(const char* funcName, int i, LuaNativePointer p, const char* type, const char* s)
{
    lua_State* L = _state;
    const int top = lua_gettop(L);
    if (!pushGlobalFunction(this, L, funcName, "IVS")) return 0;
    // Starts at 1 for the integer, which is pushed whatever the other arguments are.
    int count = 1;
    lua_pushinteger(L, i);
    pushPointerArgument(L, p, type, count);
    pushTextArgument(L, s, count);
    const int result = executeFunction(count);
    lua_settop(L, top);
    return result;
}

int LuaStack::doLuaFuncByIOS(const char* funcName, int i, Ref* o, const char* type, const char* s)
{
    lua_State* L = _state;
    const int top = lua_gettop(L);
    if (!pushGlobalFunction(this, L, funcName, "IOS")) return 0;
    int count = 1;
    lua_pushinteger(L, i);
    pushPointerArgument(L, LuaNativePointer(o), type, count);
    pushTextArgument(L, s, count);
    const int result = executeFunction(count);
    lua_settop(L, top);
    return result;
}

int LuaStack::doLuaFuncBySO(const char* funcName, const char* s, Ref* o, const char* type)
{
    lua_State* L = _state;
    const int top = lua_gettop(L);
    if (!pushGlobalFunction(this, L, funcName, "SO")) return 0;
    int count = 0;
    pushTextArgument(L, s, count);
    pushPointerArgument(L, LuaNativePointer(o), type, count);
    const int result = executeFunction(count);
    lua_settop(L, top);
    return result;
}

int LuaStack::doLuaFuncBySNN(const char* funcName, const char* s, double a, double b)
{
    lua_State* L = _state;
    const int top = lua_gettop(L);
    if (!pushGlobalFunction(this, L, funcName, "SNN")) return 0;
    // Pushed even when null, unlike in the other shapes, so the two numbers stay the second and
    // third arguments.
    lua_pushstring(L, s ? s : "");
    lua_pushnumber(L, a);
    lua_pushnumber(L, b);
    const int result = executeFunction(3);
    lua_settop(L, top);
    return result;
}

// An undefined global gives the null value, as does one whose type valueAt does not convert.
Value LuaStack::getGlobalValue(const std::string& name)
{
    lua_State* L = _state;
    const int top = lua_gettop(L);
    pushGlobal(L, name.c_str());
    Value value = valueAt(L, -1);
    lua_settop(L, top);
    return value;
}

// Gives the null value when the table is not a table or the key is absent. The key is read through
// pushField, so an __index on the table applies and an error in it reads as absent.
Value LuaStack::getTableValue(const std::string& table, const std::string& key)
{
    lua_State* L = _state;
    const int top = lua_gettop(L);
    pushGlobal(L, table.c_str());
    Value value;
    if (lua_istable(L, -1)) {
        lua_pushstring(L, key.c_str());
        pushField(L, -2);
        value = valueAt(L, -1);
    }
    lua_settop(L, top);
    return value;
}

} // namespace cocos2d
