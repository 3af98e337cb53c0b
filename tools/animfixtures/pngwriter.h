#pragma once
// Writes 8-bit RGBA PNG files for the fixture sets, pixel by pixel.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

class PngWriter
{
public:
    using Pixel = std::function<std::array<uint8_t, 4>(int x, int y)>;

    // False when the file cannot be written; the folder must exist.
    static bool write(const std::string& path, int width, int height, const Pixel& pixel);
};
