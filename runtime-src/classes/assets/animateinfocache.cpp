/*
 * Maps a key to one shared record and builds the record when it is missing. Both request methods
 * look in the map first, then obtain a texture directly or through the loader, and
 * buildAnimateInfo cuts the frames and stores the result. Finding a record through findStamped
 * renews its clock stamp, and releaseUnused compares those stamps with the current time. The map
 * owns one reference per record; callers get a borrowed pointer and must retain what they keep.
 */
#include "assets/animateinfocache.h"

#include <vector>

#include "assets/animateclock.h"
#include "assets/animresourceloader.h"
#include "assets/binmanager.h"
#include "core/systemutil.h"

using cocos2d::Director;
using cocos2d::FileUtils;
using cocos2d::Rect;
using cocos2d::SpriteFrame;
using cocos2d::Texture2D;

AnimateInfoCache* AnimateInfoCache::getInstance()
{
    // Never destroyed: sprites and the resource manager may reach it at exit.
    static AnimateInfoCache* instance = new AnimateInfoCache();
    return instance;
}

// The placeholder texture stands in for a slot whose own sprite frame cannot be created.
AnimateInfoCache::AnimateInfoCache() : placeholder(new (std::nothrow) Texture2D()) {}

AnimateInfoCache::~AnimateInfoCache()
{
    for (auto& entry : entries) entry.second->releaseUse();
    entries.clear();
    if (placeholder) placeholder->release();
}

// The stamp postpones a timed release, so even a plain look-up keeps a record for another
// releaseDelay seconds.
AnimateInfo* AnimateInfoCache::findStamped(const std::string& key)
{
    auto found = entries.find(key);
    if (found == entries.end()) return nullptr;
    found->second->setLastUse(getAnimateClock()->total);
    return found->second;
}

// Ownership moves only on true. On false the caller still holds its reference and has to release
// it.
bool AnimateInfoCache::addAnimateInfo(const std::string& key, AnimateInfo* info)
{
    if (findStamped(key) || !info) return false;
    entries.emplace(key, info);
    return true;
}

// The look-up runs before the path check, which is what lets an empty path mean "find only". When
// the image is present, it is loaded and cut within this call.
AnimateInfo* AnimateInfoCache::createAnimateInfo(const std::string& key, int type, int id, std::string path,
                                                 std::string fullPath)
{
    if (AnimateInfo* present = findStamped(key)) return present;
    if (path.empty()) return nullptr;

    FileUtils* files = FileUtils::getInstance();
    const std::string resolved = files->fullPathForFilename(path);
    if (resolved.empty() || !files->isFileExist(resolved)) {
        // The loader builds the record itself once the image is there.
        AnimResourceLoader::current()->asyncLoadRes(key, path, type, id, [](const std::string&, bool, Texture2D*) {});
        return nullptr;
    }
    // A full path given by the caller wins over the resolved one, although the existence check
    // above used the resolved one.
    if (fullPath.empty()) fullPath = resolved;
    Texture2D* texture = Director::getInstance()->getTextureCache()->addImage(fullPath);
    return buildAnimateInfo(key, type, id, path, fullPath, texture);
}

AnimateInfo* AnimateInfoCache::requestAnimateInfo(const std::string& path, int type, int id)
{
    if (AnimateInfo* present = findStamped(path)) return present;
    if (path.empty()) return nullptr;
    FileUtils* files = FileUtils::getInstance();
    const std::string fullPath = files->fullPathForFilename(path);
    cocos2d::TextureCache* textures = Director::getInstance()->getTextureCache();
    // Missing files are downloaded first; cached textures need no decoding.
    if (fullPath.empty() || !files->isFileExist(fullPath) || !textures || textures->getTextureForKeyEx(fullPath)) {
        // Reached with a missing file, this call starts the download and returns null; reached
        // with a cached texture, it builds the record at once.
        return createAnimateInfo(path, type, id, path, fullPath);
    }
    // The engine merges loads of one file: a second request adds only a callback.
    const bool queued =
        AnimResourceLoader::current()->loadTexture(fullPath, [this, path, type, id, fullPath](Texture2D* texture) {
            if (texture) {
                buildAnimateInfo(path, type, id, path, fullPath, texture);
            } else {
                cocos2d::log("AnimateInfoCache::requestAnimateInfo cannot load %s", fullPath.c_str());
            }
        });
    // Null here means "not yet": the callback stores the record under path, and a later look-up
    // finds it.
    if (queued) return nullptr;
    // Answered at once: the record, if any, was built inside the call.
    return findStamped(path);
}

// Runs for direct loads and for loader callbacks alike, so the key is checked again first: another
// load may have stored the record since the caller looked. No record is stored when the frame
// table is missing or empty, or when a slot cannot be filled.
AnimateInfo* AnimateInfoCache::buildAnimateInfo(const std::string& key, int type, int id, const std::string& path,
                                                const std::string& fullPath, Texture2D* texture)
{
    if (AnimateInfo* present = findStamped(key)) return present;
    FrameData* table = BinManager::getInstance()->getFrameData(type, id);
    if (!table) return nullptr;

    const int dirCount = table->DirCount();
    const int frameCount = table->FrameCount();
    if (dirCount == 0 || frameCount == 0) {
        cocos2d::log("createAnimateInfo fail! name:%s", path.c_str());
        return nullptr;
    }

    AnimateInfo* info = AnimateInfo::createOwned(path, fullPath, key, type, id);
    if (!info) return nullptr;
    info->setDirCount(dirCount);
    info->setFrameCount(frameCount);
    // Directions are the outer loop and frames the inner one, matching the index dir * frameCount
    // + frame that the record uses for reading.
    for (int dir = 0; dir < dirCount; ++dir) {
        for (int frame = 0; frame < frameCount; ++frame) {
            auto slot = std::make_unique<SpriteFrameInfo>();
            // The name is the frame number alone, so it repeats in each direction.
            slot->name = SystemUtil::intToString(frame);
            SpriteFrame* spriteFrame = nullptr;
            if (const BizFrame* record = table->at(dir, frame)) {
                spriteFrame = SpriteFrame::createWithTexture(texture, record->rect);
                if (!spriteFrame) spriteFrame = SpriteFrame::createWithTexture(placeholder, Rect(0, 0, 1, 1));
                slot->rect = record->rect;
                slot->offset = record->offset;
                slot->sourceSize = record->sourceSize;
                slot->rotated = record->rotated ? 1 : 0;
            } else {
                // A gap in the table still gets a slot, with an empty frame and default geometry.
                // Skipping it would shift every later slot: with 6 frames per direction, a gap at
                // (0, 2) would put (0, 3) at index 2.
                spriteFrame = SpriteFrame::createWithTexture(nullptr, Rect(0, 0, 0, 0));
            }
            if (!info->addFrame(spriteFrame, std::move(slot))) {
                cocos2d::log("AnimateInfoCache::createAnimateInfo no sprite frame for %s, direction %d frame %d",
                             path.c_str(), dir, frame);
                // Drops the only reference, which destroys the half-filled record together with
                // the slots added so far.
                info->release();
                return nullptr;
            }
        }
    }

    AnimResourceLoader::current()->registerPlistInfo(key, path, fullPath);
    info->addUser();
    info->setLastUse(getAnimateClock()->total);
    if (!addAnimateInfo(key, info)) {
        // Built meanwhile under the same key (through the loader): keep the first.
        info->release();
        // The subscript cannot insert a null entry here: info is not null, so the refusal means
        // the key was found.
        return entries[key];
    }
    return info;
}

// A reference count of 1 means that only the map holds the record. With checkTime, a record
// stamped at 12.0 with a delay of 5.0 goes once the clock reads 17.0; at 16.9 it stays. Without
// checkTime the stamp is not looked at.
void AnimateInfoCache::releaseUnused(bool checkTime)
{
    const double now = getAnimateClock()->total;
    std::vector<AnimateInfo*> unused;
    for (auto it = entries.begin(); it != entries.end();) {
        AnimateInfo* info = it->second;
        if (info->getReferenceCount() == 1 && (!checkTime || info->getLastUse() + releaseDelay <= now)) {
            unused.push_back(info);
            // Erasing returns the next iterator, so the loop must not advance again in this
            // branch.
            it = entries.erase(it);
        } else {
            ++it;
        }
    }
    // Destroyed after the walk: a destructor may reach back into the cache.
    for (AnimateInfo* info : unused) info->releaseUse();
}
