/*
 * Builds an all-black PNG, one bit a pixel, of the given size. The same zero row is fed to zlib
 * once per line, so memory grows with the compressed data and not with the picture. Zero sizes and
 * zlib failures give an empty string.
 */
#include "loopbackhttp/plainpng.h"

#include <vector>

#include <zlib.h>

namespace loopback {

namespace {

// Most significant byte first, as PNG wants: 258 becomes 0, 0, 1, 2.
void putU32(std::string& out, uint32_t value)
{
    out += char(value >> 24);
    out += char(value >> 16);
    out += char(value >> 8);
    out += char(value);
}

// The length counts the data alone, while the CRC covers the four type letters as well.
void putChunk(std::string& out, const char* type, const std::string& data)
{
    putU32(out, uint32_t(data.size()));
    const std::string typed = std::string(type, 4) + data;
    out += typed;
    putU32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()))));
}

} // namespace

std::string PlainPng::make(uint32_t width, uint32_t height)
{
    if (width == 0 || height == 0) return "";
    // Each row: filter byte 0, then one bit a pixel.
    const std::vector<Bytef> row(1 + (size_t(width) + 7) / 8, 0);
    z_stream stream = {};
    if (deflateInit(&stream, Z_BEST_COMPRESSION) != Z_OK) return "";
    std::string compressed;
    std::vector<Bytef> buffer(64 * 1024);
    bool ok = true;
    for (uint32_t y = 0; y < height && ok; ++y) {
        stream.next_in = const_cast<Bytef*>(row.data());
        stream.avail_in = uInt(row.size());
        const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
        // A full output buffer may mean that more is waiting, so deflate runs again. If nothing
        // was left it reports Z_BUF_ERROR, which is harmless here.
        do {
            stream.next_out = buffer.data();
            stream.avail_out = uInt(buffer.size());
            const int result = deflate(&stream, flush);
            if (result == Z_STREAM_ERROR) ok = false;
            compressed.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - stream.avail_out);
        } while (ok && stream.avail_out == 0);
    }
    deflateEnd(&stream);
    if (!ok) return "";

    std::string header;
    putU32(header, width);
    putU32(header, height);
    header += char(1); // bit depth
    header += char(0); // grey
    header += char(0); // deflate
    header += char(0); // adaptive filtering
    header += char(0); // not interlaced
    std::string png("\x89PNG\r\n\x1a\n", 8);
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", compressed);
    putChunk(png, "IEND", "");
    return png;
}

} // namespace loopback
