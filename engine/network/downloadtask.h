#pragma once
// One download as its callbacks see it: what was asked for, and the caller's identifier.

#include <string>

namespace cocos2d {
namespace network {

class DownloadTask final {
public:
    // Error codes passed to Downloader::onTaskError.
    static constexpr int ERROR_NO_ERROR = 0;
    static constexpr int ERROR_INVALID_PARAMS = -1;
    static constexpr int ERROR_FILE_OP_FAILED = -2;
    static constexpr int ERROR_IMPL_INTERNAL = -3;

    std::string identifier;
    std::string requestURL;
    std::string storagePath;
};

} // namespace network
} // namespace cocos2d
