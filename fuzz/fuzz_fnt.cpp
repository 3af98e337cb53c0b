// Bitmap fonts (.fnt, text and binary form): FontFNT::createWithData on
// arbitrary bytes. Every character a parsed font keeps lies inside its page
// and names a listed page.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "2d/fontfnt.h"
#include "cocos2d.h"
#include "fuzzsupport.h"

using fuzzsupport::require;

extern "C" int LLVMFuzzerInitialize(int*, char***) { return fuzzsupport::quietLog(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20) return 0;
    const std::string content(reinterpret_cast<const char*>(data), size);
    cocos2d::FontFNT* font = cocos2d::FontFNT::createWithData(content, "/fonts/fuzz.fnt");
    if (!font) {
        cocos2d::PoolManager::getInstance()->getCurrentPool()->clear();
        return 0;
    }
    const int pages = static_cast<int>(font->getPages().size());
    require(pages <= cocos2d::FontFNT::MAX_PAGES);
    require(font->getChars().size() <= static_cast<size_t>(cocos2d::FontFNT::MAX_CHARS));
    for (const auto& entry : font->getChars()) {
        const cocos2d::FontFNT::Char& c = entry.second;
        require(c.page >= 0 && c.page < pages);
        require(c.x >= 0 && c.y >= 0 && c.width >= 0 && c.height >= 0);
        require(static_cast<int64_t>(c.x) + c.width <= font->getPageWidth());
        require(static_cast<int64_t>(c.y) + c.height <= font->getPageHeight());
        (void)font->getKerning(entry.first, entry.first);
    }
    // Fonts are made autoreleased: drain the pool as a frame would.
    cocos2d::PoolManager::getInstance()->getCurrentPool()->clear();
    return 0;
}
