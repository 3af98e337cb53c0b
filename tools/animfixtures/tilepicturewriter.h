#pragma once
// Writes ground-tile pictures as the resource server has them: baseline JPEG
// files, of one solid colour (the tests and the GL test tell tiles apart by
// it) or drawn pixel by pixel (the demo's patterned ground).

#include <cstdint>
#include <string>

#include "pngwriter.h"

class TilePictureWriter {
public:
    // False when the file cannot be written; makes the folders.
    static bool writeJpeg(const std::string& path, int width, int height, uint8_t red, uint8_t green, uint8_t blue);
    // The same from a pixel function; the alpha channel is dropped.
    static bool writeJpeg(const std::string& path, int width, int height, const PngWriter::Pixel& pixel,
                          int quality = 90);
};
