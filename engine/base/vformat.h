#pragma once
// printf-style formatting of a va_list into a std::string, whatever the
// length: the one formatter behind StringUtils::format, log, OnceLog and the
// console print.

#include <cstdarg>
#include <string>

namespace cocos2d {

// The formatted text; empty, with *failed set when given, when the format
// cannot be applied (an encoding error in vsnprintf).
std::string vformat(const char* format, va_list args, bool* failed = nullptr);

} // namespace cocos2d
