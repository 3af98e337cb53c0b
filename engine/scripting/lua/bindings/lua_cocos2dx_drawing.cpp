// Script rows of the drawing classes: cc.Texture2D, cc.TextureCache,
// cc.SpriteFrame, cc.SpriteFrameCache, cc.Sprite, cc.Animation, cc.Animate,
// cc.Label, cc.LayerColor and cc.Renderer.

#include <memory>

#include "2d/animate.h"
#include "2d/animation.h"
#include "2d/label.h"
#include "2d/layercolor.h"
#include "2d/sprite.h"
#include "2d/spriteframe.h"
#include "2d/spriteframecache.h"
#include "base/director.h"
#include "renderer/renderer.h"
#include "renderer/texture2d.h"
#include "renderer/texturecache.h"
#include "scripting/lua/bindings/luabindinghelpers.h"
#include "scripting/lua/bindings/luaenginebindings.h"

namespace cocos2d {

namespace {

const char* const kPrefix = "lua_cocos2dx_";

// A one-shot script function held by a native callback: released when the
// last copy of the callback goes, whether or not it ran.
class HeldFunction {
public:
    explicit HeldFunction(LuaFunction fn) : _handler(fn.handler) {}
    ~HeldFunction() { LuaStack::releaseFunction(luabind::liveState(), _handler); }
    HeldFunction(const HeldFunction&) = delete;
    HeldFunction& operator=(const HeldFunction&) = delete;

    void call(Texture2D* texture)
    {
        lua_State* L = luabind::liveState();
        if (!L) return;
        int top = lua_gettop(L);
        pushNativeObject(L, "cc.Texture2D", texture);
        LuaEngine::peekInstance()->getLuaStack()->executeFunctionByHandler(_handler, 1);
        lua_settop(L, top);
    }

private:
    int _handler;
};

TextHAlignment toHAlignment(int value)
{
    return value == 1 ? TextHAlignment::CENTER : value == 2 ? TextHAlignment::RIGHT : TextHAlignment::LEFT;
}

TextVAlignment toVAlignment(int value)
{
    return value == 1 ? TextVAlignment::CENTER : value == 2 ? TextVAlignment::BOTTOM : TextVAlignment::TOP;
}

void registerTextures(lua_State* L)
{
    LuaClass<Texture2D>(L, "Texture2D", "cc.Texture2D", "cc.Ref", kPrefix)
        .method("getPixelsWide", &Texture2D::getPixelsWide)
        .method("getPixelsHigh", &Texture2D::getPixelsHigh)
        .method("getContentSize", [](Texture2D* self) { return self->getContentSize(); })
        .method("getContentSizeInPixels", &Texture2D::getContentSizeInPixels)
        .method("hasPremultipliedAlpha", &Texture2D::hasPremultipliedAlpha)
        .method("getPath", [](Texture2D* self) { return self->getPath(); });
    LuaClass<TextureCache>(L, "TextureCache", "cc.TextureCache", "cc.Ref", kPrefix)
        .method("addImage", [](TextureCache* self, const std::string& path) { return self->addImage(path); })
        .method("addImageAsync",
                [](TextureCache* self, const std::string& path, LuaFunction fn) {
                    auto held = std::make_shared<HeldFunction>(fn);
                    self->addImageAsync(path, [held](Texture2D* texture) { held->call(texture); });
                })
        .method("getTextureForKey", &TextureCache::getTextureForKey)
        .method("removeTextureForKey", &TextureCache::removeTextureForKey)
        .method("removeTexture", &TextureCache::removeTexture)
        .method("removeUnusedTextures", &TextureCache::removeUnusedTextures)
        .method("removeAllTextures", &TextureCache::removeAllTextures);
}

void registerSpriteFrames(lua_State* L)
{
    LuaClass<SpriteFrame>(L, "SpriteFrame", "cc.SpriteFrame", "cc.Ref", kPrefix)
        .function("create", [](const std::string& file, const Rect& rect) { return SpriteFrame::create(file, rect); })
        .function("createWithTexture", [](Texture2D* texture, const Rect& rect) {
            return SpriteFrame::createWithTexture(texture, rect);
        })
        .method("getRect", [](SpriteFrame* self) { return self->getRect(); })
        .method("setRect", &SpriteFrame::setRect)
        .method("isRotated", &SpriteFrame::isRotated)
        .method("setRotated", &SpriteFrame::setRotated)
        .method("getOffset", [](SpriteFrame* self) { return self->getOffset(); })
        .method("setOffset", &SpriteFrame::setOffset)
        .method("getOriginalSize", [](SpriteFrame* self) { return self->getOriginalSize(); })
        .method("setOriginalSize", &SpriteFrame::setOriginalSize)
        .method("getTexture", &SpriteFrame::getTexture)
        .method("setTexture", &SpriteFrame::setTexture)
        .method("clone", &SpriteFrame::clone);
    auto addFrames = [](SpriteFrameCache* self, const std::string& plist) {
        return self->addSpriteFramesWithFile(plist);
    };
    auto frameByName = [](SpriteFrameCache* self, const std::string& name) {
        return self->getSpriteFrameByName(name);
    };
    LuaClass<SpriteFrameCache>(L, "SpriteFrameCache", "cc.SpriteFrameCache", "cc.Ref", kPrefix)
        .function("getInstance", []() { return SpriteFrameCache::getInstance(); })
        .method("addSpriteFrames", addFrames)
        .method("addSpriteFramesWithFile", addFrames)
        .method("addSpriteFrame", &SpriteFrameCache::addSpriteFrame)
        .method("getSpriteFrame", frameByName)
        .method("getSpriteFrameByName", frameByName)
        .method("hasSpriteFrame", &SpriteFrameCache::hasSpriteFrame)
        .method("removeSpriteFrames", &SpriteFrameCache::removeSpriteFrames)
        .method("removeUnusedSpriteFrames", &SpriteFrameCache::removeUnusedSpriteFrames)
        .method("removeSpriteFrameByName", &SpriteFrameCache::removeSpriteFrameByName)
        .method("removeSpriteFramesFromFile", &SpriteFrameCache::removeSpriteFramesFromFile)
        .method("removeSpriteFramesFromTexture", &SpriteFrameCache::removeSpriteFramesFromTexture);
}

void registerSprite(lua_State* L)
{
    LuaClass<Sprite>(L, "Sprite", "cc.Sprite", "cc.Node", kPrefix)
        .function("create",
                  LuaOverload(LuaCandidate([]() { return Sprite::create(); }),
                              LuaCandidate([](const std::string& file) { return Sprite::create(file); }),
                              LuaCandidate([](const std::string& file, const Rect& rect) { return Sprite::create(file, rect); })))
        .function("createWithTexture",
                  [](Texture2D* texture, const Rect& rect, bool rotated) {
                      return Sprite::createWithTexture(texture, rect, rotated);
                  },
                  LuaDefaults(Rect(), false))
        .function("createWithSpriteFrame", &Sprite::createWithSpriteFrame)
        .function("createWithSpriteFrameName", &Sprite::createWithSpriteFrameName)
        .method("setTexture",
                LuaOverload(LuaCandidate([](Sprite* self, Texture2D* texture) { self->setTexture(texture); }),
                            LuaCandidate([](Sprite* self, const std::string& file) { self->setTexture(file); })))
        .method("getTexture", [](Sprite* self) { return self->getTexture(); })
        .method("setTextureRect", [](Sprite* self, const Rect& rect) { self->setTextureRect(rect); })
        .method("getTextureRect", [](Sprite* self) { return self->getTextureRect(); })
        .method("setSpriteFrame",
                LuaOverload(LuaCandidate([](Sprite* self, SpriteFrame* frame) { self->setSpriteFrame(frame); }),
                            LuaCandidate([](Sprite* self, const std::string& name) { self->setSpriteFrame(name); })))
        .method("getSpriteFrame", [](Sprite* self) { return self->getSpriteFrame(); })
        .method("isFrameDisplayed", &Sprite::isFrameDisplayed)
        .method("setFlippedX", &Sprite::setFlippedX)
        .method("isFlippedX", &Sprite::isFlippedX)
        .method("setFlippedY", &Sprite::setFlippedY)
        .method("isFlippedY", &Sprite::isFlippedY);
}

void registerAnimation(lua_State* L)
{
    LuaClass<Animation>(L, "Animation", "cc.Animation", "cc.Ref", kPrefix)
        .function("create", []() { return Animation::create(); })
        .function("createWithSpriteFrames",
                  [](const Vector<SpriteFrame*>& frames, float delay, unsigned int loops) {
                      return Animation::createWithSpriteFrames(frames, delay, loops);
                  },
                  LuaDefaults(0.0f, 1u))
        .method("addSpriteFrame", &Animation::addSpriteFrame)
        .method("addSpriteFrameWithFile", &Animation::addSpriteFrameWithFile)
        .method("addSpriteFrameWithTexture", &Animation::addSpriteFrameWithTexture)
        .method("setDelayPerUnit", &Animation::setDelayPerUnit)
        .method("getDelayPerUnit", &Animation::getDelayPerUnit)
        .method("getDuration", &Animation::getDuration)
        .method("getTotalDelayUnits", &Animation::getTotalDelayUnits)
        .method("setRestoreOriginalFrame", &Animation::setRestoreOriginalFrame)
        .method("getRestoreOriginalFrame", &Animation::getRestoreOriginalFrame)
        .method("setLoops", &Animation::setLoops)
        .method("getLoops", &Animation::getLoops)
        .method("clone", &Animation::clone);
    LuaClass<Animate>(L, "Animate", "cc.Animate", "cc.ActionInterval", kPrefix)
        .function("create", &Animate::create)
        .method("getAnimation", &Animate::getAnimation)
        .method("setAnimation", &Animate::setAnimation)
        .method("getCurrentFrameIndex", &Animate::getCurrentFrameIndex);
}

void registerLabel(lua_State* L)
{
    LuaClass<Label>(L, "Label", "cc.Label", "cc.Node", kPrefix)
        .function("create", []() { return Label::create(); })
        .function("createWithTTF",
                  [](const std::string& text, const std::string& font, float size, const Size& dimensions, int h,
                     int v) { return Label::createWithTTF(text, font, size, dimensions, toHAlignment(h), toVAlignment(v)); },
                  LuaDefaults(Size(), 0, 0))
        .function("createWithSystemFont",
                  [](const std::string& text, const std::string& font, float size, const Size& dimensions, int h,
                     int v) {
                      return Label::createWithSystemFont(text, font, size, dimensions, toHAlignment(h), toVAlignment(v));
                  },
                  LuaDefaults(Size(), 0, 0))
        .function("createWithBMFont",
                  [](const std::string& path, const std::string& text, int h, int maxLineWidth) {
                      return Label::createWithBMFont(path, text, toHAlignment(h), maxLineWidth);
                  },
                  LuaDefaults(0, 0))
        .method("setString", [](Label* self, const std::string& text) { self->setString(text); })
        .method("getString", [](Label* self) { return self->getString(); })
        .method("getStringLength", &Label::getStringLength)
        .method("getStringNumLines", &Label::getStringNumLines)
        .method("setTextColor", [](Label* self, const Color4B& color) { self->setTextColor(color); })
        .method("getTextColor", [](Label* self) { return self->getTextColor(); })
        .method("enableOutline", [](Label* self, const Color4B& color, int size) { self->enableOutline(color, size); },
                LuaDefaults(-1))
        .method("disableEffect", [](Label* self) { self->disableEffect(); })
        .method("setSystemFontSize", &Label::setSystemFontSize)
        .method("getSystemFontSize", &Label::getSystemFontSize)
        .method("setAlignment",
                LuaOverload(LuaCandidate([](Label* self, int h) { self->setHorizontalAlignment(toHAlignment(h)); }),
                            LuaCandidate([](Label* self, int h, int v) {
                                self->setAlignment(toHAlignment(h), toVAlignment(v));
                            })))
        .method("setHorizontalAlignment", [](Label* self, int h) { self->setHorizontalAlignment(toHAlignment(h)); })
        .method("getHorizontalAlignment", [](Label* self) { return static_cast<int>(self->getHorizontalAlignment()); })
        .method("setVerticalAlignment", [](Label* self, int v) { self->setVerticalAlignment(toVAlignment(v)); })
        .method("getVerticalAlignment", [](Label* self) { return static_cast<int>(self->getVerticalAlignment()); })
        .method("setMaxLineWidth", &Label::setMaxLineWidth)
        .method("getMaxLineWidth", &Label::getMaxLineWidth)
        .method("setDimensions", &Label::setDimensions)
        .method("getDimensions", [](Label* self) { return self->getDimensions(); })
        .method("setWidth", &Label::setWidth)
        .method("setHeight", &Label::setHeight)
        .method("setLineHeight", &Label::setLineHeight)
        .method("getLineHeight", &Label::getLineHeight);
}

void registerLayerColor(lua_State* L)
{
    LuaClass<LayerColor>(L, "LayerColor", "cc.LayerColor", "cc.Layer", kPrefix)
        .function("create",
                  LuaOverload(LuaCandidate([]() { return LayerColor::create(); }),
                              LuaCandidate([](const Color4B& color) { return LayerColor::create(color); }),
                              LuaCandidate([](const Color4B& color, float width, float height) {
                                  return LayerColor::create(color, width, height);
                              })))
        .method("changeWidth", &LayerColor::changeWidth)
        .method("changeHeight", &LayerColor::changeHeight)
        .method("changeWidthAndHeight", &LayerColor::changeWidthAndHeight);
}

// The renderer is no engine object a script could keep safely: its rows work
// on the current director's renderer, never on the userdata's address.
void registerRenderer(lua_State* L)
{
    auto current = [](auto getter) {
        return [getter](Renderer*) -> decltype(getter(std::declval<Renderer*>())) {
            Renderer* renderer = Director::getInstance()->getRenderer();
            return renderer ? getter(renderer) : decltype(getter(renderer))();
        };
    };
    LuaClass<Renderer>(L, "Renderer", "cc.Renderer", nullptr, kPrefix)
        .method("getDrawnBatches", current([](Renderer* r) { return r->getDrawnBatches(); }))
        .method("getDrawnQuads", current([](Renderer* r) { return r->getDrawnQuads(); }))
        .method("getCommandCount", current([](Renderer* r) { return r->getCommandCount(); }));
}

} // namespace

int register_cocos2dx_drawing(lua_State* L)
{
    LuaModule cc(L, "cc");
    registerTextures(L);
    registerSpriteFrames(L);
    registerSprite(L);
    registerAnimation(L);
    registerLabel(L);
    registerLayerColor(L);
    registerRenderer(L);
    return 1;
}

} // namespace cocos2d
