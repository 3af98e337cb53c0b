#pragma once
// Small helpers of the ui widgets.

#include <string>

namespace cocos2d {
namespace ui {

class Helper {
public:
    // `length` UTF-8 characters of `str` from character `start` (characters
    // counted as StringUtils::getCharacterCountInUTF8String counts them, so
    // no part of a character is cut off). A range past the end is cut at the
    // end; a start past the end gives "".
    static std::string getSubStringOfUTF8String(const std::string& str, std::string::size_type start,
                                                std::string::size_type length);

private:
    Helper() = delete;
};

} // namespace ui
} // namespace cocos2d
