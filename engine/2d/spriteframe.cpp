/*
 * Builds the frames that sprites draw from. The short overloads pass defaults to the long ones,
 * and the static makers allocate, run the matching init and return an autoreleased frame. A frame
 * starts with either a texture or a file name; with a name, getTexture does the loading on first
 * demand. Every change of the held texture goes through setTexture, which keeps the reference
 * count balanced until the destructor drops the frame's hold.
 */
#include "2d/spriteframe.h"

#include <new>

#include "base/director.h"
#include "base/log.h"
#include "renderer/texture2d.h"
#include "renderer/texturecache.h"

namespace cocos2d {

// Treats the picture as untrimmed: a 32 by 16 rectangle gets offset zero and original size 32 by
// 16.
SpriteFrame* SpriteFrame::create(const std::string& filename, const Rect& rect)
{
    return create(filename, rect, false, Vec2::ZERO, rect.size);
}

SpriteFrame* SpriteFrame::create(const std::string& filename, const Rect& rect, bool rotated, const Vec2& offset,
                                 const Size& originalSize)
{
    auto* frame = new (std::nothrow) SpriteFrame();
    if (frame && frame->initWithTextureFilename(filename, rect, rotated, offset, originalSize)) {
        frame->autorelease();
        return frame;
    }
    delete frame;
    return nullptr;
}

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rect)
{
    return createWithTexture(texture, rect, false, Vec2::ZERO, rect.size);
}

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                                            const Size& originalSize)
{
    auto* frame = new (std::nothrow) SpriteFrame();
    if (frame && frame->initWithTexture(texture, rect, rotated, offset, originalSize)) {
        frame->autorelease();
        return frame;
    }
    delete frame;
    return nullptr;
}

SpriteFrame::~SpriteFrame() { CC_SAFE_RELEASE(_texture); }

bool SpriteFrame::initWithTexture(Texture2D* texture, const Rect& rect)
{
    return initWithTexture(texture, rect, false, Vec2::ZERO, rect.size);
}

bool SpriteFrame::initWithTexture(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                                  const Size& originalSize)
{
    setTexture(texture);
    // Forgets any earlier file name, so that with a null texture getTexture returns null instead
    // of loading a stale file.
    _textureFilename.clear();
    _rect = rect;
    _rotated = rotated;
    _offset = offset;
    _originalSize = originalSize;
    return true;
}

bool SpriteFrame::initWithTextureFilename(const std::string& filename, const Rect& rect)
{
    return initWithTextureFilename(filename, rect, false, Vec2::ZERO, rect.size);
}

bool SpriteFrame::initWithTextureFilename(const std::string& filename, const Rect& rect, bool rotated,
                                          const Vec2& offset, const Size& originalSize)
{
    // Refused before any member changes, so a failed call leaves the frame as it was.
    if (filename.empty()) {
        log("SpriteFrame::initWithTextureFilename: empty file name");
        return false;
    }
    // Drops a texture held from an earlier init; otherwise getTexture would return it and never
    // load the new name.
    setTexture(nullptr);
    _textureFilename = filename;
    _rect = rect;
    _rotated = rotated;
    _offset = offset;
    _originalSize = originalSize;
    return true;
}

Texture2D* SpriteFrame::getTexture()
{
    if (!_texture && !_textureFilename.empty()) {
        TextureCache* cache = Director::getInstance()->getTextureCache();
        Texture2D* texture = cache ? cache->addImage(_textureFilename) : nullptr;
        if (!texture) {
            log("SpriteFrame::getTexture: cannot load %s", _textureFilename.c_str());
            // Asked once: a missing file stays missing for this frame.
            _textureFilename.clear();
            return nullptr;
        }
        // The name is kept after loading; the _texture test above is what prevents a second load.
        setTexture(texture);
    }
    return _texture;
}

void SpriteFrame::setTexture(Texture2D* texture)
{
    if (texture == _texture) return;
    // Retain before release, so the new texture survives even if the old one held the last other
    // reference to it.
    CC_SAFE_RETAIN(texture);
    CC_SAFE_RELEASE(_texture);
    _texture = texture;
}

SpriteFrame* SpriteFrame::clone() const
{
    auto* copy = new (std::nothrow) SpriteFrame();
    if (!copy) return nullptr;
    // Reads the member rather than calling getTexture, so cloning loads nothing; a copy without a
    // texture loads by its copied name later.
    copy->setTexture(_texture);
    copy->_textureFilename = _textureFilename;
    copy->_rect = _rect;
    copy->_rotated = _rotated;
    copy->_offset = _offset;
    copy->_originalSize = _originalSize;
    copy->autorelease();
    return copy;
}

} // namespace cocos2d
