#pragma once
// Lets deferred work (a texture load, a fetch) learn whether the object that
// started it is still there: the object keeps a token, the work keeps a
// watch on it, and the watch expires with the object. Copying an owner gives
// the copy a token of its own.

#include <memory>

class LivenessToken {
public:
    using Watch = std::weak_ptr<const bool>;

    LivenessToken() = default;
    LivenessToken(const LivenessToken&) {}
    LivenessToken& operator=(const LivenessToken&) { return *this; }

    Watch watch() const { return _alive; }
    static bool alive(const Watch& watch) { return !watch.expired(); }

private:
    std::shared_ptr<const bool> _alive = std::make_shared<const bool>(true);
};
