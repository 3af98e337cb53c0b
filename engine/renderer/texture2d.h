#pragma once
// A picture ready for drawing. With a current GL context the pixels go to a GL
// texture at init; without one (the headless view, loader tests) the texture
// keeps its pixels in memory and uploads them the first time a context is
// current and its name is asked for.

#include <string>
#include <sys/types.h>
#include <vector>

#include "base/ref.h"
#include "math/size.h"

namespace cocos2d {

class Image;

class Texture2D : public Ref {
public:
    enum class PixelFormat {
        // 8-bit red, green, blue, alpha.
        RGBA8888,
        // One byte a pixel that every channel reads (a GL intensity texture):
        // a coverage mask sampled as (i, i, i, i), the same texel as an
        // RGBA8888 picture with that byte in all four channels, in a quarter
        // of the memory. Under a software rasteriser (llvmpipe) each pattern
        // of formats a multi-texture batch binds compiles its own fragment
        // shader, so mixing I8 and RGBA8888 textures among sprites costs a
        // compile for each new mix.
        I8,
        NONE
    };

    // An empty texture (no pixels, size zero, name 0): a placeholder that
    // draws nothing until it is initialised.
    Texture2D();
    ~Texture2D() override;

    bool initWithImage(Image* image);
    // Sizes the texture for filling with updateRows, so a large picture can
    // be uploaded over several frames; its pixels are undefined until every
    // row has been filled.
    bool initWithSize(int pixelsWide, int pixelsHigh, const Size& contentSize, bool premultipliedAlpha);
    // Fills rowCount rows from firstRow (counted from the top) with 8-bit
    // RGBA pixels, pixelsWide to a row, rows top to bottom. Without a GL
    // texture the rows are kept in memory and must come in order.
    bool updateRows(const unsigned char* rows, int firstRow, int rowCount);
    // Pixels in the given format (RGBA8888 or I8), rows top to bottom, rows
    // packed without padding; content size in points.
    bool initWithData(const void* data, ssize_t dataLen, PixelFormat pixelFormat, int pixelsWide,
                      int pixelsHigh, const Size& contentSize, bool premultipliedAlpha = false);
    // Replaces the width x height rectangle whose top-left pixel is (x, y),
    // counted from the top, with pixels in the texture's own format, rows top
    // to bottom, packed without padding. Goes to the GL texture when there is
    // one, else to the pixels kept in memory (which then hold the whole
    // picture, as after initWithData).
    bool updateRegion(const unsigned char* pixels, int x, int y, int width, int height);

    int getPixelsWide() const { return _pixelsWide; }
    int getPixelsHigh() const { return _pixelsHigh; }
    // The size of the GL texture, which texture coordinates are measured
    // against: the picture's, or one or two texels more on a side whose
    // length is a power of two while padding is on (see
    // setPadsPowerOfTwoSides). The extra texels repeat the picture's last
    // column or row, so linear filtering at that edge reads what clamping
    // would.
    int getStorageWide() const { return _storageWide; }
    int getStorageHigh() const { return _storageHigh; }
    // Under a software rasteriser (Mesa's llvmpipe) a compiled fragment
    // shader is specialised on whether each bound texture's sides are powers
    // of two, so a batch spanning textures of mixed sizes needs a shader
    // variant for every mix it meets, each compiled inside a frame. With
    // padding on, textures initialised afterwards store no side that is a
    // power of two: every texture is of one kind. The GL view turns it on
    // for software rasterisers; textures already initialised keep their size.
    static void setPadsPowerOfTwoSides(bool pad);
    static bool padsPowerOfTwoSides();
    const Size& getContentSize() const { return _contentSize; }
    Size getContentSizeInPixels() const { return Size(static_cast<float>(_pixelsWide), static_cast<float>(_pixelsHigh)); }
    PixelFormat getPixelFormat() const { return _pixelFormat; }
    bool hasPremultipliedAlpha() const { return _hasPremultipliedAlpha; }
    // Whether every pixel has full alpha (false before init).
    bool isOpaque() const { return _opaque; }
    // Texture coordinates of the picture's far edges (below 1 when the
    // storage is padded).
    float getMaxS() const { return _storageWide > 0 ? float(_pixelsWide) / float(_storageWide) : 1.0f; }
    float getMaxT() const { return _storageHigh > 0 ? float(_pixelsHigh) / float(_storageHigh) : 1.0f; }

    // The GL texture id; uploads pending pixels when a context is current.
    // 0 while there is no context or no pixels.
    unsigned int getName();
    bool isUploaded() const { return _name != 0; }
    // Pixels kept in memory: everything before the upload, empty after it.
    const std::vector<unsigned char>& getPixels() const { return _pixels; }
    // Bytes a pixel of the format takes (0 for NONE).
    static int getBytesPerPixel(PixelFormat format);

    // The key the texture cache holds it under ("" when not cached).
    const std::string& getPath() const { return _path; }
    void setPath(const std::string& path) { _path = path; }

    // Whether a GL context is current on this thread.
    static bool isGLContextCurrent();

private:
    Texture2D(const Texture2D&) = delete;
    Texture2D& operator=(const Texture2D&) = delete;

    // Creates the GL texture from pixels (null: storage only).
    bool upload(const unsigned char* pixels);
    // Writes a rectangle of packed pixels into the GL texture, and its edge
    // into the padding where it touches the picture's last column or row.
    void uploadRegion(const unsigned char* pixels, int x, int y, int width, int height);
    // Sets the pixel and storage sizes.
    void setSize(int pixelsWide, int pixelsHigh);
    void releaseGLTexture();

    unsigned int _name = 0;
    int _pixelsWide = 0;
    int _pixelsHigh = 0;
    int _storageWide = 0;
    int _storageHigh = 0;
    Size _contentSize;
    PixelFormat _pixelFormat = PixelFormat::NONE;
    bool _hasPremultipliedAlpha = false;
    bool _opaque = false;
    std::vector<unsigned char> _pixels;
    std::string _path;
};

} // namespace cocos2d
