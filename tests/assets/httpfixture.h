#pragma once
// Shared by the download tests: a loopback HTTP server, a scratch folder, a
// recorder of finished requests and a frame loop that steps the HTTP task list
// the way the application's update does, until a condition holds or a
// real-time deadline passes.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "assets/httpdownloader.h"
#include "assets/httpmanager.h"
#include "cocos2d.h"
#include "framestepping.h"
#include "loopbackhttp/httpserver.h"
#include "tempfolder.h"

namespace assetstest {

inline bool& insideTick()
{
    static bool inside = false;
    return inside;
}

// One frame: the HTTP task list's step, then the Director's frame (which
// drains the autorelease pool).
inline void stepOneFrame()
{
    insideTick() = true;
    HttpManager::tick(HttpManager::getTaskList());
    insideTick() = false;
    cocos2d::Director::getInstance()->stepFrame(1.0f / 60.0f);
}

// Each step waits at most a millisecond in libcurl, so the loop does not spin.
inline bool stepUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline = std::chrono::seconds(60))
{
    return testsupport::stepUntil([] { stepOneFrame(); }, done, deadline);
}

inline void stepFrames(int count)
{
    for (int i = 0; i < count; ++i) stepOneFrame();
}

// A scratch folder whose path has no "/" at the end.
class ScratchFolder {
public:
    ScratchFolder() : _path(_folder.path().substr(0, _folder.path().empty() ? 0 : _folder.path().size() - 1)) {}

    const std::string& path() const { return _path; }
    std::string file(const std::string& name) const { return _path + "/" + name; }

private:
    testsupport::TempFolder _folder{"quenmar-assets"};
    std::string _path;
};

using testsupport::pathExists;
using testsupport::pattern;
using testsupport::readFile;

struct Finished {
    std::string url;
    std::string localPath;
    std::string data;
    int size = 0;
    bool onMainThread = false;
    bool insideTick = false;
};

// Records every callback of one downloader.
class Recorder {
public:
    explicit Recorder(HttpDownloader& downloader) : _main(std::this_thread::get_id())
    {
        downloader.setCallback([this](const std::string& url, const std::string& localPath, const std::string& data,
                                      int size) {
            Finished f{url, localPath, data, size, std::this_thread::get_id() == _main, assetstest::insideTick()};
            calls.push_back(f);
            byUrl[url] = f;
            if (onFinished) onFinished(f);
        });
    }

    std::vector<Finished> calls;
    std::map<std::string, Finished> byUrl;
    std::function<void(const Finished&)> onFinished;

private:
    std::thread::id _main;
};

// A directly constructed downloader (listed, two references) that the test
// releases at the end; the next frame lets the task list destroy it.
class DownloaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        downloader = new HttpDownloader();
        recorder = std::make_unique<Recorder>(*downloader);
    }

    void TearDown() override
    {
        releaseDownloader();
        server.stop();
    }

    void releaseDownloader()
    {
        if (!downloader) return;
        downloader->release();
        downloader = nullptr;
        stepOneFrame();
    }

    loopback::HttpServer server;
    ScratchFolder folder;
    HttpDownloader* downloader = nullptr;
    std::unique_ptr<Recorder> recorder;
};

} // namespace assetstest
