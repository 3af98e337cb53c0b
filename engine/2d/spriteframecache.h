#pragma once
// The sprite frames by name. The cache holds one reference to each frame;
// adding a frame under a taken name replaces (and releases) the old one.
//
// Sheets are property lists: "frames" (frame name -> frame dictionary) and an
// optional "metadata" whose "format" selects the frame keys:
//   0: x, y, width, height, offsetX, offsetY, originalWidth, originalHeight
//   1: frame, offset, sourceSize (rectangle, point and size texts)
//   2: as 1, plus rotated
// Other formats are refused with a log line.

#include <string>

#include "base/map.h"
#include "base/value.h"

namespace cocos2d {

class SpriteFrame;
class Texture2D;

class SpriteFrameCache : public Ref {
public:
    static SpriteFrameCache* getInstance();
    static void destroyInstance();

    // The texture is the one named in metadata "textureFileName" (beside the
    // plist), else the plist's name with ".png". false (logged) when the
    // plist or the texture cannot be read.
    bool addSpriteFramesWithFile(const std::string& plist);
    bool addSpriteFramesWithFile(const std::string& plist, const std::string& textureFileName);
    bool addSpriteFramesWithFile(const std::string& plist, Texture2D* texture);
    // The frames of a sheet already read; `texture` may not be null.
    bool addSpriteFramesWithDictionary(const ValueMap& dictionary, Texture2D* texture);

    // A sheet read piece by piece, nothing registered: for callers that keep
    // their own record of a sheet and register all its frames or none.
    // The sheet's "frames" dictionary; null when it has none.
    static const ValueMap* getSheetFrames(const ValueMap& dictionary);
    // The sheet's metadata "format"; 0 when it is not given.
    static int getSheetFormat(const ValueMap& dictionary);
    // One frame made on the texture from its dictionary in a sheet of format 0
    // to 2 (the absolute original size, rounded down, for format 0); null for
    // another format.
    static SpriteFrame* createSpriteFrameWithDictionary(const ValueMap& frame, int format, Texture2D* texture);

    // Stores the frame under the name; a frame already there is released.
    void addSpriteFrame(SpriteFrame* frame, const std::string& frameName);
    // null (logged) when there is no such frame.
    SpriteFrame* getSpriteFrameByName(const std::string& name);
    bool hasSpriteFrame(const std::string& name) const;
    size_t getSpriteFrameCount() const { return _spriteFrames.size(); }

    void removeSpriteFrames();
    // Drops the frames nothing but the cache holds.
    void removeUnusedSpriteFrames();
    void removeSpriteFrameByName(const std::string& name);
    // Drops the frames named in the plist.
    void removeSpriteFramesFromFile(const std::string& plist);
    // Drops every frame whose texture is the given one.
    void removeSpriteFramesFromTexture(Texture2D* texture);

private:
    SpriteFrameCache() = default;
    ~SpriteFrameCache() override = default;
    SpriteFrameCache(const SpriteFrameCache&) = delete;
    SpriteFrameCache& operator=(const SpriteFrameCache&) = delete;

    Map<std::string, SpriteFrame*> _spriteFrames;
};

} // namespace cocos2d
