/*
 * Turns a string and a font atlas into textured rectangles and hands them to the renderer. Setters
 * only store values and raise flags: _contentDirty for anything that moves glyphs, _colorDirty for
 * colour alone. updateContent runs layout when a size, a line count or a drawing is needed, so
 * several changes in a row cost one layout. layout breaks the text into lines and fills _glyphs,
 * with _pages naming the stretch that belongs to each atlas page; colorPages then colours those
 * stretches. The label owns one reference to its atlas and gives it back through FontAtlasCache.
 */
#include "2d/label.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "2d/fontatlas.h"
#include "2d/fontatlascache.h"
#include "base/ccmacros.h"
#include "base/log.h"
#include "base/oncelog.h"
#include "base/prefetch.h"
#include "renderer/glprogram.h"
#include "renderer/glprogramcache.h"
#include "renderer/renderer.h"
#include "renderer/texture2d.h"

namespace cocos2d {

namespace {

// UTF-8 to code points; a byte that starts no valid sequence becomes U+FFFD,
// so a bad text still shows its good characters.
std::u32string decodeLenient(const std::string& utf8)
{
    // The bytes E4 B8 AD become U+4E2D: the first gives 4, and each following byte shifts in six
    // more bits.
    std::u32string out;
    out.reserve(utf8.size());
    const size_t n = utf8.size();
    size_t i = 0;
    while (i < n) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        int len = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            len = 1;
            cp = c;
        } else if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        }
        // A sequence cut off by the end of the text fails here, before the loop would read past
        // it.
        bool ok = len > 0 && i + static_cast<size_t>(len) <= n;
        for (int k = 1; ok && k < len; ++k) {
            const auto b = static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]);
            if ((b & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (b & 0x3F);
        }
        // Refuses overlong forms, surrogates and values above U+10FFFF, which the lead byte alone
        // does not rule out.
        if (ok && ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
                   (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))) {
            ok = false;
        }
        if (ok) {
            out += cp;
            i += static_cast<size_t>(len);
        } else {
            out += U'\uFFFD';
            // Only one byte is skipped after a failure, so a good character right behind it is
            // still found: E4 41 gives U+FFFD and then A.
            ++i;
        }
    }
    return out;
}

// U+3000 is the full-width space of Chinese and Japanese text. The newline is not listed because
// layout splits paragraphs at it first.
bool isSpace(char32_t c) { return c == U' ' || c == U'\t' || c == U'\u3000'; }

// Characters between which a line may break without a space.
bool isCJK(char32_t c)
{
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x2FA1F);
}

// Multiplies two channels on a scale where 255 means one, rounded to the nearest: 128 times 128
// gives 64, and 255 leaves the other value unchanged.
GLubyte mul(GLubyte a, GLubyte b) { return static_cast<GLubyte>((a * b + 127) / 255); }

Color4B premultiplied(const Color4B& c) { return Color4B(mul(c.r, c.a), mul(c.g, c.a), mul(c.b, c.a), c.a); }

} // namespace

// The definition of the in-class constant: std::clamp takes it by reference,
// which an unoptimised build does not fold away.
const int Label::MAX_OUTLINE_SIZE;

// --- creation -------------------------------------------------------------------

Label::Label()
{
    // The two pointers span the members declared from _fontAtlas through _pages, so moving a
    // member in the class changes what the span covers.
    setDrawBytes(&_fontAtlas, &_pages + 1);
    _prefetchesDrawData = true;
}

Label::~Label()
{
    FontAtlasCache::releaseFontAtlas(_fontAtlas);
    _fontAtlas = nullptr;
}

bool Label::init()
{
    if (!Node::init()) return false;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    // drawsNothing compares against this same program; a different default here has to be added
    // there too, or fully transparent labels are drawn again.
    setGLProgram(GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP));
    return true;
}

Label* Label::create()
{
    auto* label = new (std::nothrow) Label();
    if (label && label->init() && label->setTTFConfig(TTFConfig("", 12.0f))) {
        label->autorelease();
        return label;
    }
    // A label that failed is not in the autorelease pool yet, so it is deleted directly. The other
    // factories follow the same pattern.
    delete label;
    return nullptr;
}

Label* Label::create(const std::string& text, const std::string& font, float fontSize, const Size& dimensions,
                     TextHAlignment hAlignment, TextVAlignment vAlignment)
{
    return createWithTTF(text, font, fontSize, dimensions, hAlignment, vAlignment);
}

Label* Label::createWithSystemFont(const std::string& text, const std::string& font, float fontSize,
                                   const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment)
{
    // The font name is treated as a TTF file name here too; both kinds of label take one path.
    return createWithTTF(text, font, fontSize, dimensions, hAlignment, vAlignment);
}

Label* Label::createWithTTF(const std::string& text, const std::string& fontFilePath, float fontSize,
                            const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment)
{
    auto* label = new (std::nothrow) Label();
    // The font comes first because it is the only step after init that can fail. The setters below
    // just mark the content dirty, and the layout waits for the first size query or draw.
    if (label && label->init() && label->setTTFConfig(TTFConfig(fontFilePath, fontSize))) {
        label->setDimensions(dimensions.width, dimensions.height);
        label->setAlignment(hAlignment, vAlignment);
        label->setString(text);
        label->autorelease();
        return label;
    }
    delete label;
    return nullptr;
}

Label* Label::createWithTTF(const TTFConfig& ttfConfig, const std::string& text, TextHAlignment hAlignment,
                            int maxLineWidth)
{
    auto* label = new (std::nothrow) Label();
    if (label && label->init() && label->setTTFConfig(ttfConfig)) {
        label->setMaxLineWidth(static_cast<float>(maxLineWidth));
        label->setAlignment(hAlignment);
        label->setString(text);
        label->autorelease();
        return label;
    }
    delete label;
    return nullptr;
}

Label* Label::createWithBMFont(const std::string& bmfontPath, const std::string& text,
                               const TextHAlignment& hAlignment, int maxLineWidth, const Vec2& imageOffset)
{
    auto* label = new (std::nothrow) Label();
    if (label && label->init() && label->setBMFontFilePath(bmfontPath, imageOffset)) {
        label->setMaxLineWidth(static_cast<float>(maxLineWidth));
        label->setAlignment(hAlignment);
        label->setString(text);
        label->autorelease();
        return label;
    }
    delete label;
    return nullptr;
}

// --- font -------------------------------------------------------------------------

void Label::setAtlas(FontAtlas* atlas)
{
    FontAtlasCache::releaseFontAtlas(_fontAtlas);
    _fontAtlas = atlas;
    _contentDirty = true;
    _colorDirty = true;
}

bool Label::setTTFConfig(const TTFConfig& ttfConfig)
{
    TTFConfig config = ttfConfig;
    // The clamped size is also the one stored in _fontConfig, so later comparisons see the outline
    // that is really in use.
    config.outlineSize = std::clamp(config.outlineSize, 0, MAX_OUTLINE_SIZE);
    std::string usedPath;
    FontAtlas* atlas = FontAtlasCache::getFontAtlasTTF(config.fontFilePath, config.fontSize, config.outlineSize,
                                                       &usedPath);
    if (!atlas) {
        log("Label::setTTFConfig: no font for %s at size %.1f", config.fontFilePath.c_str(), config.fontSize);
        // Nothing has been changed up to this point: on failure the label keeps its old font and
        // text.
        return false;
    }
    setAtlas(atlas);
    _fontConfig = config;
    _usedFontPath = usedPath;
    _bmFontPath.clear();
    // colorPages reads the blend function to decide whether to multiply colours by alpha, so the
    // two have to change together; setAtlas above has already marked the colours dirty.
    _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    return true;
}

bool Label::setBMFontFilePath(const std::string& bmfontFilePath, const Vec2& imageOffset)
{
    FontAtlas* atlas = FontAtlasCache::getFontAtlasFNT(bmfontFilePath);
    if (!atlas) {
        // Damage numbers ask for their font on every hit. A missing file is
        // named by the atlas cache, once; a file that does not load, here, once.
        if (!FontAtlasCache::resolveFontFile(bmfontFilePath).empty()) {
            OnceLog::log("Label::setBMFontFilePath " + bmfontFilePath,
                         "Label::setBMFontFilePath: cannot load %s (logged once)", bmfontFilePath.c_str());
        }
        return false;
    }
    setAtlas(atlas);
    _bmFontPath = bmfontFilePath;
    _bmImageOffset = imageOffset;
    _usedFontPath.clear();
    _fontConfig.outlineSize = 0;
    // The first page decides for the whole font. Without a page texture the premultiplied blend is
    // taken.
    Texture2D* page = atlas->getTexture(0);
    _blendFunc = page && !page->hasPremultipliedAlpha() ? BlendFunc::ALPHA_NON_PREMULTIPLIED
                                                         : BlendFunc::ALPHA_PREMULTIPLIED;
    return true;
}

void Label::setSystemFontSize(float fontSize)
{
    if (isBMFont() || fontSize == _fontConfig.fontSize) return;
    // Works on a copy of the whole configuration, so the font file and outline stay and a failed
    // change leaves _fontConfig as it was.
    TTFConfig config = _fontConfig;
    config.fontSize = fontSize;
    setTTFConfig(config);
}

// --- text ---------------------------------------------------------------------------

void Label::setString(const std::string& text)
{
    if (text == _utf8Text) return;
    _utf8Text = text;
    // The UTF-8 form is kept for the comparison above and the description; layout works on code
    // points, so one index is one character.
    _utf32Text = decodeLenient(text);
    _contentDirty = true;
}

int Label::getStringLength() const { return static_cast<int>(_utf32Text.size()); }

int Label::getStringNumLines()
{
    // The count is a result of wrapping, so a pending change has to be laid out first.
    updateContent();
    return _numLines;
}

// --- look -------------------------------------------------------------------------------

void Label::setTextColor(const Color4B& color)
{
    _textColor = color;
    _colorDirty = true;
}

void Label::enableOutline(const Color4B& outlineColor, int outlineSize)
{
    if (isBMFont()) return;
    _outlineColor = outlineColor;
    _colorDirty = true;
    // The outline is rendered into the atlas, so a new size means a new atlas and a new layout,
    // while a new colour needs neither. A size of 0 or less changes only the colour; disableEffect
    // removes the outline.
    if (outlineSize > 0 && outlineSize != _fontConfig.outlineSize) {
        TTFConfig config = _fontConfig;
        config.outlineSize = outlineSize;
        setTTFConfig(config);
    }
}

void Label::disableEffect()
{
    if (isBMFont() || _fontConfig.outlineSize == 0) return;
    TTFConfig config = _fontConfig;
    config.outlineSize = 0;
    setTTFConfig(config);
}

// The node's colour and opacity are mixed in by colorPages at the next draw, so a fade recolours
// the page ranges and never repeats the layout.
void Label::updateColor() { _colorDirty = true; }

// --- layout ------------------------------------------------------------------------------

void Label::setAlignment(TextHAlignment hAlignment, TextVAlignment vAlignment)
{
    setHorizontalAlignment(hAlignment);
    setVerticalAlignment(vAlignment);
}

void Label::setHorizontalAlignment(TextHAlignment hAlignment)
{
    if (hAlignment == _hAlignment) return;
    _hAlignment = hAlignment;
    _contentDirty = true;
}

void Label::setVerticalAlignment(TextVAlignment vAlignment)
{
    if (vAlignment == _vAlignment) return;
    _vAlignment = vAlignment;
    _contentDirty = true;
}

void Label::setMaxLineWidth(float maxLineWidth)
{
    // 0 means no wrapping, and negative widths count as 0. A width given through setDimensions
    // takes precedence over this one.
    maxLineWidth = std::max(0.0f, maxLineWidth);
    if (maxLineWidth == _maxLineWidth) return;
    _maxLineWidth = maxLineWidth;
    _contentDirty = true;
}

void Label::setDimensions(float width, float height)
{
    // A side of 0 follows the text; a positive side is fixed, and a fixed width also wraps the
    // lines.
    const Size dimensions(std::max(0.0f, width), std::max(0.0f, height));
    if (dimensions == _dimensions) return;
    _dimensions = dimensions;
    _contentDirty = true;
}

void Label::setLineHeight(float height)
{
    height = std::max(0.0f, height);
    if (height == _lineHeight) return;
    _lineHeight = height;
    _contentDirty = true;
}

float Label::getLineHeight() const
{
    // 0 stands for the atlas's own line height, so a label that never set one follows its font.
    if (_lineHeight > 0.0f) return _lineHeight;
    return _fontAtlas ? _fontAtlas->getLineHeight() : 0.0f;
}

const Size& Label::getContentSize() const
{
    // The size is the layout's result; callers read it right after setString.
    const_cast<Label*>(this)->updateContent();
    return _contentSize;
}

Rect Label::getBoundingBox() const
{
    const_cast<Label*>(this)->updateContent();
    return Node::getBoundingBox();
}

void Label::updateContent()
{
    if (!_contentDirty) return;
    // Cleared before layout runs, so a call that comes back through getContentSize in the meantime
    // returns at once instead of starting a second layout.
    _contentDirty = false;
    layout();
    // layout rebuilds the page ranges with blank colours, so colorPages has to run again even if
    // no colour changed.
    _colorDirty = true;
}

void Label::layout()
{
    _glyphs.clear();
    _pages.clear();
    _numLines = 0;
    if (!_fontAtlas) {
        Node::setContentSize(_dimensions);
        return;
    }
    // Has to come before the letter lookups below, which both the measuring and the placing rely
    // on.
    _fontAtlas->prepareLetterDefinitions(_utf32Text);

    const std::u32string& text = _utf32Text;
    const float lineHeight = getLineHeight();
    const float wrapWidth = _dimensions.width > 0.0f ? _dimensions.width : _maxLineWidth;

    auto advanceOf = [this](char32_t prev, char32_t c) {
        FontLetterDefinition def;
        // A character the atlas lacks takes no width of its own. The placing loop further down
        // does the same, so measured and drawn widths agree.
        float advance = _fontAtlas->getLetterDefinition(c, def) ? def.xAdvance : 0.0f;
        // A prev of 0 marks the start of a line, where there is no pair to kern.
        if (prev) advance += _fontAtlas->getKerning(prev, c);
        return advance;
    };
    // Width of [begin, end) without trailing spaces.
    auto measure = [&](size_t begin, size_t end) {
        float x = 0.0f, visible = 0.0f;
        char32_t prev = 0;
        for (size_t k = begin; k < end; ++k) {
            x += advanceOf(prev, text[k]);
            // The width is taken over only at visible characters: with advances of 10, "ab "
            // measures 20, so trailing spaces do not push centred or right-aligned text aside.
            if (!isSpace(text[k])) visible = x;
            prev = text[k];
        }
        return visible;
    };

    struct Line {
        size_t begin;
        size_t end;
        float width;
    };
    std::vector<Line> lines;
    if (!text.empty()) {
        size_t paragraph = 0;
        // The comparison includes the end of the text, so a trailing newline opens one more, empty
        // line: "a\n" gives two lines. An empty text gives none.
        while (paragraph <= text.size()) {
            size_t paragraphEnd = text.find(U'\n', paragraph);
            if (paragraphEnd == std::u32string::npos) paragraphEnd = text.size();
            size_t start = paragraph;
            // The body runs at least once, which is how an empty paragraph still gets its line.
            do {
                size_t breakAt = std::u32string::npos;
                size_t j = start;
                float x = 0.0f;
                char32_t prev = 0;
                for (; j < paragraphEnd; ++j) {
                    const char32_t c = text[j];
                    const float advance = advanceOf(prev, c);
                    // j > start puts at least one character on each line, so a width narrower than
                    // a letter cannot stall the loop. Spaces never force a break; they hang over
                    // the edge and measure leaves them out.
                    if (wrapWidth > 0.0f && j > start && !isSpace(c) && x + advance > wrapWidth) break;
                    if (isSpace(c) || isCJK(c)) breakAt = j + 1;
                    x += advance;
                    prev = c;
                }
                if (j >= paragraphEnd) {
                    lines.push_back({start, paragraphEnd, measure(start, paragraphEnd)});
                    break;
                }
                // Break before the character that does not fit when CJK allows it
                // there, else after the last space or CJK character, else right there.
                size_t end = j;
                // With a width of 50 and advances of 10, "abc defg" overflows at e. Neither e nor
                // d is CJK, so the line ends after the space at 4 and the next begins with d.
                // Without the space it would end right before e.
                if (!isCJK(text[j]) && !isCJK(text[j - 1]) && breakAt != std::u32string::npos && breakAt > start) {
                    end = breakAt;
                }
                lines.push_back({start, end, measure(start, end)});
                // Spaces at a break belong to neither line, so the next line starts flush. If
                // nothing but spaces was left, the paragraph ends here.
                start = end;
                while (start < paragraphEnd && isSpace(text[start])) ++start;
            } while (start < paragraphEnd);
            paragraph = paragraphEnd + 1;
        }
    }
    _numLines = static_cast<int>(lines.size());

    float textWidth = 0.0f;
    for (const Line& line : lines) textWidth = std::max(textWidth, line.width);
    const float textHeight = lineHeight * static_cast<float>(lines.size());
    // The text width is rounded up so that the box never cuts off a fraction of the last letter.
    const Size size(_dimensions.width > 0.0f ? _dimensions.width : std::ceil(textWidth),
                    _dimensions.height > 0.0f ? _dimensions.height : textHeight);
    Node::setContentSize(size);

    // y grows upwards and lines are placed downwards from `top`. In a box 100 high with 40 of
    // text, `top` is 100 for top, 70 for centre and 40 for bottom alignment. Text taller than the
    // box sticks out.
    float top = size.height;
    if (_vAlignment == TextVAlignment::CENTER) {
        top -= (size.height - textHeight) / 2.0f;
    } else if (_vAlignment == TextVAlignment::BOTTOM) {
        top -= size.height - textHeight;
    }
    top = std::floor(top);

    const bool outlined = _fontAtlas->isTTF() && _fontAtlas->getOutlineSize() > 0;
    std::vector<PageGlyphs> pages;
    for (size_t l = 0; l < lines.size(); ++l) {
        const Line& line = lines[l];
        float x = 0.0f;
        if (_hAlignment == TextHAlignment::CENTER) {
            x = std::floor((size.width - line.width) / 2.0f);
        } else if (_hAlignment == TextHAlignment::RIGHT) {
            x = std::floor(size.width - line.width);
        }
        const float lineTop = top - lineHeight * static_cast<float>(l);
        char32_t prev = 0;
        for (size_t k = line.begin; k < line.end; ++k) {
            const char32_t c = text[k];
            // Kerning is applied before the lookup, just as in advanceOf, so a missing character
            // shifts the line exactly as it was measured.
            if (prev) x += _fontAtlas->getKerning(prev, c);
            prev = c;
            FontLetterDefinition def;
            if (!_fontAtlas->getLetterDefinition(c, def)) continue;
            // A space has an advance but no picture, so it moves the pen and adds no rectangle.
            if (def.width > 0.0f && def.height > 0.0f) {
                const float gx = x + def.offsetX;
                const float gy = std::round(lineTop - def.offsetY);
                if (outlined) {
                    // Outline and fill share position and size because the font pads both bitmaps
                    // to the same box; only the place in the texture differs.
                    addGlyph(pages, def.textureID, true, gx, gy, def.width, def.height, def.outlineU, def.outlineV);
                }
                addGlyph(pages, def.textureID, false, gx, gy, def.width, def.height, def.U + _bmImageOffset.x,
                         def.V + _bmImageOffset.y);
            }
            x += def.xAdvance;
        }
    }
    // Outlines first, so every glyph lies over every outline.
    std::stable_sort(pages.begin(), pages.end(),
                     [](const PageGlyphs& a, const PageGlyphs& b) { return a.outline && !b.outline; });
    size_t total = 0;
    for (const PageGlyphs& pq : pages) total += pq.glyphs.size();
    _glyphs.reserve(total);
    _pages.reserve(pages.size());
    for (const PageGlyphs& pq : pages) {
        // The range is recorded before its glyphs are appended, so _glyphs.size() is the index of
        // its first one. Five outlined letters on one page give an outline range at 0 and a fill
        // range at 5, each with a count of 5.
        _pages.push_back(PageRange{pq.page, pq.outline, _glyphs.size(), pq.glyphs.size(), Color4B()});
        _glyphs.insert(_glyphs.end(), pq.glyphs.begin(), pq.glyphs.end());
    }
}

void Label::addGlyph(std::vector<PageGlyphs>& pages, int page, bool outline, float x, float top, float w, float h,
                     float u, float v)
{
    // The page's size only: new glyphs reach the page when it is drawn, so
    // glyphs that arrive for several labels in one frame go in together.
    const Size pageSize = _fontAtlas->getTextureSize(page);
    // A page without a size has nothing to show and would make the divisions below divide by zero.
    if (pageSize.width <= 0.0f || pageSize.height <= 0.0f) return;
    PageGlyphs* target = nullptr;
    for (PageGlyphs& pq : pages) {
        if (pq.page == page && pq.outline == outline) target = &pq;
    }
    // One group per page and kind means one draw command each, however many letters it holds.
    // `target` points into the vector, so it must not be kept past the next push_back.
    if (!target) {
        pages.push_back(PageGlyphs{page, outline, {}});
        target = &pages.back();
    }
    const float texW = pageSize.width;
    const float texH = pageSize.height;
    // Texture positions are scaled to the range 0 to 1: u 128 with width 32 on a page 512 wide
    // gives 0.25 to 0.3125.
    const float u0 = u / texW, u1 = (u + w) / texW;
    const float v0 = v / texH, v1 = (v + h) / texH;
    target->glyphs.push_back(TexRect{x, top - h, x + w, top, u0, v0, u1, v1});
}

void Label::colorPages()
{
    _colorDirty = false;
    const bool ttf = _fontAtlas && _fontAtlas->isTTF();
    // A BMFont label takes only the node's colour, as its pictures bring their own; the text
    // colour applies to TTF labels.
    Color4B fill(_displayedColor, _displayedOpacity);
    if (ttf) {
        fill = Color4B(mul(_textColor.r, _displayedColor.r), mul(_textColor.g, _displayedColor.g),
                       mul(_textColor.b, _displayedColor.b), mul(_textColor.a, _displayedOpacity));
    }
    // The outline follows the node's opacity but not its colour, so tinting a label leaves the
    // outline's hue alone.
    Color4B outline(_outlineColor.r, _outlineColor.g, _outlineColor.b, mul(_outlineColor.a, _displayedOpacity));
    const bool premultiply = _blendFunc == BlendFunc::ALPHA_PREMULTIPLIED;
    // This blend adds the source colour as it is, so alpha has to be multiplied in beforehand: red
    // at opacity 128 becomes 128, 0, 0, 128. Skipping it would leave faded text too bright.
    if (premultiply) {
        fill = premultiplied(fill);
        outline = premultiplied(outline);
    }
    for (PageRange& range : _pages) range.color = range.outline ? outline : fill;
}

// --- drawing ----------------------------------------------------------------------------------

void Label::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    // A hidden label puts off its layout; the dirty flag stays set until it is shown or its size
    // is asked for.
    if (_visible) {
        // What draw reads next, loaded while the transform is worked out.
        __builtin_prefetch(_glyphs.data());
        __builtin_prefetch(_pages.data());
        // The anchor point in points depends on the laid-out size.
        updateContent();
    }
    Node::visit(renderer, parentTransform, parentFlags);
}

void Label::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    (void)flags;
    // Has to precede the checks below: it may fill or empty _pages, and it marks the colours that
    // colorPages then works out.
    updateContent();
    if (!renderer || !_fontAtlas || _pages.empty() || drawsNothing()) return;
    if (_colorDirty) colorPages();
    // The renderer copies what it needs when the command is added.
    QuadCommand command;
    // Outline ranges come first in _pages, so adding the commands in this order puts the fills on
    // top.
    for (const PageRange& range : _pages) {
        Texture2D* texture = _fontAtlas->getTexture(range.page);
        command.initRects(_globalZOrder, texture, getGLProgram(), _blendFunc, _glyphs.data() + range.first,
                          static_cast<ssize_t>(range.count), range.color, transform, this);
        renderer->addCommand(&command);
    }
}

void Label::prefetchDrawData(int stage) const
{
    // The pages and enough of the glyphs for a name or a number; longer text waits.
    constexpr size_t kMostGlyphBytes = 16 * 64;
    // No layout is triggered here: with a change pending, the arrays of the last layout are
    // touched, which costs a little time but cannot affect the result.
    if (stage != 1) return;
    if (!_pages.empty()) __builtin_prefetch(_pages.data());
    prefetchRange(_glyphs.data(), std::min(_glyphs.size() * sizeof(TexRect), kMostGlyphBytes));
}

bool Label::drawsNothing() const
{
    // The opacity is multiplied into fill and outline alike, so 0 makes every range transparent.
    if (_displayedOpacity != 0) return false;
    // The built-in programs multiply by the vertex colour: alpha 0 (and, for
    // the premultiplied blend, colour 0) at every corner.
    GLProgramCache* cache = GLProgramCache::getInstance();
    const GLProgram* program = getGLProgram();
    // Another program may ignore the vertex colour and still show something at alpha 0, so only
    // these two allow the label to be skipped.
    if (program != cache->getGLProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP) &&
        program != cache->getGLProgram(GLProgram::SHADER_NAME_POSITION_GRAYSCALE)) {
        return false;
    }
    // With these blends a fully transparent source leaves the target unchanged. For others that is
    // not assumed, and the label is drawn.
    return _blendFunc == BlendFunc::ALPHA_PREMULTIPLIED || _blendFunc == BlendFunc::ALPHA_NON_PREMULTIPLIED ||
           _blendFunc == BlendFunc::ADDITIVE;
}

std::string Label::getDescription() const
{
    return "<Label | Tag = " + std::to_string(_tag) + ", Label = '" + _utf8Text + "'>";
}

} // namespace cocos2d
