#pragma once
// How a Downloader works: how many transfers at once, the time-out in seconds
// (for connecting, and the longest stretch without received bytes; never a
// limit on the whole transfer), and the suffix of the file written meanwhile.

#include <cstdint>
#include <string>

namespace cocos2d {
namespace network {

struct DownloaderHints {
    uint32_t countOfMaxProcessingTasks = 6;
    uint32_t timeoutInSeconds = 45;
    std::string tempFileNameSuffix = ".tmp";
};

} // namespace network
} // namespace cocos2d
