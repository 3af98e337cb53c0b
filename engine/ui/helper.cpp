/*
 * Finds the byte range of a run of characters by stepping over whole UTF-8 sequences from the
 * front, since their byte lengths vary.
 */
#include "ui/helper.h"

#include "base/stringutils.h"

namespace cocos2d {
namespace ui {

std::string Helper::getSubStringOfUTF8String(const std::string& str, std::string::size_type start,
                                             std::string::size_type length)
{
    size_t pos = 0;
    for (std::string::size_type skipped = 0; skipped < start && pos < str.size(); ++skipped) {
        pos += StringUtils::getUTF8CharacterLength(str, pos);
    }
    const size_t begin = pos;
    // In "aéb", start 1 and length 1 move pos from 1 to 3, taking two bytes.
    for (std::string::size_type taken = 0; taken < length && pos < str.size(); ++taken) {
        pos += StringUtils::getUTF8CharacterLength(str, pos);
    }
    return str.substr(begin, pos - begin);
}

} // namespace ui
} // namespace cocos2d
