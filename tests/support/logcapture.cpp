#include "logcapture.h"

namespace testsupport {

LogCapture::LogCapture()
{
    _sink = cocos2d::Log::addSink([this](const std::string& line) { _lines.push_back(line); });
}

LogCapture::~LogCapture() { cocos2d::Log::removeSink(_sink); }

bool LogCapture::contains(const std::string& fragment) const
{
    for (const auto& line : _lines) {
        if (line.find(fragment) != std::string::npos) return true;
    }
    return false;
}

} // namespace testsupport
