/*
 * Keeps a picture as an OpenGL texture, or as bytes in _pixels while it has none. The init methods
 * record size, format and flags first, because upload reads them; upload then creates the texture
 * and, on success, empties _pixels. updateRows and updateRegion write straight to GL when _name is
 * set and a context is current, else into _pixels, and getName makes an upload that is still
 * pending. A side may be stored longer than the picture's, in which case uploadRegion also fills
 * the extra texels.
 */
#include "renderer/texture2d.h"

#include <GL/glew.h>
#include <GL/glx.h>

#include <algorithm>

#include "base/log.h"
#include "platform/image.h"
#include "renderer/glerrors.h"

namespace cocos2d {

namespace {

// Whether every pixel of the packed rows has full alpha.
bool allOpaque(const unsigned char* pixels, size_t count, Texture2D::PixelFormat format)
{
    const size_t step = static_cast<size_t>(Texture2D::getBytesPerPixel(format));
    if (step == 0) return false;
    // Starts at the last byte of the first pixel: with RGBA8888 it reads bytes 3, 7, 11 and so on,
    // the alphas; with I8 the step is 1 and every byte counts, since the one byte is also the
    // alpha.
    for (size_t i = step - 1; i < count * step; i += step) {
        if (pixels[i] != 255) return false;
    }
    return true;
}

// The GL client format of the packed pixels, and the internal format the
// texture stores them in.
GLenum clientFormat(Texture2D::PixelFormat format)
{
    return format == Texture2D::PixelFormat::I8 ? GL_LUMINANCE : GL_RGBA;
}
GLint internalFormat(Texture2D::PixelFormat format)
{
    // GL expands a luminance byte i to (i, i, i, 1) and an intensity texture keeps the red of
    // that, so sampling gives i in all four channels. A luminance internal format would give alpha
    // 1 instead.
    return format == Texture2D::PixelFormat::I8 ? GL_INTENSITY8 : GL_RGBA;
}

bool s_padPowerOfTwoSides = false;

// The stored length of a side: a power of two grows to the next length that
// is not one (1 to 3, n >= 2 to n + 1, which is odd).
int storedSide(int side)
{
    // A power of two has a single bit set, so 8 & 7 is 0 and 8 grows to 9, while 6 & 5 is 4 and 6
    // stays.
    if (!s_padPowerOfTwoSides || side <= 0 || (side & (side - 1)) != 0) return side;
    // 1 + 1 would be 2, again a power of two, hence 3.
    return side == 1 ? 3 : side + 1;
}

} // namespace

void Texture2D::setPadsPowerOfTwoSides(bool pad) { s_padPowerOfTwoSides = pad; }

bool Texture2D::padsPowerOfTwoSides() { return s_padPowerOfTwoSides; }

Texture2D::Texture2D() = default;

Texture2D::~Texture2D() { releaseGLTexture(); }

bool Texture2D::isGLContextCurrent() { return glXGetCurrentContext() != nullptr; }

int Texture2D::getBytesPerPixel(PixelFormat format)
{
    switch (format) {
    case PixelFormat::RGBA8888:
        return 4;
    case PixelFormat::I8:
        return 1;
    case PixelFormat::NONE:
        break;
    }
    return 0;
}

// Hands the pixels on as RGBA8888 with a content size equal to the pixel size, one point to a
// pixel.
bool Texture2D::initWithImage(Image* image)
{
    if (!image || !image->getData()) {
        log("Texture2D::initWithImage: no image data");
        return false;
    }
    const Size size(static_cast<float>(image->getWidth()), static_cast<float>(image->getHeight()));
    return initWithData(image->getData(), image->getDataLen(), PixelFormat::RGBA8888, image->getWidth(),
                        image->getHeight(), size, image->hasPremultipliedAlpha());
}

// Every check comes before releaseGLTexture, so a refused call leaves the previous picture as it
// was.
bool Texture2D::initWithData(const void* data, ssize_t dataLen, PixelFormat pixelFormat, int pixelsWide,
                             int pixelsHigh, const Size& contentSize, bool premultipliedAlpha)
{
    const int bytesPerPixel = getBytesPerPixel(pixelFormat);
    if (bytesPerPixel == 0 || pixelsWide <= 0 || pixelsHigh <= 0 || !data) {
        log("Texture2D::initWithData: unsupported data (%dx%d)", pixelsWide, pixelsHigh);
        return false;
    }
    // Widened before multiplying: 50000 x 50000 is 2,500,000,000, more than a 32-bit int holds.
    const size_t count = static_cast<size_t>(pixelsWide) * static_cast<size_t>(pixelsHigh);
    const size_t need = count * static_cast<size_t>(bytesPerPixel);
    // The sign is tested first, as a negative length cast to size_t would pass for a huge one.
    if (dataLen < 0 || static_cast<size_t>(dataLen) < need) {
        log("Texture2D::initWithData: %zd bytes given, %zu needed", dataLen, need);
        return false;
    }
    releaseGLTexture();
    const auto* bytes = static_cast<const unsigned char*>(data);
    _pixels.assign(bytes, bytes + need);
    setSize(pixelsWide, pixelsHigh);
    _contentSize = contentSize;
    _pixelFormat = pixelFormat;
    _hasPremultipliedAlpha = premultipliedAlpha;
    _opaque = allOpaque(bytes, count, pixelFormat);
    // A failed upload does not fail the init: _pixels still holds the picture and getName tries
    // again.
    if (isGLContextCurrent()) upload(_pixels.data());
    return true;
}

bool Texture2D::initWithSize(int pixelsWide, int pixelsHigh, const Size& contentSize, bool premultipliedAlpha)
{
    if (pixelsWide <= 0 || pixelsHigh <= 0) {
        log("Texture2D::initWithSize: unsupported size %dx%d", pixelsWide, pixelsHigh);
        return false;
    }
    releaseGLTexture();
    // Emptied because updateRows takes the size of _pixels as the count of rows already received;
    // swapping also gives back the old capacity.
    std::vector<unsigned char>().swap(_pixels);
    setSize(pixelsWide, pixelsHigh);
    _contentSize = contentSize;
    _pixelFormat = PixelFormat::RGBA8888;
    _hasPremultipliedAlpha = premultipliedAlpha;
    // Rows come later: not known to be opaque.
    _opaque = false;
    // Without GL storage the rows are kept in memory until the first upload.
    // Only reserved: each slice then costs what it copies, not a fill of the
    // whole picture up front.
    if (!isGLContextCurrent() || !upload(nullptr)) {
        _pixels.reserve(static_cast<size_t>(pixelsWide) * static_cast<size_t>(pixelsHigh) * 4);
    }
    return true;
}

bool Texture2D::updateRows(const unsigned char* rows, int firstRow, int rowCount)
{
    // Compared by subtraction, since firstRow + rowCount could overflow. An empty texture has no
    // rows and is refused here, so rowBytes below is not zero.
    if (!rows || firstRow < 0 || rowCount <= 0 || rowCount > _pixelsHigh - firstRow) {
        log("Texture2D::updateRows: rows %d+%d outside a texture of %d rows", firstRow, rowCount, _pixelsHigh);
        return false;
    }
    if (_name != 0 && isGLContextCurrent()) {
        uploadRegion(rows, 0, firstRow, _pixelsWide, rowCount);
        return true;
    }
    const size_t rowBytes = static_cast<size_t>(_pixelsWide) * 4;
    // The bytes held must end exactly where the new rows begin: at 100 pixels wide a row is 400
    // bytes, so firstRow 10 needs 4000 bytes present.
    if (_pixels.size() != rowBytes * static_cast<size_t>(firstRow)) {
        log("Texture2D::updateRows: rows kept in memory must come in order (row %d after %zu)", firstRow,
            _pixels.size() / rowBytes);
        return false;
    }
    _pixels.insert(_pixels.end(), rows, rows + rowBytes * static_cast<size_t>(rowCount));
    return true;
}

bool Texture2D::updateRegion(const unsigned char* pixels, int x, int y, int width, int height)
{
    if (!pixels || x < 0 || y < 0 || width <= 0 || height <= 0 || width > _pixelsWide - x || height > _pixelsHigh - y) {
        log("Texture2D::updateRegion: %dx%d at (%d, %d) outside a %dx%d texture", width, height, x, y, _pixelsWide,
            _pixelsHigh);
        return false;
    }
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Can only turn the flag off. Opaque pixels written over transparent ones leave it false, as
    // the rest of the picture is not scanned again.
    _opaque = _opaque && allOpaque(pixels, count, _pixelFormat);
    if (_name != 0 && isGLContextCurrent()) {
        uploadRegion(pixels, x, y, width, height);
        return true;
    }
    const size_t bytesPerPixel = static_cast<size_t>(getBytesPerPixel(_pixelFormat));
    const size_t rowBytes = static_cast<size_t>(_pixelsWide) * bytesPerPixel;
    if (_pixels.size() != rowBytes * static_cast<size_t>(_pixelsHigh)) {
        log("Texture2D::updateRegion: no GL texture and no whole picture in memory to update");
        return false;
    }
    const size_t regionRowBytes = static_cast<size_t>(width) * bytesPerPixel;
    // Copied row by row because the region's rows are shorter than the picture's. In an RGBA8888
    // picture 10 wide, a region at (2, 3) starts at byte 3 * 40 + 2 * 4 = 128.
    for (int row = 0; row < height; ++row) {
        const unsigned char* src = pixels + regionRowBytes * static_cast<size_t>(row);
        std::copy(src, src + regionRowBytes,
                  _pixels.begin() + static_cast<ptrdiff_t>(rowBytes * static_cast<size_t>(y + row) +
                                                           static_cast<size_t>(x) * bytesPerPixel));
    }
    return true;
}

void Texture2D::setSize(int pixelsWide, int pixelsHigh)
{
    _pixelsWide = pixelsWide;
    _pixelsHigh = pixelsHigh;
    _storageWide = storedSide(pixelsWide);
    _storageHigh = storedSide(pixelsHigh);
}

// Needs a current context and _name set. Leaves the texture bound to the active unit.
void Texture2D::uploadRegion(const unsigned char* pixels, int x, int y, int width, int height)
{
    glBindTexture(GL_TEXTURE_2D, _name);
    // Rows are packed: one-byte pixels leave rows of any length.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GLenum format = clientFormat(_pixelFormat);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, format, GL_UNSIGNED_BYTE, pixels);
    // Padding is touched only when the region reaches the picture's edge: with 256 columns stored
    // as 257, a region at x 200 and 56 wide ends at 256, so column 256 is rewritten too.
    const bool lastColumn = x + width == _pixelsWide && _storageWide > _pixelsWide;
    const bool lastRow = y + height == _pixelsHigh && _storageHigh > _pixelsHigh;
    if (!lastColumn && !lastRow) return;
    // The padding repeats the region's last column, last row and corner,
    // read in place from the packed rows.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, width);
    if (lastColumn) {
        // Each row is read from its last pixel on, while the row length set above keeps the stride
        // at the full region width although one pixel a row is taken.
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, width - 1);
        for (int column = _pixelsWide; column < _storageWide; ++column) {
            glTexSubImage2D(GL_TEXTURE_2D, 0, column, y, 1, height, format, GL_UNSIGNED_BYTE, pixels);
        }
    }
    if (lastRow) {
        // Back to the first pixel, or the column skip above would shift the row being copied.
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, height - 1);
        for (int row = _pixelsHigh; row < _storageHigh; ++row) {
            glTexSubImage2D(GL_TEXTURE_2D, 0, x, row, width, 1, format, GL_UNSIGNED_BYTE, pixels);
        }
        if (lastColumn) {
            // With the row skip still set, both skips together point at the region's bottom-right
            // pixel, which fills the whole corner.
            glPixelStorei(GL_UNPACK_SKIP_PIXELS, width - 1);
            for (int row = _pixelsHigh; row < _storageHigh; ++row) {
                for (int column = _pixelsWide; column < _storageWide; ++column) {
                    glTexSubImage2D(GL_TEXTURE_2D, 0, column, row, 1, 1, format, GL_UNSIGNED_BYTE, pixels);
                }
            }
        }
    }
    // Unpack settings belong to the context, not the texture; left set, they would make later
    // uploads read from the wrong place.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
}

unsigned int Texture2D::getName()
{
    if (_name == 0 && !_pixels.empty() && isGLContextCurrent()) upload(_pixels.data());
    return _name;
}

// The new name stays local until GL has accepted everything, so a failure leaves _name at 0 and
// _pixels untouched for another try.
bool Texture2D::upload(const unsigned char* pixels)
{
    GLuint name = 0;
    glGenTextures(1, &name);
    if (name == 0) {
        log("Texture2D::upload: glGenTextures failed");
        return false;
    }
    // glGetError also reports errors left by earlier calls, which would be blamed on this texture
    // below.
    discardGLErrors();
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The default minifying filter wants mipmaps; with only level 0 defined the texture would be
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const bool padded = _storageWide != _pixelsWide || _storageHigh != _pixelsHigh;
    // When padded, the source is smaller than the storage, and GL would read past its end with the
    // wrong row length. Only storage is made here and the pixels follow through uploadRegion.
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat(_pixelFormat), _storageWide, _storageHigh, 0,
                 clientFormat(_pixelFormat), GL_UNSIGNED_BYTE, padded ? nullptr : pixels);
    GLenum error = glGetError();
    if (error == GL_NO_ERROR && padded && pixels) {
        // uploadRegion binds _name, so it is lent the new name and cleared again until the error
        // check has passed.
        _name = name;
        uploadRegion(pixels, 0, 0, _pixelsWide, _pixelsHigh);
        _name = 0;
        error = glGetError();
    }
    if (error != GL_NO_ERROR) {
        log("Texture2D::upload: GL error 0x%x for a %dx%d texture", error, _pixelsWide, _pixelsHigh);
        glDeleteTextures(1, &name);
        return false;
    }
    // From here the pixels are no longer read; they may lie in _pixels itself, so that buffer must
    // not be dropped any earlier.
    _name = name;
    // The GL copy is the one drawn from; keeping a second copy would double
    // the memory of every loaded picture.
    std::vector<unsigned char>().swap(_pixels);
    return true;
}

void Texture2D::releaseGLTexture()
{
    // Deleting needs a current context. The name is cleared either way, so a following init starts
    // without a texture.
    if (_name != 0 && isGLContextCurrent()) {
        GLuint name = _name;
        glDeleteTextures(1, &name);
    }
    _name = 0;
}

} // namespace cocos2d
