// Pictures from files and downloads as the engine checks and keeps them. The
// decoders (libpng, libjpeg) are not instrumented, so most inputs are
// decoded pictures, which this target encodes itself and the engine decodes
// again; byte 0 picks the form of the rest:
//   0  a PNG: byte 1 width - 1, byte 2 height - 1 (up to 64), byte 3 the
//      layout (grey or colour, alpha first or last, BGR, 16-bit linear),
//      byte 4 a byte of the file to damage (0: none), then the pixels;
//   1  a JPEG: width, height, grey or colour, quality, damage, pixels;
//   2  raw pixels for Image::initWithRawData: width and height (16 bits
//      each), bits per component, premultiplied, then the pixels;
//   3  pixels for Texture2D: its format, size and bytes, then updates of
//      regions and rows;
//   4  an encoded file as it comes (Image::initWithImageData).
// Checked: a picture is accepted exactly when its size and format are;
// decoded pixels are the source's colours, premultiplied by their alpha
// when the source has one; a texture made from a picture holds its pixels
// and says whether it is opaque and premultiplied; texture updates change
// exactly the pixels they name.

#include <png.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "cocos2d.h"
#include "fuzzsupport.h"

using cocos2d::Image;
using cocos2d::Texture2D;
using fuzzsupport::require;

namespace {

constexpr int kMaxEncodedSide = 64;

// The input after its head, as a source of bytes that repeats when it runs out.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : _data(data), _size(size) {}
    size_t left() const { return _size - _at; }
    uint8_t next() { return _at < _size ? _data[_at++] : 0; }
    uint16_t next16() { return uint16_t(next() | next() << 8); }
    // count bytes: what is left of the input, then its pattern again.
    std::vector<unsigned char> fill(size_t count)
    {
        std::vector<unsigned char> out(count);
        const size_t start = _at;
        for (size_t i = 0; i < count; ++i) {
            out[i] = _size > start ? _data[start + (i % (_size - start))] : static_cast<unsigned char>(i * 31);
        }
        _at = _size;
        return out;
    }

private:
    const uint8_t* _data;
    size_t _size;
    size_t _at = 0;
};

unsigned char premultiplied(unsigned char colour, unsigned char alpha)
{
    return static_cast<unsigned char>((colour * alpha + 127) / 255);
}

// What a texture made from the picture must hold.
void checkTexture(Image& image)
{
    Texture2D* texture = new Texture2D();
    require(texture->initWithImage(&image));
    require(texture->getPixelsWide() == image.getWidth() && texture->getPixelsHigh() == image.getHeight());
    require(texture->getPixelFormat() == Texture2D::PixelFormat::RGBA8888);
    require(texture->hasPremultipliedAlpha() == image.hasPremultipliedAlpha());
    const std::vector<unsigned char>& pixels = texture->getPixels();
    require(pixels.size() == size_t(image.getDataLen()) &&
            std::memcmp(pixels.data(), image.getData(), pixels.size()) == 0);
    bool opaque = true;
    for (size_t i = 3; i < pixels.size(); i += 4) opaque = opaque && pixels[i] == 255;
    require(texture->isOpaque() == opaque);
    texture->release();
}

// A decoded picture: its size, its pixel count, and readable corners.
void checkDecoded(Image& image, Image::Format format)
{
    const int width = image.getWidth();
    const int height = image.getHeight();
    require(image.getFileType() == format);
    require(width > 0 && height > 0 && width <= Image::MAX_SIDE && height <= Image::MAX_SIDE);
    require(image.getDataLen() == static_cast<ssize_t>(width) * height * 4);
    require(image.hasPremultipliedAlpha() == (format == Image::Format::PNG && image.hasAlpha()));
    unsigned char rgba[4];
    image.getPixel(width - 1, height - 1, rgba);
    image.getPixel(width, 0, rgba);
    require(rgba[0] == 0 && rgba[1] == 0 && rgba[2] == 0 && rgba[3] == 0);
    checkTexture(image);
}

// Damages one byte of an encoded file; false when none is asked for.
bool damage(std::vector<unsigned char>& file, uint8_t where)
{
    if (where == 0 || file.empty()) return false;
    const size_t at = (size_t(where) * 2654435761u) % file.size();
    file[at] = static_cast<unsigned char>(file[at] ^ (where | 1));
    return true;
}

void checkPng(Bytes& in)
{
    const int width = in.next() % kMaxEncodedSide + 1;
    const int height = in.next() % kMaxEncodedSide + 1;
    const uint8_t layout = in.next();
    const uint8_t damageAt = in.next();

    png_uint_32 format = 0;
    if (layout & 1) format |= PNG_FORMAT_FLAG_ALPHA;
    if (layout & 2) format |= PNG_FORMAT_FLAG_COLOR;
    if ((layout & 6) == 6) format |= PNG_FORMAT_FLAG_BGR;
    if ((layout & 9) == 9) format |= PNG_FORMAT_FLAG_AFIRST;
    const bool linear = (layout & 16) != 0;
    if (linear) format |= PNG_FORMAT_FLAG_LINEAR;

    png_image source;
    std::memset(&source, 0, sizeof source);
    source.version = PNG_IMAGE_VERSION;
    source.width = png_uint_32(width);
    source.height = png_uint_32(height);
    source.format = format;
    const size_t channels = PNG_IMAGE_SAMPLE_CHANNELS(format);
    const size_t componentSize = PNG_IMAGE_SAMPLE_COMPONENT_SIZE(format);
    const std::vector<unsigned char> pixels = in.fill(PNG_IMAGE_SIZE(source));
    png_alloc_size_t length = 0;
    if (!png_image_write_to_memory(&source, nullptr, &length, 0, pixels.data(), 0, nullptr)) return;
    std::vector<unsigned char> file(length);
    if (!png_image_write_to_memory(&source, file.data(), &length, 0, pixels.data(), 0, nullptr)) return;
    file.resize(length);
    const bool damaged = damage(file, damageAt);

    Image image;
    const bool decoded = image.initWithImageData(file.data(), static_cast<ssize_t>(file.size()));
    if (!decoded) {
        require(damaged && image.getData() == nullptr);
        return;
    }
    checkDecoded(image, Image::Format::PNG);
    if (damaged) return;
    require(image.getWidth() == width && image.getHeight() == height);
    const bool alpha = (format & PNG_FORMAT_FLAG_ALPHA) != 0;
    require(image.hasAlpha() == alpha);
    if (linear) {
        if (!alpha) {
            for (ssize_t i = 3; i < image.getDataLen(); i += 4) require(image.getData()[i] == 255);
        }
        return;
    }
    // 8-bit samples come back exactly: grey fills the three colours.
    const bool colour = (format & PNG_FORMAT_FLAG_COLOR) != 0;
    const bool bgr = (format & PNG_FORMAT_FLAG_BGR) != 0;
    const bool alphaFirst = (format & PNG_FORMAT_FLAG_AFIRST) != 0;
    for (size_t p = 0; p < size_t(width) * size_t(height); ++p) {
        const unsigned char* s = pixels.data() + p * channels * componentSize;
        const size_t first = alpha && alphaFirst ? 1 : 0;
        const unsigned char a = alpha ? s[alphaFirst ? 0 : channels - 1] : 255;
        unsigned char rgb[3];
        for (size_t c = 0; c < 3; ++c) rgb[c] = colour ? s[first + (bgr ? 2 - c : c)] : s[first];
        const unsigned char* d = image.getData() + p * 4;
        for (size_t c = 0; c < 3; ++c) require(d[c] == (alpha ? premultiplied(rgb[c], a) : rgb[c]));
        require(d[3] == a);
    }
}

void checkJpeg(Bytes& in)
{
    const int width = in.next() % kMaxEncodedSide + 1;
    const int height = in.next() % kMaxEncodedSide + 1;
    const bool colour = (in.next() & 1) != 0;
    const int quality = in.next() % 100 + 1;
    const uint8_t damageAt = in.next();
    const int components = colour ? 3 : 1;
    const std::vector<unsigned char> pixels = in.fill(size_t(width) * size_t(height) * size_t(components));

    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    jpeg_mem_dest(&cinfo, &buffer, &length);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = components;
    cinfo.in_color_space = colour ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<unsigned char*>(pixels.data()) + size_t(cinfo.next_scanline) * width * components;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<unsigned char> file(buffer, buffer + length);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    const bool damaged = damage(file, damageAt);

    Image image;
    if (!image.initWithImageData(file.data(), static_cast<ssize_t>(file.size()))) {
        require(damaged && image.getData() == nullptr);
        return;
    }
    checkDecoded(image, Image::Format::JPG);
    require(!image.hasAlpha());
    if (damaged) return;
    require(image.getWidth() == width && image.getHeight() == height);
    for (ssize_t i = 3; i < image.getDataLen(); i += 4) require(image.getData()[i] == 255);
}

void checkRaw(Bytes& in)
{
    const int width = int16_t(in.next16());
    const int height = int16_t(in.next16());
    const int bits = in.next();
    const bool premultipliedAlpha = (in.next() & 1) != 0;
    const size_t given = in.left();
    std::vector<unsigned char> pixels = in.fill(given);

    Image image;
    const bool accepted = image.initWithRawData(pixels.empty() ? nullptr : pixels.data(), ssize_t(given), width, height,
                                                bits, premultipliedAlpha);
    const bool sane = bits == 8 && width > 0 && height > 0 && width <= Image::MAX_SIDE && height <= Image::MAX_SIDE;
    require(accepted == (sane && !pixels.empty() && given >= size_t(width) * size_t(height) * 4));
    if (!accepted) {
        require(image.getData() == nullptr && image.getWidth() == 0);
        return;
    }
    require(image.getWidth() == width && image.getHeight() == height);
    require(image.getDataLen() == ssize_t(width) * height * 4);
    require(std::memcmp(image.getData(), pixels.data(), size_t(image.getDataLen())) == 0);
    require(image.hasAlpha() && image.hasPremultipliedAlpha() == premultipliedAlpha);
    checkTexture(image);
}

// A texture's pixels and a copy kept here go through the same updates.
void checkTextureUpdates(Bytes& in)
{
    const uint8_t head = in.next();
    const Texture2D::PixelFormat format = head % 3 == 0   ? Texture2D::PixelFormat::RGBA8888
                                          : head % 3 == 1 ? Texture2D::PixelFormat::I8
                                                          : Texture2D::PixelFormat::NONE;
    const int width = int8_t(in.next());
    const int height = int8_t(in.next());
    const size_t given = in.next16() % 8192;
    const int bytesPerPixel = Texture2D::getBytesPerPixel(format);
    const std::vector<unsigned char> start = in.fill(given);

    Texture2D* texture = new Texture2D();
    const bool accepted = texture->initWithData(start.empty() ? nullptr : start.data(), ssize_t(given), format, width,
                                                height, cocos2d::Size(float(width), float(height)));
    const size_t need = width > 0 && height > 0 ? size_t(width) * size_t(height) * size_t(bytesPerPixel) : 0;
    require(accepted == (bytesPerPixel > 0 && width > 0 && height > 0 && !start.empty() && given >= need));
    if (!accepted) {
        texture->release();
        return;
    }
    std::vector<unsigned char> model(start.begin(), start.begin() + long(need));
    require(texture->getPixels() == model);

    // Regions from the bytes of the start pixels, in turn, so the updates vary.
    for (size_t step = 0; step + 4 <= start.size() && step < 64; step += 4) {
        const int x = int8_t(start[step]);
        const int y = int8_t(start[step + 1]);
        const int w = int8_t(start[step + 2]);
        const int h = int8_t(start[step + 3]);
        const bool inside = x >= 0 && y >= 0 && w > 0 && h > 0 && x + w <= width && y + h <= height;
        std::vector<unsigned char> region(inside ? size_t(w) * size_t(h) * size_t(bytesPerPixel) : 1,
                                          static_cast<unsigned char>(step));
        require(texture->updateRegion(region.data(), x, y, w, h) == inside);
        if (!inside) continue;
        for (int row = 0; row < h; ++row) {
            std::memcpy(model.data() + (size_t(y + row) * size_t(width) + size_t(x)) * size_t(bytesPerPixel),
                        region.data() + size_t(row) * size_t(w) * size_t(bytesPerPixel),
                        size_t(w) * size_t(bytesPerPixel));
        }
        require(texture->getPixels() == model);
    }

    // The same size again, row by row, in the pieces the bytes say.
    require(texture->initWithSize(width, height, cocos2d::Size(float(width), float(height)), false));
    const size_t rowBytes = size_t(width) * 4;
    std::vector<unsigned char> rows;
    for (int row = 0, step = 0; row < height; ++step) {
        const int count = 1 + (step < int(start.size()) ? start[size_t(step)] % 4 : 0);
        const int taken = count < height - row ? count : height - row;
        require(!texture->updateRows(model.data(), row + taken + 1, taken));
        std::vector<unsigned char> piece(rowBytes * size_t(taken), static_cast<unsigned char>(row));
        require(texture->updateRows(piece.data(), row, taken));
        rows.insert(rows.end(), piece.begin(), piece.end());
        row += taken;
    }
    require(texture->getPixels() == rows);
    require(!texture->updateRows(rows.data(), height, 1));
    texture->release();
}

void checkEncoded(const uint8_t* data, size_t size)
{
    Image image;
    if (!image.initWithImageData(data, static_cast<ssize_t>(size))) {
        require(image.getData() == nullptr);
        return;
    }
    checkDecoded(image, image.getFileType());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return fuzzsupport::quietLog(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 1 << 20) return 0;
    Bytes in(data + 1, size - 1);
    switch (data[0] % 5) {
    case 0:
        checkPng(in);
        break;
    case 1:
        checkJpeg(in);
        break;
    case 2:
        checkRaw(in);
        break;
    case 3:
        checkTextureUpdates(in);
        break;
    default:
        checkEncoded(data + 1, size - 1);
        break;
    }
    return 0;
}
