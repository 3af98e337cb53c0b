/*
 * Turns characters into rectangles on texture pages. A bitmap font gets its pages and letters at
 * creation, while a TTF font fills them as prepareLetterDefinitions meets new characters. For each
 * of those, faceFor picks a face, the glyph is rasterised, allocate finds a place on the last
 * page, and the pixels wait in that page's pending list. getTexture writes the waiting glyphs
 * before handing the page out, so texts must be prepared before the page is fetched for drawing.
 * The letter table also records failures, which keeps a missing character from being tried again.
 */
#include "2d/fontatlas.h"

#include <algorithm>
#include <new>

#include "2d/fontatlascache.h"

#include "2d/fontfnt.h"
#include "2d/fontfreetype.h"
#include "base/director.h"
#include "base/ccmacros.h"
#include "base/log.h"
#include "renderer/texture2d.h"
#include "renderer/texturecache.h"

namespace cocos2d {

namespace {
// Empty pixels between glyphs, so linear filtering never samples a neighbour.
const int GAP = 2;
} // namespace

FontAtlas* FontAtlas::createWithTTF(FontFreeType* font)
{
    if (!font) return nullptr;
    auto* atlas = new (std::nothrow) FontAtlas();
    if (!atlas) return nullptr;
    atlas->_ttf = font;
    font->retain();
    atlas->_lineHeight = static_cast<float>(font->getLineHeight());
    atlas->_outlineSize = font->getOutlineSize();
    atlas->autorelease();
    return atlas;
}

FontAtlas* FontAtlas::createWithFNT(FontFNT* font)
{
    if (!font) return nullptr;
    auto* atlas = new (std::nothrow) FontAtlas();
    if (!atlas) return nullptr;
    atlas->_fnt = font;
    font->retain();
    atlas->_lineHeight = static_cast<float>(font->getLineHeight());
    TextureCache* cache = Director::getInstance()->getTextureCache();
    for (const std::string& pagePath : font->getPages()) {
        Texture2D* texture = cache ? cache->addImage(pagePath) : nullptr;
        if (!texture) {
            log("FontAtlas::createWithFNT: page %s of %s cannot be loaded", pagePath.c_str(),
                font->getPath().c_str());
            // Not autoreleased yet, so it is deleted directly; the destructor releases the font
            // and the pages retained so far.
            delete atlas;
            return nullptr;
        }
        // Gives the atlas its own reference, matching the one a page from openPage has from new,
        // so the destructor can release both kinds alike.
        texture->retain();
        Page page;
        page.texture = texture;
        atlas->_pages.push_back(std::move(page));
    }
    for (const auto& entry : font->getChars()) {
        const FontFNT::Char& c = entry.second;
        FontLetterDefinition def;
        def.U = static_cast<float>(c.x);
        def.V = static_cast<float>(c.y);
        def.width = static_cast<float>(c.width);
        def.height = static_cast<float>(c.height);
        def.offsetX = static_cast<float>(c.xOffset);
        def.offsetY = static_cast<float>(c.yOffset);
        def.xAdvance = static_cast<float>(c.xAdvance);
        // Pages were appended in the order of the font's page list, so its page number is also the
        // index into _pages.
        def.textureID = c.page;
        def.validDefinition = true;
        atlas->_letters[entry.first] = def;
    }
    atlas->autorelease();
    return atlas;
}

FontAtlas::~FontAtlas()
{
    for (Page& page : _pages) CC_SAFE_RELEASE(page.texture);
    for (FontFreeType* face : _fallbacks) face->release();
    CC_SAFE_RELEASE(_ttf);
    CC_SAFE_RELEASE(_fnt);
}

void FontAtlas::prepareLetterDefinitions(const std::u32string& text)
{
    // A bitmap atlas received all its letters at creation.
    if (!_ttf) return;
    for (char32_t code : text) {
        // The table holds invalid entries too, so a character that failed once is skipped here.
        if (code == U'\n' || _letters.count(code)) continue;
        addTTFGlyph(code);
    }
}

FontFreeType* FontAtlas::faceFor(char32_t code)
{
    // A space needs no picture, so it stays with the own face and does not cause the fallback
    // files to be opened.
    if (_ttf->hasGlyph(code) || code == U' ') return _ttf;
    if (!_fallbacksOpened) {
        // Set before the loop so the files are tried once per atlas, even if none opens. A
        // fallback list changed later does not reach this atlas.
        _fallbacksOpened = true;
        for (const std::string& path : FontAtlasCache::getGlyphFallbackFontFiles()) {
            if (path == _ttf->getFontPath()) continue;
            FontFreeType* face = FontFreeType::create(path, _ttf->getFontSize(), _ttf->getOutlineSize());
            if (!face) continue;
            face->retain();
            _fallbacks.push_back(face);
        }
    }
    for (FontFreeType* face : _fallbacks) {
        if (face->hasGlyph(code)) return face;
    }
    return nullptr;
}

// Stores a definition on every path, valid or not. With a fallback face the top edge moves by the
// difference in ascenders: offset 6, own ascender 20 and fallback ascender 24 give 6 + 20 - 24 =
// 2.
void FontAtlas::addTTFGlyph(char32_t code)
{
    FontLetterDefinition def;
    FontFreeType::Glyph glyph;
    FontFreeType* face = faceFor(code);
    if (!face || !face->renderGlyph(code, glyph)) {
        _letters[code] = def;
        return;
    }
    def.width = static_cast<float>(glyph.width);
    def.height = static_cast<float>(glyph.height);
    def.offsetX = static_cast<float>(glyph.offsetX);
    // A fallback glyph sits on the own face's baseline.
    def.offsetY = static_cast<float>(glyph.offsetY + _ttf->getAscender() - face->getAscender());
    def.xAdvance = static_cast<float>(glyph.advance);
    def.validDefinition = true;
    // A glyph without pixels, such as a space, takes no page room but stays valid, so its advance
    // still moves the pen.
    if (glyph.width > 0 && glyph.height > 0) {
        const bool outlined = !glyph.outline.empty();
        // Fill and outline share one box side by side, so they land on the same page: a glyph 10
        // wide asks for 10 * 2 + 2 = 22, with the outline starting 12 to the right of the fill.
        const int boxW = outlined ? glyph.width * 2 + GAP : glyph.width;
        int x = 0, y = 0;
        if (!allocate(boxW, glyph.height, x, y)) {
            log("FontAtlas: glyph U+%04X of %s is larger than an atlas page", static_cast<unsigned>(code),
                _ttf->getFontPath().c_str());
            // Replaces the measurements already filled in with an invalid definition, so the
            // character takes no room.
            _letters[code] = FontLetterDefinition();
            return;
        }
        // allocate places boxes only on the last page, which may be one it has just opened.
        Page& page = _pages.back();
        page.pending.push_back(PendingGlyph{x, y, glyph.width, glyph.height, std::move(glyph.fill)});
        def.U = static_cast<float>(x);
        def.V = static_cast<float>(y);
        if (outlined) {
            page.pending.push_back(
                PendingGlyph{x + glyph.width + GAP, y, glyph.width, glyph.height, std::move(glyph.outline)});
            def.outlineU = static_cast<float>(x + glyph.width + GAP);
            def.outlineV = def.V;
        }
        def.textureID = static_cast<int>(_pages.size()) - 1;
    }
    _letters[code] = def;
}

bool FontAtlas::allocate(int w, int h, int& x, int& y)
{
    // The gap counts towards the size, so the largest box is 510 x 510.
    if (w + GAP > PAGE_SIZE || h + GAP > PAGE_SIZE) return false;
    // A first glyph up to 62 pixels high gets the low page, since 62 + 2 = 64; a taller one gets a
    // full page at once.
    if (_pages.empty()) openPage(h + GAP <= FIRST_PAGE_HEIGHT ? FIRST_PAGE_HEIGHT : PAGE_SIZE);
    // The row is full, so the next shelf starts below the tallest box of this one: a shelf at 0
    // whose tallest box was 28 high puts the next at 30.
    if (_penX + w + GAP > PAGE_SIZE) {
        _penX = 0;
        _penY += _shelfHeight;
        _shelfHeight = 0;
    }
    // Must come before x and y are read, because openPage moves the cursor to the new page's
    // corner. Room left on the old page is not used again.
    if (_penY + h + GAP > _pageHeight) openPage(PAGE_SIZE);
    // Half the gap goes on each side: a first box 10 wide sits at x 1 and moves the pen to 12, so
    // the next starts at 13, leaving pixels 11 and 12 blank.
    x = _penX + GAP / 2;
    y = _penY + GAP / 2;
    _penX += w + GAP;
    if (h + GAP > _shelfHeight) _shelfHeight = h + GAP;
    return true;
}

void FontAtlas::openPage(int height)
{
    Page page;
    page.texture = new (std::nothrow) Texture2D();
    // Blank once; glyphs then go in as rectangles.
    const std::vector<unsigned char> blank(static_cast<size_t>(PAGE_SIZE) * static_cast<size_t>(height) * 4, 0);
    const Size size(static_cast<float>(PAGE_SIZE), static_cast<float>(height));
    if (!page.texture || !page.texture->initWithData(blank.data(), static_cast<ssize_t>(blank.size()),
                                                     Texture2D::PixelFormat::RGBA8888, PAGE_SIZE, height, size, true)) {
        log("FontAtlas::openPage: no page texture for %s", _ttf->getFontPath().c_str());
    }
    // Appended whether or not the texture was made, because addTTFGlyph takes the last page as the
    // one allocate chose.
    _pages.push_back(std::move(page));
    _pageHeight = height;
    _penX = 0;
    _penY = 0;
    _shelfHeight = 0;
}

void FontAtlas::flush(Page& page)
{
    std::vector<PendingGlyph> pending;
    // Takes the list away from the page first, so each glyph is written once and its coverage is
    // freed on return.
    pending.swap(page.pending);
    if (!page.texture) return;
    // Glyphs are placed left to right along a shelf, so a run of pending
    // glyphs with one top edge covers a strip holding only them and the
    // blank gaps between them: one rectangle for the run.
    std::vector<unsigned char> strip;
    for (size_t first = 0; first < pending.size();) {
        size_t last = first;
        int height = pending[first].height;
        // Glyphs at x 1, width 10, and x 13, width 8, on one shelf form a run from 1 to 21, so a
        // strip 20 wide. Its height is that of the tallest glyph in the run.
        while (last + 1 < pending.size() && pending[last + 1].y == pending[first].y &&
               pending[last + 1].x >= pending[last].x + pending[last].width) {
            ++last;
            height = std::max(height, pending[last].height);
        }
        const PendingGlyph& head = pending[first];
        const int left = head.x;
        const int width = pending[last].x + pending[last].width - left;
        // Cleared for each run, so gaps and the rows below shorter glyphs stay blank.
        strip.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
        for (size_t i = first; i <= last; ++i) {
            const PendingGlyph& glyph = pending[i];
            for (int row = 0; row < glyph.height; ++row) {
                const unsigned char* src = &glyph.coverage[static_cast<size_t>(row) * glyph.width];
                unsigned char* dst = &strip[(static_cast<size_t>(row) * width + (glyph.x - left)) * 4];
                // One coverage byte fills all four channels: 128 becomes (128, 128, 128, 128),
                // half-covered premultiplied white.
                for (int col = 0; col < glyph.width; ++col) std::fill_n(dst + col * 4, 4, src[col]);
            }
        }
        page.texture->updateRegion(strip.data(), left, head.y, width, height);
        first = last + 1;
    }
}

bool FontAtlas::getLetterDefinition(char32_t code, FontLetterDefinition& out) const
{
    auto it = _letters.find(code);
    if (it == _letters.end() || !it->second.validDefinition) return false;
    out = it->second;
    return true;
}

// With a TTF font the pair is looked up in the own face, even for characters drawn from a
// fallback.
float FontAtlas::getKerning(char32_t left, char32_t right) const
{
    if (_ttf) return static_cast<float>(_ttf->getKerning(left, right));
    if (_fnt) return static_cast<float>(_fnt->getKerning(left, right));
    return 0.0f;
}

Texture2D* FontAtlas::getTexture(int id)
{
    if (id < 0 || id >= static_cast<int>(_pages.size())) return nullptr;
    Page& page = _pages[static_cast<size_t>(id)];
    // Glyphs added after this call wait for the next one.
    if (!page.pending.empty()) flush(page);
    return page.texture;
}

Size FontAtlas::getTextureSize(int id) const
{
    if (id < 0 || id >= static_cast<int>(_pages.size())) return Size::ZERO;
    const Texture2D* texture = _pages[static_cast<size_t>(id)].texture;
    return texture ? Size(static_cast<float>(texture->getStorageWide()), static_cast<float>(texture->getStorageHigh()))
                   : Size::ZERO;
}

} // namespace cocos2d
