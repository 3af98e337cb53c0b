/*
 * Turns a sheet request into registered sprite frames through a chain of callbacks: a missing
 * image is fetched and the request run once more, the image becomes a texture, the plist is
 * fetched, and its entries are cut into frames on that texture. sheetFrames ties the steps
 * together: an entry is made just before the texture load starts, marks the name as requested, and
 * must still be there when the plist is read. Callbacks may outlive the manager, so they check its
 * liveness token before touching a member.
 */
#include "assets/spritemanager.h"

#include <memory>
#include <utility>
#include <vector>

#include "assets/cachemanager.h"
#include "assets/picturelimits.h"
#include "assets/resourcefetcher.h"
#include "core/luaeventlistener.h"

using cocos2d::FileUtils;
using cocos2d::SpriteFrame;
using cocos2d::SpriteFrameCache;
using cocos2d::Value;
using cocos2d::ValueMap;

namespace {

// Serves both to ask whether a script listens and to pick the handler's name, so the two must use
// the same number.
constexpr int kEventSheetEnded = 2;

// A frame of a sheet in format 0 to 2; warns (in this class's words) of a
// format-0 frame without its original size.
SpriteFrame* frameOf(cocos2d::Texture2D* texture, const ValueMap& f, int format)
{
    SpriteFrame* frame = SpriteFrameCache::createSpriteFrameWithDictionary(f, format, texture);
    if (format == 0 && frame) {
        const cocos2d::Size& original = frame->getOriginalSizeInPixels();
        if (original.width == 0.0f || original.height == 0.0f) {
            cocos2d::log("%s : %s", "SpriteManager::readXmlWithTexture",
                         "cocos2d: WARNING: originalWidth/Height not found on the SpriteFrame. AnchorPoint won't "
                         "work as expected. Regenrate the .plist");
        }
    }
    return frame;
}

} // namespace

SpriteManager* SpriteManager::getInstance()
{
    static std::unique_ptr<SpriteManager> instance;
    if (!instance) instance.reset(new SpriteManager());
    return instance.get();
}

std::unique_ptr<SpriteManager> SpriteManager::createSeparate()
{
    return std::unique_ptr<SpriteManager>(new SpriteManager());
}

void SpriteManager::raiseEnded(const std::string& name)
{
    if (!LuaEventListener::isLuaEventListener(kEventSheetEnded)) return;
    LuaEventListener::doLuaFuncBySSS(LuaEventListener::handlerNames[kEventSheetEnded].c_str(), name.c_str(), "",
                                     "");
}

void SpriteManager::asyncLoadSpriteFrames(const std::string& name, const std::string& ext)
{
    loadSheet(name, ext, false);
}

// Runs at most twice for a request: with fetched false, then, after a download, with true. For
// name "hero" and ext ".png" it looks for hero.png but files the sheet under "hero" alone, so a
// later request with another ext counts as a repeat once its image is found.
void SpriteManager::loadSheet(const std::string& name, const std::string& ext, bool fetched)
{
    const std::string image = name + ext;
    if (!FileUtils::getInstance()->isFileExist(image)) {
        if (fetched) {
            // The download landed where the search paths do not look; asking
            // again would only download it again.
            cocos2d::log("SpriteManager::asyncLoadSpriteFrames fetched %s is not found", image.c_str());
            raiseEnded(name);
            return;
        }
        ResourceFetcher::getInstance()->fetch(
            image,
            [this, watch = liveness.watch(), name, ext, image](bool present) {
                // The captured this is a raw pointer, so the token must be asked before any member
                // is used.
                if (!LivenessToken::alive(watch)) return;
                if (present) {
                    loadSheet(name, ext, true);
                    return;
                }
                // A picture that came but failed its checks is not kept;
                // the next request fetches it afresh.
                ResourceFetcher::getInstance()->forgetRefused(image);
                // Raised last, so that a script asking again from its handler already finds the
                // refusal forgotten.
                raiseEnded(name);
            },
            PictureLimits::artwork());
        return;
    }

    if (sheetFrames.count(name) == 0) {
        // Makes an empty entry before the load starts; a request arriving while the texture is
        // loading finds it and takes the repeat path below instead of starting a second load.
        sheetFrames[name];
        LoadEvent* event = CacheManager::getInstance()->asyncLoadAndListener(
            image,
            [this, watch = liveness.watch(), name](const std::string& path, cocos2d::Texture2D* texture) {
                if (LivenessToken::alive(watch)) onTextureLoaded(name, path, texture);
            },
            false, PictureLimits::artwork());
        if (event) event->setActive(true);
        return;
    }
    raiseEnded(name);
}

void SpriteManager::onTextureLoaded(const std::string& name, const std::string& image, cocos2d::Texture2D* texture)
{
    // On failure the entry goes only if dropDownloaded returns true; otherwise the sheet stays
    // requested and further requests merely raise the event.
    if (!texture) {
        cocos2d::log("SpriteManager::asyncLoadSpriteFrames no texture for %s", name.c_str());
        // A downloaded image that does not decode is not kept: the next
        // request fetches it afresh instead of finding the sheet requested.
        if (ResourceFetcher::getInstance()->dropDownloaded(image)) sheetFrames.erase(name);
        raiseEnded(name);
        return;
    }
    // The texture stays alive until the plist's answer has been used (or dropped).
    texture->retain();
    // A shared pointer lets the callback be copied while the texture is released just once, when
    // the last copy goes, whether or not it ran.
    std::shared_ptr<cocos2d::Texture2D> held(texture, [](cocos2d::Texture2D* t) { t->release(); });
    ResourceFetcher::getInstance()->fetch(name + ".plist", [this, watch = liveness.watch(), name, held](bool present) {
        if (!LivenessToken::alive(watch)) return;
        if (present) readXmlWithTexture(name, held.get());
        raiseEnded(name);
    });
}

bool SpriteManager::isFramesLoaded(const std::string& name) const { return sheetFrames.count(name) != 0; }

bool SpriteManager::readXmlWithTexture(const std::string& name, cocos2d::Texture2D* texture)
{
    auto sheet = sheetFrames.find(name);
    // Without an entry, for instance after removeFramesByFile during the load, nothing is
    // registered; onTextureLoaded still raises the event.
    if (sheet == sheetFrames.end()) return false;
    if (!texture) {
        cocos2d::log("SpriteManager::readXmlWithTexture no texture for %s", name.c_str());
        return false;
    }
    FileUtils* files = FileUtils::getInstance();
    const std::string path = files->fullPathForFilename(name + ".plist");
    if (path.empty() || !files->isFileExist(path)) return false;

    const ValueMap dictionary = files->getValueMapFromFile(path);
    const ValueMap* frames = SpriteFrameCache::getSheetFrames(dictionary);
    if (!frames) {
        cocos2d::log("SpriteManager::readXmlWithTexture no frames in %s", path.c_str());
        return false;
    }
    const int format = SpriteFrameCache::getSheetFormat(dictionary);
    if (format < 0 || format > 2) {
        cocos2d::log("Assert failed: %s",
                     "format is not supported for SpriteFrameCache addSpriteFramesWithDictionary:textureFilename:");
        return false;
    }

    // Every frame is made before any is registered, so a sheet that cannot be
    // read leaves the engine's cache as it was.
    cocos2d::Vector<SpriteFrame*> made;
    // names[i] belongs to made.at(i), so a skipped entry must add to neither: of three entries
    // with the second not a dictionary, two remain and i runs over 0 and 1.
    std::vector<std::string> names;
    for (const auto& entry : *frames) {
        if (entry.second.getType() != Value::Type::MAP) {
            cocos2d::log("SpriteManager::readXmlWithTexture frame %s of %s is not a dictionary", entry.first.c_str(),
                         path.c_str());
            continue;
        }
        SpriteFrame* frame = frameOf(texture, entry.second.asValueMap(), format);
        if (!frame) {
            cocos2d::log("SpriteManager::readXmlWithTexture can not make frame %s of %s", entry.first.c_str(),
                         path.c_str());
            continue;
        }
        made.pushBack(frame);
        names.push_back(entry.first);
    }

    SpriteFrameCache* cache = SpriteFrameCache::getInstance();
    for (size_t i = 0; i < names.size(); ++i) {
        SpriteFrame* frame = made.at(static_cast<ssize_t>(i));
        cache->addSpriteFrame(frame, names[i]);
        sheet->second.insert(names[i], frame);
    }
    // True means the sheet was read, even when entries were skipped or none was left.
    return true;
}

void SpriteManager::removeFramesByFile(const std::string& name)
{
    auto sheet = sheetFrames.find(name);
    if (sheet == sheetFrames.end()) return;
    if (!sheet->second.empty()) {
        // The first frame stands for the sheet, as the frames of one reading share a texture. It
        // is asked before the erase below, which gives up the manager's references.
        cocos2d::Texture2D* texture = sheet->second.begin()->second->getTexture();
        if (texture) cocos2d::SpriteFrameCache::getInstance()->removeSpriteFramesFromTexture(texture);
    }
    sheetFrames.erase(sheet);
}

void SpriteManager::removeAllFrames()
{
    // Cleared first because removeUnusedSpriteFrames keeps frames that something besides the
    // engine's cache still references, and the manager's own maps would count.
    sheetFrames.clear();
    cocos2d::SpriteFrameCache::getInstance()->removeUnusedSpriteFrames();
}
