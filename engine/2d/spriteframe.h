#pragma once
// A rectangle of a texture as a sprite shows it: the rectangle (points, y
// down from the texture's top), whether it is stored rotated 90 degrees
// clockwise in the texture (the rectangle then keeps the shown width and
// height), the offset of the trimmed rectangle's centre from the original
// picture's centre, and the original (untrimmed) size. The frame retains its
// texture. A frame with no texture and an empty rectangle is legal and draws
// nothing.

#include <string>

#include "base/ref.h"
#include "math/rect.h"
#include "math/size.h"
#include "math/vec2.h"

namespace cocos2d {

class Texture2D;

class SpriteFrame : public Ref {
public:
    // The texture of a file is loaded through the Director's texture cache
    // the first time it is asked for.
    static SpriteFrame* create(const std::string& filename, const Rect& rect);
    static SpriteFrame* create(const std::string& filename, const Rect& rect, bool rotated, const Vec2& offset,
                               const Size& originalSize);
    // `texture` may be null.
    static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rect);
    static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                                          const Size& originalSize);

    bool initWithTexture(Texture2D* texture, const Rect& rect);
    bool initWithTexture(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                         const Size& originalSize);
    bool initWithTextureFilename(const std::string& filename, const Rect& rect);
    bool initWithTextureFilename(const std::string& filename, const Rect& rect, bool rotated, const Vec2& offset,
                                 const Size& originalSize);

    // Points and pixels are the same in this engine (textures have one point per pixel).
    const Rect& getRect() const { return _rect; }
    void setRect(const Rect& rect) { _rect = rect; }
    const Rect& getRectInPixels() const { return _rect; }
    void setRectInPixels(const Rect& rect) { _rect = rect; }
    bool isRotated() const { return _rotated; }
    void setRotated(bool rotated) { _rotated = rotated; }
    const Vec2& getOffset() const { return _offset; }
    void setOffset(const Vec2& offset) { _offset = offset; }
    const Vec2& getOffsetInPixels() const { return _offset; }
    void setOffsetInPixels(const Vec2& offset) { _offset = offset; }
    const Size& getOriginalSize() const { return _originalSize; }
    void setOriginalSize(const Size& size) { _originalSize = size; }
    const Size& getOriginalSizeInPixels() const { return _originalSize; }
    void setOriginalSizeInPixels(const Size& size) { _originalSize = size; }

    // The texture (loaded from the file name on first call when the frame was
    // made from a file); null when there is none.
    Texture2D* getTexture();
    // Retains the new texture, releases the old one.
    void setTexture(Texture2D* texture);
    bool hasTexture() const { return _texture != nullptr || !_textureFilename.empty(); }
    const std::string& getTextureFilename() const { return _textureFilename; }

    // A new, autoreleased frame with the same values (and texture).
    SpriteFrame* clone() const;

protected:
    SpriteFrame() = default;
    ~SpriteFrame() override;

private:
    // Compares held textures without loading them from file names.
    friend class SpriteFrameCache;

    SpriteFrame(const SpriteFrame&) = delete;
    SpriteFrame& operator=(const SpriteFrame&) = delete;

    Texture2D* _texture = nullptr;
    std::string _textureFilename;
    Rect _rect;
    bool _rotated = false;
    Vec2 _offset;
    Size _originalSize;
};

} // namespace cocos2d
