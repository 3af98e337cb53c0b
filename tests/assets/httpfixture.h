#pragma once
// Shared by the download tests: a loopback HTTP server, a scratch folder, a
// recorder of finished requests and a frame loop that steps the HTTP task list
// the way the application's update does, until a condition holds or a
// real-time deadline passes.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "assets/httpdownloader.h"
#include "assets/httpmanager.h"
#include "cocos2d.h"
#include "loopbackhttp/httpserver.h"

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
inline bool stepUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline = std::chrono::seconds(20))
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
        stepOneFrame();
        if (done()) return true;
    }
    return done();
}

inline void stepFrames(int count)
{
    for (int i = 0; i < count; ++i) stepOneFrame();
}

class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "quenmar-assets-XXXXXX").string();
        if (mkdtemp(pattern.data())) _path = pattern;
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        if (!_path.empty()) std::filesystem::remove_all(_path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return _path; }
    std::string file(const std::string& name) const { return _path + "/" + name; }

private:
    std::string _path;
};

// Also true for a dangling symbolic link.
inline bool pathExists(const std::string& path)
{
    std::error_code ignored;
    return std::filesystem::symlink_status(path, ignored).type() != std::filesystem::file_type::not_found;
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

inline std::string pattern(size_t size, char seed)
{
    std::string out(size, '\0');
    for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>(seed + (i * 7) % 23);
    return out;
}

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
