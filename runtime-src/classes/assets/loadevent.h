#pragma once
// One listener waiting for a texture of the CacheManager. It is made inactive;
// the requester sets it active at once and clears the flag to cancel. Only an
// active event is called, at most once.

#include <functional>
#include <string>

#include "cocos2d.h"

class LoadEvent : public cocos2d::Ref {
public:
    using Listener = std::function<void(const std::string& path, cocos2d::Texture2D* texture)>;

    // New autoreleased event, inactive.
    static LoadEvent* create(const std::string& path, const Listener& listener);

    const std::string& getPath() const { return path; }
    bool isActive() const { return active; }
    void setActive(bool on) { active = on; }

    Listener listener;
    std::string path;
    bool active = false;

private:
    LoadEvent(const std::string& eventPath, const Listener& eventListener);
};
