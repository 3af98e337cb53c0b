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

// Handed to every LuaClass in this file, so all the classes registered here share one prefix.
const char* const kPrefix = "lua_cocos2dx_";

// A one-shot script function held by a native callback: released when the
// last copy of the callback goes, whether or not it ran.
class HeldFunction {
public:
    // Takes over the handler number from the binding argument. From here on this object is the one
    // that gives it back, so nobody else should release the same number.
    explicit HeldFunction(LuaFunction fn) : _handler(fn.handler) {}
    // The state is looked up now and not stored at construction, because a load may finish long
    // after the script call that started it.
    ~HeldFunction() { LuaStack::releaseFunction(luabind::liveState(), _handler); }
    // A copy would carry the same handler number, and the second destructor would release it
    // again. Sharing goes through a shared_ptr instead.
    HeldFunction(const HeldFunction&) = delete;
    HeldFunction& operator=(const HeldFunction&) = delete;

    // Runs the script function with the texture as its one argument. It does not release the
    // handler; that is left to the destructor, so the function stays valid for the whole of the
    // call.
    void call(Texture2D* texture)
    {
        lua_State* L = luabind::liveState();
        // Without a live Lua state there is nothing to call, so a load that completes at that
        // point ends here quietly.
        if (!L) return;
        int top = lua_gettop(L);
        pushNativeObject(L, "cc.Texture2D", texture);
        // The 1 is the number of arguments, matching the single push above. The two have to change
        // together.
        LuaEngine::peekInstance()->getLuaStack()->executeFunctionByHandler(_handler, 1);
        // Goes back to the depth from before the push, so whatever the call leaves on the stack
        // does not pile up. That matters because this runs from a native callback, where no
        // returning binding function would tidy the stack.
        lua_settop(L, top);
    }

private:
    int _handler;
};

// Maps the script's cc.TEXT_ALIGNMENT_* numbers: 1 gives CENTER, 2 gives RIGHT, and every other
// number, such as 0, -1 or 7, gives LEFT. An unknown number therefore never becomes an invalid
// enum value.
TextHAlignment toHAlignment(int value)
{
    return value == 1 ? TextHAlignment::CENTER : value == 2 ? TextHAlignment::RIGHT : TextHAlignment::LEFT;
}

// The vertical counterpart for cc.VERTICAL_TEXT_ALIGNMENT_*: 1 gives CENTER, 2 gives BOTTOM, and
// anything else falls back to TOP.
TextVAlignment toVAlignment(int value)
{
    return value == 1 ? TextVAlignment::CENTER : value == 2 ? TextVAlignment::BOTTOM : TextVAlignment::TOP;
}

// Neither class here has a creating function among its rows, only methods, so a script works on
// textures and on a cache that it was handed by some other call.
void registerTextures(lua_State* L)
{
    // Where a row wraps a getter in a lambda, the lambda's deduced return type is a plain value.
    // The binder then gets a copy of the size or path, even if the native getter returns a
    // reference into the texture.
    LuaClass<Texture2D>(L, "Texture2D", "cc.Texture2D", "cc.Ref", kPrefix)
        .describe("An image loaded into the GPU (keyed by its full path in the texture cache).")
        .method("getPixelsWide", &Texture2D::getPixelsWide, LuaDoc("Width in pixels."))
        .method("getPixelsHigh", &Texture2D::getPixelsHigh, LuaDoc("Height in pixels."))
        .method(
            "getContentSize", [](Texture2D* self) { return self->getContentSize(); }, LuaDoc("Size in points."))
        .method("getContentSizeInPixels", &Texture2D::getContentSizeInPixels, LuaDoc("Size in pixels."))
        .method("hasPremultipliedAlpha", &Texture2D::hasPremultipliedAlpha,
                LuaDoc("Whether its colours are premultiplied by alpha (PNG images are)."))
        .method(
            "getPath", [](Texture2D* self) { return self->getPath(); }, LuaDoc("The full path it was loaded from."));
    // The string parameters in the lambdas pin down which form of the native call is bound.
    // addImage gives its result back directly, while addImageAsync returns nothing to the script
    // and reports through the handler alone.
    LuaClass<TextureCache>(L, "TextureCache", "cc.TextureCache", "cc.Ref", kPrefix)
        .describe("The textures by full path; loads images at once or on a worker thread.")
        .method(
            "addImage", [](TextureCache* self, const std::string& path) { return self->addImage(path); },
            LuaDoc("path", "Loads the image (or gives the cached texture); nil when it cannot be read."))
        .method(
            "addImageAsync",
            [](TextureCache* self, const std::string& path, LuaFunction fn) {
                // Takes charge of the handler before the load starts. If the cache drops the
                // callback without running it, the script function is still released. This local
                // reference also keeps it alive should the callback run before addImageAsync
                // returns.
                auto held = std::make_shared<HeldFunction>(fn);
                // The shared_ptr is captured by value, since this function has usually returned by
                // the time the texture arrives and a reference would dangle. Copying the callback
                // copies only the pointer, and the last copy to go releases the handler.
                self->addImageAsync(path, [held](Texture2D* texture) { held->call(texture); });
            },
            LuaDoc("path, handler", "Loads the image on a worker thread and calls handler(texture) on the main thread; "
                                    "texture nil on failure."))
        .method("getTextureForKey", &TextureCache::getTextureForKey,
                LuaDoc("path", "The cached texture; nil when not loaded."))
        .method("removeTextureForKey", &TextureCache::removeTextureForKey,
                LuaDoc("path", "Drops the cached texture of the path."))
        .method("removeTexture", &TextureCache::removeTexture, LuaDoc("texture", "Drops the texture from the cache."))
        .method("removeUnusedTextures", &TextureCache::removeUnusedTextures,
                LuaDoc("Drops the textures only the cache holds."))
        .method("removeAllTextures", &TextureCache::removeAllTextures, LuaDoc("Drops every texture from the cache."));
}

// Registers the frame class and then the cache that looks frames up by name. The two helper
// lambdas in between exist because the cache offers the same operation under two script names.
void registerSpriteFrames(lua_State* L)
{
    // The rectangle, offset and size getters return values, not references, so changing the table
    // a script received does not move the frame. The change takes effect only when it is passed
    // back through the matching setter.
    LuaClass<SpriteFrame>(L, "SpriteFrame", "cc.SpriteFrame", "cc.Ref", kPrefix)
        .describe("A rectangle of a texture that a sprite shows, with its offset and original size.")
        .function(
            "create", [](const std::string& file, const Rect& rect) { return SpriteFrame::create(file, rect); },
            LuaDoc("path, rect", "A frame of the image file's rectangle (pixels); nil when the image cannot be read."))
        .function(
            "createWithTexture",
            [](Texture2D* texture, const Rect& rect) { return SpriteFrame::createWithTexture(texture, rect); },
            LuaDoc("texture, rect", "A frame of the texture's rectangle (pixels)."))
        .method(
            "getRect", [](SpriteFrame* self) { return self->getRect(); }, LuaDoc("The rectangle in the texture."))
        .method("setRect", &SpriteFrame::setRect, LuaDoc("rect", "Sets the rectangle in the texture."))
        .method("isRotated", &SpriteFrame::isRotated, LuaDoc("Whether the rectangle is stored rotated."))
        .method("setRotated", &SpriteFrame::setRotated, LuaDoc("rotated", "Marks the rectangle as rotated."))
        .method(
            "getOffset", [](SpriteFrame* self) { return self->getOffset(); },
            LuaDoc("Offset of the trimmed picture from the original's centre."))
        .method("setOffset", &SpriteFrame::setOffset, LuaDoc("offset", "Sets the offset."))
        .method(
            "getOriginalSize", [](SpriteFrame* self) { return self->getOriginalSize(); }, LuaDoc("The untrimmed size."))
        .method("setOriginalSize", &SpriteFrame::setOriginalSize, LuaDoc("size", "Sets the untrimmed size."))
        .method("getTexture", &SpriteFrame::getTexture, LuaDoc("Its texture."))
        .method("setTexture", &SpriteFrame::setTexture, LuaDoc("texture", "Sets its texture."))
        .method("clone", &SpriteFrame::clone, LuaDoc("A copy."));
    // Shared by addSpriteFrames and addSpriteFramesWithFile, so the two cannot drift apart. It
    // accepts exactly one string, which makes the property list path the only form a script can
    // use.
    auto addFrames = [](SpriteFrameCache* self, const std::string& plist) {
        // The native result is passed on, which is how the script learns that the list could not
        // be read.
        return self->addSpriteFramesWithFile(plist);
    };
    // Serves both getSpriteFrame and getSpriteFrameByName. A change made here shows up under both
    // names.
    auto frameByName = [](SpriteFrameCache* self, const std::string& name) {
        return self->getSpriteFrameByName(name);
    };
    // This class has a getInstance row, so a script can reach the cache without being handed it.
    // The rows that take a texture or a frame expect the registered objects, while the others work
    // by name or by property list path.
    LuaClass<SpriteFrameCache>(L, "SpriteFrameCache", "cc.SpriteFrameCache", "cc.Ref", kPrefix)
        .describe("Sprite frames by name, read from sprite-sheet property lists.")
        .function(
            "getInstance", []() { return SpriteFrameCache::getInstance(); }, LuaDoc("The frame cache."))
        .method("addSpriteFrames", addFrames,
                LuaDoc("plist", "Adds the frames of the property list (and its image); false when it cannot be read."))
        .method("addSpriteFramesWithFile", addFrames, LuaDoc("plist", "Same as addSpriteFrames."))
        .method("addSpriteFrame", &SpriteFrameCache::addSpriteFrame,
                LuaDoc("frame, name", "Adds the frame under the name."))
        .method("getSpriteFrame", frameByName, LuaDoc("name", "The frame of the name; nil when absent."))
        .method("getSpriteFrameByName", frameByName, LuaDoc("name", "The frame of the name; nil when absent."))
        .method("hasSpriteFrame", &SpriteFrameCache::hasSpriteFrame, LuaDoc("name", "Whether a frame has the name."))
        .method("removeSpriteFrames", &SpriteFrameCache::removeSpriteFrames, LuaDoc("Removes every frame."))
        .method("removeUnusedSpriteFrames", &SpriteFrameCache::removeUnusedSpriteFrames,
                LuaDoc("Removes the frames only the cache holds."))
        .method("removeSpriteFrameByName", &SpriteFrameCache::removeSpriteFrameByName,
                LuaDoc("name", "Removes the frame of the name."))
        .method("removeSpriteFramesFromFile", &SpriteFrameCache::removeSpriteFramesFromFile,
                LuaDoc("plist", "Removes the frames the property list names."))
        .method("removeSpriteFramesFromTexture", &SpriteFrameCache::removeSpriteFramesFromTexture,
                LuaDoc("texture", "Removes the frames on the texture."));
}

// Binds the sprite on top of cc.Node. Overloaded rows come in two sorts: the candidates of create
// differ in their number of arguments, while those of setTexture and setSpriteFrame take one
// argument each and can be told apart only by its type, object or string.
void registerSprite(lua_State* L)
{
    // The base class is given as a string, so the compiler does not compare it with the real C++
    // base. If the native hierarchy changes, this name has to be changed by hand.
    LuaClass<Sprite>(L, "Sprite", "cc.Sprite", "cc.Node", kPrefix)
        .describe("A node that draws a texture rectangle.")
        .function("create",
                  LuaOverload(LuaCandidate([]() { return Sprite::create(); }),
                              LuaCandidate([](const std::string& file) { return Sprite::create(file); }),
                              LuaCandidate([](const std::string& file, const Rect& rect) {
                                  // Chosen for two arguments, a path and a rectangle. A path alone
                                  // goes to the candidate before it, and no arguments to the first
                                  // one.
                                  return Sprite::create(file, rect);
                              })),
                  LuaDoc(" | path | path, rect", "An empty sprite, or one showing the image file (whole or the "
                                                 "rectangle in pixels); nil when the image cannot be read."))
        .function(
            "createWithTexture",
            [](Texture2D* texture, const Rect& rect, bool rotated) {
                // The two defaults below stand for the last two parameters, so
                // createWithTexture(texture) arrives here as (texture, Rect(), false). The texture
                // itself has no default and must be given. Defaults follow parameter order: a
                // script that wants rotated has to pass a rectangle too.
                return Sprite::createWithTexture(texture, rect, rotated);
            },
            LuaDefaults(Rect(), false),
            LuaDoc("texture, rect, rotated", "A sprite showing the texture (rect {0, 0, 0, 0}: all of it)."))
        .function("createWithSpriteFrame", &Sprite::createWithSpriteFrame,
                  LuaDoc("frame", "A sprite showing the frame; nil for nil."))
        .function("createWithSpriteFrameName", &Sprite::createWithSpriteFrameName,
                  LuaDoc("name", "A sprite showing the cached frame of the name; nil when absent."))
        .method("setTexture",
                LuaOverload(LuaCandidate([](Sprite* self, Texture2D* texture) { self->setTexture(texture); }),
                            LuaCandidate([](Sprite* self, const std::string& file) { self->setTexture(file); })),
                LuaDoc("texture | path", "Shows the texture (or the image file) whole."))
        .method(
            "getTexture", [](Sprite* self) { return self->getTexture(); }, LuaDoc("Its texture; nil without one."))
        .method(
            "setTextureRect", [](Sprite* self, const Rect& rect) { self->setTextureRect(rect); },
            LuaDoc("rect", "Shows the rectangle of its texture (pixels)."))
        .method(
            "getTextureRect", [](Sprite* self) { return self->getTextureRect(); },
            LuaDoc("The rectangle of its texture shown."))
        .method("setSpriteFrame",
                LuaOverload(LuaCandidate([](Sprite* self, SpriteFrame* frame) { self->setSpriteFrame(frame); }),
                            LuaCandidate([](Sprite* self, const std::string& name) { self->setSpriteFrame(name); })),
                LuaDoc("frame | name", "Shows the frame (or the cached frame of the name)."))
        .method(
            "getSpriteFrame", [](Sprite* self) { return self->getSpriteFrame(); }, LuaDoc("A frame of what it shows."))
        .method("isFrameDisplayed", &Sprite::isFrameDisplayed, LuaDoc("frame", "Whether it shows that frame."))
        .method("setFlippedX", &Sprite::setFlippedX, LuaDoc("flipped", "Mirrors it left to right."))
        .method("isFlippedX", &Sprite::isFlippedX, LuaDoc("Whether mirrored left to right."))
        .method("setFlippedY", &Sprite::setFlippedY, LuaDoc("flipped", "Mirrors it top to bottom."))
        .method("isFlippedY", &Sprite::isFlippedY, LuaDoc("Whether mirrored top to bottom."));
}

// Registers the frame list and the action that plays it. A script builds an Animation first and
// then passes it to cc.Animate.create.
void registerAnimation(lua_State* L)
{
    // An animation can be made whole from a list of frames or grown from an empty one with the
    // addSpriteFrame rows. Delay, loops and the restore flag can still be changed afterwards
    // through their setters.
    LuaClass<Animation>(L, "Animation", "cc.Animation", "cc.Ref", kPrefix)
        .describe("A list of sprite frames with a delay per unit, played by cc.Animate.")
        .function(
            "create", []() { return Animation::create(); }, LuaDoc("An empty animation."))
        .function(
            "createWithSpriteFrames",
            [](const Vector<SpriteFrame*>& frames, float delay, unsigned int loops) {
                // With only the frames given, delay is 0 and loops is 1, so a script that wants
                // visible timing passes a delay or calls setDelayPerUnit later. The defaults are
                // written 0.0f and 1u to agree with the float and unsigned int parameters.
                return Animation::createWithSpriteFrames(frames, delay, loops);
            },
            LuaDefaults(0.0f, 1u),
            LuaDoc("frames, delay, loops", "An animation of the frames, delay seconds each, played loops times."))
        .method("addSpriteFrame", &Animation::addSpriteFrame, LuaDoc("frame", "Appends a frame."))
        .method("addSpriteFrameWithFile", &Animation::addSpriteFrameWithFile,
                LuaDoc("path", "Appends the whole image file as a frame."))
        .method("addSpriteFrameWithTexture", &Animation::addSpriteFrameWithTexture,
                LuaDoc("texture, rect", "Appends the texture's rectangle as a frame."))
        .method("setDelayPerUnit", &Animation::setDelayPerUnit, LuaDoc("seconds", "Seconds per delay unit."))
        .method("getDelayPerUnit", &Animation::getDelayPerUnit, LuaDoc("Seconds per delay unit."))
        .method("getDuration", &Animation::getDuration, LuaDoc("Seconds of one play."))
        .method("getTotalDelayUnits", &Animation::getTotalDelayUnits, LuaDoc("Delay units of all frames."))
        .method("setRestoreOriginalFrame", &Animation::setRestoreOriginalFrame,
                LuaDoc("restore", "Whether the sprite shows its first frame again after the last play."))
        .method("getRestoreOriginalFrame", &Animation::getRestoreOriginalFrame,
                LuaDoc("Whether the first frame is shown again at the end."))
        .method("setLoops", &Animation::setLoops, LuaDoc("loops", "Plays."))
        .method("getLoops", &Animation::getLoops, LuaDoc("Plays."))
        .method("clone", &Animation::clone, LuaDoc("A copy."));
    // Its base is cc.ActionInterval and not cc.Ref as for the animation above: this is the action
    // that runs, while the animation is only the data it plays.
    LuaClass<Animate>(L, "Animate", "cc.Animate", "cc.ActionInterval", kPrefix)
        .describe("The action that plays a cc.Animation on a sprite.")
        .function("create", &Animate::create, LuaDoc("animation", "An action playing the animation; nil for nil."))
        .method("getAnimation", &Animate::getAnimation, LuaDoc("Its animation."))
        .method("setAnimation", &Animate::setAnimation, LuaDoc("animation", "Replaces its animation."))
        .method("getCurrentFrameIndex", &Animate::getCurrentFrameIndex, LuaDoc("The frame shown, from 0."));
}

// Scripts pass alignments as plain numbers. Each row that accepts one sends it through
// toHAlignment or toVAlignment, so an unknown number ends up as left or top. A new row taking an
// alignment should do the same and not cast the number straight to the enum.
void registerLabel(lua_State* L)
{
    // The two alignment getters go the other way with a bare cast, so a script receives the native
    // enum's own number. That equals the cc.TEXT_ALIGNMENT_* constants only as long as the enum
    // counts in the same order, 0, 1, 2, so the enum, the constants and the two mapping functions
    // have to stay in step.
    LuaClass<Label>(L, "Label", "cc.Label", "cc.Node", kPrefix)
        .describe("A node that draws text with a TTF font, the system font or a bitmap font.")
        .function(
            "create", []() { return Label::create(); }, LuaDoc("An empty label with the system font."))
        .function(
            "createWithTTF",
            [](const std::string& text, const std::string& font, float size, const Size& dimensions, int h, int v) {
                // The defaults fill the last three parameters, so a call with text, font and size
                // arrives with Size(), 0 and 0, meaning left and top. With 1 and 2 as the last two
                // arguments the label gets CENTER and BOTTOM.
                return Label::createWithTTF(text, font, size, dimensions, toHAlignment(h), toVAlignment(v));
            },
            LuaDefaults(Size(), 0, 0),
            LuaDoc("text, fontFile, size, dimensions, hAlign, vAlign",
                   "A label of the TTF font file at size points (dimensions {0, 0}: as wide as the text); a missing "
                   "font falls back to the default font."))
        .function(
            "createWithSystemFont",
            [](const std::string& text, const std::string& font, float size, const Size& dimensions, int h, int v) {
                // Takes the same parameters and defaults as the TTF row, so a script can switch
                // between the two by changing the function name and the font argument.
                return Label::createWithSystemFont(text, font, size, dimensions, toHAlignment(h), toVAlignment(v));
            },
            LuaDefaults(Size(), 0, 0),
            LuaDoc("text, font, size, dimensions, hAlign, vAlign", "A label of the system font at size points."))
        .function(
            "createWithBMFont",
            [](const std::string& path, const std::string& text, int h, int maxLineWidth) {
                // The font file comes first here and the text second, the reverse of the two rows
                // above. There is no size and no vertical alignment; the defaults are left
                // alignment and a maximum line width of 0.
                return Label::createWithBMFont(path, text, toHAlignment(h), maxLineWidth);
            },
            LuaDefaults(0, 0),
            LuaDoc("fntFile, text, hAlign, maxLineWidth",
                   "A label of the bitmap font; nil when the font cannot be read."))
        .method(
            "setString", [](Label* self, const std::string& text) { self->setString(text); },
            LuaDoc("text", "Sets the text."))
        .method(
            "getString", [](Label* self) { return self->getString(); }, LuaDoc("The text."))
        .method("getStringLength", &Label::getStringLength, LuaDoc("Characters in the text."))
        .method("getStringNumLines", &Label::getStringNumLines, LuaDoc("Lines the text takes."))
        .method(
            "setTextColor", [](Label* self, const Color4B& color) { self->setTextColor(color); },
            LuaDoc("color", "Sets the text colour."))
        .method(
            "getTextColor", [](Label* self) { return self->getTextColor(); }, LuaDoc("The text colour."))
        .method(
            "enableOutline", [](Label* self, const Color4B& color, int size) { self->enableOutline(color, size); },
            LuaDefaults(-1), LuaDoc("color, size", "Draws an outline of size pixels (-1 none) in the colour."))
        .method(
            "disableEffect", [](Label* self) { self->disableEffect(); }, LuaDoc("Removes the outline."))
        .method("setSystemFontSize", &Label::setSystemFontSize, LuaDoc("size", "Font size in points."))
        .method("getSystemFontSize", &Label::getSystemFontSize, LuaDoc("Font size in points."))
        .method("setAlignment",
                LuaOverload(LuaCandidate([](Label* self, int h) { self->setHorizontalAlignment(toHAlignment(h)); }),
                            LuaCandidate([](Label* self, int h, int v) {
                                // Reached with two arguments and sets both directions. With one
                                // argument the other candidate runs, which sets only the
                                // horizontal alignment and makes no call for the vertical one.
                                self->setAlignment(toHAlignment(h), toVAlignment(v));
                            })),
                LuaDoc("hAlign | hAlign, vAlign",
                       "Sets the alignment (cc.TEXT_ALIGNMENT_*, cc.VERTICAL_TEXT_ALIGNMENT_*)."))
        .method(
            "setHorizontalAlignment", [](Label* self, int h) { self->setHorizontalAlignment(toHAlignment(h)); },
            LuaDoc("hAlign", "Sets the horizontal alignment."))
        .method(
            "getHorizontalAlignment", [](Label* self) { return static_cast<int>(self->getHorizontalAlignment()); },
            LuaDoc("The horizontal alignment."))
        .method(
            "setVerticalAlignment", [](Label* self, int v) { self->setVerticalAlignment(toVAlignment(v)); },
            LuaDoc("vAlign", "Sets the vertical alignment."))
        .method(
            "getVerticalAlignment", [](Label* self) { return static_cast<int>(self->getVerticalAlignment()); },
            LuaDoc("The vertical alignment."))
        .method("setMaxLineWidth", &Label::setMaxLineWidth,
                LuaDoc("width", "Wraps lines at width points (0: no wrap)."))
        .method("getMaxLineWidth", &Label::getMaxLineWidth, LuaDoc("The wrap width in points."))
        .method("setDimensions", &Label::setDimensions,
                LuaDoc("width, height", "Fixes the box the text is laid out in, in points (0: follow the text)."))
        .method(
            "getDimensions", [](Label* self) { return self->getDimensions(); },
            LuaDoc("The box the text is laid out in."))
        .method("setWidth", &Label::setWidth, LuaDoc("width", "The box's width in points."))
        .method("setHeight", &Label::setHeight, LuaDoc("height", "The box's height in points."))
        .method("setLineHeight", &Label::setLineHeight, LuaDoc("height", "Line height in points."))
        .method("getLineHeight", &Label::getLineHeight, LuaDoc("Line height in points."));
}

// Binds the filled layer on top of cc.Layer. The three size methods go straight to the native
// class.
void registerLayerColor(lua_State* L)
{
    // The create candidates take zero, one or three arguments. There is none for two, so a width
    // cannot be given without a height.
    LuaClass<LayerColor>(L, "LayerColor", "cc.LayerColor", "cc.Layer", kPrefix)
        .describe("A layer filled with one colour.")
        .function(
            "create",
            LuaOverload(LuaCandidate([]() { return LayerColor::create(); }),
                        LuaCandidate([](const Color4B& color) { return LayerColor::create(color); }),
                        LuaCandidate([](const Color4B& color, float width, float height) {
                            // The only candidate with an explicit size. The other two leave the
                            // size to the native class.
                            return LayerColor::create(color, width, height);
                        })),
            LuaDoc(" | color | color, width, height",
                   "A layer of the colour (transparent by default), as large as the view or width x height points."))
        .method("changeWidth", &LayerColor::changeWidth, LuaDoc("width", "Sets its width in points."))
        .method("changeHeight", &LayerColor::changeHeight, LuaDoc("height", "Sets its height in points."))
        .method("changeWidthAndHeight", &LayerColor::changeWidthAndHeight,
                LuaDoc("width, height", "Sets its size in points."));
}

// The renderer is no engine object a script could keep safely: its rows work
// on the current director's renderer, never on the userdata's address.
void registerRenderer(lua_State* L)
{
    // Builds a binding function out of a getter. The result has the Renderer* parameter that a
    // method row needs for self, but leaves it unnamed and unused, and finds the renderer itself.
    // Each row then supplies only the getter, so the lookup and the null check are written once.
    auto current = [](auto getter) {
        // The getter is captured by value because the returned lambda outlives this call. The
        // return type is spelled out with declval, which only asks what the getter would return
        // and never runs it, so the result keeps the getter's exact type.
        return [getter](Renderer*) -> decltype(getter(std::declval<Renderer*>())) {
            // Looked up on every call, so a script that kept the object for a long time still
            // reads the renderer the director has at that moment.
            Renderer* renderer = Director::getInstance()->getRenderer();
            // Without a renderer the result is a value-initialised one of the getter's type, which
            // for a numeric counter is 0. A script thus gets an ordinary number and no error.
            return renderer ? getter(renderer) : decltype(getter(renderer))();
        };
    };
    // The base is null, while the other classes in this file name one, so no inherited methods
    // come with it. Each row must go through current: binding a Renderer method directly would use
    // the userdata's address, which these rows deliberately ignore.
    LuaClass<Renderer>(L, "Renderer", "cc.Renderer", nullptr, kPrefix)
        .describe("The renderer: takes the frame's draw commands and batches them; counters of the last frame.")
        .method("getDrawnBatches", current([](Renderer* r) { return r->getDrawnBatches(); }),
                LuaDoc("Draw calls of the last frame."))
        .method("getDrawnQuads", current([](Renderer* r) { return r->getDrawnQuads(); }),
                LuaDoc("Quads drawn in the last frame."))
        .method("getCommandCount", current([](Renderer* r) { return r->getCommandCount(); }),
                LuaDoc("Commands of the last frame."));
}

} // namespace

// Entry point for the drawing classes: it sets up the module object and then runs the register
// functions above, one group of classes at a time. A new group needs its call added here, or
// scripts will not see it.
int register_cocos2dx_drawing(lua_State* L)
{
    // Has to be a named variable declared before the calls. It then lives until the function
    // returns and spans all the registrations, whereas an unnamed temporary would be destroyed at
    // the end of its own statement.
    LuaModule cc(L, "cc");
    // Registers the cc.Texture2D type, whose name HeldFunction::call uses when it pushes a loaded
    // texture. The string in both places must stay the same.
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
