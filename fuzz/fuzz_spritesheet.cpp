// Sprite sheets from the artwork server as they become frames. Byte 0 picks:
// even: the rest is a sheet's property list, written beside its picture and
// read by SpriteManager (as a fetched sheet is: the picture is loaded, then
// readXmlWithTexture) and by SpriteFrameCache::addSpriteFramesWithDictionary;
// every frame either registers is shown by a sprite in the running scene for
// one drawn frame. odd: the rest is split at zero bytes into a rectangle, a
// point and a size text for RectFromString, PointFromString and
// SizeFromString.
// Checked: both readers register the same frames with the same rectangles,
// the manager all of a sheet's frames or none; a frame's geometry from a text
// is finite; a geometry text read back from its value gives the value again.

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "assets/spritemanager.h"
#include "base/stringutils.h"
#include "cocos2d.h"
#include "fuzzsupport.h"

using fuzzsupport::require;

namespace {

const char* const kSheet = "fuzzsheet";
// Sprites shown per input; a sheet may name thousands of frames.
constexpr size_t kMaxShown = 64;

std::string g_root;
cocos2d::Director* g_director = nullptr;
cocos2d::Scene* g_scene = nullptr;
cocos2d::Texture2D* g_texture = nullptr;

struct FrameShape {
    cocos2d::Rect rect;
    bool rotated = false;
    cocos2d::Vec2 offset;
    cocos2d::Size original;
};

bool sameFloat(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

bool sameShape(const FrameShape& a, cocos2d::SpriteFrame* frame)
{
    const cocos2d::Rect& r = frame->getRect();
    return sameFloat(a.rect.origin.x, r.origin.x) && sameFloat(a.rect.origin.y, r.origin.y) &&
           sameFloat(a.rect.size.width, r.size.width) && sameFloat(a.rect.size.height, r.size.height) &&
           a.rotated == frame->isRotated() && sameFloat(a.offset.x, frame->getOffset().x) &&
           sameFloat(a.offset.y, frame->getOffset().y) && sameFloat(a.original.width, frame->getOriginalSize().width) &&
           sameFloat(a.original.height, frame->getOriginalSize().height);
}

// The frames of the engine's cache whose texture is the sheet's.
std::map<std::string, FrameShape> framesOnSheet(const cocos2d::ValueMap& dictionary)
{
    std::map<std::string, FrameShape> out;
    const cocos2d::ValueMap* frames = cocos2d::SpriteFrameCache::getSheetFrames(dictionary);
    if (!frames) return out;
    cocos2d::SpriteFrameCache* cache = cocos2d::SpriteFrameCache::getInstance();
    for (const auto& entry : *frames) {
        if (!cache->hasSpriteFrame(entry.first)) continue;
        cocos2d::SpriteFrame* frame = cache->getSpriteFrameByName(entry.first);
        if (frame->getTexture() != g_texture) continue;
        out[entry.first] =
            FrameShape{frame->getRect(), frame->isRotated(), frame->getOffset(), frame->getOriginalSize()};
    }
    return out;
}

// Every registered frame of the sheet drawn once by a sprite.
void showFrames(const std::map<std::string, FrameShape>& frames)
{
    size_t shown = 0;
    for (const auto& entry : frames) {
        if (shown++ == kMaxShown) break;
        cocos2d::Sprite* sprite = cocos2d::Sprite::createWithSpriteFrameName(entry.first);
        require(sprite != nullptr);
        sprite->setPosition(480.0f, 320.0f);
        g_scene->addChild(sprite);
    }
    g_director->stepFrame(1.0f / 60.0f);
    g_scene->removeAllChildren();
}

void checkSheet(const std::string& text)
{
    const std::string plist = g_root + kSheet + ".plist";
    FILE* out = std::fopen(plist.c_str(), "wb");
    if (!out) return;
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);

    cocos2d::SpriteFrameCache* cache = cocos2d::SpriteFrameCache::getInstance();
    const cocos2d::ValueMap dictionary =
        cocos2d::FileUtils::getInstance()->getValueMapFromData(text.data(), static_cast<int>(text.size()));

    // The picture is in the texture cache, the list on disk: both answer at once.
    SpriteManager* sprites = SpriteManager::getInstance();
    sprites->asyncLoadSpriteFrames(kSheet);
    require(sprites->isFramesLoaded(kSheet));
    const std::map<std::string, FrameShape> managed = framesOnSheet(dictionary);
    const cocos2d::ValueMap* listed = cocos2d::SpriteFrameCache::getSheetFrames(dictionary);
    size_t dictionaries = 0;
    if (listed) {
        for (const auto& entry : *listed) dictionaries += entry.second.getType() == cocos2d::Value::Type::MAP;
    }
    const int format = cocos2d::SpriteFrameCache::getSheetFormat(dictionary);
    // All or nothing: every frame dictionary of a readable sheet is one frame.
    if (format >= 0 && format <= 2)
        require(managed.size() == dictionaries);
    else
        require(managed.empty());
    showFrames(managed);
    sprites->removeFramesByFile(kSheet);
    require(!sprites->isFramesLoaded(kSheet));
    require(framesOnSheet(dictionary).empty());

    const bool added = cache->addSpriteFramesWithDictionary(dictionary, g_texture);
    const std::map<std::string, FrameShape> direct = framesOnSheet(dictionary);
    require(added || direct.empty());
    require(direct.size() == managed.size());
    for (const auto& entry : managed) {
        auto found = direct.find(entry.first);
        require(found != direct.end());
        require(sameShape(entry.second, cache->getSpriteFrameByName(found->first)));
    }
    showFrames(direct);
    cache->removeSpriteFrames();
}

bool finite(float value) { return std::isfinite(value); }

// The shortest text that reads back as the same float.
std::string text(float value)
{
    char out[32];
    std::snprintf(out, sizeof out, "%.9g", static_cast<double>(value));
    return out;
}

void checkGeometry(const std::string& rectText, const std::string& pointText, const std::string& sizeText)
{
    const cocos2d::Rect rect = cocos2d::RectFromString(rectText);
    const cocos2d::Vec2 point = cocos2d::PointFromString(pointText);
    const cocos2d::Size size = cocos2d::SizeFromString(sizeText);
    require(finite(rect.origin.x) && finite(rect.origin.y) && finite(rect.size.width) && finite(rect.size.height));
    require(finite(point.x) && finite(point.y) && finite(size.width) && finite(size.height));

    const std::string rectAgain = "{{" + text(rect.origin.x) + "," + text(rect.origin.y) + "},{" +
                                  text(rect.size.width) + "," + text(rect.size.height) + "}}";
    const cocos2d::Rect rectBack = cocos2d::RectFromString(rectAgain);
    require(rectBack.origin == rect.origin && rectBack.size.equals(rect.size));
    require(cocos2d::PointFromString("{" + text(point.x) + "," + text(point.y) + "}") == point);
    require(cocos2d::SizeFromString("{ " + text(size.width) + " , " + text(size.height) + " }").equals(size));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::quietLog();
    // Memory-backed, so a run costs no disk write.
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    g_root = std::string(base) + "/fuzz_spritesheet-" + std::to_string(getpid()) + "/";
    mkdir(g_root.c_str(), 0700);
    std::atexit([] {
        std::remove((g_root + kSheet + ".plist").c_str());
        std::remove((g_root + kSheet + ".png").c_str());
        rmdir(g_root.c_str());
    });
    cocos2d::FileUtils::getInstance()->setSearchPaths({g_root});

    g_director = cocos2d::Director::getInstance();
    g_director->setOpenGLView(
        cocos2d::GLViewHeadless::createWithRect("fuzz_spritesheet", cocos2d::Rect(0, 0, 960, 640)));
    g_scene = cocos2d::Scene::create();
    g_director->runWithScene(g_scene);
    g_director->stepFrame(0.0f);

    // A 64 x 64 sheet picture, saved where the manager looks and loaded into
    // the texture cache, as a picture fetched earlier would be.
    std::vector<unsigned char> pixels(64 * 64 * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 7);
    cocos2d::Image image;
    if (!image.initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), 64, 64, 8) ||
        !image.saveToFile(g_root + kSheet + ".png", false)) {
        std::abort();
    }
    g_texture = g_director->getTextureCache()->addImage(g_root + kSheet + ".png");
    if (!g_texture) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 65536) return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if ((data[0] & 1) == 0) {
        checkSheet(rest);
        return 0;
    }
    std::vector<std::string> texts(1);
    for (char c : rest) {
        if (c == '\0' && texts.size() < 3)
            texts.emplace_back();
        else
            texts.back() += c;
    }
    texts.resize(3);
    checkGeometry(texts[0], texts[1], texts[2]);
    return 0;
}
