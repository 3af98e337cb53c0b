/*
 * Checks how long an HttpDownloader lives and how the manager's task list shares its ownership.
 * The list holds a reference next to the creator's, so releasing the creator's share does not
 * destroy the object at once. The next frame step drops it from the list, which also stops its
 * running requests.
 */
#include <algorithm>
#include <cstdio>
#include <string>

#include "httpfixture.h"
#include "logcapture.h"

using loopback::HttpReply;
using namespace assetstest;

namespace {

bool listed(HttpTask* task)
{
    const HttpManager::TaskList& list = HttpManager::getTaskList();
    return std::find(list.begin(), list.end(), task) != list.end();
}

std::string pointerText(const char* format, const void* p)
{
    char text[96];
    std::snprintf(text, sizeof text, format, p);
    return text;
}

} // namespace

TEST(HttpManagerTest, ADirectlyMadeDownloaderIsListedUntilItsCreatorReleasesIt)
{
    auto* downloader = new HttpDownloader();
    // One reference belongs to the creator and one to the task list.
    EXPECT_EQ(2u, downloader->getReferenceCount());
    EXPECT_EQ(1, downloader->interval);
    EXPECT_TRUE(listed(downloader));
    stepFrames(3);
    EXPECT_TRUE(listed(downloader));

    testsupport::LogCapture log;
    downloader->release();
    EXPECT_TRUE(listed(downloader));
    // The text is built before the step, while the pointer still refers to a live object.
    const std::string line = pointerText("HttpManager:release %p", downloader);
    stepOneFrame();
    EXPECT_FALSE(listed(downloader));
    EXPECT_TRUE(log.contains(line));
}

TEST(HttpManagerTest, CreateKeepsOneReferenceBeyondTheList)
{
    testsupport::LogCapture log;
    HttpDownloader* downloader = HttpDownloader::create();
    ASSERT_NE(nullptr, downloader);
    EXPECT_TRUE(log.contains(pointerText("HttpDownloader:create %p", downloader)));
    // If create left its reference to the pool, the count would have fallen to one by now.
    stepFrames(3); // the autorelease pool is drained
    EXPECT_EQ(2u, downloader->getReferenceCount());
    EXPECT_TRUE(listed(downloader));
    EXPECT_FALSE(log.contains("HttpManager:release"));
}

TEST(HttpManagerTest, DestroyingADownloaderStopsItsRequestsWithoutCallbacks)
{
    loopback::HttpServer server;
    ASSERT_TRUE(server.start());
    server.route("/stall", HttpReply::stalled(pattern(5000, 'q'), 500));
    ScratchFolder folder;
    auto* downloader = new HttpDownloader();
    int calls = 0;
    downloader->setCallback([&](const std::string&, const std::string&, const std::string&, int) { ++calls; });
    ASSERT_TRUE(downloader->addRequest(server.url("/stall"), folder.file("partial"), 0));
    ASSERT_TRUE(stepUntil([&] { return downloader->getDownloadSize() >= 500; }));

    testsupport::LogCapture log;
    downloader->release();
    stepFrames(2);
    EXPECT_EQ(0, calls);
    EXPECT_TRUE(log.contains("http-download:stopRequest: " + server.url("/stall")));
    // Stopping this way keeps the partial file, as delRequest does, with the 500 bytes received.
    EXPECT_EQ(500u, readFile(folder.file("partial")).size());
}
