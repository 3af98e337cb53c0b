#pragma once
// One animation file made ready to draw: an engine sprite frame and a
// geometry record for every (direction, frame) of its frame table, cut from
// its texture. Shared through AnimateInfoCache; a user retains it and lets go
// with releaseUse().

#include <memory>
#include <string>
#include <vector>

#include "assets/spriteframeinfo.h"
#include "cocos2d.h"

class AnimateInfo : public cocos2d::Ref {
public:
    // A new record, not autoreleased: the caller owns its one reference (the
    // cache adopts it). userCount starts at 1.
    static AnimateInfo* createOwned(const std::string& path, const std::string& fullPath, const std::string& key,
                               int type, int id);

    ~AnimateInfo() override;

    // Stamps lastUse with the cache clock, then drops one reference.
    virtual void releaseUse();
    void addUser() { ++userCount; }

    // Null when dir is outside 0..dirCount-1 or frame outside 0..frameCount-1.
    cocos2d::SpriteFrame* getSpriteFrame(int dir, int frame) const;
    SpriteFrameInfo* getFrameInfo(int dir, int frame) const;

    // Appends the next slot (directions outer, frames inner) while building.
    // False (nothing added) for a null frame or info.
    bool addFrame(cocos2d::SpriteFrame* frame, std::unique_ptr<SpriteFrameInfo> info);

    int getFrameCount() const { return frameCount; }
    int getDirCount() const { return dirCount; }
    void setFrameCount(int count) { frameCount = count; }
    void setDirCount(int count) { dirCount = count; }
    double getLastUse() const { return lastUse; }
    void setLastUse(double clock) { lastUse = clock; }
    int getUserCount() const { return userCount; }
    int getType() const { return type; }
    int getId() const { return id; }
    const std::string& getPath() const { return path; }
    const std::string& getFullPath() const { return fullPath; }
    const std::string& getKey() const { return key; }
    ssize_t getSlotCount() const { return frames.size(); }

private:
    AnimateInfo(const std::string& path, const std::string& fullPath, const std::string& key, int type, int id);
    // Flat index of (dir, frame), or -1 when either is out of range.
    ssize_t indexOf(int dir, int frame) const;

    cocos2d::Vector<cocos2d::SpriteFrame*> frames;
    std::vector<std::unique_ptr<SpriteFrameInfo>> infos;
    double lastUse = 0.0;
    std::string path;
    std::string fullPath;
    std::string key;
    int type = 0;
    int id = 0;
    int userCount = 1;
    int dirCount = 0;
    int frameCount = 0;
};
