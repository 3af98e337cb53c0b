/*
 * Turns a texture rectangle or a sprite frame into one textured quad and queues it for the
 * renderer. The init variants funnel into the three-argument initWithTexture, and later changes go
 * through setTexture, setTextureRect and setSpriteFrame. These keep one cached quad up to date in
 * three separate parts: texture coordinates, corner positions and colours. A draw only reads that
 * quad, so a change to the texture, rectangle, flips, offset or content size has to be followed by
 * the matching recomputation.
 */
#include "2d/sprite.h"

#include <new>
#include <utility>

#include "2d/spriteframe.h"
#include "2d/spriteframecache.h"
#include "base/director.h"
#include "base/log.h"
#include "base/oncelog.h"
#include "base/stringutils.h"
#include "platform/fileutils.h"
#include "renderer/glprogram.h"
#include "renderer/glprogramcache.h"
#include "renderer/renderer.h"
#include "renderer/texture2d.h"
#include "renderer/texturecache.h"

namespace cocos2d {

namespace {

// A picture that cannot be had is asked for again and again (an avatar's
// placeholder on every name rebuild). A missing file is named by the texture
// cache, once; a file that is there but gives no texture is named here, once
// for each caller.
void logCannotLoad(const char* caller, const std::string& filename)
{
    if (FileUtils::getInstance()->fullPathForFilename(filename).empty()) return;
    OnceLog::log(std::string(caller) + " " + filename, "%s: cannot load %s (logged once)", caller, filename.c_str());
}

} // namespace

// The family's create pattern: new, init, autorelease; null on failure.
#define QUENMAR_SPRITE_CREATE(initCall)            \
    auto* sprite = new (std::nothrow) Sprite();    \
    if (sprite && sprite->initCall) {              \
        sprite->autorelease();                     \
        return sprite;                             \
    }                                              \
    delete sprite;                                 \
    return nullptr

// The macro declares a local and returns on both paths, so it has to be the whole function body;
// the caller supplies the final semicolon.
Sprite* Sprite::create() { QUENMAR_SPRITE_CREATE(init()); }

Sprite* Sprite::create(const std::string& filename) { QUENMAR_SPRITE_CREATE(initWithFile(filename)); }

Sprite* Sprite::create(const std::string& filename, const Rect& rect)
{
    QUENMAR_SPRITE_CREATE(initWithFile(filename, rect));
}

Sprite* Sprite::createWithTexture(Texture2D* texture) { QUENMAR_SPRITE_CREATE(initWithTexture(texture)); }

Sprite* Sprite::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated)
{
    QUENMAR_SPRITE_CREATE(initWithTexture(texture, rect, rotated));
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* spriteFrame)
{
    QUENMAR_SPRITE_CREATE(initWithSpriteFrame(spriteFrame));
}

Sprite* Sprite::createWithSpriteFrameName(const std::string& spriteFrameName)
{
    QUENMAR_SPRITE_CREATE(initWithSpriteFrameName(spriteFrameName));
}

#undef QUENMAR_SPRITE_CREATE

// The marked range follows declaration order, from _texture up to the end of _rect. A new field
// that draw() reads belongs between those two in the header, or it falls outside the range.
Sprite::Sprite()
{
    // A draw reads the texture, blend function and quad, and the rectangle.
    setDrawBytes(&_texture, &_rect + 1);
}

// Both pointers may still be null here, for instance when create() deletes a sprite whose file
// could not be loaded.
Sprite::~Sprite()
{
    CC_SAFE_RELEASE(_spriteFrame);
    CC_SAFE_RELEASE(_texture);
}

// Goes straight to the three-argument form, because the one-argument initWithTexture refuses a
// null texture.
bool Sprite::init() { return initWithTexture(nullptr, Rect::ZERO, false); }

bool Sprite::initWithTexture(Texture2D* texture)
{
    if (!texture) {
        log("Sprite::initWithTexture: null texture");
        return false;
    }
    return initWithTexture(texture, Rect(Vec2::ZERO, texture->getContentSize()), false);
}

bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect)
{
    return initWithTexture(texture, rect, false);
}

bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect, bool rotated)
{
    if (!Node::init()) return false;
    // Flips and offset are assigned directly, since the setters would recompute a quad that is
    // rebuilt below anyway.
    _flippedX = false;
    _flippedY = false;
    _unflippedOffsetPositionFromCenter = Vec2::ZERO;
    _blendFuncGiven = false;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    _quad = V3F_C4B_T2F_Quad();
    setGLProgram(GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP));
    setTexture(texture);
    // Needed although setTexture also calls it: setTexture returns early when the texture is
    // unchanged, as with null on a new sprite, and the blend function and premultiply flag would
    // then not be set.
    updateBlendFunc();
    // Comes last because it fills in the coordinates, corners and colours of the quad reset above.
    setTextureRect(rect, rotated, rect.size);
    return true;
}

bool Sprite::initWithSpriteFrame(SpriteFrame* spriteFrame)
{
    if (!spriteFrame) {
        log("Sprite::initWithSpriteFrame: null frame");
        return false;
    }
    // This first pass takes the trimmed rectangle as content size and zeroes the offset.
    // setSpriteFrame has to follow it, to put in the frame's original size and offset and to
    // retain the frame.
    if (!initWithTexture(spriteFrame->getTexture(), spriteFrame->getRect(), spriteFrame->isRotated())) return false;
    setSpriteFrame(spriteFrame);
    return true;
}

bool Sprite::initWithSpriteFrameName(const std::string& spriteFrameName)
{
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(spriteFrameName);
    if (!frame) {
        log("Sprite::initWithSpriteFrameName: no frame named %s", spriteFrameName.c_str());
        return false;
    }
    return initWithSpriteFrame(frame);
}

bool Sprite::initWithFile(const std::string& filename)
{
    TextureCache* cache = Director::getInstance()->getTextureCache();
    // The texture is fetched before any field is touched, so a failed load returns false with the
    // sprite as it was. A Director without a texture cache counts as a failed load.
    Texture2D* texture = cache ? cache->addImage(filename) : nullptr;
    if (!texture) {
        logCannotLoad("Sprite::initWithFile", filename);
        return false;
    }
    return initWithTexture(texture, Rect(Vec2::ZERO, texture->getContentSize()), false);
}

bool Sprite::initWithFile(const std::string& filename, const Rect& rect)
{
    TextureCache* cache = Director::getInstance()->getTextureCache();
    Texture2D* texture = cache ? cache->addImage(filename) : nullptr;
    if (!texture) {
        logCannotLoad("Sprite::initWithFile", filename);
        return false;
    }
    return initWithTexture(texture, rect, false);
}

// --- texture ---------------------------------------------------------------------------

void Sprite::setTexture(const std::string& filename)
{
    TextureCache* cache = Director::getInstance()->getTextureCache();
    Texture2D* texture = cache ? cache->addImage(filename) : nullptr;
    if (!texture) logCannotLoad("Sprite::setTexture", filename);
    // After a failed load this passes null and the rectangle becomes zero, so the old picture goes
    // and the content size shrinks to nothing. When the file gives the texture already held,
    // setTexture does nothing, but the next call still shows all of it again.
    setTexture(texture);
    setTextureRect(texture ? Rect(Vec2::ZERO, texture->getContentSize()) : Rect::ZERO);
}

void Sprite::setTexture(Texture2D* texture)
{
    if (texture == _texture) return;
    // The new texture is retained before the old one is released, in case the old one held the
    // last reference to it.
    CC_SAFE_RETAIN(texture);
    CC_SAFE_RELEASE(_texture);
    _texture = texture;
    updateBlendFunc();
    // The same rectangle maps to other coordinates on a texture of another size: x = 64 is 0.25 on
    // a width of 256 but 0.125 on 512.
    setTextureCoords(_rect);
}

void Sprite::updateBlendFunc()
{
    // Untextured sprites draw nothing; they take the premultiplied default.
    const bool premultiplied = !_texture || _texture->hasPremultipliedAlpha();
    // A blend function given by the caller is kept, but the premultiply flag below still follows
    // the texture, since it describes how the pixels are stored.
    if (!_blendFuncGiven) {
        _blendFunc = premultiplied ? BlendFunc::ALPHA_PREMULTIPLIED : BlendFunc::ALPHA_NON_PREMULTIPLIED;
    }
    setOpacityModifyRGB(premultiplied);
}

// Content size and rectangle are equal here, so the centring term in updateOffsetAndVertices is
// zero.
void Sprite::setTextureRect(const Rect& rect) { setTextureRect(rect, false, rect.size); }

void Sprite::setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize)
{
    // Rotation, content size and rectangle are stored before the quad is computed:
    // setTextureCoords reads the rotation, and updateOffsetAndVertices reads the other two.
    _rectRotated = rotated;
    setContentSize(untrimmedSize);
    setVertexRect(rect);
    setTextureCoords(rect);
    updateOffsetAndVertices();
}

// Only records the rectangle; the corners move when updateOffsetAndVertices runs, so a caller has
// to call that afterwards.
void Sprite::setVertexRect(const Rect& rect) { _rect = rect; }

void Sprite::setTextureCoords(const Rect& rect)
{
    // Measured against the GL texture's size, which may hold padding.
    const float atlasWidth = _texture ? static_cast<float>(_texture->getStorageWide()) : 0.0f;
    const float atlasHeight = _texture ? static_cast<float>(_texture->getStorageHigh()) : 0.0f;
    // Without a texture, or with one of no size, the coordinates are reset rather than divided by
    // zero.
    if (atlasWidth <= 0.0f || atlasHeight <= 0.0f) {
        _quad.tl.texCoords = _quad.bl.texCoords = _quad.tr.texCoords = _quad.br.texCoords = Tex2F();
        return;
    }
    // Texture rows run top to bottom, so v grows downwards.
    if (_rectRotated) {
        // Stored turned 90 degrees clockwise: the shown width runs down the texture.
        float left = rect.origin.x / atlasWidth;
        // The rectangle's size is given as shown, so height is measured along u and width along v.
        // For origin (20, 10) and size 60x40 on a 200x100 texture, u runs from 0.1 to 0.3 and v
        // from 0.1 to 0.7.
        float right = (rect.origin.x + rect.size.height) / atlasWidth;
        float top = rect.origin.y / atlasHeight;
        float bottom = (rect.origin.y + rect.size.width) / atlasHeight;
        // The shown x axis lies along v here, so a horizontal flip swaps top and bottom, and a
        // vertical one left and right.
        if (_flippedX) std::swap(top, bottom);
        if (_flippedY) std::swap(left, right);
        _quad.bl.texCoords = Tex2F(left, top);
        _quad.br.texCoords = Tex2F(left, bottom);
        _quad.tl.texCoords = Tex2F(right, top);
        _quad.tr.texCoords = Tex2F(right, bottom);
    } else {
        float left = rect.origin.x / atlasWidth;
        // The same 60x40 rectangle at (20, 10), stored upright on 200x100, gives u from 0.1 to 0.4
        // and v from 0.1 to 0.5.
        float right = (rect.origin.x + rect.size.width) / atlasWidth;
        float top = rect.origin.y / atlasHeight;
        float bottom = (rect.origin.y + rect.size.height) / atlasHeight;
        if (_flippedX) std::swap(left, right);
        if (_flippedY) std::swap(top, bottom);
        _quad.bl.texCoords = Tex2F(left, bottom);
        _quad.br.texCoords = Tex2F(right, bottom);
        _quad.tl.texCoords = Tex2F(left, top);
        _quad.tr.texCoords = Tex2F(right, top);
    }
}

void Sprite::updateOffsetAndVertices()
{
    // The offset is mirrored with the picture, so trimmed borders change sides too. With content
    // 100x80, rectangle 60x40 and offset (5, -3), the lower left corner is (5 + 20, -3 + 20) =
    // (25, 17); flipped in x it is (15, 17).
    Vec2 relative = _unflippedOffsetPositionFromCenter;
    if (_flippedX) relative.x = -relative.x;
    if (_flippedY) relative.y = -relative.y;
    _offsetPosition.x = relative.x + (_contentSize.width - _rect.size.width) / 2.0f;
    _offsetPosition.y = relative.y + (_contentSize.height - _rect.size.height) / 2.0f;
    const float x1 = _offsetPosition.x;
    const float y1 = _offsetPosition.y;
    const float x2 = x1 + _rect.size.width;
    const float y2 = y1 + _rect.size.height;
    _quad.bl.vertices = Vec3(x1, y1, 0.0f);
    _quad.br.vertices = Vec3(x2, y1, 0.0f);
    _quad.tl.vertices = Vec3(x1, y2, 0.0f);
    _quad.tr.vertices = Vec3(x2, y2, 0.0f);
    updateColor();
}

// --- frames -----------------------------------------------------------------------------

void Sprite::setSpriteFrame(const std::string& spriteFrameName)
{
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(spriteFrameName);
    // An unknown name leaves the current frame showing, unlike setTexture with a file that cannot
    // be loaded, which clears the picture.
    if (!frame) {
        log("Sprite::setSpriteFrame: no frame named %s", spriteFrameName.c_str());
        return;
    }
    setSpriteFrame(frame);
}

void Sprite::setSpriteFrame(SpriteFrame* newFrame)
{
    if (!newFrame) {
        log("Sprite::setSpriteFrame: null frame");
        return;
    }
    // Setting the same frame again skips only the reference counting. Texture and rectangle are
    // still applied, as they may have been changed directly since.
    if (newFrame != _spriteFrame) {
        newFrame->retain();
        CC_SAFE_RELEASE(_spriteFrame);
        _spriteFrame = newFrame;
    }
    // Has to be stored before setTextureRect, which places the corners from it.
    _unflippedOffsetPositionFromCenter = newFrame->getOffset();
    setTexture(newFrame->getTexture());
    setTextureRect(newFrame->getRect(), newFrame->isRotated(), newFrame->getOriginalSize());
}

bool Sprite::isFrameDisplayed(SpriteFrame* frame) const
{
    // Compares what is shown, not the frame pointer: another frame object with the same texture
    // and rectangle also matches. Rotation and offset are not compared.
    return frame && frame->getTexture() == _texture && frame->getRect().equals(_rect);
}

// --- flips and colour ---------------------------------------------------------------------

void Sprite::setFlippedX(bool flippedX)
{
    if (_flippedX == flippedX) return;
    _flippedX = flippedX;
    // A flip changes both which texels the corners take and, for a frame with an offset, where the
    // corners lie, so both are recomputed.
    setTextureCoords(_rect);
    updateOffsetAndVertices();
}

void Sprite::setFlippedY(bool flippedY)
{
    if (_flippedY == flippedY) return;
    _flippedY = flippedY;
    setTextureCoords(_rect);
    updateOffsetAndVertices();
}

void Sprite::setOpacityModifyRGB(bool modify)
{
    if (_opacityModifyRGB == modify) return;
    _opacityModifyRGB = modify;
    updateColor();
}

void Sprite::updateColor()
{
    // Starts from the displayed values, which include what the parent hands down, not from the
    // node's own colour and opacity.
    Color4B color(_displayedColor, _displayedOpacity);
    if (_opacityModifyRGB) {
        // The product is computed as int, so 255 * 255 does not overflow a byte, and the division
        // rounds down: red 200 at opacity 128 gives 25600 / 255 = 100. Alpha itself stays 128.
        color.r = static_cast<GLubyte>(color.r * _displayedOpacity / 255);
        color.g = static_cast<GLubyte>(color.g * _displayedOpacity / 255);
        color.b = static_cast<GLubyte>(color.b * _displayedOpacity / 255);
    }
    _quad.tl.colors = _quad.bl.colors = _quad.tr.colors = _quad.br.colors = color;
}

// --- drawing ---------------------------------------------------------------------------------

void Sprite::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    (void)flags;
    // Nothing is queued without a renderer, a texture with pixels and a rectangle with area. The
    // null test on the texture has to come before its width is read.
    if (!renderer || !_texture || _texture->getPixelsWide() <= 0 || _rect.size.width <= 0.0f ||
        _rect.size.height <= 0.0f) {
        return;
    }
    // The renderer copies the command's quad at once, so it lives here, not in the node.
    QuadCommand command;
    // The quad stays in the node's own space and the transform travels beside it, so moving the
    // node does not require new vertices.
    command.init(_globalZOrder, _texture, _glProgram, _blendFunc, &_quad, 1, transform, this);
    renderer->addCommand(&command);
}

std::string Sprite::getDescription() const
{
    return StringUtils::format("<Sprite | Tag = %d, Texture = %s>", _tag, _texture ? _texture->getPath().c_str() : "");
}

} // namespace cocos2d
