#pragma once
// Text helpers: printf-style formatting, UTF-8 / UTF-16 / UTF-32 conversion
// and the geometry texts of property lists ("{x,y}", "{w,h}", "{{x,y},{w,h}}").

#include <sstream>
#include <string>

#include "math/rect.h"
#include "math/size.h"
#include "math/vec2.h"

namespace cocos2d {

namespace StringUtils {

std::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));

template <typename T>
std::string toString(T arg)
{
    std::stringstream ss;
    ss << arg;
    return ss.str();
}

// The conversions are strict: an ill-formed input (bad byte sequence,
// overlong form, lone surrogate, code point above U+10FFFF) gives false, an
// empty output and a log line.
bool UTF8ToUTF16(const std::string& utf8, std::u16string& outUtf16);
bool UTF16ToUTF8(const std::u16string& utf16, std::string& outUtf8);
bool UTF8ToUTF32(const std::string& utf8, std::u32string& outUtf32);
bool UTF32ToUTF8(const std::u32string& utf32, std::string& outUtf8);

// Characters of a UTF-8 text; a byte that starts no valid sequence counts as
// one character of its own.
long getCharacterCountInUTF8String(const std::string& utf8);

// Bytes of the character that starts at byte `pos`, by the same rule as the
// count above (a byte that starts no valid sequence is one character); 0 at
// or past the end.
size_t getUTF8CharacterLength(const std::string& utf8, size_t pos);

} // namespace StringUtils

// Malformed texts give the zero value and a log line.
Rect RectFromString(const std::string& str);
Vec2 PointFromString(const std::string& str);
Size SizeFromString(const std::string& str);

} // namespace cocos2d
