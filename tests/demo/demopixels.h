#pragma once
// Colours read from pictures and screenshots, compared with a tolerance.

#include <cstdlib>
#include <string>

#include "cocos2d.h"

namespace demotest {

struct Rgb {
    int r, g, b;
};

inline bool near(const Rgb& a, const Rgb& b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

inline std::string text(const Rgb& c)
{
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

// The pixel in column x, row y counted from the top; its alpha in alpha.
inline Rgb pixelAt(const cocos2d::Image& image, int x, int y, int* alpha = nullptr)
{
    unsigned char rgba[4];
    image.getPixel(x, y, rgba);
    if (alpha) *alpha = rgba[3];
    return {rgba[0], rgba[1], rgba[2]};
}

} // namespace demotest
