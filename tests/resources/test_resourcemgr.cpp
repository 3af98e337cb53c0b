// The resource manager: requests, the pump, downloads through temp/ into nds/
// from the loopback HTTP server, retries, and texture-use records.
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "logcapture.h"
#include "loopbackhttp/hostilehttp.h"
#include "resourcesfixture.h"

using namespace resourcestest;
using cocos2d::Texture2D;

namespace {

// One call of a completion as the test saw it. The texture pointer is not retained here, so it may
// be read only while something else, such as the texture cache, keeps the texture alive.
struct Completion {
    int requestId = 0;
    std::string relPath;
    bool ok = false;
    Texture2D* texture = nullptr;
    bool onMainThread = false;
};

// Tests ask through request(), step frames so that the pump delivers, and read the calls from done
// in the order they came. Where a state during a transfer matters, the server's reply is held at
// the gate until the test has looked at the counters and files, then let go. Since done has no
// lock, completions must run on the thread that steps the frames.
class ResourceMgrTest : public ResourcesTest {
protected:
    void SetUp() override
    {
        ResourcesTest::SetUp();
        mgr = ResourceMgr::getInstance();
    }

    // Asks for path under key; the completion is recorded under the request id.
    int request(const std::string& key, const std::string& path)
    {
        // The completion needs an id that asyncLoadRes() returns only after it has taken the
        // callback, so both share this slot and it is filled in afterwards. A completion run
        // inside asyncLoadRes() would record the id 0.
        auto slot = std::make_shared<int>(0);
        const int id = mgr->asyncLoadRes(key, path, 0, 0, [this, slot](const std::string& rel, bool ok, Texture2D* tex) {
            done.push_back({*slot, rel, ok, tex, std::this_thread::get_id() == mainThread});
        });
        *slot = id;
        return id;
    }

    // Requests that were never answered have no entry, so the size of the map is the number of
    // different requests answered.
    std::map<int, int> callsPerRequest() const
    {
        std::map<int, int> calls;
        for (const Completion& c : done) ++calls[c.requestId];
        return calls;
    }

    ResourceMgr* mgr = nullptr;
    std::vector<Completion> done;
    std::thread::id mainThread = std::this_thread::get_id();
};

} // namespace

TEST_F(ResourceMgrTest, PutsNdsThenTempInFrontOfTheSearchPaths)
{
    const std::vector<std::string> paths = cocos2d::FileUtils::getInstance()->getSearchPaths();
    ASSERT_GE(paths.size(), 2u);
    // Search paths are tried in order, so a file in nds/ is found before one of the same name in
    // temp/, and both before the paths behind them.
    EXPECT_EQ(writable / "nds/", paths[0]);
    EXPECT_EQ(writable / "temp/", paths[1]);
}

TEST_F(ResourceMgrTest, APresentFileIsMadeAtOnceButDeliveredByThePumpToEveryMergedRequest)
{
    ASSERT_TRUE(writePng(root / "cloth/501.png", 4, 4));
    const int first = request("cloth/501.png", "cloth/501.png");
    // Requests merge by key. The second path is never looked at, which is why a file that does not
    // exist can still succeed here.
    const int second = request("cloth/501.png", "other/ignored.png");
    EXPECT_EQ(first + 1, second);
    EXPECT_NE(nullptr, cocos2d::Director::getInstance()->getTextureCache()->getTextureForKeyEx(root / "cloth/501.png"));
    EXPECT_TRUE(done.empty()) << "never inside asyncLoadRes";
    EXPECT_TRUE(mgr->isPumpScheduled());

    stepFrame();
    // One frame delivers both completions, in the order in which they were requested.
    ASSERT_EQ(2u, done.size());
    EXPECT_EQ(first, done[0].requestId);
    EXPECT_EQ(second, done[1].requestId);
    for (const Completion& c : done) {
        EXPECT_EQ("cloth/501.png", c.relPath) << "the first request's path";
        EXPECT_TRUE(c.ok);
        EXPECT_NE(nullptr, c.texture);
    }
    EXPECT_EQ(0, mgr->getPendingCount());
    EXPECT_EQ(0u, server.requestCount());
}

TEST_F(ResourceMgrTest, AMissingTextureIsDownloadedThroughTempIntoNdsLoadedAndDeliveredOnceOnTheMainThread)
{
    ASSERT_TRUE(writePng(art / "cloth/a/b.png", 8, 4));
    ASSERT_TRUE(writePng(art / "effect/c.jpg.png", 2, 2));
    EXPECT_EQ("cloth/a/b.temppng", ResourceMgr::tempNameFor("cloth/a/b.png"));
    EXPECT_EQ("x/y.tempjpg", ResourceMgr::tempNameFor("x/y.jpg"));
    // Holding the reply keeps the transfer open long enough to see its temporary file.
    holdUntilOpened("cloth/a/b.png");

    request("cloth/a/b.png", "cloth/a/b.png");
    request("cloth/a/b.png", "cloth/a/b.png");
    request("cloth/a/b.png", "cloth/a/b.png");
    ASSERT_TRUE(stepUntil([&] { return server.requestCount("/cloth/a/b.png") == 1; }));
    // The transfer writes under its temporary name while it runs.
    ASSERT_TRUE(stepUntil([&] { return pathExists(writable / "temp/cloth/a/b.temppng"); }));
    gate.open("cloth/a/b.png");
    ASSERT_TRUE(stepUntil([&] { return done.size() == 3; }));

    EXPECT_TRUE(pathExists(writable / "nds/cloth/a/b.png"));
    EXPECT_FALSE(pathExists(writable / "temp/cloth/a/b.temppng"));
    for (const Completion& c : done) {
        EXPECT_TRUE(c.ok);
        ASSERT_NE(nullptr, c.texture);
        // The picture on the server is 8 x 4, so this width shows that the texture was decoded
        // from the downloaded file.
        EXPECT_EQ(8, c.texture->getPixelsWide());
        EXPECT_TRUE(c.onMainThread);
    }
    EXPECT_EQ(1u, server.requestCount("/cloth/a/b.png"));

    // A ".jpg" before the extension once lost its way back from the temporary name.
    request("effect/c.jpg.png", "effect/c.jpg.png");
    // The file ends in nds/ as c.jpg.png, so the temporary name must be turned back at the last
    // extension only and the inner ".jpg" left as it is.
    ASSERT_TRUE(stepUntil([&] { return done.size() == 4; }));
    EXPECT_TRUE(done.back().ok);
    EXPECT_TRUE(pathExists(writable / "nds/effect/c.jpg.png"));
    // Extra frames give a second delivery the chance to happen before the count is checked.
    for (int i = 0; i < 5; ++i) stepFrame();
    EXPECT_EQ(4u, done.size()) << "no completion runs twice";
}

TEST_F(ResourceMgrTest, ANotFoundIsAttemptedExactlyTenTimesThenDeliveredAsFailed)
{
    testsupport::LogCapture log;
    server.route("/cloth/404.png", loopback::HttpReply::withStatus(404));
    request("cloth/404.png", "cloth/404.png");
    ASSERT_TRUE(stepUntil([&] { return done.size() == 1; }));
    EXPECT_FALSE(done[0].ok);
    EXPECT_EQ(nullptr, done[0].texture);
    EXPECT_EQ(10u, server.requestCount("/cloth/404.png"));
    // Tries 1 to 9 each log their number; the tenth ends the series and logs no "times:" of its
    // own.
    for (int attempt = 1; attempt < 10; ++attempt)
        EXPECT_TRUE(log.contains("ResourceMgr::download fail:cloth/404.png, times:" + std::to_string(attempt))) << attempt;
    EXPECT_FALSE(log.contains("times:10"));
    EXPECT_TRUE(log.contains("ResourceMgr::download fail:cloth/404.png"));
    EXPECT_FALSE(pathExists(writable / "nds/cloth/404.png"));
    EXPECT_EQ(0, mgr->getDownloadsInFlight());
}

TEST_F(ResourceMgrTest, APathThatWouldLeaveTheWritableFoldersIsRefusedWithoutARequest)
{
    testsupport::LogCapture log;
    // From nds/ or temp/ this path would lead to x.png directly in the writable folder, which is
    // checked at the end.
    request("../x.png", "../x.png");
    request("/abs.png", "/abs.png");
    ASSERT_TRUE(stepUntil([&] { return done.size() == 2; }));
    for (const Completion& c : done) EXPECT_FALSE(c.ok);
    EXPECT_EQ(0u, server.requestCount());
    EXPECT_TRUE(log.contains("ResourceMgr::asyncLoadRes refused path:../x.png"));
    EXPECT_FALSE(pathExists(writable / "x.png"));
}

TEST_F(ResourceMgrTest, TwoHundredRequestsForFiftyPathsAllCompleteExactlyOnce)
{
    std::vector<std::string> paths;
    for (int i = 0; i < 50; ++i) {
        const std::string path = "wing/" + std::to_string(i) + ".png";
        // Half are present, half come from the server.
        ASSERT_TRUE(writePng((i % 2 ? root : art) / path, 2 + i % 3, 2));
        paths.push_back(path);
    }
    // Four rounds over 50 paths give 200 requests, and the four requests for a path share one key.
    std::vector<int> ids;
    for (int round = 0; round < 4; ++round) {
        for (const std::string& path : paths) ids.push_back(request(path, path));
    }
    // Waits for at least 200, not exactly 200, so that a surplus completion does not hang the wait
    // but shows up in the counts below.
    ASSERT_TRUE(stepUntil([&] { return done.size() >= 200 && mgr->getPendingCount() == 0; }, std::chrono::seconds(60)));
    for (int i = 0; i < 10; ++i) stepFrame();

    // 200 different ids with one call each mean that no request was lost and none was answered
    // twice.
    const std::map<int, int> calls = callsPerRequest();
    ASSERT_EQ(200u, calls.size());
    for (int id : ids) EXPECT_EQ(1, calls.at(id)) << id;
    for (const Completion& c : done) EXPECT_TRUE(c.ok) << c.relPath;
    // The even numbers are the ones written to the served folder; four requests for each of them
    // cost one download.
    for (int i = 0; i < 50; i += 2) EXPECT_EQ(1u, server.requestCount("/" + paths[i])) << paths[i];
}

TEST_F(ResourceMgrTest, AtMostTwoDownloadsRunAndTheThirdStartsOnlyAfterOneEnds)
{
    for (const char* path : {"mount/1.png", "mount/2.png", "mount/3.png"}) {
        ASSERT_TRUE(writePng(art / path, 2, 2));
        holdUntilOpened(path);
        request(path, path);
    }
    // Both replies are held at the gate, so the two downloads stay in flight until the test opens
    // one.
    ASSERT_TRUE(stepUntil([&] { return server.requestCount() == 2 && mgr->getDownloadsInFlight() == 2; }));
    // Several passes of the download thread go by with two in flight.
    const int passes = mgr->getDownloadPasses();
    // Without waiting for further passes, a count of 2 could merely mean that the thread had not
    // got to the third path yet.
    ASSERT_TRUE(stepUntil([&] { return mgr->getDownloadPasses() >= passes + 4; }));
    EXPECT_EQ(2u, server.requestCount());
    EXPECT_EQ(0u, server.requestCount("/mount/3.png"));
    EXPECT_EQ(1, mgr->getDownloadsQueued());

    // Frees one of the two places while mount/2.png is still held, so the third download can only
    // be using the place of the first.
    gate.open("mount/1.png");
    ASSERT_TRUE(stepUntil([&] { return server.requestCount("/mount/3.png") == 1; }));
    ASSERT_EQ(1u, done.size());
    EXPECT_EQ("mount/1.png", done[0].relPath);

    gate.openAll();
    ASSERT_TRUE(stepUntil([&] { return done.size() == 3; }));
    for (const Completion& c : done) EXPECT_TRUE(c.ok) << c.relPath;
}

TEST_F(ResourceMgrTest, ADuplicatePathUnderAnotherKeyWaitsForTheFirstDownload)
{
    testsupport::LogCapture log;
    ASSERT_TRUE(writePng(art / "fabao/7.png", 2, 2));
    holdUntilOpened("fabao/7.png");
    request("first", "fabao/7.png");
    ASSERT_TRUE(stepUntil([&] { return server.requestCount() == 1; }));
    // The keys differ, so these requests are not merged when they are made; the repeated path is
    // noticed only by the download thread.
    request("second", "fabao/7.png");
    // The gate opens only after this line is logged. Otherwise the second request might simply
    // find the finished file and the wait for a running download would go untested.
    ASSERT_TRUE(stepUntil([&] { return log.contains("ResourceMgr::asyncDownloadFunc addDownload Repeat path:fabao/7.png"); }));
    gate.open("fabao/7.png");
    ASSERT_TRUE(stepUntil([&] { return done.size() == 2; }));
    for (const Completion& c : done) {
        EXPECT_TRUE(c.ok);
        EXPECT_NE(nullptr, c.texture);
    }
    EXPECT_EQ(1u, server.requestCount());
}

TEST_F(ResourceMgrTest, OneMissingPathUnderManyKeysIsTriedTenTimesAndTheFailureIsShared)
{
    testsupport::LogCapture log;
    server.route("/cloth/gone.png", loopback::HttpReply::withStatus(404));
    constexpr int KEYS = 20;
    // With ten tries for each key this would make 200 requests; sharing one series among the 20
    // keys keeps it at 10.
    for (int i = 0; i < KEYS; ++i) request("key" + std::to_string(i), "cloth/gone.png");
    ASSERT_TRUE(stepUntil([&] { return done.size() == KEYS; }, std::chrono::seconds(60)));
    for (const Completion& c : done) EXPECT_FALSE(c.ok) << c.requestId;
    EXPECT_EQ(10u, server.requestCount("/cloth/gone.png"));
    EXPECT_EQ(0, mgr->getDownloadsQueued());
    EXPECT_EQ(0, mgr->getPendingCount());

    // Settled: a new request for the path starts a fresh series of tries.
    request("again", "cloth/gone.png");
    // The second series adds ten tries, 10 + 10 = 20, so a settled failure is not held against
    // later requests for the path.
    ASSERT_TRUE(stepUntil([&] { return done.size() == KEYS + 1; }, std::chrono::seconds(60)));
    EXPECT_EQ(20u, server.requestCount("/cloth/gone.png"));
}

TEST_F(ResourceMgrTest, ADownloadThatIsNoImageIsRemovedFromNdsAndFetchedAfresh)
{
    testsupport::LogCapture log;
    // The status and type look right and only the body is wrong, so the transfer succeeds and the
    // fault appears when the texture is made.
    server.route("/effect/9.png", loopback::HttpReply::text("<html>maintenance</html>", "image/png"));
    request("effect/9.png", "effect/9.png");
    ASSERT_TRUE(stepUntil([&] { return done.size() == 1; }));
    EXPECT_FALSE(done[0].ok);
    // nds/ is searched first, so a bad file left there would be found by the next request instead
    // of being downloaded again.
    EXPECT_FALSE(pathExists(writable / "nds/effect/9.png"));
    EXPECT_TRUE(log.contains("gives no image, removed so that it is downloaded again"));

    // The server has the real image now; the next request downloads it again.
    ASSERT_TRUE(writePng(art / "effect/9.png", 4, 2));
    // Replaces the fixed reply with a handler that reads the file at each request.
    server.route("/effect/9.png", [this](const loopback::HttpRequest&) {
        return loopback::HttpReply::text(readFile(art / "effect/9.png"), "image/png");
    });
    request("effect/9.png", "effect/9.png");
    ASSERT_TRUE(stepUntil([&] { return done.size() == 2; }));
    EXPECT_TRUE(done[1].ok);
    ASSERT_NE(nullptr, done[1].texture);
    EXPECT_EQ(4, done[1].texture->getPixelsWide());
    // One request per asyncLoadRes() call: a body that gives no image is not retried within the
    // same request, as a 404 is.
    EXPECT_EQ(2u, server.requestCount("/effect/9.png"));
}

TEST_F(ResourceMgrTest, AnOversizeDownloadIsRefusedFromItsHeaderAndNeverTakesItsName)
{
    testsupport::LogCapture log;
    server.route("/cloth/huge.png", loopback::HostileHttp::picture(8192, 8192));
    request("cloth/huge.png", "cloth/huge.png");
    // Same key as the line above, so both completions share one download and one refusal.
    request("cloth/huge.png", "cloth/huge.png");
    ASSERT_TRUE(stepUntil([&] { return done.size() == 2; }));
    for (const Completion& c : done) EXPECT_FALSE(c.ok);
    EXPECT_FALSE(pathExists(writable / "nds/cloth/huge.png"));
    EXPECT_FALSE(pathExists(writable / "temp/cloth/huge.temppng"));
    size_t lines = 0;
    for (const std::string& line : log.lines()) {
        // The message names the temporary file, which shows that the size is checked before the
        // file gets its final name.
        lines += line.find("huge.temppng: 8192 x 8192 is over the limit of") != std::string::npos;
    }
    EXPECT_EQ(1u, lines) << testing::PrintToString(log.lines());
    // The refusal ends the request at the first try and does not start the series of ten that a
    // 404 gets.
    EXPECT_EQ(1u, server.requestCount("/cloth/huge.png"));

    // The server has the real picture now: the next request fetches and loads it.
    ASSERT_TRUE(writePng(art / "cloth/huge.png", 8, 4));
    server.route("/cloth/huge.png", [this](const loopback::HttpRequest&) {
        return loopback::HttpReply::text(readFile(art / "cloth/huge.png"), "image/png");
    });
    request("cloth/huge.png", "cloth/huge.png");
    ASSERT_TRUE(stepUntil([&] { return done.size() == 3; }));
    EXPECT_TRUE(done[2].ok);
    ASSERT_NE(nullptr, done[2].texture);
    EXPECT_EQ(8, done[2].texture->getPixelsWide());
    EXPECT_TRUE(pathExists(writable / "nds/cloth/huge.png"));
}

TEST_F(ResourceMgrTest, AnUndecodableFileFoundInNdsIsReplacedButOneElsewhereIsLeftAlone)
{
    testsupport::LogCapture log;
    // A copy that broke off in an earlier run.
    writeFile(writable / "nds/weapon/3.png", "\x89PNG truncated");
    // The served picture lets the request succeed once the broken copy in nds/ has been dropped.
    ASSERT_TRUE(writePng(art / "weapon/3.png", 2, 2));
    // A packaged file is the game's own: never removed.
    writeFile(root / "weapon/4.png", "not an image");
    request("weapon/3.png", "weapon/3.png");
    request("weapon/4.png", "weapon/4.png");
    ASSERT_TRUE(stepUntil([&] { return done.size() == 2; }));
    // One request needs a download and the other does not, so the results are looked up by path
    // and not by order of arrival.
    std::map<std::string, bool> ok;
    for (const Completion& c : done) ok[c.relPath] = c.ok;
    EXPECT_TRUE(ok["weapon/3.png"]);
    EXPECT_FALSE(ok["weapon/4.png"]);
    EXPECT_EQ(1u, server.requestCount("/weapon/3.png"));
    // Although the packaged file cannot be decoded, it counts as present and the server is not
    // asked for a replacement.
    EXPECT_EQ(0u, server.requestCount("/weapon/4.png"));
    EXPECT_EQ("not an image", readFile(root / "weapon/4.png"));
    EXPECT_FALSE(log.contains("weapon/4.png gives no image"));
}

TEST_F(ResourceMgrTest, FailedAndEmptyDownloadsLeaveNothingInTemp)
{
    server.route("/wing/empty.png", loopback::HttpReply::withStatus(200, ""));
    // The body holds 3000 bytes where 9000 are announced, so the transfer breaks off with part of
    // the file already received.
    server.route("/wing/cut.png", loopback::HttpReply::truncated(std::string(3000, 'p'), 9000));
    server.route("/wing/500.png", loopback::HttpReply::withStatus(500, "oops"));
    for (const char* path : {"wing/empty.png", "wing/cut.png", "wing/500.png"}) request(path, path);
    ASSERT_TRUE(stepUntil([&] { return done.size() == 3; }, std::chrono::seconds(60)));
    for (const Completion& c : done) EXPECT_FALSE(c.ok) << c.relPath;
    std::vector<std::string> left;
    // The folder may not exist, and the directory iterator throws when it is opened on a missing
    // one.
    if (pathExists(writable / "temp")) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(writable / "temp")) {
            // Empty folders may stay behind; only files count as leftovers.
            if (entry.is_regular_file()) left.push_back(entry.path().string());
        }
    }
    // The message is built only when the check fails, so front() is not called on an empty vector.
    EXPECT_TRUE(left.empty()) << left.front();
    EXPECT_FALSE(pathExists(writable / "nds/wing/empty.png"));
}

TEST_F(ResourceMgrTest, ACompletionThatCancelsAnotherOfTheSameDeliveryStopsIt)
{
    // Two sprites wait for one texture; showing the first destroys the
    // second, whose destructor cancels its request.
    ASSERT_TRUE(writePng(root / "shared.png", 2, 2));
    std::vector<std::string> calls;
    // Stands for the second sprite. After reset() its completion would read through a null
    // pointer, so calling it in spite of the cancel could not go unnoticed.
    auto second = std::make_unique<std::string>("second");
    // Captured by reference and set only after the first completion is registered; that is early
    // enough because completions run in stepFrame() and not inside asyncLoadRes().
    int secondId = 0;
    mgr->asyncLoadRes("shared.png", "shared.png", 0, 0, [&](const std::string&, bool, Texture2D*) {
        calls.push_back("first");
        second.reset();
        // The cancel arrives while this key is already being delivered, so the pump has to respect
        // it for completions it has yet to call.
        mgr->cancelLoadRes("shared.png", secondId);
    });
    secondId = mgr->asyncLoadRes("shared.png", "shared.png", 0, 0, [&](const std::string&, bool, Texture2D*) {
        calls.push_back(*second);
    });
    const int third = mgr->asyncLoadRes("shared.png", "shared.png", 0, 0, [&](const std::string&, bool, Texture2D*) {
        calls.push_back("third");
    });
    // Cancelling a completion already called, or one of another key, changes nothing.
    mgr->cancelLoadRes("other.png", third);
    stepFrame();
    // "third" is still called, because its id was cancelled under a key it does not belong to.
    EXPECT_EQ((std::vector<std::string>{"first", "third"}), calls);
    EXPECT_EQ(0, mgr->getPendingCount());
}

TEST_F(ResourceMgrTest, PathsSharingATemporaryNameBothComplete)
{
    // "c.png" downloads to "c.temppng", which is also the name "c.temppng" itself would use.
    ASSERT_TRUE(writePng(art / "odd/c.png", 2, 2));
    writeFile(art / "odd/c.temppng", "not an image");
    holdUntilOpened("odd/c.png");
    request("odd/c.png", "odd/c.png");
    request("odd/c.temppng", "odd/c.temppng");
    // The first path is held in transfer and the second sits in the queue, which is the state the
    // following passes must not change.
    ASSERT_TRUE(stepUntil([&] { return server.requestCount() == 1 && mgr->getDownloadsQueued() == 1; }));
    const int passes = mgr->getDownloadPasses();
    ASSERT_TRUE(stepUntil([&] { return mgr->getDownloadPasses() >= passes + 3; }));
    EXPECT_EQ(1u, server.requestCount()) << "the second waits while the name is in use";
    gate.open("odd/c.png");
    ASSERT_TRUE(stepUntil([&] { return done.size() == 2; }));
    // The order is certain here, since the second download could not start before the first had
    // given up the name.
    EXPECT_TRUE(done[0].ok);
    EXPECT_EQ("odd/c.png", done[0].relPath);
    EXPECT_EQ("odd/c.temppng", done[1].relPath);
    EXPECT_FALSE(done[1].ok) << "downloaded, but not an image";
    // The exact content shows that this file was not mixed up with the picture that went through
    // the same temporary name.
    EXPECT_EQ("not an image", readFile(writable / "nds/odd/c.temppng"));
    EXPECT_EQ(2u, server.requestCount());
    for (int i = 0; i < 5; ++i) stepFrame();
    EXPECT_EQ(2u, done.size());
}

TEST_F(ResourceMgrTest, ThePumpDeliversAtMostTenRequestsAndStopsAtItsCostLimit)
{
    struct Case {
        int keys;
        int completionsPerKey;
        size_t deliveredInFirstFrame;
    };
    // Cost: 9 per request with completions plus 1 per completion; the frame
    // stops once 266 is reached.
    const Case cases[] = {{5, 1, 5}, {30, 1, 10}, {10, 30, 7 * 30}};
    // Runs on across the cases, so that no case finds a texture already loaded by an earlier one.
    int serial = 0;
    for (const Case& c : cases) {
        done.clear();
        for (int k = 0; k < c.keys; ++k) {
            const std::string path = "pump/" + std::to_string(serial++) + ".png";
            ASSERT_TRUE(writePng(root / path, 2, 2));
            for (int n = 0; n < c.completionsPerKey; ++n) request(path, path);
        }
        stepFrame();
        EXPECT_EQ(c.deliveredInFirstFrame, done.size()) << c.keys << " x " << c.completionsPerKey;
        // Enough for the rest: the slowest case, 30 requests at ten per frame, needs three frames
        // in all.
        for (int i = 0; i < 5; ++i) stepFrame();
        EXPECT_EQ(static_cast<size_t>(c.keys * c.completionsPerKey), done.size());
    }
}

TEST_F(ResourceMgrTest, CancelledCompletionsAreSkippedAndThePumpRestsAfterTenIdleSeconds)
{
    ASSERT_TRUE(writePng(root / "cancel.png", 2, 2));
    const int a = request("cancel.png", "cancel.png");
    const int b = request("cancel.png", "cancel.png");
    mgr->cancelLoadRes("cancel.png", b);
    mgr->cancelLoadRes("cancel.png", 9999);  // unknown: nothing changes
    // The id is right but the key is not, so a must still be delivered.
    mgr->cancelLoadRes("nokey", a);
    stepFrame();
    ASSERT_EQ(1u, done.size());
    EXPECT_EQ(a, done[0].requestId);

    // Every completion cancelled: the request still ends.
    ASSERT_TRUE(writePng(root / "cancel2.png", 2, 2));
    const int c = request("cancel2.png", "cancel2.png");
    mgr->cancelLoadRes("cancel2.png", c);
    stepFrame();
    // The cancelled completion was not called, yet the pending count falls to 0, so the request
    // does not linger.
    EXPECT_EQ(1u, done.size());
    EXPECT_EQ(0, mgr->getPendingCount());

    EXPECT_TRUE(mgr->isPumpScheduled());
    // 9.9 idle seconds are not enough; the 0.2 of the next frame take the sum to 10.1, past the
    // limit of ten.
    stepFrame(9.9f);
    EXPECT_TRUE(mgr->isPumpScheduled());
    stepFrame(0.2f);
    EXPECT_FALSE(mgr->isPumpScheduled());
    // Asks the scheduler itself, so that the manager's own answer is not the only evidence.
    EXPECT_FALSE(cocos2d::Director::getInstance()->getScheduler()->isScheduled("ResourceMgr::updateFinishedLoads", mgr));

    // A request made while the pump rests must schedule it again, or its completion would never be
    // called.
    request("cancel.png", "cancel.png");
    EXPECT_TRUE(mgr->isPumpScheduled());
    stepFrame();
    EXPECT_EQ(2u, done.size());
}

TEST_F(ResourceMgrTest, WithDownloadsDisabledAMissingFileIsDeliveredAsFailed)
{
    mgr->setDownloadUrl("");
    request("none.png", "none.png");
    // With no address the failure still arrives through the pump, like any other result.
    ASSERT_TRUE(stepUntil([&] { return done.size() == 1; }));
    EXPECT_FALSE(done[0].ok);
    EXPECT_EQ(0u, server.requestCount());

    // An address without its final "/" gets one.
    ASSERT_TRUE(writePng(art / "back.png", 2, 2));
    const std::string address = server.url("");
    // Takes the final "/" off if there is one. Were it not added again, the file name would run
    // straight into the address and the download below would fail.
    mgr->setDownloadUrl(address.back() == '/' ? address.substr(0, address.size() - 1) : address);
    request("back.png", "back.png");
    ASSERT_TRUE(stepUntil([&] { return done.size() == 2; }));
    EXPECT_TRUE(done[1].ok);
}

TEST_F(ResourceMgrTest, TextureUseRecordsReleaseOnlyUnusedTexturesAfterTheDelay)
{
    ASSERT_TRUE(writePng(root / "use/a.png", 2, 2));
    ASSERT_TRUE(writePng(root / "use/b.png", 2, 2));
    cocos2d::TextureCache* textures = cocos2d::Director::getInstance()->getTextureCache();
    const std::string fullA = root / "use/a.png";
    const std::string fullB = root / "use/b.png";
    // Both textures are put into the cache by hand, so that the records have something to release.
    ASSERT_NE(nullptr, textures->addImage(fullA));
    ASSERT_NE(nullptr, textures->addImage(fullB));

    mgr->registerPlistInfo("a", "use/a.png", fullA);
    mgr->registerPlistInfo("a", "use/a.png", fullA);
    mgr->registerPlistInfo("b", "use/b.png", fullB);
    // Takes away more users than the two registrations of a can have added.
    mgr->releasePlistInfo("a", 5, true);  // never below 0
    ASSERT_NE(nullptr, mgr->getPlistInfo("a"));
    EXPECT_EQ(0, mgr->getPlistInfo("a")->userCount);
    // Releasing an unknown name must not create a record for it.
    mgr->releasePlistInfo("unknown", 1, true);
    EXPECT_EQ(nullptr, mgr->getPlistInfo("unknown"));

    getAnimateClock()->total = 4.9;
    mgr->releaseUnused(true);  // a: stamped at 0, delay 5 not reached; b: in use
    EXPECT_NE(nullptr, textures->getTextureForKeyEx(fullA));
    // The delay counts as reached at exactly 5 - 0 = 5 seconds.
    getAnimateClock()->total = 5.0;
    mgr->releaseUnused(true);
    EXPECT_EQ(nullptr, textures->getTextureForKeyEx(fullA));
    // The record outlives its texture and only notes that it is no longer loaded.
    EXPECT_FALSE(mgr->getPlistInfo("a")->loaded);
    EXPECT_NE(nullptr, textures->getTextureForKeyEx(fullB));

    mgr->releaseUnused(false);
    EXPECT_NE(nullptr, textures->getTextureForKeyEx(fullB)) << "b still has a user";
    mgr->releasePlistInfo("b", 1, false);
    // b lost its last user at clock 5.0 and goes at that same time, with no delay to wait for.
    mgr->releaseUnused(false);
    EXPECT_EQ(nullptr, textures->getTextureForKeyEx(fullB));
}
