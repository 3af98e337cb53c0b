#pragma once
// Shared by the resource tests: one Director for the whole run, a scratch
// writable folder and resource root per test, artwork made as PNG files, a
// loopback HTTP server serving an art folder, fresh resource manager and
// fetcher singletons per test, and a frame loop that steps the HTTP task list
// the way the application's update does, until a condition holds or a
// real-time deadline passes (the transfers run on real threads).

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "assets/animateclock.h"
#include "assets/cachemanager.h"
#include "assets/httpmanager.h"
#include "assets/resourcefetcher.h"
#include "assets/resourcemgr.h"
#include "cocos2d.h"
#include "loopbackhttp/httpserver.h"

namespace resourcestest {

class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "quenmar-resources-XXXXXX").string();
        if (mkdtemp(pattern.data())) _path = pattern + "/";
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        if (!_path.empty()) std::filesystem::remove_all(_path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // Ends in "/".
    const std::string& path() const { return _path; }
    std::string operator/(const std::string& relative) const { return _path + relative; }

private:
    std::string _path;
};

inline bool pathExists(const std::string& path)
{
    std::error_code ignored;
    return std::filesystem::symlink_status(path, ignored).type() != std::filesystem::file_type::not_found;
}

inline void writeFile(const std::string& path, const std::string& content)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// Holds one reference to a Ref for the test's scope.
template <class T>
class Held {
public:
    Held(T* object = nullptr) : _object(object)
    {
        if (_object) _object->retain();
    }
    ~Held() { reset(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    void reset()
    {
        if (_object) _object->release();
        _object = nullptr;
    }
    T* operator->() const { return _object; }
    T* get() const { return _object; }
    explicit operator bool() const { return _object != nullptr; }

private:
    T* _object;
};

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// A PNG of the given size (opaque, so premultiplication changes nothing).
inline bool writePng(const std::string& path, int width, int height)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = static_cast<unsigned char>(i);
        pixels[i + 1] = 80;
        pixels[i + 2] = 160;
        pixels[i + 3] = 255;
    }
    cocos2d::Image* image = new cocos2d::Image();
    const bool ok = image->initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), width, height, 8) &&
                    image->saveToFile(path, false);
    image->release();
    return ok;
}

inline void stepFrame(float dt = 1.0f / 60.0f)
{
    HttpManager::tick(HttpManager::getTaskList());
    cocos2d::Director::getInstance()->stepFrame(dt);
}

// Steps frames until done() holds or the real-time deadline passes. Each HTTP
// step waits up to a millisecond in libcurl; a short pause keeps the loop from
// spinning while other threads work.
inline bool stepUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline = std::chrono::seconds(30))
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
        stepFrame();
        if (done()) return true;
        std::this_thread::yield();
    }
    return done();
}

// Holds server answers until opened (server threads wait; the test never does).
class Gate {
public:
    ~Gate() { openAll(); }
    void open(const std::string& path)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _opened.push_back(path);
        _changed.notify_all();
    }
    void openAll()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _all = true;
        _changed.notify_all();
    }
    void wait(const std::string& path)
    {
        std::unique_lock<std::mutex> lock(_mutex);
        _changed.wait(lock, [&] {
            if (_all) return true;
            for (const std::string& p : _opened) {
                if (p == path) return true;
            }
            return false;
        });
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<std::string> _opened;
    bool _all = false;
};

class ResourcesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cocos2d::FileUtils* files = cocos2d::FileUtils::getInstance();
        savedRoot = files->getDefaultResourceRootPath();
        savedWritable = files->getWritablePath();
        savedPaths = files->getSearchPaths();
        files->setDefaultResourceRootPath(root.path());
        files->setWritablePath(writable.path());
        files->setSearchPaths({});
        ASSERT_TRUE(server.start());
        server.serveFolder(art.path());
        ResourceFetcher::setBaseUrl(server.url("/"));
        getAnimateClock()->total = 0.0;
    }

    void TearDown() override
    {
        gate.openAll();
        ResourceMgr::destroyInstance();
        ResourceFetcher::destroyInstance();
        ResourceFetcher::setBaseUrl("");
        // Lets the task list drop the resource manager's downloader.
        stepFrame();
        CacheManager::getInstance()->releaseAll();
        cocos2d::Director::getInstance()->getTextureCache()->removeAllTextures();
        server.stop();
        cocos2d::FileUtils* files = cocos2d::FileUtils::getInstance();
        files->setDefaultResourceRootPath(savedRoot);
        files->setWritablePath(savedWritable);
        files->setSearchPaths(savedPaths);
    }

    // A route that answers with the art file only once the gate opens for it.
    void holdUntilOpened(const std::string& relPath)
    {
        const std::string file = art / relPath;
        server.route("/" + relPath, [this, relPath, file](const loopback::HttpRequest&) {
            gate.wait(relPath);
            std::ifstream in(file, std::ios::binary);
            std::ostringstream content;
            content << in.rdbuf();
            return loopback::HttpReply::text(content.str(), "image/png");
        });
    }

    ScratchFolder root;
    ScratchFolder writable;
    ScratchFolder art;
    loopback::HttpServer server;
    Gate gate;
    std::string savedRoot;
    std::string savedWritable;
    std::vector<std::string> savedPaths;
};

} // namespace resourcestest
