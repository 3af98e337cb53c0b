/*
 * Walks the arguments once, copying the values of the two options into the request and erasing
 * each pair; when an option is repeated, its last valid value wins.
 */
#include "launcher/screenshotrequest.h"

#include <cerrno>
#include <cstdlib>

#include "base/log.h"

ScreenshotRequest ScreenshotRequest::take(std::vector<std::string>& args)
{
    ScreenshotRequest request;
    for (size_t i = 0; i < args.size();) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "-screenshot" && hasValue) {
            request.path = args[i + 1];
        } else if (args[i] == "-screenshot-frames" && hasValue) {
            const std::string& text = args[i + 1];
            char* end = nullptr;
            // strtol reports overflow through errno, so it is cleared first; the check on end
            // refuses text such as "12x".
            errno = 0;
            const long frames = std::strtol(text.c_str(), &end, 10);
            if (!text.empty() && errno == 0 && *end == '\0' && frames >= 1 && frames <= MAX_FRAMES) {
                request.frames = int(frames);
            } else {
                cocos2d::log("Quenmar: bad -screenshot-frames %s, keeping %d", text.c_str(), request.frames);
            }
        } else {
            ++i;
            continue;
        }
        // i stays put: the next argument has moved into its place.
        args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
    }
    return request;
}
