#pragma once
// The set-up world and bindings tests share: a Director with a 1136 x 640
// headless view, scratch resource and writable folders (the fetcher's nds/
// folder searched first, as the resource manager sets it up in the client),
// and a loopback HTTP server serving an art folder as the resource server.
// A fixture derives from it beside its test base and calls setUpWorld and
// tearDownWorld from its own SetUp and TearDown.

#include <string>

#include "assets/resourcefetcher.h"
#include "cocos2d.h"
#include "loopbackhttp/httpserver.h"
#include "patientdownloads.h"
#include "tempfolder.h"

namespace testsupport {

class ServedWorld {
protected:
    explicit ServedWorld(const std::string& prefix)
        : root(prefix + "-root"), writable(prefix + "-writable"), art(prefix + "-art")
    {
    }

    // False when the HTTP server cannot start.
    bool setUpWorld(const char* viewName)
    {
        cocos2d::Director::destroyInstance();
        director = cocos2d::Director::getInstance();
        director->setOpenGLView(cocos2d::GLViewHeadless::createWithRect(viewName, cocos2d::Rect(0, 0, 1136, 640)));
        director->runWithScene(cocos2d::Scene::create());
        director->stepFrame(0.0f);
        paths.redirect(root.path(), writable.path());
        if (!server.start()) return false;
        server.serveFolder(art.path());
        ResourceFetcher::setBaseUrl(server.url("/"));
        ResourceFetcher::setTimeoutSeconds(kPatientDownloadSeconds);
        cocos2d::FileUtils::getInstance()->addSearchPath(ResourceFetcher::getInstance()->getRoot(), true);
        return true;
    }

    void tearDownWorld()
    {
        ResourceFetcher::destroyInstance();
        ResourceFetcher::setBaseUrl("");
        ResourceFetcher::setTimeoutSeconds(ResourceFetcher::DEFAULT_TIMEOUT_SECONDS);
        server.stop();
        paths.restore();
        cocos2d::Director::destroyInstance();
        cocos2d::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    cocos2d::Director* director = nullptr;
    TempFolder root;
    TempFolder writable;
    TempFolder art;
    FilePathsRedirect paths;
    loopback::HttpServer server;
};

} // namespace testsupport
