#pragma once
// An RGBA picture to draw the demo's artwork on: filled shapes blended over
// what is there, a 5 x 7 pixel font for digits and a few letters, and PNG or
// JPEG output. Coordinates are picture pixels, y growing down.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class Canvas {
public:
    using Rgba = std::array<uint8_t, 4>;
    using Point = std::pair<float, float>;

    Canvas(int width, int height, Rgba fill = {0, 0, 0, 0});

    int width() const { return _width; }
    int height() const { return _height; }
    Rgba get(int x, int y) const;
    // Source-over blend of c onto the pixel; outside the picture nothing.
    void blend(int x, int y, Rgba c);

    void fillRect(float x0, float y0, float x1, float y1, Rgba c);
    void fillEllipse(float cx, float cy, float rx, float ry, Rgba c);
    // Ring between the two radii (circular).
    void ring(float cx, float cy, float inner, float outer, Rgba c);
    void fillPolygon(const std::vector<Point>& points, Rgba c);
    void line(float x0, float y0, float x1, float y1, float width, Rgba c);
    // An arrow head at (x, y) pointing along (dx, dy), size s.
    void arrow(float x, float y, float dx, float dy, float s, Rgba c);

    // Text in the pixel font, each font pixel scale x scale; the glyphs are
    // 0-9, '+', '-', and the letters of "MISS".
    void text(int x, int y, const std::string& s, int scale, Rgba c);
    static int textWidth(const std::string& s, int scale);
    static bool hasGlyph(char c);

    // Copies another picture in at (x, y), replacing what is there.
    void paste(const Canvas& other, int x, int y);

    // Both make the folders; false when the file cannot be written.
    bool savePng(const std::string& path) const;
    bool saveJpeg(const std::string& path, int quality = 90) const;

private:
    int _width;
    int _height;
    std::vector<Rgba> _pixels;
};
