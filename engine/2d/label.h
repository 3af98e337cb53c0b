#pragma once
// A text node. TTF labels rasterise their glyphs through FreeType into shared
// font atlases; bitmap-font labels take their glyphs from a BMFont file. A
// label draws as textured quads, one command per atlas page.
//
// Layout: UTF-8 text, lines broken at "\n"; with a width (setDimensions,
// setWidth or setMaxLineWidth) lines are also wrapped, after spaces where a
// line has some and anywhere between CJK characters. The content size is the
// given width (or the widest line) and the given height (or the number of
// lines times the line height), so a wrapped label grows by whole lines.
// Lines are aligned horizontally in the width and the text block vertically
// in the height.
//
// Colour: glyphs take the text colour (TTF only) times the node's displayed
// colour, and its alpha times the displayed opacity. An outline (TTF only)
// is drawn under the glyphs in the outline colour.

#include <string>
#include <vector>

#include "2d/node.h"
#include "base/types.h"
#include "math/size.h"
#include "math/vec2.h"
#include "renderer/blendprotocol.h"
#include "renderer/quadcommand.h"
#include "renderer/vertexformat.h"

namespace cocos2d {

class FontAtlas;
class Texture2D;

enum class TextHAlignment {
    LEFT,
    CENTER,
    RIGHT
};

enum class TextVAlignment {
    TOP,
    CENTER,
    BOTTOM
};

struct TTFConfig {
    std::string fontFilePath;
    float fontSize = 12.0f;
    int outlineSize = 0;

    TTFConfig(const std::string& filePath = "", float size = 12.0f, int outline = 0)
        : fontFilePath(filePath), fontSize(size), outlineSize(outline)
    {
    }
};

class Label : public Node, public BlendProtocol {
public:
    // Outline sizes above this are clamped.
    static constexpr int MAX_OUTLINE_SIZE = 16;

    // An empty label with the fallback font at size 12.
    static Label* create();
    // A TTF label of the font file (missing files fall back, see FontAtlasCache).
    static Label* create(const std::string& text, const std::string& font, float fontSize,
                         const Size& dimensions = Size::ZERO, TextHAlignment hAlignment = TextHAlignment::LEFT,
                         TextVAlignment vAlignment = TextVAlignment::TOP);
    // The same; a font name that is no file takes the fallback font.
    static Label* createWithSystemFont(const std::string& text, const std::string& font, float fontSize,
                                       const Size& dimensions = Size::ZERO,
                                       TextHAlignment hAlignment = TextHAlignment::LEFT,
                                       TextVAlignment vAlignment = TextVAlignment::TOP);
    static Label* createWithTTF(const std::string& text, const std::string& fontFilePath, float fontSize,
                                const Size& dimensions = Size::ZERO, TextHAlignment hAlignment = TextHAlignment::LEFT,
                                TextVAlignment vAlignment = TextVAlignment::TOP);
    static Label* createWithTTF(const TTFConfig& ttfConfig, const std::string& text,
                                TextHAlignment hAlignment = TextHAlignment::LEFT, int maxLineWidth = 0);
    // null when the .fnt file or one of its pages cannot be loaded.
    static Label* createWithBMFont(const std::string& bmfontPath, const std::string& text,
                                   const TextHAlignment& hAlignment = TextHAlignment::LEFT, int maxLineWidth = 0,
                                   const Vec2& imageOffset = Vec2::ZERO);

    bool init() override;

    // --- font -----------------------------------------------------------------
    // false (the label unchanged) when no font can be opened.
    virtual bool setTTFConfig(const TTFConfig& ttfConfig);
    const TTFConfig& getTTFConfig() const { return _fontConfig; }
    // The font file actually in use (the fallback when the given one is missing).
    const std::string& getUsedFontPath() const { return _usedFontPath; }
    virtual bool setBMFontFilePath(const std::string& bmfontFilePath, const Vec2& imageOffset = Vec2::ZERO);
    const std::string& getBMFontFilePath() const { return _bmFontPath; }
    // Changes the size of a TTF label.
    void setSystemFontSize(float fontSize);
    float getSystemFontSize() const { return _fontConfig.fontSize; }
    bool isBMFont() const { return !_bmFontPath.empty(); }

    // --- text -------------------------------------------------------------------
    virtual void setString(const std::string& text);
    virtual const std::string& getString() const { return _utf8Text; }
    // Characters in the text.
    int getStringLength() const;
    // Lines of the current layout.
    int getStringNumLines();

    // --- look -------------------------------------------------------------------
    virtual void setTextColor(const Color4B& color);
    const Color4B& getTextColor() const { return _textColor; }
    // Outline of outlineSize pixels (TTF labels); a size <= 0 keeps the
    // current size and only changes the colour of an existing outline.
    virtual void enableOutline(const Color4B& outlineColor, int outlineSize = -1);
    const Color4B& getOutlineColor() const { return _outlineColor; }
    int getOutlineSize() const { return _fontConfig.outlineSize; }
    // Removes the outline.
    virtual void disableEffect();

    // The glyphs are coloured for the blend (premultiplied or not) again.
    void setBlendFunc(const BlendFunc& blendFunc) override
    {
        _blendFunc = blendFunc;
        _colorDirty = true;
    }
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }

    // --- layout -----------------------------------------------------------------
    void setAlignment(TextHAlignment hAlignment) { setHorizontalAlignment(hAlignment); }
    void setAlignment(TextHAlignment hAlignment, TextVAlignment vAlignment);
    void setHorizontalAlignment(TextHAlignment hAlignment);
    TextHAlignment getHorizontalAlignment() const { return _hAlignment; }
    void setVerticalAlignment(TextVAlignment vAlignment);
    TextVAlignment getVerticalAlignment() const { return _vAlignment; }

    // Wrap width when no dimensions are set; 0: no wrapping.
    void setMaxLineWidth(float maxLineWidth);
    float getMaxLineWidth() const { return _maxLineWidth; }
    // The box of the text; 0 in a side lets that side follow the text.
    void setDimensions(float width, float height);
    const Size& getDimensions() const { return _dimensions; }
    void setWidth(float width) { setDimensions(width, _dimensions.height); }
    float getWidth() const { return _dimensions.width; }
    void setHeight(float height) { setDimensions(_dimensions.width, height); }
    float getHeight() const { return _dimensions.height; }

    // Distance between baselines; 0 (the default) takes the font's.
    void setLineHeight(float height);
    float getLineHeight() const;

    // --- node ---------------------------------------------------------------------
    // The laid-out size (the layout is brought up to date first).
    const Size& getContentSize() const override;
    Rect getBoundingBox() const override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    std::string getDescription() const override;

    // Lays out the text now when something changed.
    void updateContent();

protected:
    Label();
    ~Label() override;

    void updateColor() override;
    void prefetchDrawData(int stage) const override;

private:
    // Glyphs on one atlas page, gathered while laying out.
    struct PageGlyphs {
        int page = 0;
        bool outline = false;
        std::vector<TexRect> glyphs;
    };
    // The glyphs of one atlas page within _glyphs, drawn with one command
    // in one colour.
    struct PageRange {
        int page = 0;
        bool outline = false;
        size_t first = 0;
        size_t count = 0;
        Color4B color;
    };

    void setAtlas(FontAtlas* atlas);
    void layout();
    void addGlyph(std::vector<PageGlyphs>& pages, int page, bool outline, float x, float top, float w, float h,
                  float u, float v);
    void colorPages();
    // Whether the quads would leave every pixel as it is: fully transparent
    // (opacity 0) under a built-in program and a blend function that weights
    // the source by its alpha. A fading number spends the last part of its
    // life so.
    bool drawsNothing() const;

    // What a draw reads, together (see setDrawBytes). Every glyph sits in one
    // block and the pages in another, both reached from the label itself: a
    // frame draws thousands of labels, and each chain of blocks to follow is
    // a wait for memory.
    FontAtlas* _fontAtlas = nullptr;
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    bool _contentDirty = true;
    bool _colorDirty = true;
    std::vector<TexRect> _glyphs;
    std::vector<PageRange> _pages;

    TTFConfig _fontConfig;
    std::string _usedFontPath;
    std::string _bmFontPath;
    Vec2 _bmImageOffset;

    std::string _utf8Text;
    std::u32string _utf32Text;

    Color4B _textColor = Color4B(255, 255, 255, 255);
    Color4B _outlineColor = Color4B(0, 0, 0, 255);

    TextHAlignment _hAlignment = TextHAlignment::LEFT;
    TextVAlignment _vAlignment = TextVAlignment::TOP;
    Size _dimensions;
    float _maxLineWidth = 0.0f;
    float _lineHeight = 0.0f;

    int _numLines = 0;
};

} // namespace cocos2d
