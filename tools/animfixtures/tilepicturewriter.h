#pragma once
// Writes ground-tile pictures as the resource server has them: baseline JPEG
// files of one solid colour (the tests and the GL test tell tiles apart by it).

#include <cstdint>
#include <string>

class TilePictureWriter
{
public:
    // False when the file cannot be written; makes the folders.
    static bool writeJpeg(const std::string& path, int width, int height, uint8_t red, uint8_t green, uint8_t blue);
};
