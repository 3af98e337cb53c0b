// InitMap through the resource fetcher against the loopback HTTP server.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "logcapture.h"
#include "loopbackhttp/hostilehttp.h"
#include "pixesmapfixture.h"

using namespace maptest;

namespace {

// Completions are collected in results, so a test can check both their values and their number. A
// file already in the resource root answers inside InitMap; a download answers only while
// stepUntil runs frames.
class PixesMapInitTest : public MapTest
{
protected:
    // Records each completion as 1 or 0.
    PixesMap::Completion record()
    {
        // The callback holds a pointer to the fixture, so maps and pending fetches may call it
        // only while the test object lives.
        return [this](bool loaded) { results.push_back(loaded ? 1 : 0); };
    }

    // Waits until every callback queued for path so far has been answered:
    // the fetcher answers one path's callers in order.
    bool drain(const std::string& path)
    {
        bool answered = false;
        ResourceFetcher::getInstance()->fetch(path, [&](bool) { answered = true; });
        return stepUntil([&] { return answered; });
    }

    std::vector<int> results;
};

// The runs fill the six cells row by row: 1, 1, 2 and then 2, 2, 2. This is why cell (2, 0) has
// state 2 once the map is loaded.
const MapFileWriter kSmall(3, 2, {{1, 2}, {2, 4}});

} // namespace

TEST_F(PixesMapInitTest, APresentFileCompletesInsideTheCall)
{
    // Files under root are found locally; files under art are what the server hands out. The
    // folder a test writes to therefore decides whether a request is made.
    ASSERT_TRUE(kSmall.writeTo(root / "map/0101.mapo"));
    PixesMap map;
    EXPECT_TRUE(map.InitMap("m1", "First Map", "0101", record()));
    // No frame has run since InitMap, so this entry can only have been added inside the call.
    EXPECT_EQ(std::vector<int>{1}, results);
    EXPECT_EQ("m1", map.MapID());
    EXPECT_EQ("First Map", map.MapName());
    EXPECT_EQ("0101", map.mapFile());
    EXPECT_FLOAT_EQ(1136.0f, map.windowWidth());
    EXPECT_FLOAT_EQ(640.0f, map.windowHeight());
    EXPECT_EQ(3, map.LogicWidth());
    EXPECT_EQ(2, map.getLogicState(2, 0));
    EXPECT_EQ(0u, server.requestCount());
}

TEST_F(PixesMapInitTest, AMissingFileIsDownloadedAndCompletesInALaterFrame)
{
    ASSERT_TRUE(kSmall.writeTo(art / "map/0202.mapo"));
    PixesMap map;
    // The returned true does not mean that the map is loaded: the size is still 0 afterwards, and
    // only the completion tells the outcome.
    EXPECT_TRUE(map.InitMap("m2", "Second", "0202", record()));
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(0, map.LogicWidth());
    ASSERT_TRUE(stepUntil([&] { return !results.empty(); }));
    EXPECT_EQ(std::vector<int>{1}, results);
    EXPECT_EQ(64, map.PixesHeight());
    EXPECT_EQ(1u, server.requestCount("/map/0202.mapo"));
    // Once only, however many frames follow.
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(std::vector<int>{1}, results);
}

TEST_F(PixesMapInitTest, FilesThatCannotBeHadOrReadCompleteWithFalse)
{
    // Three ways to fail: a download answered with 404, a local file without a header and a local
    // file of a version other than 4.
    server.route("/map/gone.mapo", loopback::HttpReply::withStatus(404));
    testsupport::writeFile(root / "map/empty.mapo", "");
    MapFileWriter wrongVersion = kSmall;
    wrongVersion.version = 3;
    ASSERT_TRUE(wrongVersion.writeTo(root / "map/old.mapo"));

    PixesMap gone;
    gone.InitMap("g", "", "gone", record());
    ASSERT_TRUE(stepUntil([&] { return !results.empty(); }));
    EXPECT_EQ(std::vector<int>{0}, results);

    for (const char* file : {"empty", "old"}) {
        SCOPED_TRACE(file);
        results.clear();
        PixesMap map;
        map.InitMap("x", "", file, record());
        // These two files are present, so the failure is reported before InitMap returns and no
        // frames are needed.
        EXPECT_EQ(std::vector<int>{0}, results);
        EXPECT_EQ(0, map.LogicWidth());
        // A map without cells counts as blocked, so nothing can walk on a map that failed to load.
        EXPECT_TRUE(map.getLogicBlock(0, 0));
    }
}

TEST_F(PixesMapInitTest, ADownloadedMapThatIsEmptyOrUnreadableIsRemovedAndFailsForTheRun)
{
    // An empty 200, and a gzip body no request asked for: neither is a map.
    ASSERT_TRUE(kSmall.writeTo(art / "map/zipped.mapo"));
    server.route("/map/blank.mapo", loopback::HostileHttp::emptyOk());
    server.route("/map/zipped.mapo",
                 loopback::HostileHttp::unaskedGzip(testsupport::readFile(art / "map/zipped.mapo")));
    // Downloads are stored under this root. It ends with a separator, so the leading slash of path
    // is cut off before the two are joined.
    const std::string nds = ResourceFetcher::getInstance()->getRoot();
    for (const char* file : {"blank", "zipped"}) {
        SCOPED_TRACE(file);
        const std::string path = std::string("/map/") + file + ".mapo";
        results.clear();
        PixesMap map;
        map.InitMap("x", "", file, record());
        ASSERT_TRUE(stepUntil([&] { return !results.empty(); }));
        EXPECT_EQ(std::vector<int>{0}, results);
        EXPECT_FALSE(testsupport::pathExists(nds + path.substr(1)));
        // Failed for the rest of the run, as a 404 is: no second request.
        PixesMap again;
        again.InitMap("x", "", file, record());
        ASSERT_TRUE(stepUntil([&] { return results.size() == 2; }));
        // Results now holds the answers of both maps: entry 0 is from the first and entry 1 from
        // the second, which failed without asking the server again.
        EXPECT_EQ(0, results[1]);
        EXPECT_EQ(1u, server.requestCount(path));
    }
}

TEST_F(PixesMapInitTest, ADownloadedMapIsReadOnceAndAnUnreadableOneNeverTakesItsName)
{
    ASSERT_TRUE(kSmall.writeTo(art / "map/good.mapo"));
    // The transfer itself succeeds, but the body is no map. So the refusal has to come from
    // reading the file, not from the HTTP status.
    server.route("/map/bad.mapo", loopback::HttpReply::text("<html>busy</html>", "application/octet-stream"));
    const std::string nds = ResourceFetcher::getInstance()->getRoot();
    // The transfer thread names files: another thread watches for the own name.
    std::atomic<bool> watching{true};
    // Written by the watcher and read by the test thread, so it is atomic, as is the flag that
    // stops the loop.
    std::atomic<bool> badSeen{false};
    std::thread watcher([&] {
        while (watching) {
            if (std::filesystem::exists(nds + "map/bad.mapo")) badSeen = true;
        }
    });
    testsupport::LogCapture log;
    PixesMap good;
    PixesMap bad;
    good.InitMap("g", "", "good", record());
    bad.InitMap("b", "", "bad", record());
    // The outcome is kept and asserted only after the join. A failing ASSERT returns at once, and
    // destroying a std::thread that is still joinable ends the whole program.
    const bool answered = stepUntil([&] { return results.size() == 2; });
    watching = false;
    watcher.join();
    ASSERT_TRUE(answered);
    EXPECT_FALSE(badSeen);
    EXPECT_FALSE(testsupport::pathExists(nds + "map/bad.mapo.part"));
    EXPECT_TRUE(log.contains("map/bad.mapo does not read, counted as a failed download"));
    // The two downloads may finish in either order, so the answers are sorted before they are
    // compared.
    std::sort(results.begin(), results.end());
    EXPECT_EQ((std::vector<int>{0, 1}), results);
    EXPECT_EQ(3, good.LogicWidth());
    EXPECT_TRUE(testsupport::pathExists(nds + "map/good.mapo"));
}

TEST_F(PixesMapInitTest, AMapFileNameThatIsNotPlainFailsWithoutARequest)
{
    // Readable maps outside the folder and in a folder below it: the name alone refuses them.
    ASSERT_TRUE(kSmall.writeTo(root / "x.mapo"));
    ASSERT_TRUE(kSmall.writeTo(root / "map/0101.mapo"));
    ASSERT_TRUE(kSmall.writeTo(root / "map/sub/0101.mapo"));
    // The extension is appended to the name, so "." would open "..mapo" and ".." would open
    // "...mapo". Both exist and are readable, so only the check of the name can make them fail.
    ASSERT_TRUE(kSmall.writeTo(root / "map/..mapo"));
    ASSERT_TRUE(kSmall.writeTo(root / "map/...mapo"));
    testsupport::LogCapture log;
    // The name with a NUL is built with its length of 6; without it the string would end at
    // "0101", a map that loads. The name of 256 bytes is one over the limit.
    const std::string files[] = {"../x",
                                 "..\\x",
                                 "0101/../../x",
                                 "sub/0101",
                                 "sub\\0101",
                                 ".",
                                 "..",
                                 "",
                                 std::string(256, 'a'),
                                 std::string("0101\0x", 6),
                                 "0101\n"};
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        results.clear();
        PixesMap map;
        // A refused name also returns true; the refusal arrives as a completion with false inside
        // the call.
        EXPECT_TRUE(map.InitMap("x", "", file, record()));
        EXPECT_EQ(std::vector<int>{0}, results);
        EXPECT_EQ(0, map.LogicWidth());
    }
    // A request that was wrongly queued gets a frame to go out before the requests are counted.
    frame();
    EXPECT_EQ(0u, server.requestCount());
    EXPECT_TRUE(log.contains("PixesMap::InitMap refused map file:../x"));
}

TEST_F(PixesMapInitTest, NamesWithDotsAndUpTo255BytesLoad)
{
    const std::string longest(255, 'n');
    // Downloaded (a long name leaves room for the downloader's temporary
    // "<name>.mapotemp"), and one present in the resource root.
    ASSERT_TRUE(kSmall.writeTo(root / "map/a b.mapo"));
    // The name of 240 bytes becomes 249 with ".mapotemp", which still fits a file name of 255
    // bytes.
    for (const std::string& file : {std::string("meadow.v2"), std::string(".meadow"), std::string("0101."),
                                    std::string(240, 'm'), std::string("a b")}) {
        SCOPED_TRACE(file);
        // "a b" already lies in the resource root; the other names are put behind the server and
        // have to be downloaded.
        if (file != "a b") {
            ASSERT_TRUE(kSmall.writeTo(art / ("map/" + file + ".mapo")));
        }
        results.clear();
        PixesMap map;
        map.InitMap("x", "", file, record());
        ASSERT_TRUE(stepUntil([&] { return !results.empty(); }));
        EXPECT_EQ(std::vector<int>{1}, results);
        EXPECT_EQ(3, map.LogicWidth());
    }
    // 255 bytes is a name; a file system with 255-byte file names cannot keep
    // "<name>.mapo" (or the downloader's "<name>.mapotemp"), so its load fails
    // there, without a refusal.
    testsupport::LogCapture log;
    EXPECT_TRUE(PixesMap::isPlainMapFile(longest));
    EXPECT_FALSE(PixesMap::isPlainMapFile(longest + "n"));
    results.clear();
    PixesMap map;
    map.InitMap("x", "", longest, record());
    ASSERT_TRUE(stepUntil([&] { return !results.empty(); }));
    // The value of the completion is left open, since it depends on the file system. What matters
    // is that the name was not refused.
    EXPECT_FALSE(log.contains("refused map file"));
}

TEST_F(PixesMapInitTest, AMapDeletedBeforeItsFileArrivesIsNotTouched)
{
    ASSERT_TRUE(kSmall.writeTo(art / "map/0303.mapo"));
    auto map = std::make_unique<PixesMap>();
    map->InitMap("m3", "", "0303", record());
    // The fetch is still pending when the map goes. The drain queues a second callback for the
    // same path, so once that is answered, the map's turn has passed.
    map.reset();
    ASSERT_TRUE(drain("map/0303.mapo"));
    // Neither the map (ASan would see it) nor its completion.
    EXPECT_TRUE(results.empty());
}

TEST_F(PixesMapInitTest, ACompletionMayDeleteItsMap)
{
    ASSERT_TRUE(kSmall.writeTo(root / "map/0404.mapo"));
    auto holder = std::make_unique<PixesMap>();
    PixesMap* map = holder.get();
    // The file is present, so this runs while InitMap is still on the stack and deletes the map
    // under it. After calling the completion, InitMap must not touch a member again.
    map->InitMap("m4", "", "0404", [&](bool loaded) {
        results.push_back(loaded);
        holder.reset();
    });
    EXPECT_EQ(std::vector<int>{1}, results);
    EXPECT_EQ(nullptr, holder);
}
