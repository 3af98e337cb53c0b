/*
 * Points the resource fetcher at a local server for the length of one test, so that entering a map
 * can fetch real files over HTTP. A test builds its message with enter() and then runs frames
 * through stepUntil() until the result shows. The fetcher's base URL and timeout are static, so
 * TearDown puts them back for later tests.
 */
#pragma once
// Enter-map tests: the message fixture with scratch resource and writable
// folders, a loopback HTTP server serving an art folder as the resource
// server, and an own role (id 9) with its noting avatar.

#include <chrono>
#include <functional>
#include <string>

#include "assets/resourcefetcher.h"
#include "framestepping.h"
#include "loopbackhttp/httpserver.h"
#include "netmessagefixture.h"
#include "patientdownloads.h"
#include "tempfolder.h"

namespace worldtest {

// One zero byte for each of the 6 x 4 = 24 cells, so no cell is blocked.
inline const MapFileWriter kMap(6, 4, MapFileWriter::runsOf(std::vector<uint8_t>(24)));

class EnterMapTest : public NetMessageTest {
protected:
    void SetUp() override
    {
        NetMessageTest::SetUp();
        paths.redirect(root.path(), writable.path());
        // A failed start ends SetUp here, but TearDown still runs.
        ASSERT_TRUE(server.start());
        server.serveFolder(art.path());
        ResourceFetcher::setBaseUrl(server.url("/"));
        ResourceFetcher::setTimeoutSeconds(testsupport::kPatientDownloadSeconds);
        cocos2d::FileUtils::getInstance()->addSearchPath(ResourceFetcher::getInstance()->getRoot(), true);
        addGhost(9, GHOST_TYPE_MAIN_PLAYER);
        client()->mainId = 9;
        // The lookup finds the role only because addGhost has already filed it.
        client()->mainGhost = client()->getGhostByID(9);
    }

    void TearDown() override
    {
        resetWorld();
        // Goes before the server stops, while its address still answers.
        ResourceFetcher::destroyInstance();
        ResourceFetcher::setBaseUrl("");
        ResourceFetcher::setTimeoutSeconds(ResourceFetcher::DEFAULT_TIMEOUT_SECONDS);
        server.stop();
        paths.restore();
        NetMessageTest::TearDown();
    }

    Msg enter(const std::string& mapId, const std::string& file, int switchBits, int x = 7, int y = 8, int dir = 3)
    {
        Msg msg(0x7F00);
        // The chained calls fix the field order of the message.
        msg.str(mapId).i32(x).i32(y).i32(dir).i32(12).str(file).str("Name").i32(switchBits).i32(0).i32(0);
        return msg;
    }

    bool stepUntil(const std::function<bool()>& done)
    {
        return testsupport::stepUntil([this] { frame(); }, done, std::chrono::seconds(60));
    }

    testsupport::TempFolder root{"quenmar-entermap-root"};
    testsupport::TempFolder writable{"quenmar-entermap-writable"};
    testsupport::TempFolder art{"quenmar-entermap-art"};
    testsupport::FilePathsRedirect paths;
    // Declared after art, so it is destroyed before the folder it serves.
    loopback::HttpServer server;
};

} // namespace worldtest
