#pragma once
// A decoded picture in memory: PNG or JPEG in, 8-bit RGBA out. PNG images that
// carry alpha are premultiplied while loading (hasPremultipliedAlpha tells),
// which is what the texture blend functions expect.

#include <string>
#include <sys/types.h>
#include <vector>

#include "base/ref.h"

namespace cocos2d {

class Image : public Ref {
public:
    enum class Format {
        PNG,
        JPG,
        RAW_DATA,
        UNKNOWN
    };

    Image();
    ~Image() override;

    // Resolves the path through the file search paths (main thread only).
    bool initWithImageFile(const std::string& path);
    // Reads a full path directly; touches no engine singleton, so a loader
    // thread may call it.
    bool initWithImageFileThreadSafe(const std::string& fullpath);
    // Decodes an encoded PNG or JPEG held in memory.
    bool initWithImageData(const unsigned char* data, ssize_t dataLen);
    // Takes 8-bit RGBA pixels as they are (rows top to bottom).
    bool initWithRawData(const unsigned char* data, ssize_t dataLen, int width, int height,
                         int bitsPerComponent, bool preMulti = false);

    unsigned char* getData() { return _data.empty() ? nullptr : _data.data(); }
    const unsigned char* getData() const { return _data.empty() ? nullptr : _data.data(); }
    ssize_t getDataLen() const { return static_cast<ssize_t>(_data.size()); }
    int getWidth() const { return _width; }
    int getHeight() const { return _height; }
    Format getFileType() const { return _fileType; }
    int getBitPerPixel() const { return 32; }
    // Whether the source had an alpha channel (or a transparent colour).
    bool hasAlpha() const { return _hasAlpha; }
    bool hasPremultipliedAlpha() const { return _hasPremultipliedAlpha; }
    // The RGBA pixel at (x, y), y counted from the top; zero outside.
    void getPixel(int x, int y, unsigned char rgba[4]) const;

    // Writes a PNG (the only format written). isToRGB drops the alpha
    // channel; otherwise premultiplied pixels are written back straight.
    bool saveToFile(const std::string& filename, bool isToRGB = true) const;

    // Largest accepted side, so a forged header cannot ask for gigabytes.
    static const int MAX_SIDE = 16384;

private:
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    bool initWithPngData(const unsigned char* data, size_t dataLen);
    bool initWithJpgData(const unsigned char* data, size_t dataLen);
    void premultiplyAlpha();
    void reset();

    std::vector<unsigned char> _data;
    int _width = 0;
    int _height = 0;
    Format _fileType = Format::UNKNOWN;
    bool _hasAlpha = false;
    bool _hasPremultipliedAlpha = false;
};

} // namespace cocos2d
