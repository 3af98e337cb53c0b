/*
 * Encodes pictures with libjpeg row by row. The solid-colour form wraps its colour in a pixel
 * function and hands over to the general form, which makes the folders, sets up the compressor and
 * feeds it.
 */
#include "tilepicturewriter.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include <jpeglib.h>

bool TilePictureWriter::writeJpeg(const std::string& path, int width, int height, uint8_t red, uint8_t green,
                                  uint8_t blue)
{
    return writeJpeg(
        path, width, height,
        [=](int, int) {
            // The 255 only completes the four-channel pixel type; alpha is not encoded.
            return std::array<uint8_t, 4>{red, green, blue, 255};
        },
        95);
}

bool TilePictureWriter::writeJpeg(const std::string& path, int width, int height, const PngWriter::Pixel& pixel,
                                  int quality)
{
    // Refused before the file is opened, so an empty size leaves nothing on disk.
    if (width <= 0 || height <= 0) return false;
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;

    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // Has to be set before jpeg_create_compress, which may already report errors through it.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Reads in_color_space, so it comes after that field, and before the quality, which it would
    // otherwise reset.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(size_t(width) * 3);
    // jpeg_write_scanlines advances next_scanline, which is both the loop counter and the row to
    // draw.
    while (info.next_scanline < info.image_height) {
        const int y = int(info.next_scanline);
        for (int x = 0; x < width; ++x) {
            const std::array<uint8_t, 4> rgba = pixel(x, y);
            for (size_t c = 0; c < 3; ++c) row[size_t(x) * 3 + c] = rgba[c];
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(file) == 0;
}
