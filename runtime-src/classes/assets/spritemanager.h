#pragma once
// Loads sprite sheets for the scripts' screens: an image (name + ext) and a
// property list (name + ".plist") that cuts it into named frames. Missing
// files are fetched from the resource server, the image is loaded
// asynchronously, and every frame is registered in the engine's
// SpriteFrameCache under its frame name (a later sheet replaces a frame of the
// same name), the manager keeping its own reference to each sheet's frames.
//
// The end of every request, with or without frames, reaches the scripts as
// event 2 (name, "", ""); a repeated request raises it at once, inside the
// call. A sheet stays requested (isFramesLoaded) until it is removed, also
// when its frames could not be read.
//
// Property-list formats 0 to 2 are read; any other format fails the request.
// An image larger than an artwork sheet may be (PictureLimits::artwork) is
// refused from its header, like one that does not decode. Main thread only.

#include <memory>
#include <string>
#include <unordered_map>

#include "cocos2d.h"
#include "core/livenesstoken.h"

class SpriteManager {
public:
    static SpriteManager* getInstance();
    // A manager of its own beside the shared one, for the scripts' `new`.
    // Fetches and loads it started that end after it is gone do nothing; the
    // frames it registered stay in the engine's cache.
    static std::unique_ptr<SpriteManager> createSeparate();

    ~SpriteManager() = default;
    SpriteManager(const SpriteManager&) = delete;
    SpriteManager& operator=(const SpriteManager&) = delete;

    void asyncLoadSpriteFrames(const std::string& name, const std::string& ext = ".png");
    // Whether the sheet was requested (its frames may still be loading, or
    // missing after a failure).
    bool isFramesLoaded(const std::string& name) const;
    // Reads the sheet's plist and makes its frames on the texture; false for a
    // sheet never requested, a missing or unreadable plist, or an unsupported
    // format (nothing is registered then).
    bool readXmlWithTexture(const std::string& name, cocos2d::Texture2D* texture);
    // Forgets the sheet and removes from the engine's cache every frame on the
    // sheet's texture.
    void removeFramesByFile(const std::string& name);
    // Forgets every sheet; the engine drops the frames nothing else uses.
    void removeAllFrames();

private:
    SpriteManager() = default;

    void loadSheet(const std::string& name, const std::string& ext, bool fetched);
    void onTextureLoaded(const std::string& name, const std::string& image, cocos2d::Texture2D* texture);
    static void raiseEnded(const std::string& name);

    std::unordered_map<std::string, cocos2d::Map<std::string, cocos2d::SpriteFrame*>> sheetFrames;
    LivenessToken liveness;
};
