#pragma once
// A node that draws a rectangle of a texture. Its content size is the frame's
// original (untrimmed) size; the trimmed rectangle is placed at the frame
// offset from the centre. The sprite retains its texture and the frame it
// shows; with a null texture it draws nothing.
//
// Blend function: by default premultiplied alpha (ONE, ONE_MINUS_SRC_ALPHA)
// for textures with premultiplied alpha, else (SRC_ALPHA, ONE_MINUS_SRC_ALPHA),
// following each new texture; one given with setBlendFunc stays through
// texture changes (an additive effect keeps its blend while its frames
// change). Program: the default textured program.
//
// Subclasses that override draw() chain to Sprite::draw, which queues one
// quad command (unless culled or without a texture).

#include <string>

#include "2d/node.h"
#include "math/rect.h"
#include "renderer/quadcommand.h"
#include "renderer/textureprotocol.h"
#include "renderer/vertexformat.h"

namespace cocos2d {

class SpriteFrame;
class Texture2D;

class Sprite : public Node, public TextureProtocol {
public:
    // An empty sprite: no texture, empty rectangle.
    static Sprite* create();
    // A file loaded through the Director's texture cache; null when it cannot be loaded.
    static Sprite* create(const std::string& filename);
    static Sprite* create(const std::string& filename, const Rect& rect);
    // The whole texture.
    static Sprite* createWithTexture(Texture2D* texture);
    static Sprite* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated = false);
    static Sprite* createWithSpriteFrame(SpriteFrame* spriteFrame);
    // A frame of the SpriteFrameCache; null when there is no such frame.
    static Sprite* createWithSpriteFrameName(const std::string& spriteFrameName);

    bool init() override;
    virtual bool initWithTexture(Texture2D* texture);
    virtual bool initWithTexture(Texture2D* texture, const Rect& rect);
    virtual bool initWithTexture(Texture2D* texture, const Rect& rect, bool rotated);
    virtual bool initWithSpriteFrame(SpriteFrame* spriteFrame);
    virtual bool initWithSpriteFrameName(const std::string& spriteFrameName);
    virtual bool initWithFile(const std::string& filename);
    virtual bool initWithFile(const std::string& filename, const Rect& rect);

    // --- texture ------------------------------------------------------------
    // Loads the file through the texture cache and shows all of it; a file
    // that cannot be loaded leaves the sprite without texture (logged).
    virtual void setTexture(const std::string& filename);
    // Retains the new texture, releases the old one; null draws nothing. The
    // texture rectangle is kept (set it with setTextureRect).
    void setTexture(Texture2D* texture) override;
    Texture2D* getTexture() const override { return _texture; }

    // The rectangle of the texture shown; the content size becomes its size.
    virtual void setTextureRect(const Rect& rect);
    // The same with rotation and an explicit content (untrimmed) size.
    virtual void setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize);
    const Rect& getTextureRect() const { return _rect; }
    bool isTextureRectRotated() const { return _rectRotated; }

    // --- frames ---------------------------------------------------------------
    // Shows the frame: its texture, rectangle, rotation, offset and original size.
    virtual void setSpriteFrame(SpriteFrame* newFrame);
    // A frame of the SpriteFrameCache (logged when missing).
    virtual void setSpriteFrame(const std::string& spriteFrameName);
    // The frame last set (null when the sprite was not made from a frame).
    virtual SpriteFrame* getSpriteFrame() const { return _spriteFrame; }
    // Whether the sprite shows the frame's texture and rectangle.
    virtual bool isFrameDisplayed(SpriteFrame* frame) const;

    // --- flips and offset -------------------------------------------------------
    void setFlippedX(bool flippedX);
    bool isFlippedX() const { return _flippedX; }
    void setFlippedY(bool flippedY);
    bool isFlippedY() const { return _flippedY; }
    // Lower left of the drawn rectangle inside the content box.
    const Vec2& getOffsetPosition() const { return _offsetPosition; }
    // The frame offset from the centre, before flipping.
    const Vec2& getUnflippedOffsetPositionFromCenter() const { return _unflippedOffsetPositionFromCenter; }

    // --- blending and colour --------------------------------------------------------
    void setBlendFunc(const BlendFunc& blendFunc) override
    {
        _blendFunc = blendFunc;
        _blendFuncGiven = true;
    }
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }
    // Premultiplies the vertex colour by the opacity (on for premultiplied textures).
    void setOpacityModifyRGB(bool modify) override;
    bool isOpacityModifyRGB() const override { return _opacityModifyRGB; }

    // The quad in the sprite's own space.
    const V3F_C4B_T2F_Quad& getQuad() const { return _quad; }

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    std::string getDescription() const override;

protected:
    Sprite();
    ~Sprite() override;

    void updateColor() override;
    // Places the quad's corners for a rectangle at the offset.
    virtual void setVertexRect(const Rect& rect);
    // The texture coordinates of a rectangle of the texture.
    virtual void setTextureCoords(const Rect& rect);
    // The default blend and colour premultiplication of the current texture.
    void updateBlendFunc();
    void updateOffsetAndVertices();

    // What a draw reads, together (see setDrawBytes).
    Texture2D* _texture = nullptr;
    SpriteFrame* _spriteFrame = nullptr;
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    V3F_C4B_T2F_Quad _quad;
    Rect _rect;

    bool _rectRotated = false;
    Vec2 _offsetPosition;
    Vec2 _unflippedOffsetPositionFromCenter;
    bool _flippedX = false;
    bool _flippedY = false;
    bool _opacityModifyRGB = false;
    bool _blendFuncGiven = false;
};

} // namespace cocos2d
