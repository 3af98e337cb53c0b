// The "pack" module: string.pack(format, ...) and string.unpack(s, format [, init])
// in lpack's format language. Letters: z zero-terminated text, p/P/a text after
// a 1-byte, 2-byte or size_t length, A raw text (in unpack the count is its
// length), f float, d double, n lua_Number, c char, b unsigned char, h/H short,
// i/I int, l/L long; < little-endian, > big-endian, = native. A count after a
// letter repeats it. unpack returns the next position first, then the values;
// it stops at the first item the data is too short for.

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

#include "scripting/lua/luamodules.h"
#include "tolua++.h"

namespace {

// Stores 1 in two bytes and looks at the one at the lower address: a little-endian machine has 01
// 00 there, a big-endian one 00 01.
bool nativeLittle()
{
    const uint16_t one = 1;
    unsigned char first;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

// Turns native order into the requested one and back, since reversing undoes itself; that is why
// pack and unpack can share it. For four bytes it swaps 0 with 3 and 1 with 2, while a single byte
// stays as it is.
void swapIfNeeded(unsigned char* bytes, size_t n, bool little)
{
    if (little == nativeLittle()) return;
    for (size_t i = 0; i < n / 2; ++i) std::swap(bytes[i], bytes[n - 1 - i]);
}

// The width written is sizeof(T), so long and size_t items follow the platform: data packed where
// they take 8 bytes does not read back where they take 4.
template <class T>
void packNumber(std::string& out, T value, bool little)
{
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    swapIfNeeded(bytes, sizeof(T), little);
    out.append(reinterpret_cast<char*>(bytes), sizeof(T));
}

// Leaves pos and *value alone when fewer than sizeof(T) bytes remain. The bytes go through a local
// array because s + pos need not be aligned for T and the swap must not change the Lua string.
template <class T>
bool unpackNumber(const char* s, size_t len, size_t& pos, bool little, T* value)
{
    if (pos + sizeof(T) > len) return false;
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, s + pos, sizeof(T));
    swapIfNeeded(bytes, sizeof(T), little);
    std::memcpy(value, bytes, sizeof(T));
    pos += sizeof(T);
    return true;
}

// Truncates toward zero, then keeps the low bits that fit T: -1 as unsigned char gives 255, and
// 300 gives 44. NaN becomes 0. The 9.2e18 limits lie just inside the 64-bit range (about
// 9.223e18), because casting a floating-point value outside it is undefined.
template <class T>
T integerArg(lua_State* L, int i)
{
    lua_Number n = luaL_checknumber(L, i);
    if (n != n) return 0;
    // Through a 64-bit integer so negative values keep their low bits.
    if (n >= 9.2e18) return static_cast<T>(INT64_MAX);
    if (n <= -9.2e18) return static_cast<T>(INT64_MIN);
    return static_cast<T>(static_cast<int64_t>(n));
}

// Reads the digits after a letter and moves f past them; without digits f stays where it is and
// the fallback is returned.
size_t readCount(const char*& f, size_t fallback)
{
    if (!std::isdigit(static_cast<unsigned char>(*f))) return fallback;
    size_t n = 0;
    while (std::isdigit(static_cast<unsigned char>(*f))) {
        n = n * 10 + static_cast<size_t>(*f - '0');
        // Capping at 16777216 after each digit keeps the next n * 10 + 9 within 32 bits, however
        // long the run of digits is. The rest of the run is still consumed, so it is not taken for
        // format letters.
        if (n > 1u << 24) n = 1u << 24;
        ++f;
    }
    return n;
}

// Takes one argument per repetition, so "i2" uses two arguments and "i0" none; a missing or wrong
// argument raises a Lua error.
int pack(lua_State* L)
{
    const char* f = luaL_checkstring(L, 1);
    int arg = 2;
    bool little = nativeLittle();
    std::string out;
    while (*f) {
        char c = *f++;
        size_t count = readCount(f, 1);
        switch (c) {
        // These continue the format loop, so they take no argument. The chosen order holds for the
        // letters that follow, including the length in front of p, P and a texts.
        case '<': little = true; continue;
        case '>': little = false; continue;
        case '=': little = nativeLittle(); continue;
        case ' ': continue;
        default: break;
        }
        for (size_t k = 0; k < count; ++k) {
            switch (c) {
            // Uses strlen instead of l, so text with an embedded zero is cut there, which is also
            // where unpack would end it.
            case 'z': { size_t l; const char* s = luaL_checklstring(L, arg++, &l); out.append(s, std::strlen(s)); out.push_back('\0'); (void)l; break; }
            // The text is cut to 255 bytes so that the one-byte length agrees with the bytes that
            // follow it; P does the same at 65535.
            case 'p': { size_t l; const char* s = luaL_checklstring(L, arg++, &l); if (l > 0xFF) l = 0xFF; packNumber<uint8_t>(out, static_cast<uint8_t>(l), little); out.append(s, l); break; }
            case 'P': { size_t l; const char* s = luaL_checklstring(L, arg++, &l); if (l > 0xFFFF) l = 0xFFFF; packNumber<uint16_t>(out, static_cast<uint16_t>(l), little); out.append(s, l); break; }
            case 'a': { size_t l; const char* s = luaL_checklstring(L, arg++, &l); packNumber<size_t>(out, l, little); out.append(s, l); break; }
            case 'A': { size_t l; const char* s = luaL_checklstring(L, arg++, &l); out.append(s, l); break; }
            case 'f': packNumber<float>(out, static_cast<float>(luaL_checknumber(L, arg++)), little); break;
            case 'd': packNumber<double>(out, static_cast<double>(luaL_checknumber(L, arg++)), little); break;
            case 'n': packNumber<lua_Number>(out, luaL_checknumber(L, arg++), little); break;
            case 'c': packNumber<char>(out, integerArg<char>(L, arg++), little); break;
            case 'b': packNumber<unsigned char>(out, integerArg<unsigned char>(L, arg++), little); break;
            case 'h': packNumber<short>(out, integerArg<short>(L, arg++), little); break;
            case 'H': packNumber<unsigned short>(out, integerArg<unsigned short>(L, arg++), little); break;
            case 'i': packNumber<int>(out, integerArg<int>(L, arg++), little); break;
            case 'I': packNumber<unsigned int>(out, integerArg<unsigned int>(L, arg++), little); break;
            case 'l': packNumber<long>(out, integerArg<long>(L, arg++), little); break;
            case 'L': packNumber<unsigned long>(out, integerArg<unsigned long>(L, arg++), little); break;
            default: return luaL_error(L, "bad format option '%c' to string.pack", c);
            }
        }
    }
    lua_pushlstring(L, out.data(), out.size());
    return 1;
}

// Pushes the values above a reserved slot and fills in the next position last. Unpacking the two
// bytes 1 and 2 with "bb" returns 3, 1, 2.
int unpack(lua_State* L)
{
    size_t len;
    const char* s = luaL_checklstring(L, 1, &len);
    const char* f = luaL_checkstring(L, 2);
    lua_Number init = luaL_optnumber(L, 3, 1);
    // Compared before the conversion: a huge, infinite or NaN start must not
    // reach the cast.
    size_t pos = 0;
    if (init >= static_cast<lua_Number>(len) + 1) {
        pos = len;
    } else if (init >= 1) {
        // Script positions start at 1, so an init of 3.7 gives pos 2. Values below 1, and NaN,
        // which fails both comparisons, leave pos at 0. From here on pos stays at or below len,
        // which the len - pos subtractions rely on.
        pos = static_cast<size_t>(init) - 1;
    }
    bool little = nativeLittle();
    int n = 0;
    lua_pushnil(L); // the next position, filled in at the end
    int slot = lua_gettop(L);
    bool done = false;
    while (*f && !done) {
        char c = *f++;
        bool hasCount = std::isdigit(static_cast<unsigned char>(*f)) != 0;
        size_t count = readCount(f, 1);
        switch (c) {
        case '<': little = true; continue;
        case '>': little = false; continue;
        case '=': little = nativeLittle(); continue;
        case ' ': continue;
        default: break;
        }
        // Handled before the repeat loop because the count is a length here: "A5" takes five bytes
        // as one string, a bare "A" whatever is left.
        if (c == 'A') {
            size_t l = hasCount ? count : len - pos;
            if (pos + l > len) { done = true; break; }
            lua_pushlstring(L, s + pos, l);
            pos += l;
            ++n;
            continue;
        }
        for (size_t k = 0; k < count && !done; ++k) {
            // Room for this item and for the position number pushed at the end.
            luaL_checkstack(L, 2, "too many results to unpack");
            switch (c) {
            case 'z': {
                const void* end = std::memchr(s + pos, '\0', len - pos);
                // This break leaves just the switch; done then ends both loops and keeps ++n from
                // counting a value that was not pushed.
                if (!end) { done = true; break; }
                size_t l = static_cast<size_t>(static_cast<const char*>(end) - (s + pos));
                lua_pushlstring(L, s + pos, l);
                pos += l + 1;
                break;
            }
            case 'p': case 'P': case 'a': {
                size_t l = 0;
                bool ok = false;
                if (c == 'p') { uint8_t v; ok = unpackNumber(s, len, pos, little, &v); l = v; }
                else if (c == 'P') { uint16_t v; ok = unpackNumber(s, len, pos, little, &v); l = v; }
                else { size_t v; ok = unpackNumber(s, len, pos, little, &v); l = v; }
                // Compared by subtraction because l comes from the data and can be near the
                // largest size_t, where pos + l would wrap round and pass the test.
                if (!ok || l > len - pos) { done = true; break; }
                lua_pushlstring(L, s + pos, l);
                pos += l;
                break;
            }
#define QUENMAR_UNPACK(letter, T) \
            case letter: { T v; if (!unpackNumber(s, len, pos, little, &v)) { done = true; break; } \
                lua_pushnumber(L, static_cast<lua_Number>(v)); break; }
            QUENMAR_UNPACK('f', float)
            QUENMAR_UNPACK('d', double)
            QUENMAR_UNPACK('n', lua_Number)
            QUENMAR_UNPACK('c', char)
            QUENMAR_UNPACK('b', unsigned char)
            QUENMAR_UNPACK('h', short)
            QUENMAR_UNPACK('H', unsigned short)
            QUENMAR_UNPACK('i', int)
            QUENMAR_UNPACK('I', unsigned int)
            QUENMAR_UNPACK('l', long)
            QUENMAR_UNPACK('L', unsigned long)
#undef QUENMAR_UNPACK
            default: return luaL_error(L, "bad format option '%c' to string.unpack", c);
            }
            if (!done) ++n;
        }
    }
    lua_pushnumber(L, static_cast<lua_Number>(pos + 1));
    lua_replace(L, slot);
    return n + 1;
}

} // namespace

// Adds both functions to the existing string table, which Lua's string values use as their
// __index, so scripts can also write s:unpack(format). The table is created if absent and returned
// as the module's value.
extern "C" int luaopen_pack(lua_State* L)
{
    lua_getglobal(L, "string");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setglobal(L, "string");
    }
    lua_pushcfunction(L, pack);
    lua_setfield(L, -2, "pack");
    lua_pushcfunction(L, unpack);
    lua_setfield(L, -2, "unpack");
    return 1;
}
