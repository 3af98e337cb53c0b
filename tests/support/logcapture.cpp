/*
 * A sink registered for the object's lifetime appends the lines it receives to one vector, which
 * the reading methods share with it under a mutex.
 */
#include "logcapture.h"

namespace testsupport {

LogCapture::LogCapture()
{
    _sink = cocos2d::Log::addSink([this](const std::string& line) {
        std::lock_guard<std::mutex> lock(_mutex);
        _lines.push_back(line);
    });
}

LogCapture::~LogCapture() { cocos2d::Log::removeSink(_sink); }

std::vector<std::string> LogCapture::lines() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _lines;
}

void LogCapture::clear()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _lines.clear();
}

bool LogCapture::contains(const std::string& fragment) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    for (const auto& line : _lines) {
        // The fragment must lie within a single line; an empty one matches once any line is
        // stored.
        if (line.find(fragment) != std::string::npos) return true;
    }
    return false;
}

} // namespace testsupport
