#pragma once
// Builds AnimateInfo records on demand, keyed by the animation's image path,
// hands the same record to every user and releases the ones nobody has used
// for releaseDelay seconds of the cache clock.

#include <string>
#include <unordered_map>

#include "assets/animateinfo.h"
#include "cocos2d.h"

class AnimateInfoCache {
public:
    static AnimateInfoCache* getInstance();

    AnimateInfoCache();
    ~AnimateInfoCache();
    AnimateInfoCache(const AnimateInfoCache&) = delete;
    AnimateInfoCache& operator=(const AnimateInfoCache&) = delete;

    // The cached record of key (its lastUse stamped), or one built now from
    // the frame table of (type, id) and the image at path. An empty path only
    // looks up; a missing image starts a load through the resource loader and
    // gives null. The cache keeps the reference of a built record.
    AnimateInfo* createAnimateInfo(const std::string& key, int type, int id, std::string path,
                                   std::string fullPath);
    // As createAnimateInfo with key = path, except that a present image whose
    // texture is not in the engine cache yet is loaded through the resource
    // loader's loadTexture: while it loads, null is returned and nothing is
    // decoded on the caller's thread; the record is built when the texture
    // arrives, so a later look-up (an empty path) finds it.
    AnimateInfo* requestAnimateInfo(const std::string& path, int type, int id);
    // Stores info under key (taking the caller's reference) unless the key is
    // present, in which case the present record is stamped; true when stored.
    bool addAnimateInfo(const std::string& key, AnimateInfo* info);
    // Drops every record only the cache holds; with checkTime only those
    // unused for releaseDelay seconds.
    void releaseUnused(bool checkTime);

    size_t size() const { return entries.size(); }
    bool contains(const std::string& key) const { return entries.count(key) != 0; }
    double getReleaseDelay() const { return releaseDelay; }

private:
    // The record under key with its lastUse stamped; null when absent.
    AnimateInfo* findStamped(const std::string& key);
    // Cuts the record of (type, id) out of texture and stores it under key.
    AnimateInfo* buildAnimateInfo(const std::string& key, int type, int id, const std::string& path,
                                  const std::string& fullPath, cocos2d::Texture2D* texture);

    std::unordered_map<std::string, AnimateInfo*> entries;
    double releaseDelay = 5.0;
    cocos2d::Texture2D* placeholder = nullptr;
};
