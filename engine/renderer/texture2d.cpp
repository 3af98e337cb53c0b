#include "renderer/texture2d.h"

#include <GL/glew.h>
#include <GL/glx.h>

#include "base/log.h"
#include "platform/image.h"

namespace cocos2d {

Texture2D::Texture2D() = default;

Texture2D::~Texture2D() { releaseGLTexture(); }

bool Texture2D::isGLContextCurrent() { return glXGetCurrentContext() != nullptr; }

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

bool Texture2D::initWithData(const void* data, ssize_t dataLen, PixelFormat pixelFormat, int pixelsWide,
                             int pixelsHigh, const Size& contentSize, bool premultipliedAlpha)
{
    if (pixelFormat != PixelFormat::RGBA8888 || pixelsWide <= 0 || pixelsHigh <= 0 || !data) {
        log("Texture2D::initWithData: unsupported data (%dx%d)", pixelsWide, pixelsHigh);
        return false;
    }
    const size_t need = static_cast<size_t>(pixelsWide) * static_cast<size_t>(pixelsHigh) * 4;
    if (dataLen < 0 || static_cast<size_t>(dataLen) < need) {
        log("Texture2D::initWithData: %zd bytes given, %zu needed", dataLen, need);
        return false;
    }
    releaseGLTexture();
    const auto* bytes = static_cast<const unsigned char*>(data);
    _pixels.assign(bytes, bytes + need);
    _pixelsWide = pixelsWide;
    _pixelsHigh = pixelsHigh;
    _contentSize = contentSize;
    _pixelFormat = pixelFormat;
    _hasPremultipliedAlpha = premultipliedAlpha;
    if (isGLContextCurrent()) upload();
    return true;
}

unsigned int Texture2D::getName()
{
    if (_name == 0 && !_pixels.empty() && isGLContextCurrent()) upload();
    return _name;
}

bool Texture2D::upload()
{
    GLuint name = 0;
    glGenTextures(1, &name);
    if (name == 0) {
        log("Texture2D::upload: glGenTextures failed");
        return false;
    }
    // Errors left by earlier calls must not be taken for this upload's.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, _pixelsWide, _pixelsHigh, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 _pixels.data());
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        log("Texture2D::upload: GL error 0x%x for a %dx%d texture", error, _pixelsWide, _pixelsHigh);
        glDeleteTextures(1, &name);
        return false;
    }
    _name = name;
    // The GL copy is the one drawn from; keeping a second copy would double
    // the memory of every loaded picture.
    std::vector<unsigned char>().swap(_pixels);
    return true;
}

void Texture2D::releaseGLTexture()
{
    if (_name != 0 && isGLContextCurrent()) {
        GLuint name = _name;
        glDeleteTextures(1, &name);
    }
    _name = 0;
}

} // namespace cocos2d
