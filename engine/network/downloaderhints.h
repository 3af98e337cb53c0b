#pragma once
// How a Downloader works: how many transfers at once, the time-out in seconds
// (for connecting, and the longest stretch without received bytes; never a
// limit on the whole transfer), the suffix of the file written meanwhile, and
// the longest body a transfer may write (0: no limit; a longer one fails and
// its partial file is removed, so a server cannot fill the disk).

#include <cstdint>
#include <string>

namespace cocos2d {
namespace network {

struct DownloaderHints {
    uint32_t countOfMaxProcessingTasks = 6;
    uint32_t timeoutInSeconds = 45;
    std::string tempFileNameSuffix = ".tmp";
    uint64_t maxBodyBytes = 0;
};

} // namespace network
} // namespace cocos2d
