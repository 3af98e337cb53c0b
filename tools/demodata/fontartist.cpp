/*
 * Draws each digit set as a one-row strip of outlined glyphs and builds the matching text font
 * description from the same cell arithmetic, so the picture and its metrics stay in step. The
 * three fonts are written one after another, followed by the miss picture, which is drawn as a
 * whole word. The first failed save ends the run with false, and files written before it stay.
 */
#include "fontartist.h"

#include "bytesfile.h"
#include "canvas.h"

namespace {

using Rgba = Canvas::Rgba;

constexpr Rgba kOutline = {30, 10, 10, 255};

// Text with a dark outline two pixels wide.
void outlined(Canvas& c, int x, int y, const std::string& s, int scale, Rgba colour)
{
    // Steps of 2 give the offsets -2, 0 and 2, so eight dark copies surround the spot of the
    // coloured text. That one is drawn last, or the outline would cover it.
    for (int oy = -2; oy <= 2; oy += 2) {
        for (int ox = -2; ox <= 2; ox += 2) {
            if (ox || oy) c.text(x + ox, y + oy, s, scale, kOutline);
        }
    }
    c.text(x, y, s, scale, colour);
}

bool writeFont(const std::string& folder, const std::string& name, const std::string& glyphs, int scale, Rgba colour)
{
    // The extra 4 leaves 2 pixels on each side for the outline. Scale 3 gives cells of 19 x 25
    // placed 20 apart, so the second glyph starts at x = 20.
    const int cellW = 5 * scale + 4, cellH = 7 * scale + 4;
    Canvas page(int(glyphs.size()) * (cellW + 1), cellH);
    std::string chars;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const int x = int(i) * (cellW + 1);
        outlined(page, x + 2, 2, std::string(1, glyphs[i]), scale, colour);
        // The advance is one less than the cell's width, so neighbouring outlines overlap by a
        // pixel. The id is the character's code, for example 45 for '-'.
        chars += "char id=" + std::to_string(int(glyphs[i])) + " x=" + std::to_string(x) +
                 " y=0 width=" + std::to_string(cellW) + " height=" + std::to_string(cellH) +
                 " xoffset=0 yoffset=0 xadvance=" + std::to_string(cellW - 1) + " page=0 chnl=15\n";
    }
    const std::string fnt = "info face=\"" + name + "\" size=" + std::to_string(cellH) +
                            " bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 smooth=0 aa=1 padding=0,0,0,0 "
                            "spacing=1,1\ncommon lineHeight=" +
                            std::to_string(cellH) + " base=" + std::to_string(cellH - 2) +
                            " scaleW=" + std::to_string(page.width()) + " scaleH=" + std::to_string(page.height()) +
                            " pages=1 packed=0\npage id=0 file=\"" + name +
                            ".png\"\nchars count=" + std::to_string(glyphs.size()) + "\n" + chars;
    return page.savePng(folder + "/fonts/" + name + ".png") &&
           BytesFile::write(folder + "/fonts/" + name + ".fnt", fnt);
}

} // namespace

bool FontArtist::write(const std::string& folder)
{
    if (!writeFont(folder, "reduce", "-0123456789", 3, {255, 80, 60, 255}) ||
        !writeFont(folder, "add", "+0123456789", 3, {90, 240, 90, 255}) ||
        !writeFont(folder, "baoji", "0123456789", 4, {255, 200, 40, 255})) {
        return false;
    }
    Canvas miss(Canvas::textWidth("MISS", 3) + 8, 7 * 3 + 8);
    outlined(miss, 4, 4, "MISS", 3, {230, 230, 240, 255});
    return miss.savePng(folder + "/fonts/miss.png");
}
