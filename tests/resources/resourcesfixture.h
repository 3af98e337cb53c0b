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
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "assets/animateclock.h"
#include "assets/binmanager.h"
#include "assets/cachemanager.h"
#include "assets/httpmanager.h"
#include "assets/resourcefetcher.h"
#include "assets/resourcemgr.h"
#include "cocos2d.h"
#include "framestepping.h"
#include "loopbackhttp/httpserver.h"
#include "patientdownloads.h"
#include "tempfolder.h"

namespace resourcestest {

// A scratch folder (path ends in "/") and the file helpers of the test support.
class ScratchFolder : public testsupport::TempFolder {
public:
    ScratchFolder() : TempFolder("quenmar-resources") {}
};

using testsupport::pathExists;
using testsupport::readFile;
using testsupport::writeFile;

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

// A sprite-sheet plist of dirs x count frames of 4 x 4 pixels in a row, keyed
// direction * 10000 + frame (a frame table for BinManager::loadPlist).
inline std::string framePlist(int dirs, int count = 2)
{
    std::string frames;
    for (int d = 0; d < dirs; ++d) {
        for (int f = 0; f < count; ++f) {
            frames += "<key>" + std::to_string(d * 10000 + f) +
                      "</key><dict>"
                      "<key>x</key><integer>" +
                      std::to_string(f * 4) +
                      "</integer><key>y</key><integer>0</integer>"
                      "<key>width</key><integer>4</integer><key>height</key><integer>4</integer>"
                      "<key>offsetX</key><integer>0</integer><key>offsetY</key><integer>0</integer>"
                      "<key>originalWidth</key><integer>4</integer><key>originalHeight</key><integer>4</integer>"
                      "</dict>";
        }
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>frames</key><dict>" + frames +
           "</dict><key>metadata</key><dict><key>format</key><integer>0</integer></dict></dict></plist>";
}

inline void stepFrame(float dt = 1.0f / 60.0f)
{
    HttpManager::tick(HttpManager::getTaskList());
    cocos2d::Director::getInstance()->stepFrame(dt);
}

// A new scene, run in place of the running one (if any), after one frame.
inline cocos2d::Scene* runFreshScene()
{
    cocos2d::Scene* scene = cocos2d::Scene::create();
    cocos2d::Director* director = cocos2d::Director::getInstance();
    if (director->getRunningScene())
        director->replaceScene(scene);
    else
        director->runWithScene(scene);
    stepFrame();
    return scene;
}

// Steps frames until done() holds or the real-time deadline passes. Each HTTP
// step waits up to a millisecond in libcurl; a short pause keeps the loop from
// spinning while other threads work.
inline bool stepUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline = std::chrono::seconds(60))
{
    return testsupport::stepUntil([] { stepFrame(); }, done, deadline);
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
        filePaths.redirect(root.path(), writable.path());
        ASSERT_TRUE(server.start());
        server.serveFolder(art.path());
        ResourceFetcher::setBaseUrl(server.url("/"));
        ResourceFetcher::setTimeoutSeconds(testsupport::kPatientDownloadSeconds);
        getAnimateClock()->total = 0.0;
    }

    void TearDown() override
    {
        gate.openAll();
        ResourceMgr::destroyInstance();
        ResourceFetcher::destroyInstance();
        ResourceFetcher::setBaseUrl("");
        ResourceFetcher::setTimeoutSeconds(ResourceFetcher::DEFAULT_TIMEOUT_SECONDS);
        // Lets the task list drop the resource manager's downloader.
        stepFrame();
        // Sprites that frame released cancel their requests through a fresh
        // manager; it must not outlive this test's folders and server.
        ResourceMgr::destroyInstance();
        CacheManager::getInstance()->releaseAll();
        cocos2d::Director::getInstance()->getTextureCache()->removeAllTextures();
        server.stop();
        filePaths.restore();
    }

    // A frame table of the shared BinManager from a plist of dirs directions
    // (two 4 x 4 frames each) beside its 8 x 4 picture: stem + ".plist", ".png".
    void addFrameTable(int type, const std::string& stem, int dirs)
    {
        writeFile(root / (stem + ".plist"), framePlist(dirs));
        ASSERT_TRUE(writePng(root / (stem + ".png"), 8, 4));
        BinManager::getInstance()->loadPlist(type, stem);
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
    testsupport::FilePathsRedirect filePaths;
};

} // namespace resourcestest
