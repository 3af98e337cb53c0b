/*
 * Turns PNG or JPEG bytes into 8-bit RGBA pixels and writes such pixels back out as PNG. Loads
 * from a path and from memory meet in decode, which clears the object, picks the decoder by the
 * leading bytes rather than the file name, and logs a refusal for size in one place. Each decoder
 * fills a local vector and swaps it into the members only on success, so a failed load leaves no
 * picture, old or partial. libpng's simplified calls return a result while libjpeg leaves through
 * longjmp, so the JPEG work sits in a free function that touches no member.
 */
#include "platform/image.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include "base/log.h"
#include "platform/fileutils.h"

namespace cocos2d {

namespace {

// Files larger than this are refused before reading; no picture the client
// draws comes near it.
constexpr long kMaxFileBytes = 256L * 1024 * 1024;

// Reads in chunks until the end instead of asking for the size first. On false, out may hold the
// part read so far. An empty file gives true with an empty vector, which decode then rejects as an
// unknown format.
bool readWholeFile(const std::string& path, std::vector<unsigned char>& out)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    out.clear();
    unsigned char chunk[64 * 1024];
    bool ok = true;
    for (;;) {
        size_t n = std::fread(chunk, 1, sizeof(chunk), file);
        if (n > 0) {
            // Tested before the append, so out never grows past the limit: a file of exactly
            // 268435456 bytes passes, one byte more fails.
            if (out.size() + n > static_cast<size_t>(kMaxFileBytes)) {
                ok = false;
                break;
            }
            out.insert(out.end(), chunk, chunk + n);
        }
        // A short read means the end or an error, and only ferror tells them apart. A file of
        // exactly 65536 bytes takes a second pass that reads 0 bytes and stops here.
        if (n < sizeof(chunk)) {
            if (std::ferror(file)) ok = false;
            break;
        }
    }
    std::fclose(file);
    return ok;
}

// The length is tested before any byte is read, so an empty buffer, even with a null pointer, is
// simply not a PNG.
bool isPng(const unsigned char* data, size_t len)
{
    static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    return len >= 8 && std::memcmp(data, sig, 8) == 0;
}

bool isJpg(const unsigned char* data, size_t len)
{
    return len >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

// libjpeg reports fatal errors through error_exit, which must not return;
// it jumps back to the decoding function. A premature end of data is only a
// warning to libjpeg (it pads the picture with grey); we refuse it.
struct JpegError {
    // Must stay the first member: libjpeg hands back a pointer to this field, and the handlers
    // cast it to the whole JpegError.
    jpeg_error_mgr mgr;
    jmp_buf jump;
    bool truncated;
    char message[JMSG_LENGTH_MAX];
};

void jpegErrorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

void jpegEmitMessage(j_common_ptr cinfo, int level)
{
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    // Negative levels are libjpeg's warnings. Only the premature end stops the decode; other
    // warnings and trace messages are dropped without output. The text is written before the jump
    // because a refusal for size is recognised by its empty message.
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) {
        err->truncated = true;
        std::snprintf(err->message, sizeof(err->message), "premature end of data");
        std::longjmp(err->jump, 1);
    }
}

// Kept free of C++ objects with destructors between setjmp and longjmp; the
// output lives in the caller's vector, reached through a pointer.
// Over the limit: false with *width and *height set from the header and no
// message; nothing was decoded then.
bool decodeJpeg(const unsigned char* data, size_t dataLen, const ImageLimit& limit, std::vector<unsigned char>* out,
                int* width, int* height, char* message, size_t messageLen)
{
    jpeg_decompress_struct cinfo;
    JpegError err;
    std::memset(&err, 0, sizeof(err));
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegErrorExit;
    err.mgr.emit_message = jpegEmitMessage;
    // Reached a second time, with a non-zero result, when a handler jumps. The jump target has to
    // be set before the first libjpeg call that can fail, since the handlers use it
    // unconditionally.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        std::snprintf(message, messageLen, "%s", err.message);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(dataLen));
    jpeg_read_header(&cinfo, TRUE);
    // Has to come after jpeg_read_header, which sets the default output colours, and before
    // jpeg_start_decompress, which acts on them. The format gives four bytes a pixel with an
    // opaque fourth byte, matching the stride below.
    cinfo.out_color_space = JCS_EXT_RGBA;
    // The sides are compared as unsigned first, so the casts to int passed to allows cannot turn a
    // huge value negative.
    if (cinfo.image_width > unsigned(ImageLimit::ENGINE_SIDE) ||
        cinfo.image_height > unsigned(ImageLimit::ENGINE_SIDE) ||
        !limit.allows(static_cast<int>(cinfo.image_width), static_cast<int>(cinfo.image_height))) {
        *width = static_cast<int>(std::min(cinfo.image_width, unsigned(INT32_MAX)));
        *height = static_cast<int>(std::min(cinfo.image_height, unsigned(INT32_MAX)));
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_start_decompress(&cinfo);
    const size_t stride = static_cast<size_t>(cinfo.output_width) * 4;
    out->assign(stride * cinfo.output_height, 0);
    // jpeg_read_scanlines advances output_scanline itself, so the row address is worked out afresh
    // from it on each pass.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out->data() + stride * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    *width = static_cast<int>(cinfo.output_width);
    *height = static_cast<int>(cinfo.output_height);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// Only the name's letters are lowered, so ext must be given in lower case: "A.PNG" matches ".png".
bool hasExtension(const std::string& name, const char* ext)
{
    const size_t n = std::strlen(ext);
    if (name.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = name[name.size() - n + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != ext[i]) return false;
    }
    return true;
}

} // namespace

Image::Image() = default;
Image::~Image() = default;

// Also clears the refusal, so isOverLimit speaks of the latest init alone.
void Image::reset()
{
    _data.clear();
    _width = 0;
    _height = 0;
    _fileType = Format::UNKNOWN;
    _hasAlpha = false;
    _hasPremultipliedAlpha = false;
    _overLimit = false;
    _refusedWidth = 0;
    _refusedHeight = 0;
}

bool Image::initWithImageFile(const std::string& path)
{
    std::string fullPath = FileUtils::getInstance()->fullPathForFilename(path);
    if (fullPath.empty()) {
        log("Image::initWithImageFile: file not found: %s", path.c_str());
        reset();
        return false;
    }
    return initWithImageFileThreadSafe(fullPath);
}

bool Image::initWithImageFileThreadSafe(const std::string& fullpath, const ImageLimit& limit)
{
    std::vector<unsigned char> bytes;
    if (!readWholeFile(fullpath, bytes)) {
        log("Image::initWithImageFile: cannot read %s", fullpath.c_str());
        reset();
        return false;
    }
    if (!decode(bytes.data(), bytes.size(), limit, fullpath)) {
        // decode has already logged a refusal for size with the file's name; this line covers the
        // other failures.
        if (!_overLimit) log("Image::initWithImageFile: cannot decode %s", fullpath.c_str());
        return false;
    }
    return true;
}

bool Image::initWithImageData(const unsigned char* data, ssize_t dataLen, const ImageLimit& limit)
{
    if (!data || dataLen <= 0) {
        reset();
        log("Image::initWithImageData: no data");
        return false;
    }
    return decode(data, static_cast<size_t>(dataLen), limit, "");
}

bool Image::decode(const unsigned char* data, size_t len, const ImageLimit& limit, const std::string& name)
{
    reset();
    bool ok = false;
    if (isPng(data, len)) {
        ok = initWithPngData(data, len, limit);
    } else if (isJpg(data, len)) {
        ok = initWithJpgData(data, len, limit);
    } else {
        log("Image::initWithImageData: unknown image format");
    }
    if (_overLimit && name.empty()) {
        log("Image::initWithImageData: refused a picture of %u x %u, over the limit of %s", _refusedWidth,
            _refusedHeight, limit.describe().c_str());
    } else if (_overLimit) {
        log("Image::initWithImageFile: refused %s: %u x %u is over the limit of %s", name.c_str(), _refusedWidth,
            _refusedHeight, limit.describe().c_str());
    }
    return ok;
}

bool Image::initWithPngData(const unsigned char* data, size_t dataLen, const ImageLimit& limit)
{
    // libpng's simplified reader converts every colour type and depth to
    // 8-bit RGBA and reports errors as results instead of jumping. Its begin
    // step reads the header only, so the size is known before any pixel.
    png_image png;
    // libpng requires the structure zeroed and its version set before the begin call.
    std::memset(&png, 0, sizeof(png));
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, data, dataLen)) {
        log("Image::initWithPngData: %s", png.message);
        return false;
    }
    if (png.width > unsigned(ImageLimit::ENGINE_SIDE) || png.height > unsigned(ImageLimit::ENGINE_SIDE) ||
        !limit.allows(static_cast<int>(png.width), static_cast<int>(png.height))) {
        _overLimit = true;
        _refusedWidth = png.width;
        _refusedHeight = png.height;
        // Leaving between the begin and finish steps, so libpng's read state has to be freed here;
        // a finished read releases it itself.
        png_image_free(&png);
        return false;
    }
    // Taken before the format is overwritten on the next line; afterwards the flag would be set
    // for every PNG.
    const bool alpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    png.format = PNG_FORMAT_RGBA;
    // PNG_IMAGE_SIZE depends on the format just set: 100 x 50 in RGBA gives 20000 bytes. The zero
    // stride in the read below means rows packed without gaps, top row first.
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) {
        log("Image::initWithPngData: %s", png.message);
        png_image_free(&png);
        return false;
    }
    _data.swap(pixels);
    _width = static_cast<int>(png.width);
    _height = static_cast<int>(png.height);
    _fileType = Format::PNG;
    _hasAlpha = alpha;
    if (alpha) premultiplyAlpha();
    return true;
}

bool Image::initWithJpgData(const unsigned char* data, size_t dataLen, const ImageLimit& limit)
{
    char message[JMSG_LENGTH_MAX] = {0};
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
    if (!decodeJpeg(data, dataLen, limit, &pixels, &width, &height, message, sizeof(message))) {
        // decodeJpeg returns false both for a refusal and for an error; an empty message marks the
        // refusal, and only then do width and height hold the header's size.
        if (message[0] == '\0') {
            _overLimit = true;
            _refusedWidth = static_cast<unsigned>(width);
            _refusedHeight = static_cast<unsigned>(height);
        } else {
            log("Image::initWithJpgData: %s", message);
        }
        return false;
    }
    _data.swap(pixels);
    _width = width;
    _height = height;
    _fileType = Format::JPG;
    return true;
}

// Copies the pixels without changing them: preMulti only records what the caller says they are.
// data must not point into this image's own buffer, which reset clears first.
bool Image::initWithRawData(const unsigned char* data, ssize_t dataLen, int width, int height,
                            int bitsPerComponent, bool preMulti)
{
    reset();
    if (bitsPerComponent != 8 || !ImageLimit().allows(width, height) || !data) {
        log("Image::initWithRawData: unsupported raw data (%dx%d, %d bits)", width, height, bitsPerComponent);
        return false;
    }
    const size_t need = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    // The sign is tested before the cast, which would turn a negative length into a huge one.
    // Bytes beyond the needed ones are ignored.
    if (dataLen < 0 || static_cast<size_t>(dataLen) < need) {
        log("Image::initWithRawData: %zd bytes given, %zu needed", dataLen, need);
        return false;
    }
    _data.assign(data, data + need);
    _width = width;
    _height = height;
    _fileType = Format::RAW_DATA;
    _hasAlpha = true;
    _hasPremultipliedAlpha = preMulti;
    return true;
}

// Must run once per decoded picture, as a second pass would darken it again. Adding 127 rounds to
// nearest: a channel of 200 at alpha 128 gives (25600 + 127) / 255 = 100, and alpha 255 leaves it
// at 200.
void Image::premultiplyAlpha()
{
    for (size_t i = 0; i + 3 < _data.size(); i += 4) {
        const unsigned a = _data[i + 3];
        for (size_t c = 0; c < 3; ++c) {
            _data[i + c] = static_cast<unsigned char>((_data[i + c] * a + 127) / 255);
        }
    }
    _hasPremultipliedAlpha = true;
}

void Image::getPixel(int x, int y, unsigned char rgba[4]) const
{
    if (x < 0 || y < 0 || x >= _width || y >= _height) {
        std::memset(rgba, 0, 4);
        return;
    }
    const unsigned char* p = _data.data() + (static_cast<size_t>(y) * _width + x) * 4;
    std::memcpy(rgba, p, 4);
}

// Works on a copy, so the image keeps its premultiplied pixels. With isToRGB the colours are
// written as stored, so translucent pixels come out darkened as if over black.
bool Image::saveToFile(const std::string& filename, bool isToRGB) const
{
    if (_data.empty()) {
        log("Image::saveToFile: no image data for %s", filename.c_str());
        return false;
    }
    if (!hasExtension(filename, ".png")) {
        log("Image::saveToFile: only PNG is written: %s", filename.c_str());
        return false;
    }
    std::vector<unsigned char> out;
    const size_t count = static_cast<size_t>(_width) * _height;
    out.reserve(count * (isToRGB ? 3 : 4));
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* p = _data.data() + i * 4;
        const unsigned a = p[3];
        for (int c = 0; c < 3; ++c) {
            unsigned v = p[c];
            // PNG stores straight alpha; undo the premultiplication so the
            // written colours match the source.
            if (!isToRGB && _hasPremultipliedAlpha && a > 0 && a < 255) {
                // A stored 100 at alpha 128 gives (25500 + 64) / 128 = 199, where the source had
                // 200: the round trip can lose a step. Alpha 0 is left out because it would divide
                // by zero and its colour is already gone.
                v = (v * 255 + a / 2) / a;
                // Raw data may carry a colour above its alpha: 200 at alpha 100 gives 510, which
                // would wrap when narrowed to a byte.
                if (v > 255) v = 255;
            }
            out.push_back(static_cast<unsigned char>(v));
        }
        if (!isToRGB) out.push_back(static_cast<unsigned char>(a));
    }
    png_image png;
    std::memset(&png, 0, sizeof(png));
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(_width);
    png.height = static_cast<png_uint_32>(_height);
    png.format = isToRGB ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&png, filename.c_str(), 0, out.data(), 0, nullptr)) {
        log("Image::saveToFile: cannot write %s: %s", filename.c_str(), png.message);
        png_image_free(&png);
        return false;
    }
    return true;
}

} // namespace cocos2d
