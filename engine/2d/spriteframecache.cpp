/*
 * Reads sprite sheets and keeps their frames in one name-to-frame map shared by the whole program.
 * The file overloads settle on a plist and a texture, then all end in
 * addSpriteFramesWithDictionary, which checks the sheet's format and turns each entry into a frame
 * on that texture. Lookups return the cache's own pointers without an extra reference. The
 * selective bulk removals first collect names and then erase them, so the map is not changed while
 * it is being walked.
 */
#include "2d/spriteframecache.h"

#include <cmath>
#include <new>
#include <vector>

#include "2d/spriteframe.h"
#include "base/director.h"
#include "base/log.h"
#include "base/stringutils.h"
#include "platform/fileutils.h"
#include "renderer/texture2d.h"
#include "renderer/texturecache.h"

namespace cocos2d {

namespace {

SpriteFrameCache* s_spriteFrameCache = nullptr;

// The result points into the map, so it is valid only while that map lives and the entry stays in
// it.
const Value* find(const ValueMap& map, const char* key)
{
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

// A missing key reads as 0, so a sheet may leave out values such as offsetX.
float floatOf(const ValueMap& map, const char* key)
{
    const Value* v = find(map, key);
    return v ? v->asFloat() : 0.0f;
}

std::string stringOf(const ValueMap& map, const char* key)
{
    const Value* v = find(map, key);
    return v ? v->asString() : std::string();
}

// The sheet's frames dictionary, or null (logged) when the sheet has none.
const ValueMap* framesOf(const ValueMap& dictionary, const char* caller)
{
    const ValueMap* frames = SpriteFrameCache::getSheetFrames(dictionary);
    if (!frames) log("SpriteFrameCache::%s: the sheet has no frames dictionary", caller);
    return frames;
}

// Keeps the trailing slash so a file name can be appended directly: "ui/a.plist" gives "ui/",
// while "a.plist" gives an empty string.
std::string folderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

SpriteFrameCache* SpriteFrameCache::getInstance()
{
    if (!s_spriteFrameCache) s_spriteFrameCache = new (std::nothrow) SpriteFrameCache();
    return s_spriteFrameCache;
}

void SpriteFrameCache::destroyInstance()
{
    if (!s_spriteFrameCache) return;
    SpriteFrameCache* cache = s_spriteFrameCache;
    // The global is cleared before the release, so a getInstance call made during destruction
    // cannot return the dying object. A later call simply starts a new, empty cache.
    s_spriteFrameCache = nullptr;
    cache->release();
}

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist)
{
    FileUtils* files = FileUtils::getInstance();
    const std::string fullPath = files->fullPathForFilename(plist);
    if (fullPath.empty() || !files->isFileExist(fullPath)) {
        log("SpriteFrameCache::addSpriteFramesWithFile: file not found: %s", plist.c_str());
        return false;
    }
    const ValueMap dictionary = files->getValueMapFromFile(fullPath);
    std::string texturePath;
    if (const Value* metadata = find(dictionary, "metadata"); metadata && metadata->getType() == Value::Type::MAP) {
        const std::string name = stringOf(metadata->asValueMap(), "textureFileName");
        // The name in the metadata is relative to the folder of the resolved plist, not to the
        // path the caller passed.
        if (!name.empty()) texturePath = folderOf(fullPath) + name;
    }
    if (texturePath.empty()) {
        texturePath = fullPath;
        const size_t dot = texturePath.find_last_of('.');
        const size_t slash = texturePath.find_last_of('/');
        // Only a dot after the last slash starts an extension. "res/ui.plist" becomes
        // "res/ui.png", but in "res.v2/ui" the dot at 3 lies before the slash at 6, so nothing is
        // cut and the result is "res.v2/ui.png".
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) texturePath.erase(dot);
        texturePath += ".png";
    }
    TextureCache* textures = Director::getInstance()->getTextureCache();
    Texture2D* texture = textures ? textures->addImage(texturePath) : nullptr;
    if (!texture) {
        log("SpriteFrameCache::addSpriteFramesWithFile: cannot load the texture %s of %s", texturePath.c_str(),
            plist.c_str());
        return false;
    }
    return addSpriteFramesWithDictionary(dictionary, texture);
}

// The texture is loaded before the plist is looked at, and its name goes to the texture cache as
// given, without the plist's folder.
bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, const std::string& textureFileName)
{
    TextureCache* textures = Director::getInstance()->getTextureCache();
    Texture2D* texture = textures ? textures->addImage(textureFileName) : nullptr;
    if (!texture) {
        log("SpriteFrameCache::addSpriteFramesWithFile: cannot load the texture %s of %s",
            textureFileName.c_str(), plist.c_str());
        return false;
    }
    return addSpriteFramesWithFile(plist, texture);
}

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, Texture2D* texture)
{
    if (!texture) {
        log("SpriteFrameCache::addSpriteFramesWithFile: no texture for %s", plist.c_str());
        return false;
    }
    FileUtils* files = FileUtils::getInstance();
    const std::string fullPath = files->fullPathForFilename(plist);
    if (fullPath.empty() || !files->isFileExist(fullPath)) {
        log("SpriteFrameCache::addSpriteFramesWithFile: file not found: %s", plist.c_str());
        return false;
    }
    return addSpriteFramesWithDictionary(files->getValueMapFromFile(fullPath), texture);
}

// Missing texture, missing frames or an unsupported format fail before anything is registered.
// After that, bad entries are skipped one by one, so true means the sheet was processed, not that
// every frame was added.
bool SpriteFrameCache::addSpriteFramesWithDictionary(const ValueMap& dictionary, Texture2D* texture)
{
    if (!texture) {
        log("SpriteFrameCache::addSpriteFramesWithDictionary: no texture");
        return false;
    }
    const ValueMap* frames = framesOf(dictionary, "addSpriteFramesWithDictionary");
    if (!frames) return false;
    const int format = getSheetFormat(dictionary);
    if (format < 0 || format > 2) {
        log("SpriteFrameCache::addSpriteFramesWithDictionary: sheet format %d is not supported", format);
        return false;
    }

    for (const auto& entry : *frames) {
        const std::string& name = entry.first;
        if (entry.second.getType() != Value::Type::MAP) {
            log("SpriteFrameCache::addSpriteFramesWithDictionary: frame %s is not a dictionary", name.c_str());
            continue;
        }
        const ValueMap& f = entry.second.asValueMap();
        // Only a warning: the frame is still made and stored, with the zero in its original size.
        if (format == 0 && (floatOf(f, "originalWidth") == 0.0f || floatOf(f, "originalHeight") == 0.0f)) {
            log("SpriteFrameCache::addSpriteFramesWithDictionary: frame %s has no original size", name.c_str());
        }
        SpriteFrame* frame = createSpriteFrameWithDictionary(f, format, texture);
        if (frame) _spriteFrames.insert(name, frame);
    }
    return true;
}

// Returns a pointer into the caller's dictionary, which must outlive its use. An entry of another
// type counts as absent.
const ValueMap* SpriteFrameCache::getSheetFrames(const ValueMap& dictionary)
{
    const Value* frames = find(dictionary, "frames");
    return frames && frames->getType() == Value::Type::MAP ? &frames->asValueMap() : nullptr;
}

// Metadata that is absent or not a dictionary also yields 0, so such a sheet is read with the
// format 0 keys.
int SpriteFrameCache::getSheetFormat(const ValueMap& dictionary)
{
    const Value* metadata = find(dictionary, "metadata");
    if (!metadata || metadata->getType() != Value::Type::MAP) return 0;
    const Value* format = find(metadata->asValueMap(), "format");
    return format ? format->asInt() : 0;
}

SpriteFrame* SpriteFrameCache::createSpriteFrameWithDictionary(const ValueMap& f, int format, Texture2D* texture)
{
    if (format == 0) {
        // The sign is dropped before rounding down, because floor alone would move a negative size
        // away from zero: -33.7 becomes 33.7 and then 33, not -34.
        const float ow = std::fabs(floatOf(f, "originalWidth"));
        const float oh = std::fabs(floatOf(f, "originalHeight"));
        return SpriteFrame::createWithTexture(
            texture, Rect(floatOf(f, "x"), floatOf(f, "y"), floatOf(f, "width"), floatOf(f, "height")), false,
            Vec2(floatOf(f, "offsetX"), floatOf(f, "offsetY")), Size(std::floor(ow), std::floor(oh)));
    }
    if (format != 1 && format != 2) return nullptr;
    bool rotated = false;
    // A "rotated" key in a format 1 sheet is ignored; the frame is then made unrotated, as in
    // format 0.
    if (format == 2) {
        if (const Value* r = find(f, "rotated")) rotated = r->asBool();
    }
    return SpriteFrame::createWithTexture(texture, RectFromString(stringOf(f, "frame")), rotated,
                                          PointFromString(stringOf(f, "offset")),
                                          SizeFromString(stringOf(f, "sourceSize")));
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& frameName)
{
    if (!frame) {
        log("SpriteFrameCache::addSpriteFrame: null frame for %s", frameName.c_str());
        return;
    }
    _spriteFrames.insert(frameName, frame);
}

// The caller gets a borrowed pointer and must retain the frame if it has to outlast its removal
// from the cache.
SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name)
{
    SpriteFrame* frame = _spriteFrames.at(name);
    if (!frame) log("SpriteFrameCache::getSpriteFrameByName: no frame named %s", name.c_str());
    return frame;
}

bool SpriteFrameCache::hasSpriteFrame(const std::string& name) const
{
    return _spriteFrames.at(name) != nullptr;
}

void SpriteFrameCache::removeSpriteFrames() { _spriteFrames.clear(); }

void SpriteFrameCache::removeUnusedSpriteFrames()
{
    std::vector<std::string> unused;
    for (const auto& entry : _spriteFrames) {
        // A count of 1 is the cache's own reference. A frame made moments ago may still have a
        // pending autorelease, which counts as a second reference and keeps it here until the pool
        // drains.
        if (entry.second->getReferenceCount() == 1) unused.push_back(entry.first);
    }
    _spriteFrames.erase(unused);
}

void SpriteFrameCache::removeSpriteFrameByName(const std::string& name)
{
    if (name.empty()) return;
    _spriteFrames.erase(name);
}

// Reads the plist again and removes by name alone, so a frame that another sheet or addSpriteFrame
// stored under one of these names goes too. The names are not recorded at load time, hence the
// file must still be readable.
void SpriteFrameCache::removeSpriteFramesFromFile(const std::string& plist)
{
    FileUtils* files = FileUtils::getInstance();
    const std::string fullPath = files->fullPathForFilename(plist);
    if (fullPath.empty() || !files->isFileExist(fullPath)) {
        log("SpriteFrameCache::removeSpriteFramesFromFile: file not found: %s", plist.c_str());
        return;
    }
    const ValueMap dictionary = files->getValueMapFromFile(fullPath);
    const ValueMap* frames = framesOf(dictionary, "removeSpriteFramesFromFile");
    if (!frames) return;
    std::vector<std::string> names;
    for (const auto& entry : *frames) names.push_back(entry.first);
    _spriteFrames.erase(names);
}

void SpriteFrameCache::removeSpriteFramesFromTexture(Texture2D* texture)
{
    // Without this test null would match each frame whose file has not been loaded yet, since
    // those hold a null texture, and they would all be dropped.
    if (!texture) return;
    std::vector<std::string> names;
    for (const auto& entry : _spriteFrames) {
        // The held texture: a frame of a file not yet loaded holds none.
        if (entry.second->_texture == texture) {
            names.push_back(entry.first);
        }
    }
    _spriteFrames.erase(names);
}

} // namespace cocos2d
