// The download manager against the loopback HTTP server: the queue, its
// states and script events, the one-second tick driven through the Director's
// frames, and the failure paths.
#include <unistd.h>

#include <cmath>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "assets/downmanager.h"
#include "downloadsfixture.h"
#include "fulldevice.h"
#include "logcapture.h"
#include "patientdownloads.h"
#include "zipdeclared.h"
#include "ziptestfile.h"

using downloadstest::pathExists;
using downloadstest::pattern;
using downloadstest::readFile;
using downloadstest::writeFile;
using downloadstest::writeZip;
using downloadstest::ZipEntry;
using loopback::HttpReply;

namespace {

// Drives a DownManager through simulated frames against the loopback server. A test puts files or
// handlers behind /files/, requests paths, and steps frames until a state, the queue size or a
// server count shows what it waits for. The recorded script events, the log and the files under
// save/ then tell what happened. In these tests state 1 is a queued path, 2 a running download, 4
// a file that is there, and 0 a path that failed, was cleared or was not found. Other tests call
// decompress directly on archives they build.
class DownManagerTest : public downloadstest::DownloadsTest {
protected:
    void SetUp() override
    {
        // The base SetUp has to come first: it starts the server whose address goes into the
        // download URL below, and it sets up the scratch folders.
        DownloadsTest::SetUp();
        // The switch and the timeout are static, so they outlive the manager and are shared by
        // every instance. TearDown therefore puts them back for whichever test runs next.
        DownManager::setAllowDown(true);
        DownManager::setTimeoutSeconds(testsupport::kPatientDownloadSeconds);
        manager = std::make_unique<DownManager>();
        manager->setDownUrl(server.url("/files/"));
        manager->setSavePath(scratch / "save/");
    }

    void TearDown() override
    {
        // The manager goes while the server, the Lua listeners and the redirected paths still
        // exist, since the base TearDown ends all three.
        manager.reset();
        DownManager::setAllowDown(false);
        DownManager::setTimeoutSeconds(DownManager::DEFAULT_TIMEOUT_SECONDS);
        DownloadsTest::TearDown();
    }

    // The scheduler entry is identified by the key "download" together with the manager's address,
    // so a tick that belongs to another manager does not count here.
    bool tickScheduled() { return director->getScheduler()->isScheduled("download", manager.get()); }

    std::unique_ptr<DownManager> manager;
};

// Answers one path only when the test opens the gate, so a download stays in
// flight for as long as the test needs.
class Gate {
public:
    // The gate does not close again: once _open is set, a later wait() returns at once, so it does
    // not matter whether the request or the open() comes first.
    void open()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _open = true;
        _changed.notify_all();
    }
    void wait()
    {
        std::unique_lock<std::mutex> lock(_mutex);
        // The predicate covers both spurious wake-ups and a gate opened before the wait began.
        // After 10 seconds the wait gives up and the handler answers anyway, so a test that fails
        // before open() does not block the server for good.
        _changed.wait_for(lock, std::chrono::seconds(10), [this] { return _open; });
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    bool _open = false;
};

TEST_F(DownManagerTest, FivePathsDownloadOneByOneOnTheTickWithOneFailing)
{
    // The failing path sits in the middle so that the two after it prove the queue goes on. The
    // last two need one and two levels of folders below the save folder.
    const std::vector<std::string> paths = {"a.png", "b.bin", "gone.png", "sub/c.png", "sub/deep/d.png"};
    std::map<std::string, std::string> bodies;
    for (size_t i = 0; i < paths.size(); ++i) {
        // Without a file in the served folder this path has nothing to download, and its missing
        // entry in bodies keeps it out of the content checks at the end.
        if (paths[i] == "gone.png") continue;
        // Size and fill differ per path, so mixed-up files would show: a.png gets 1000 bytes,
        // b.bin 21000, sub/c.png 61000 and sub/deep/d.png 81000.
        bodies[paths[i]] = pattern(1000 + i * 20000, static_cast<char>('a' + i));
        writeFile(scratch / "www/files/" + paths[i], bodies[paths[i]]);
    }
    server.serveFolder(scratch / "www/");

    testsupport::LogCapture log;
    for (const std::string& path : paths) manager->requestAdd(path);
    for (const std::string& path : paths) EXPECT_EQ(1, manager->getDownLoadState(path)) << path;
    EXPECT_EQ(5, manager->getDownListSize());
    EXPECT_TRUE(tickScheduled());

    // Per path: the scheduler time its download started (its "GET RES" line)
    // and ended (its final state), and the queue size seen while it ran.
    std::map<std::string, double> started;
    std::map<std::string, double> ended;
    std::map<std::string, int> sizeWhileRunning;
    // Maps a log line back to the path whose download it announces. The whole line must match, so
    // other lines that merely mention the address give an empty result.
    auto startedPath = [&](const std::string& line) -> std::string {
        for (const std::string& path : paths) {
            if (line == "GET RES " + server.url("/files/") + path) return path;
        }
        return "";
    };
    // Lives outside the predicate so that each call goes on where the previous one stopped.
    // Reading old lines again would be harmless but slow, because emplace keeps the first time
    // stored.
    size_t seenLines = 0;
    ASSERT_TRUE(stepUntil([&] {
        const std::vector<std::string> lines = log.lines();
        for (; seenLines < lines.size(); ++seenLines) {
            const std::string path = startedPath(lines[seenLines]);
            if (!path.empty()) started.emplace(path, simTime);
        }
        for (const std::string& path : paths) {
            const int state = manager->getDownLoadState(path);
            if (state == 2) sizeWhileRunning.emplace(path, manager->getDownListSize());
            // emplace keeps the first simTime at which the final state was seen. Asking for a
            // recorded start as well keeps a path from counting as ended before its download was
            // announced.
            if ((state == 4 || state == 0) && started.count(path)) ended.emplace(path, simTime);
        }
        return ended.size() == paths.size();
    }));

    // One at a time, in queue order: the first at the first tick, each next
    // one at the first tick after the previous one ended.
    EXPECT_DOUBLE_EQ(1.0, started[paths[0]]);
    for (size_t i = 1; i < paths.size(); ++i) {
        // Ticks fall on whole seconds while frames are 0.25 apart. A download seen ended at 1.25
        // is followed by the next at 2.0; one seen ended at exactly 2.0 is followed at 3.0,
        // because the tick of that second has already passed.
        EXPECT_DOUBLE_EQ(std::floor(ended[paths[i - 1]]) + 1.0, started[paths[i]]) << paths[i];
    }
    // The running download is counted until its callback.
    for (size_t i = 0; i < paths.size(); ++i) {
        // A small download can start and finish between two looks at the state, so state 2 may not
        // have been seen for each path. Where it was, the size includes the running one: 4 for
        // b.bin, the second of five.
        if (sizeWhileRunning.count(paths[i])) {
            EXPECT_EQ(static_cast<int>(paths.size() - i), sizeWhileRunning[paths[i]]);
        }
    }
    EXPECT_EQ(0, manager->getDownListSize());

    const std::string events = this->events();
    // Event 36 appears once per path, because the script handler notes only the first progress of
    // each. The failing path gets 37 alone, without any progress before it.
    EXPECT_EQ(events,
              "36(a.png) 35(a.png) 36(b.bin) 35(b.bin) 37(gone.png) 36(sub/c.png) 35(sub/c.png) "
              "36(sub/deep/d.png) 35(sub/deep/d.png)");
    for (const auto& [path, body] : bodies) {
        EXPECT_EQ(4, manager->getDownLoadState(path));
        EXPECT_EQ(body, readFile(scratch / "save/" + path)) << path;
        const std::string size = std::to_string(body.size());
        // The last progress must report the full size as both received and expected, with no
        // further arguments. For a.png this reads "1000/1000/0".
        EXPECT_EQ(size + "/" + size + "/0", progressOf(path)) << path;
    }
    EXPECT_EQ(0, manager->getDownLoadState("gone.png"));
    EXPECT_FALSE(pathExists(scratch / "save/gone.png"));
    // The name with "temp" appended is checked too, so that a failed download leaves neither a
    // finished nor a half-written file.
    EXPECT_FALSE(pathExists(scratch / "save/gone.pngtemp"));

    // The tick ends itself at the first step that finds the queue empty.
    stepFrames(4);
    EXPECT_FALSE(tickScheduled());

    // The failed path is not queued again by itself; asking again queues it
    // and brings the tick back, though its state was 0 already.
    manager->requestAdd("gone.png");
    EXPECT_EQ(1, manager->getDownLoadState("gone.png"));
    EXPECT_EQ(1, manager->getDownListSize());
    EXPECT_TRUE(tickScheduled());
}

TEST_F(DownManagerTest, RequestsAreDroppedWithoutSwitchOrSettings)
{
    // The file lies in the resource folder, so a state query can find it there even when no
    // request was accepted.
    writeFile(scratch / "res/present.png", "here");
    struct Case {
        const char* what;
        bool allow;
        const char* url;
        const char* save;
        const char* path;
    };
    const Case cases[] = {
        {"switch off", false, "http://127.0.0.1:1/", "save/", "present.png"},
        {"no url", true, "", "save/", "present.png"},
        {"no save folder", true, "http://127.0.0.1:1/", "", "present.png"},
        {"no path", true, "http://127.0.0.1:1/", "save/", ""},
    };
    for (const Case& c : cases) {
        // Each case gets its own manager, so neither a stored state nor a queue entry can carry
        // over from the case before.
        DownManager fresh;
        DownManager::setAllowDown(c.allow);
        fresh.setDownUrl(c.url);
        fresh.setSavePath(c.save);
        fresh.requestAdd(c.path);
        EXPECT_EQ(0, fresh.getDownListSize()) << c.what;
        EXPECT_FALSE(director->getScheduler()->isScheduled("download", &fresh)) << c.what;
        // No state was stored: the first query still looks through the search paths.
        EXPECT_EQ(c.path[0] ? 4 : 0, fresh.getDownLoadState(c.path)) << c.what;
    }
    DownManager::setAllowDown(true);
}

TEST_F(DownManagerTest, PresentFilesAreNotQueuedUnlessForced)
{
    writeFile(scratch / "res/icon.png", "old");
    server.route("/files/icon.png", HttpReply::text("new"));

    // Without the force argument a file found in the search paths settles the request on the spot:
    // state 4, nothing queued, and no script event, as the event list at the end of the test
    // shows.
    manager->requestAdd("icon.png");
    EXPECT_EQ(4, manager->getDownLoadState("icon.png"));
    EXPECT_EQ(0, manager->getDownListSize());

    manager->requestAdd("icon.png", true);
    EXPECT_EQ(1, manager->getDownLoadState("icon.png"));
    EXPECT_EQ(1, manager->getDownListSize());
    // The forced request has just put the state back to 1, so reaching 4 here can only come from
    // the new download and not from the old file.
    ASSERT_TRUE(stepUntil([&] { return manager->getDownLoadState("icon.png") == 4; }));
    EXPECT_EQ("new", readFile(scratch / "save/icon.png"));
    EXPECT_EQ(1u, server.requestCount("/files/icon.png"));
    EXPECT_EQ("36(icon.png) 35(icon.png)", events());
}

TEST_F(DownManagerTest, AFolderThatCannotBeMadeFailsThatPathAndTheQueueGoesOn)
{
    // "blocked" is a file, so no folder of that name can be made.
    writeFile(scratch / "save/blocked", "a file");
    // Held until the state is read: an answer can otherwise come back within
    // the very frame whose tick starts the download.
    Gate gate;
    // The handler runs on a server thread, so waiting there holds back the answer without stopping
    // the frames that the test steps.
    server.route("/files/next.png", [&gate](const loopback::HttpRequest&) {
        gate.wait();
        return HttpReply::text("next");
    });

    testsupport::LogCapture log;
    manager->requestAdd("blocked/x.png");
    manager->requestAdd("next.png");
    // Four frames of 0.25 make one second, which brings exactly one tick. That tick takes
    // blocked/x.png, fails it and removes it from the queue, so one path is left.
    stepFrames(4); // the first tick
    EXPECT_EQ(0, manager->getDownLoadState("blocked/x.png"));
    EXPECT_EQ(1, manager->getDownListSize());
    EXPECT_EQ("37(blocked/x.png)", events());
    EXPECT_TRUE(log.contains("DownManager::onDownLoad can not create folder of"));

    // Not left busy: the next path starts at the next tick.
    stepFrames(4);
    EXPECT_EQ(2, manager->getDownLoadState("next.png"));
    gate.open();
    ASSERT_TRUE(stepUntil([&] { return manager->getDownLoadState("next.png") == 4; }));
    EXPECT_EQ("37(blocked/x.png) 36(next.png) 35(next.png)", events());
    // The folder is made before the transfer begins, so a path that fails at this step sends no
    // request at all.
    EXPECT_EQ(0u, server.requestCount("/files/blocked/x.png"));
}

TEST_F(DownManagerTest, ASavePathWithoutFolderStartsWithoutMakingOne)
{
    // A save "folder" without any "/" names files relative to the working folder.
    struct WorkingFolder {
        // The destructor returns to the previous working folder even when an ASSERT leaves the
        // test early. Otherwise later tests would resolve relative paths against a scratch folder
        // that is gone.
        explicit WorkingFolder(const std::string& to) : saved(std::filesystem::current_path()) { chdir(to.c_str()); }
        ~WorkingFolder() { chdir(saved.c_str()); }
        std::filesystem::path saved;
    } inScratch(scratch.path());
    server.route("/files/flat.png", HttpReply::text("flat"));
    // The save path is put in front of the file name as it is, without a separator: "dl_" and
    // "flat.png" become "dl_flat.png" in the working folder.
    manager->setSavePath("dl_");

    manager->requestAdd("flat.png");
    // Waiting for either final state lets a failed download show up at the check below instead of
    // running into the 60-second deadline.
    ASSERT_TRUE(stepUntil([&] {
        const int state = manager->getDownLoadState("flat.png");
        return state == 0 || state == 4;
    }));
    EXPECT_EQ(4, manager->getDownLoadState("flat.png"));
    EXPECT_EQ("flat", readFile(scratch / "dl_flat.png"));
}

TEST_F(DownManagerTest, PathsLeavingTheSaveFolderAreRefused)
{
    testsupport::LogCapture log;
    // Covers a climb at the start, an absolute path, a climb that first enters a folder, and the
    // same climb written with backslashes.
    for (const char* path : {"../escape.png", "/abs.png", "a/../../b.png", "x\\..\\..\\y.png"}) {
        manager->requestAdd(path);
    }
    // Refusal happens when the tick takes a path, not in requestAdd. The paths are queued first,
    // and each one ends with event 37 when its turn comes.
    ASSERT_TRUE(stepUntil([&] { return manager->getDownListSize() == 0; }));
    EXPECT_EQ("37(../escape.png) 37(/abs.png) 37(a/../../b.png) 37(x\\..\\..\\y.png)", events());
    EXPECT_EQ(0u, server.requestCount());
    EXPECT_EQ(0, manager->getDownLoadState("../escape.png"));
    // From save/ the path "../escape.png" would land directly in the scratch folder, so this is
    // where a file would appear if the refusal did not hold.
    EXPECT_FALSE(pathExists(scratch / "escape.png"));
    EXPECT_TRUE(log.contains("DownManager::onDownLoad refused path:../escape.png"));
}

TEST_F(DownManagerTest, ClearDownDuringADownloadKeepsWhatIsQueuedAfterIt)
{
    Gate gate;
    server.route("/files/slow.png", [&gate](const loopback::HttpRequest&) {
        gate.wait();
        return HttpReply::text("slow");
    });
    server.route("/files/next.png", HttpReply::text("next"));
    server.route("/files/dropped.png", HttpReply::text("dropped"));

    manager->requestAdd("slow.png");
    manager->requestAdd("dropped.png");
    // Waits for the request to arrive at the server, so the download is known to be in flight
    // while dropped.png is still queued behind it.
    ASSERT_TRUE(stepUntil([&] { return server.requestCount("/files/slow.png") == 1; }));
    EXPECT_EQ(2, manager->getDownLoadState("slow.png"));

    // Clearing empties the queue and resets both states, but it does not stop the transfer. When
    // slow.png arrives later it is still saved, reaches state 4 and raises its events.
    manager->clearDown();
    EXPECT_EQ(0, manager->getDownListSize());
    EXPECT_EQ(0, manager->getDownLoadState("slow.png"));
    EXPECT_EQ(0, manager->getDownLoadState("dropped.png"));
    manager->requestAdd("next.png");
    EXPECT_EQ(1, manager->getDownListSize());
    // The download still runs: the queue waits for it.
    stepFrames(8);
    // Eight frames bring two ticks, and neither may start next.png while the cleared download is
    // still running.
    EXPECT_EQ(1, manager->getDownLoadState("next.png"));

    gate.open();
    ASSERT_TRUE(stepUntil([&] { return manager->getDownLoadState("slow.png") == 4; }));
    // The finished download took only its own path off the queue.
    EXPECT_EQ(1, manager->getDownListSize());
    ASSERT_TRUE(stepUntil([&] { return manager->getDownLoadState("next.png") == 4; }));
    EXPECT_EQ("36(slow.png) 35(slow.png) 36(next.png) 35(next.png)", events());
    EXPECT_EQ(0u, server.requestCount("/files/dropped.png"));
    EXPECT_EQ(0, manager->getDownListSize());
}

TEST_F(DownManagerTest, AFetchedArchiveIsUnpackedBesideItself)
{
    const std::string big = pattern(30000, 'z'); // several read blocks
    ASSERT_TRUE(writeZip(scratch / "www/files/packs/pack.zip",
                         {{"pack/", ""}, {"pack/a.txt", "alpha"}, {"pack/sub/", ""}, {"pack/sub/b.bin", big}}));
    server.serveFolder(scratch / "www/");

    manager->requestAdd("packs/pack.zip");
    ASSERT_TRUE(stepUntil([&] { return manager->getDownLoadState("packs/pack.zip") == 4; }));
    // Entries are unpacked relative to the folder of the archive, not to the save folder:
    // pack/a.txt from save/packs/pack.zip becomes save/packs/pack/a.txt.
    ASSERT_TRUE(manager->decompress(scratch / "save/packs/pack.zip"));
    EXPECT_EQ("alpha", readFile(scratch / "save/packs/pack/a.txt"));
    EXPECT_EQ(big, readFile(scratch / "save/packs/pack/sub/b.bin"));
}

// Bytes that do not compress, so the deflated stream is as long as they are.
std::string noise(size_t size)
{
    std::string out(size, '\0');
    // The fixed start value makes the bytes the same in every run, so a spoiled offset always hits
    // the same data. The unsigned arithmetic wraps modulo 2^32 by definition.
    uint32_t state = 12345;
    for (char& c : out) {
        state = state * 1103515245u + 12345u;
        // Takes the top byte because the low bits of such a generator repeat after short periods,
        // which deflate could compress.
        c = static_cast<char>(state >> 24);
    }
    return out;
}

// Overwrites count bytes of a file from offset on.
void spoil(const std::string& path, size_t offset, size_t count)
{
    std::string bytes = readFile(path);
    ASSERT_LE(offset + count, bytes.size());
    // XOR with a non-zero value changes every byte it touches, whatever was there, so the damage
    // cannot leave the file as it was.
    for (size_t i = 0; i < count; ++i) bytes[offset + i] = static_cast<char>(bytes[offset + i] ^ 0x5a);
    writeFile(path, bytes);
}

TEST_F(DownManagerTest, UnpackingFailsAtTheFirstBadEntryLeavingNothingPartial)
{
    const std::string body = pattern(20000, 'q');
    struct Case {
        const char* what;
        std::vector<ZipEntry> entries;
        std::function<void(const std::string& zip, const std::string& folder)> spoilIt;
        const char* logged;
        std::vector<const char*> present; // relative to the archive's folder
        std::vector<const char*> absent;
    };
    // Each case names the log line it must cause, what must remain and what must not exist.
    // Entries before the bad one stay unpacked, while the bad entry's own output must be gone. The
    // backslash name is logged with forward slashes, so the log text differs from the name given
    // to writeZip. In "broken stream" the offset is 30 for the header, 10 for "broken.bin" and 100
    // bytes into the stream.
    const std::vector<Case> cases = {
        {"name climbing out", {{"ok.txt", "ok"}, {"../evil.txt", "evil"}}, nullptr,
         "DownManager : can not extract file ../evil.txt", {"ok.txt"}, {"../evil.txt"}},
        {"absolute name", {{"/abs.txt", "abs"}}, nullptr, "DownManager : can not extract file /abs.txt", {}, {}},
        {"backslash climbing out", {{"..\\evil.txt", "evil"}}, nullptr,
         "DownManager : can not extract file ../evil.txt", {}, {"../evil.txt"}},
        {"file where a folder stands", {{"dir/", ""}, {"dir", "a"}}, nullptr,
         "DownManager : can not create decompress destination file", {"dir/"}, {}},
        {"checksum mismatch", {{"first.txt", "first"}, {"bad.bin", body, true}},
         [&body](const std::string& zip, const std::string&) {
             // The entry is stored uncompressed, so its body can be found as it is in the archive.
             // Changing 3 bytes in it leaves all sizes right and only the checksum wrong.
             spoil(zip, readFile(zip).find(body) + 5000, 3);
         },
         "DownManager : can not read zip file bad.bin", {"first.txt"}, {"bad.bin"}},
        // The stream starts after the 30-byte local header and the name.
        {"broken stream", {{"broken.bin", noise(20000)}},
         [](const std::string& zip, const std::string&) { spoil(zip, 30 + 10 + 100, 40); },
         "DownManager : can not read zip file broken.bin", {}, {"broken.bin"}},
        {"short write", {{"full.bin", body}},
         [](const std::string&, const std::string& folder) {
             // Writes to /dev/full fail with "no space left", so the link makes unpacking fail
             // while writing, after the destination was opened successfully.
             ASSERT_EQ(0, symlink("/dev/full", (folder + "full.bin").c_str()));
         },
         "DownManager : can not write decompressed file", {}, {"full.bin"}},
        {"not an archive", {}, [](const std::string& zip, const std::string&) { writeFile(zip, "plain text"); },
         "DownManager : can not open downloaded zip file", {}, {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The case needs a working /dev/full and is left out on systems without one.
        if (std::string(c.what) == "short write" && !testsupport::fullDeviceAvailable()) continue;
        // The extra inner/ level gives "../evil.txt" a place inside this case's own folder, so a
        // file that got out would be seen there and could not be mistaken for one from another
        // case.
        const std::string folder = scratch / ("unzip" + std::to_string(n++) + "/inner/");
        const std::string zip = folder + "archive.zip";
        std::filesystem::create_directories(folder);
        ASSERT_TRUE(writeZip(zip, c.entries)) << c.what;
        if (c.spoilIt) c.spoilIt(zip, folder);

        testsupport::LogCapture log;
        EXPECT_FALSE(manager->decompress(zip)) << c.what;
        EXPECT_TRUE(log.contains(c.logged)) << c.what;
        for (const char* name : c.present) EXPECT_TRUE(pathExists(folder + name)) << c.what << ": " << name;
        for (const char* name : c.absent) EXPECT_FALSE(pathExists(folder + name)) << c.what << ": " << name;
    }

    testsupport::LogCapture log;
    // A bare file name has no folder part to unpack into, so it is refused before the archive is
    // opened; no such file has to exist.
    EXPECT_FALSE(manager->decompress("archive.zip"));
    EXPECT_TRUE(log.contains("DownManager : no root path specified for zip file archive.zip"));
}

TEST_F(DownManagerTest, EntriesInFoldersTheArchiveDoesNotListGetTheirFolders)
{
    const std::string folder = scratch / "unlisted/";
    ASSERT_TRUE(writeZip(folder + "archive.zip", {{"dir/file.txt", "in dir"}, {"a/b/c/deep.txt", "deep"}}));
    ASSERT_TRUE(manager->decompress(folder + "archive.zip"));
    EXPECT_EQ("in dir", readFile(folder + "dir/file.txt"));
    EXPECT_EQ("deep", readFile(folder + "a/b/c/deep.txt"));

    // The path checks still come first: nothing is made outside the folder.
    ASSERT_TRUE(writeZip(folder + "inner/climb.zip", {{"../out/x.txt", "x"}}));
    // The archive lies in inner/, so "../out/x.txt" would need unlisted/out. Had the folders been
    // made before the name was checked, that folder would be left behind.
    EXPECT_FALSE(manager->decompress(folder + "inner/climb.zip"));
    EXPECT_FALSE(pathExists(folder + "out"));
}

TEST_F(DownManagerTest, EntriesAreHeldToTheirDeclaredSizeAndArchivesToTheLimit)
{
    int n = 0;
    for (const auto& c : testsupport::declaredSizeCases()) {
        const std::string folder = scratch / ("declared" + std::to_string(n++) + "/");
        ASSERT_TRUE(writeZip(folder + "archive.zip",
                             {{"first.txt", "first"}, {"lying.bin", testsupport::lyingEntryBody(), !c.deflate}}));
        // Rewrites the size and checksum the archive declares for this entry and leaves its data
        // alone, so the declaration and the real content disagree.
        ASSERT_TRUE(testsupport::redeclareZipEntry(folder + "archive.zip", "lying.bin", c.declared, c.crc));
        testsupport::LogCapture log;
        EXPECT_FALSE(manager->decompress(folder + "archive.zip")) << c.what;
        EXPECT_TRUE(log.contains("DownManager : can not read zip file lying.bin")) << c.what;
        EXPECT_TRUE(log.contains(c.logged)) << c.what;
        // An entry's declared size is held against its data while that entry is unpacked, so the
        // honest entry before it has already been written and stays.
        EXPECT_TRUE(pathExists(folder + "first.txt")) << c.what;
        EXPECT_FALSE(pathExists(folder + "lying.bin")) << c.what;
    }

    // Declared totals past the limit are refused before the first entry is
    // written.
    for (const auto& t : testsupport::declaredTotalCases()) {
        const std::string folder = scratch / ("total" + std::to_string(n++) + "/");
        std::vector<ZipEntry> entries = {{"first.txt", "first"}};
        for (size_t i = 0; i < t.sizes.size(); ++i) entries.push_back({testsupport::bigEntryName(i), "small"});
        ASSERT_TRUE(writeZip(folder + "archive.zip", entries));
        ASSERT_TRUE(testsupport::redeclareBigEntries(folder + "archive.zip", t.sizes));
        testsupport::LogCapture log;
        EXPECT_FALSE(manager->decompress(folder + "archive.zip")) << t.what;
        // The limit is 512 x 1024 x 1024 bytes. Here even first.txt must be missing, because the
        // declared sizes are added up before anything is unpacked.
        EXPECT_TRUE(log.contains("over the limit of 536870912")) << t.what;
        EXPECT_FALSE(pathExists(folder + "first.txt")) << t.what;
    }
}

} // namespace

TEST_F(DownManagerTest, EntryNamesOf512BytesOrMoreAreRefused)
{
    // Folders of 200 characters keep every path part within file-system limits;
    // archives list their folders first.
    const std::string parent =
        std::string(200, 'a') + "/" + std::string(200, 'b') + "/" + std::string(100, 'c') + "/"; // 503 characters
    // The parent takes 503 characters, so the file names are 8, 9 and 197 letters long. Each part
    // stays below the usual 255-byte limit, and a refusal can only come from the total length.
    const struct {
        const char* what;
        size_t nameLength;
        bool unpacked;
    } cases[] = {{"511 bytes", 511, true}, {"512 bytes", 512, false}, {"700 bytes, cut to 512 by the buffer", 700, false}};
    int n = 0;
    for (const auto& c : cases) {
        const std::string folder = scratch / ("long" + std::to_string(n++) + "/");
        const std::string name = parent + std::string(c.nameLength - parent.size(), 'f');
        // Prefixes of 201 and 402 characters end right after the first and second "/", which lists
        // every folder level before the file in it.
        const std::vector<ZipEntry> entries = {
            {parent.substr(0, 201), ""}, {parent.substr(0, 402), ""}, {parent, ""}, {name, "long"}};
        ASSERT_TRUE(writeZip(folder + "archive.zip", entries)) << c.what;

        testsupport::LogCapture log;
        EXPECT_EQ(c.unpacked, manager->decompress(folder + "archive.zip")) << c.what;
        EXPECT_EQ(c.unpacked, pathExists(folder + name)) << c.what;
        // Nor does the name as the buffer cut it.
        if (!c.unpacked) {
            // 512 characters are the parent and nine letters. For the 700-byte name this is a
            // different file from the one checked above, and it would exist if the cut name had
            // been accepted.
            EXPECT_FALSE(pathExists(folder + name.substr(0, 512))) << c.what;
        }
        // Only the parent is looked for in the log, because the name may be logged in its cut
        // form. The accepted name must not cause this line.
        EXPECT_EQ(!c.unpacked, log.contains("DownManager : can not extract file " + parent)) << c.what;
    }
}
