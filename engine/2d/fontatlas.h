#pragma once
// The glyphs of one font (a TTF face at one size and outline, or a BMFont)
// as rectangles on textures, so a label draws as textured quads. TTF glyphs
// are rasterised on first use into pages PAGE_SIZE pixels wide and high (the
// first one FIRST_PAGE_HEIGHT high: most fonts of a game show a few dozen
// characters, a shelf or two), white with premultiplied coverage in alpha; a
// new page opens when one is full. The pages are RGBA like every other
// texture: a software rasteriser compiles a fragment shader for each pattern
// of texture formats a multi-texture batch binds, so one-byte pages mixed
// with sprites cost a compile per new mix. A page is made once as a texture;
// new glyphs wait beside it and go in as rectangles the next time the page is
// asked for drawing, one rectangle per shelf of new glyphs, so glyphs added
// during a frame reach the texture together and no CPU copy of a page is kept
// beside the GL one. A bitmap font's pages are its pictures, loaded through
// the texture cache. A character the TTF face lacks is taken from the first
// glyph fallback font that has it (FontAtlasCache::getGlyphFallbackFontFiles),
// at the same size and outline, on the same baseline.

#include <string>
#include <unordered_map>
#include <vector>

#include "base/ref.h"
#include "math/size.h"

namespace cocos2d {

class FontFNT;
class FontFreeType;
class Texture2D;

struct FontLetterDefinition {
    // Top-left of the glyph on its page, in pixels; for outlined TTF glyphs
    // the outline picture of the same size sits at (outlineU, outlineV).
    float U = 0.0f;
    float V = 0.0f;
    float outlineU = 0.0f;
    float outlineV = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    // Left edge from the pen position; top edge below the top of the line.
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    float xAdvance = 0.0f;
    int textureID = 0;
    // false for a character the font cannot show (it takes no room).
    bool validDefinition = false;
};

class FontAtlas : public Ref {
public:
    static const int PAGE_SIZE = 512;
    static const int FIRST_PAGE_HEIGHT = 64;

    // The font is retained. null when a bitmap font page cannot be loaded.
    static FontAtlas* createWithTTF(FontFreeType* font);
    static FontAtlas* createWithFNT(FontFNT* font);

    // Makes sure every character of the text has a definition (TTF glyphs are
    // rasterised now); characters the font lacks get an invalid one.
    void prepareLetterDefinitions(const std::u32string& text);
    // false when the character has no valid definition (yet).
    bool getLetterDefinition(char32_t code, FontLetterDefinition& out) const;
    float getKerning(char32_t left, char32_t right) const;

    float getLineHeight() const { return _lineHeight; }
    int getOutlineSize() const { return _outlineSize; }
    bool isTTF() const { return _ttf != nullptr; }

    int getTextureCount() const { return static_cast<int>(_pages.size()); }
    // The page texture with pending glyphs written into it; null for a bad id.
    Texture2D* getTexture(int id);
    // The size of the page's GL texture, which texture coordinates are
    // measured against (Texture2D::getStorageWide), without writing pending
    // glyphs (zero for a bad id), for laying out quads before the page is
    // drawn.
    Size getTextureSize(int id) const;

    ~FontAtlas() override;

private:
    // Coverage rasterised for a page but not yet written into its texture.
    struct PendingGlyph {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        std::vector<unsigned char> coverage;
    };

    struct Page {
        Texture2D* texture = nullptr;
        std::vector<PendingGlyph> pending;
    };

    FontAtlas() = default;
    FontAtlas(const FontAtlas&) = delete;
    FontAtlas& operator=(const FontAtlas&) = delete;

    void addTTFGlyph(char32_t code);
    // The face that draws the character: the atlas's own, else the first
    // fallback face that has it; null when none has.
    FontFreeType* faceFor(char32_t code);
    // Finds room for a w x h box; false when the glyph is larger than a page.
    bool allocate(int w, int h, int& x, int& y);
    void openPage(int height);
    // Writes the page's pending glyphs into its texture.
    static void flush(Page& page);

    FontFreeType* _ttf = nullptr;
    // Fallback faces, opened on the first character the own face lacks.
    std::vector<FontFreeType*> _fallbacks;
    bool _fallbacksOpened = false;
    FontFNT* _fnt = nullptr;
    std::vector<Page> _pages;
    std::unordered_map<char32_t, FontLetterDefinition> _letters;
    float _lineHeight = 0.0f;
    int _outlineSize = 0;
    // Shelf packing cursor on the last page, and its height.
    int _penX = 0;
    int _penY = 0;
    int _shelfHeight = 0;
    int _pageHeight = 0;
};

} // namespace cocos2d
