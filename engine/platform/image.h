#pragma once
// A decoded picture in memory: PNG or JPEG in, 8-bit RGBA out. PNG images that
// carry alpha are premultiplied while loading (hasPremultipliedAlpha tells),
// which is what the texture blend functions expect.

#include <string>
#include <sys/types.h>
#include <vector>

#include "base/ref.h"
#include "platform/imagelimit.h"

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
    // thread may call it. A picture whose header gives a size over limit is
    // refused before it is decoded, with one log line naming the file, its
    // size and the limit (isOverLimit tells afterwards).
    bool initWithImageFileThreadSafe(const std::string& fullpath, const ImageLimit& limit = ImageLimit());
    // Decodes an encoded PNG or JPEG held in memory, within limit.
    bool initWithImageData(const unsigned char* data, ssize_t dataLen, const ImageLimit& limit = ImageLimit());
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
    // The last init refused the picture for its size (it was not decoded).
    bool isOverLimit() const { return _overLimit; }
    // The RGBA pixel at (x, y), y counted from the top; zero outside.
    void getPixel(int x, int y, unsigned char rgba[4]) const;

    // Writes a PNG (the only format written). isToRGB drops the alpha
    // channel; otherwise premultiplied pixels are written back straight.
    bool saveToFile(const std::string& filename, bool isToRGB = true) const;

    // Largest accepted side, so a forged header cannot ask for gigabytes.
    static const int MAX_SIDE = ImageLimit::ENGINE_SIDE;

private:
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // name: the file in the refusal's log line, empty for data in memory.
    bool decode(const unsigned char* data, size_t dataLen, const ImageLimit& limit, const std::string& name);
    bool initWithPngData(const unsigned char* data, size_t dataLen, const ImageLimit& limit);
    bool initWithJpgData(const unsigned char* data, size_t dataLen, const ImageLimit& limit);
    void premultiplyAlpha();
    void reset();

    std::vector<unsigned char> _data;
    int _width = 0;
    int _height = 0;
    Format _fileType = Format::UNKNOWN;
    bool _hasAlpha = false;
    bool _hasPremultipliedAlpha = false;
    bool _overLimit = false;
    // The size of a picture refused for it, for the log line.
    unsigned _refusedWidth = 0;
    unsigned _refusedHeight = 0;
};

} // namespace cocos2d
