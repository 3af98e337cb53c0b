#pragma once
// Limits on a group of sounds played through AudioEngine::play2d: at most
// maxInstances at once (0: no limit) and at least minDelay seconds between
// two starts. Profiles are told apart by name.

#include <string>

namespace cocos2d {
namespace experimental {

class AudioProfile {
public:
    std::string name;
    unsigned int maxInstances = 0;
    double minDelay = 0.0;
};

} // namespace experimental
} // namespace cocos2d
