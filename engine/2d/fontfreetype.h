#pragma once
// One TrueType/OpenType face at one pixel size, rasterised by FreeType into
// 8-bit coverage bitmaps. With an outline size the glyph comes with a second
// bitmap, the fill grown by that many pixels, and both are padded to the same
// box so the outline can be drawn under the fill at the same place.

#include <memory>
#include <string>
#include <vector>

#include "base/data.h"
#include "base/ref.h"

namespace cocos2d {

class FontFreeType : public Ref {
public:
    // A rendered glyph. Coverage rows run top to bottom, width * height bytes
    // each bitmap (the outline bitmap is empty without an outline).
    struct Glyph {
        int width = 0;
        int height = 0;
        // Left edge from the pen position, and top edge below the top of the line.
        int offsetX = 0;
        int offsetY = 0;
        int advance = 0;
        std::vector<unsigned char> fill;
        std::vector<unsigned char> outline;
    };

    // fullPath is a file path as FileUtils resolves it; null (and a log line)
    // when the file cannot be read or is no font FreeType knows.
    static FontFreeType* create(const std::string& fullPath, float fontSize, int outlineSize);

    // Whether the face maps the character to a glyph of its own.
    bool hasGlyph(char32_t code) const;
    // false when the face cannot render the character.
    bool renderGlyph(char32_t code, Glyph& out) const;
    // Horizontal kerning between two characters, in pixels.
    int getKerning(char32_t left, char32_t right) const;

    // Ascender minus descender, plus the outline above and below.
    int getLineHeight() const { return _lineHeight; }
    int getAscender() const { return _ascender; }
    float getFontSize() const { return _fontSize; }
    int getOutlineSize() const { return _outlineSize; }
    const std::string& getFontPath() const { return _fontPath; }

    ~FontFreeType() override;

private:
    struct Face;

    FontFreeType();
    bool init(const std::string& fullPath, float fontSize, int outlineSize);
    FontFreeType(const FontFreeType&) = delete;
    FontFreeType& operator=(const FontFreeType&) = delete;

    // The font file stays open while a face of it lives (FreeType reads it
    // lazily); faces of one file at several sizes share one opened file, each
    // with its own FreeType size.
    std::unique_ptr<Face> _face;
    std::string _fontPath;
    float _fontSize = 0.0f;
    int _outlineSize = 0;
    int _lineHeight = 0;
    int _ascender = 0;
};

} // namespace cocos2d
