#pragma once
// One line of "biz/action.diz" or "biz/effect.diz": the step sequence of an
// effect or action, and the sound cue "biz/sound.diz" gives it.

#include <cstdint>
#include <string>
#include <vector>

class EffectInfo {
public:
    int32_t id = 0;
    int16_t param = 0;
    int16_t stepCount = 0;
    std::vector<int16_t> frameSteps;  // frame per step; negative hides the effect
    std::string soundName;
    int16_t soundStep = 0;
};
