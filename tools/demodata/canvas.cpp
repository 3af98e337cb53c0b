/*
 * Rasterises shapes into one row-major RGBA array. Ellipses, rings and polygons test the centre of
 * each pixel in their bounding box, lines and arrows become polygons, and text becomes small
 * rectangles. All of them end in blend(), which clips to the picture, so shapes may hang over its
 * edges. paste() bypasses the blend and overwrites. The save methods hand the picture writers a
 * callback that reads through get().
 */
#include "canvas.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "pngwriter.h"
#include "tilepicturewriter.h"

namespace {

// Seven rows of five characters, '#' for ink; text() indexes all 35 positions, so a new glyph
// needs every row at full length.
struct Glyph {
    char c;
    const char* rows[7];
};

constexpr Glyph kGlyphs[] = {
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {'+', {".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."}},
    {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
};

const Glyph* glyphOf(char c)
{
    for (const Glyph& g : kGlyphs) {
        if (g.c == c) return &g;
    }
    return nullptr;
}

} // namespace

// Each factor is widened before multiplying so the product cannot overflow int; neither size may
// be negative.
Canvas::Canvas(int width, int height, Rgba fill)
    : _width(width), _height(height), _pixels(size_t(width) * size_t(height), fill)
{}

Canvas::Rgba Canvas::get(int x, int y) const
{
    if (x < 0 || y < 0 || x >= _width || y >= _height) return {0, 0, 0, 0};
    return _pixels[size_t(y) * size_t(_width) + size_t(x)];
}

void Canvas::blend(int x, int y, Rgba c)
{
    if (x < 0 || y < 0 || x >= _width || y >= _height || c[3] == 0) return;
    Rgba& p = _pixels[size_t(y) * size_t(_width) + size_t(x)];
    const float a = c[3] / 255.0f;
    const float under = p[3] / 255.0f;
    const float out = a + under * (1.0f - a);
    for (size_t i = 0; i < 3; ++i) {
        // Colours are stored unmultiplied, so the weighted sum is divided by the resulting alpha.
        // Red 200 at alpha 128 over opaque red 100 gives 200 * 0.502 + 100 * 0.498 = 150; over an
        // empty pixel the division gives back 200.
        const float v = (c[i] * a + p[i] * under * (1.0f - a)) / (out > 0.0f ? out : 1.0f);
        p[i] = uint8_t(std::clamp(std::lround(v), 0L, 255L));
    }
    p[3] = uint8_t(std::lround(out * 255.0f));
}

void Canvas::fillRect(float x0, float y0, float x1, float y1, Rgba c)
{
    // Edges round outwards to whole pixels and the far edge is excluded: 1.2 to 3.1 fills 1, 2 and
    // 3, while rectangles meeting at a whole number share no pixel, so translucent ones show no
    // seam.
    for (int y = int(std::floor(std::min(y0, y1))); y < int(std::ceil(std::max(y0, y1))); ++y) {
        for (int x = int(std::floor(std::min(x0, x1))); x < int(std::ceil(std::max(x0, x1))); ++x) blend(x, y, c);
    }
}

void Canvas::fillEllipse(float cx, float cy, float rx, float ry, Rgba c)
{
    // A zero radius would divide by zero below; growing effects do pass one in their first frame.
    if (rx <= 0.0f || ry <= 0.0f) return;
    for (int y = int(std::floor(cy - ry)); y <= int(std::ceil(cy + ry)); ++y) {
        for (int x = int(std::floor(cx - rx)); x <= int(std::ceil(cx + rx)); ++x) {
            const float dx = (x + 0.5f - cx) / rx;
            const float dy = (y + 0.5f - cy) / ry;
            if (dx * dx + dy * dy <= 1.0f) blend(x, y, c);
        }
    }
}

void Canvas::ring(float cx, float cy, float inner, float outer, Rgba c)
{
    for (int y = int(std::floor(cy - outer)); y <= int(std::ceil(cy + outer)); ++y) {
        for (int x = int(std::floor(cx - outer)); x <= int(std::ceil(cx + outer)); ++x) {
            const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
            if (d >= inner && d <= outer) blend(x, y, c);
        }
    }
}

void Canvas::fillPolygon(const std::vector<Point>& points, Rgba c)
{
    if (points.size() < 3) return;
    float minX = points[0].first, maxX = minX, minY = points[0].second, maxY = minY;
    for (const Point& p : points) {
        minX = std::min(minX, p.first);
        maxX = std::max(maxX, p.first);
        minY = std::min(minY, p.second);
        maxY = std::max(maxY, p.second);
    }
    for (int y = int(std::floor(minY)); y <= int(std::ceil(maxY)); ++y) {
        for (int x = int(std::floor(minX)); x <= int(std::ceil(maxX)); ++x) {
            const float px = x + 0.5f, py = y + 0.5f;
            bool inside = false;
            // Counts the edges crossed to the right of the pixel centre; an odd count means
            // inside. j trails i and starts at the last point, so the outline closes itself.
            for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
                const Point& a = points[i];
                const Point& b = points[j];
                // Testing both ends with the same comparison skips horizontal edges, which keeps
                // the divisor below from being zero.
                if ((a.second > py) != (b.second > py) &&
                    px < (b.first - a.first) * (py - a.second) / (b.second - a.second) + a.first) {
                    inside = !inside;
                }
            }
            if (inside) blend(x, y, c);
        }
    }
}

void Canvas::line(float x0, float y0, float x1, float y1, float width, Rgba c)
{
    const float length = std::hypot(x1 - x0, y1 - y0);
    if (length <= 0.0f) return fillEllipse(x0, y0, width / 2, width / 2, c);
    // The normal, half the stroke width long: from (0, 0) to (10, 0) at width 2 it is (0, 1),
    // giving corners at y = 1 and y = -1.
    const float nx = -(y1 - y0) / length * width / 2, ny = (x1 - x0) / length * width / 2;
    fillPolygon({{x0 + nx, y0 + ny}, {x1 + nx, y1 + ny}, {x1 - nx, y1 - ny}, {x0 - nx, y0 - ny}}, c);
}

void Canvas::arrow(float x, float y, float dx, float dy, float s, Rgba c)
{
    const float length = std::hypot(dx, dy);
    if (length <= 0.0f) return;
    dx /= length;
    dy /= length;
    // Tip, wing, notch, other wing. Pointing up with s = 10 these lie at (0, -10), (7, 5), (0, 2)
    // and (-7, 5) from (x, y), so the given point is inside the head, not at its tip.
    fillPolygon({{x + dx * s, y + dy * s},
                 {x - dx * s * 0.5f - dy * s * 0.7f, y - dy * s * 0.5f + dx * s * 0.7f},
                 {x - dx * s * 0.2f, y - dy * s * 0.2f},
                 {x - dx * s * 0.5f + dy * s * 0.7f, y - dy * s * 0.5f - dx * s * 0.7f}},
                c);
}

void Canvas::text(int x, int y, const std::string& s, int scale, Rgba c)
{
    for (const char ch : s) {
        if (const Glyph* g = glyphOf(ch)) {
            for (int row = 0; row < 7; ++row) {
                for (int col = 0; col < 5; ++col) {
                    if (g->rows[row][col] == '#') {
                        fillRect(float(x + col * scale), float(y + row * scale), float(x + (col + 1) * scale),
                                 float(y + (row + 1) * scale), c);
                    }
                }
            }
        }
        // Five columns and a blank one; an unknown character advances too, which keeps the layout
        // in step with textWidth().
        x += 6 * scale;
    }
}

// The blank after the last character is not counted: two characters at scale 2 give 2 * 12 - 2 =
// 22.
int Canvas::textWidth(const std::string& s, int scale) { return s.empty() ? 0 : int(s.size()) * 6 * scale - scale; }

bool Canvas::hasGlyph(char c) { return glyphOf(c) != nullptr; }

void Canvas::paste(const Canvas& other, int x, int y)
{
    for (int row = 0; row < other._height; ++row) {
        for (int col = 0; col < other._width; ++col) {
            const int tx = x + col, ty = y + row;
            if (tx < 0 || ty < 0 || tx >= _width || ty >= _height) continue;
            // Alpha is copied as well, so empty pixels of the other picture erase what was here.
            _pixels[size_t(ty) * size_t(_width) + size_t(tx)] = other.get(col, row);
        }
    }
}

bool Canvas::savePng(const std::string& path) const
{
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    return PngWriter::write(path, _width, _height, [this](int x, int y) { return get(x, y); });
}

bool Canvas::saveJpeg(const std::string& path, int quality) const
{
    // JPEG has no alpha: a transparent pixel is black, which additive blending adds as nothing.
    return TilePictureWriter::writeJpeg(
        path, _width, _height,
        [this](int x, int y) {
            const Rgba p = get(x, y);
            // Scales the colour by its coverage and truncates: red 200 at alpha 128 is stored as
            // 100.
            const float a = p[3] / 255.0f;
            return Rgba{uint8_t(p[0] * a), uint8_t(p[1] * a), uint8_t(p[2] * a), 255};
        },
        quality);
}
