// The fetcher against the loopback HTTP server serving an art folder.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "assets/picturelimits.h"
#include "logcapture.h"
#include "loopbackhttp/hostilehttp.h"
#include "resourcesfixture.h"

using namespace resourcestest;

namespace {

// Each test calls fetch() and reads the outcome from answers, where record() appends one tagged
// string per callback, so results and their order are compared together. Answers that need a
// transfer are awaited with stepUntil(); those due at once are checked right after fetch()
// returns, with no frame in between. The server's request counts then tell a path that was
// downloaded from one answered locally.
class ResourceFetcherTest : public ResourcesTest {
protected:
    void SetUp() override
    {
        ResourcesTest::SetUp();
        fetcher = ResourceFetcher::getInstance();
        // The resource manager puts nds/ there in the client; the fetcher alone does not.
        cocos2d::FileUtils::getInstance()->addSearchPath(fetcher->getRoot(), true);
    }

    // Records each answer as "<tag>:<1|0>".
    ResourceFetcher::Callback record(const std::string& tag)
    {
        // The tag is captured by value because the callback may run long after record() has
        // returned.
        return [this, tag](bool present) { answers.push_back(tag + (present ? ":1" : ":0")); };
    }

    ResourceFetcher* fetcher = nullptr;
    // Filled without a lock, so the callbacks must run on the thread that steps the frames and
    // reads it.
    std::vector<std::string> answers;
};

} // namespace

TEST_F(ResourceFetcherTest, APresentFileIsAnsweredBeforeFetchReturnsWithoutADownload)
{
    ASSERT_TRUE(writePng(root / "map/1.png", 2, 2));
    fetcher->fetch("map/1.png", record("a"));
    // No frame has been stepped yet, so a callback put off to the next frame would fail here.
    EXPECT_EQ(std::vector<std::string>{"a:1"}, answers);
    EXPECT_EQ(0u, server.requestCount());
}

TEST_F(ResourceFetcherTest, MergedCallersShareOneDownloadIntoNdsAndAreAnsweredInOrder)
{
    ASSERT_TRUE(writePng(art / "map/deep/tile.png", 4, 4));
    fetcher->fetch("map/deep/tile.png", record("a"));
    fetcher->fetch("map/deep/tile.png", record("b"));
    fetcher->fetch("map/deep/tile.png", nullptr);  // an empty callback: nothing to call
    EXPECT_TRUE(answers.empty());

    // Three callers, but only two answers to wait for, since the third passed no callback.
    ASSERT_TRUE(stepUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ((std::vector<std::string>{"a:1", "b:1"}), answers);
    EXPECT_EQ(1u, server.requestCount("/map/deep/tile.png"));
    EXPECT_TRUE(pathExists(writable / "nds/map/deep/tile.png"));

    // The file now lies under the fetcher's root, so this call is answered inside fetch() and the
    // count stays at 1.
    fetcher->fetch("map/deep/tile.png", record("c"));
    EXPECT_EQ("c:1", answers.back());
    EXPECT_EQ(1u, server.requestCount("/map/deep/tile.png"));
}

TEST_F(ResourceFetcherTest, AFailedPathFailsAtOnceAfterwardsEvenAfterOtherSuccesses)
{
    server.route("/gone.png", loopback::HttpReply::withStatus(404));
    ASSERT_TRUE(writePng(art / "fine.png", 2, 2));
    fetcher->fetch("gone.png", record("a"));
    fetcher->fetch("gone.png", record("b"));
    ASSERT_TRUE(stepUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ((std::vector<std::string>{"a:0", "b:0"}), answers);

    // A success on another path comes in between to show that it does not clear the failure kept
    // for gone.png.
    fetcher->fetch("fine.png", record("fine"));
    ASSERT_TRUE(stepUntil([&] { return answers.size() == 3; }));
    EXPECT_EQ("fine:1", answers.back());

    fetcher->fetch("gone.png", record("c"));
    EXPECT_EQ("c:0", answers.back());
    EXPECT_EQ(1u, server.requestCount("/gone.png"));
}

TEST_F(ResourceFetcherTest, AnEmptyDownloadFailsLikeA404AndLeavesNoFile)
{
    server.route("/blank.png", loopback::HostileHttp::emptyOk());
    fetcher->fetch("blank.png", record("a"));
    ASSERT_TRUE(stepUntil([&] { return answers.size() == 1; }));
    EXPECT_EQ("a:0", answers.back());
    // A stored empty file would make the next fetch() find the path present and answer true.
    EXPECT_FALSE(pathExists(writable / "nds/blank.png"));

    fetcher->fetch("blank.png", record("b"));
    EXPECT_EQ("b:0", answers.back());
    EXPECT_EQ(1u, server.requestCount("/blank.png"));
}

TEST_F(ResourceFetcherTest, ARejectedDownloadIsRemovedAndFailsForTheRun)
{
    ASSERT_TRUE(writePng(art / "odd.png", 2, 2));
    ASSERT_TRUE(writePng(root / "local.png", 2, 2));
    fetcher->fetch("odd.png", record("a"));
    ASSERT_TRUE(stepUntil([&] { return answers.size() == 1; }));
    // Checked first, because the later test for removal would also pass if the file had never been
    // stored.
    ASSERT_TRUE(pathExists(writable / "nds/odd.png"));

    EXPECT_TRUE(fetcher->rejectDownloaded("odd.png"));
    EXPECT_FALSE(pathExists(writable / "nds/odd.png"));
    // The server still has odd.png, so only the remembered rejection can give this immediate false
    // without a second request.
    fetcher->fetch("odd.png", record("b"));
    EXPECT_EQ("b:0", answers.back());
    EXPECT_EQ(1u, server.requestCount("/odd.png"));
    // A file that was not downloaded is left where it is.
    EXPECT_FALSE(fetcher->rejectDownloaded("local.png"));
    EXPECT_TRUE(pathExists(root / "local.png"));
}

TEST_F(ResourceFetcherTest, PathsThatWouldLeaveNdsAreRefusedWithoutARequest)
{
    testsupport::LogCapture log;
    // These cover a step up at the start, a step up after a folder, an absolute path, a drive
    // letter and backslashes. In "a/../../x.png" the first ".." only cancels "a"; the second one
    // leaves nds/.
    const std::vector<std::string> refused = {"../x.png", "a/../../x.png", "/abs/x.png", "C:\\x.png", "a\\..\\..\\x"};
    for (const std::string& path : refused) fetcher->fetch(path, record(path));
    ASSERT_EQ(refused.size(), answers.size());
    for (size_t i = 0; i < refused.size(); ++i) EXPECT_EQ(refused[i] + ":0", answers[i]);
    stepFrame();
    EXPECT_EQ(0u, server.requestCount());
    EXPECT_TRUE(log.contains("ResourceFetcher::fetch refused path:../x.png"));
    // This is where "../x.png" would land when resolved from nds/.
    EXPECT_FALSE(pathExists(writable / "x.png"));
}

TEST_F(ResourceFetcherTest, WithoutAnAddressItAnswersFalseAndMarksNothingFailed)
{
    ASSERT_TRUE(writePng(art / "later.png", 2, 2));
    const std::string address = ResourceFetcher::getBaseUrl();
    ResourceFetcher::setBaseUrl("");
    {
        // Callers ask again every frame: the path is said once.
        testsupport::LogCapture log;
        fetcher->fetch("later.png", record("a"));
        fetcher->fetch("later.png", nullptr);
        fetcher->fetch("later.png", nullptr);
        EXPECT_EQ(std::vector<std::string>{"a:0"}, answers);
        ASSERT_EQ(1u, log.lines().size()) << testing::PrintToString(log.lines());
        EXPECT_NE(std::string::npos, log.lines()[0].find("no resource server address (-resource-url) for: later.png"));
    }

    // An address without its final "/" gets one.
    ASSERT_EQ('/', address.back());
    // Cuts the last character off, so the comparison below holds only if setBaseUrl() puts the "/"
    // back.
    ResourceFetcher::setBaseUrl(address.substr(0, address.size() - 1));
    EXPECT_EQ(address, ResourceFetcher::getBaseUrl());
    // The same path succeeds now, so the false given without an address was not remembered, unlike
    // the one after a 404.
    fetcher->fetch("later.png", record("b"));
    ASSERT_TRUE(stepUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ("b:1", answers.back());
}

TEST_F(ResourceFetcherTest, ADownloadFailingItsChecksIsNeverSeenUnderItsOwnName)
{
    // Tiles at 512 x 256 may be 1024 x 512.
    const cocos2d::ImageLimit tile = PictureLimits::tile(512, 256);
    // kept says whether the file must end up under its own name; logged is the text expected
    // exactly once for a refused file and is not looked at for a kept one.
    struct Case {
        std::string path;
        loopback::HttpReply reply;
        bool kept;
        std::string logged;
    };
    // The last two cases sit on either side of the limit: a width of 1025 is refused, while 1024 x
    // 512 is still allowed.
    const std::vector<Case> cases = {
        {"t/empty.jpg", loopback::HostileHttp::emptyOk(), false, "t/empty.jpg came empty"},
        {"t/garbage.jpg", loopback::HttpReply::text("<html>busy</html>", "image/jpeg"), false,
         "t/garbage.jpg does not decode"},
        {"t/huge.jpg", loopback::HostileHttp::picture(8192, 8192), false,
         "t/huge.jpg.part: 8192 x 8192 is over the limit of 1024 x 512"},
        {"t/over.png", loopback::HostileHttp::picture(1025, 512), false,
         "t/over.png.part: 1025 x 512 is over the limit of 1024 x 512"},
        {"t/at.png", loopback::HostileHttp::picture(1024, 512), true, ""},
    };
    // Another thread looks for the own names all along: the transfer thread
    // renames files, so frames alone could miss a file's short stay.
    std::atomic<bool> watching{true};
    std::mutex seenMutex;
    // Only the watcher writes this, and the test reads it after join().
    std::set<std::string> seen;
    std::thread watcher([&] {
        while (watching) {
            for (const Case& c : cases) {
                if (!std::filesystem::exists(writable / ("nds/" + c.path))) continue;
                std::lock_guard<std::mutex> lock(seenMutex);
                seen.insert(c.path);
            }
        }
    });

    testsupport::LogCapture log;
    for (const Case& c : cases) {
        server.route("/" + c.path, c.reply);
        fetcher->fetch(c.path, record(c.path), tile);
    }
    // The result is stored and asserted after join(): a failing ASSERT here would leave the
    // function with the thread still joinable, and its destructor would end the whole process.
    const bool answered = stepUntil([&] { return answers.size() == cases.size(); });
    watching = false;
    watcher.join();
    ASSERT_TRUE(answered);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The transfers may end in any order, so each answer is searched for instead of compared
        // by index.
        EXPECT_NE(answers.end(), std::find(answers.begin(), answers.end(), c.path + (c.kept ? ":1" : ":0")));
        EXPECT_EQ(c.kept, seen.count(c.path) == 1);
        EXPECT_EQ(c.kept, pathExists(writable / ("nds/" + c.path)));
        // The staged name must be free in both outcomes: renamed away for a kept file, removed for
        // a refused one.
        EXPECT_FALSE(pathExists(writable / ("nds/" + c.path + ResourceFetcher::STAGED_SUFFIX)));
        EXPECT_EQ(1u, server.requestCount("/" + c.path));
        if (!c.kept) {
            size_t lines = 0;
            // The comparison adds 0 or 1, which counts the lines that contain the expected text.
            for (const std::string& line : log.lines()) lines += line.find(c.logged) != std::string::npos;
            EXPECT_EQ(1u, lines) << testing::PrintToString(log.lines());
            // Failed for the run: answered at once, without a request.
            fetcher->fetch(c.path, record("again"));
            EXPECT_EQ("again:0", answers.back());
        }
    }
    // The picture that passed was decoded once, from its staged file, and
    // waits in the cache under its own name.
    cocos2d::Texture2D* kept =
        cocos2d::Director::getInstance()->getTextureCache()->getTextureForKeyEx(writable / "nds/t/at.png");
    ASSERT_NE(nullptr, kept);
    EXPECT_EQ(1024, kept->getPixelsWide());
}

TEST_F(ResourceFetcherTest, AStagedFileLeftByAKilledRunIsReplacedByTheNextDownload)
{
    ASSERT_TRUE(writePng(art / "map/left.png", 4, 2));
    writeFile(writable / "nds/map/left.png.part", "half a picture");
    fetcher->fetch("map/left.png", record("a"));
    ASSERT_TRUE(stepUntil([&] { return answers.size() == 1; }));
    EXPECT_EQ("a:1", answers[0]);
    // Comparing whole files shows that the old bytes were neither taken as the picture nor left in
    // front of the new ones.
    EXPECT_EQ(readFile(art / "map/left.png"), readFile(writable / "nds/map/left.png"));
    EXPECT_FALSE(pathExists(writable / "nds/map/left.png.part"));
}
