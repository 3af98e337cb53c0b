#pragma once
// Demo tooling: "-screenshot FILE" asks the client to save one drawn frame as
// PNG and end, the DEFAULT_FRAMES-th unless "-screenshot-frames N" (1 to
// 100000) names another. scripts/run uses it without a display. Both options
// are taken out of the arguments before the launch options see them.

#include <string>
#include <vector>

class ScreenshotRequest {
public:
    // About four seconds at 60 frames a second: enough for the demo to
    // connect, enter its map and show the first exchange of blows.
    static constexpr int DEFAULT_FRAMES = 240;
    static constexpr int MAX_FRAMES = 100000;

    // Removes the two options (with their values) from args; a bad frame
    // count is logged and the default kept.
    static ScreenshotRequest take(std::vector<std::string>& args);

    bool isRequested() const { return !path.empty(); }

    std::string path;
    int frames = DEFAULT_FRAMES;
};
