// Pictures from files and downloads: Image::initWithImageData on arbitrary
// bytes. A decoded picture has a sane size and exactly width x height RGBA
// pixels, every one of which can be read.

#include <cstdint>
#include <cstdlib>

#include "cocos2d.h"
#include "fuzzsupport.h"

using fuzzsupport::require;

extern "C" int LLVMFuzzerInitialize(int*, char***) { return fuzzsupport::quietLog(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    cocos2d::Image image;
    if (!image.initWithImageData(data, static_cast<ssize_t>(size))) {
        require(image.getData() == nullptr);
        return 0;
    }
    const int width = image.getWidth();
    const int height = image.getHeight();
    require(width > 0 && height > 0 && width <= cocos2d::Image::MAX_SIDE && height <= cocos2d::Image::MAX_SIDE);
    require(image.getDataLen() == static_cast<ssize_t>(width) * height * 4);
    unsigned char rgba[4];
    image.getPixel(0, 0, rgba);
    image.getPixel(width - 1, height - 1, rgba);
    return 0;
}
