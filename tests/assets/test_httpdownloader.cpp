/*
 * Checks an HTTP downloader against a loopback server: what its callback reports, what ends up on
 * disk and how its byte figures move. A case sets up routes, hands URLs to addRequest, then steps
 * frames through stepUntil until the recorder holds the expected callbacks. Completions are
 * delivered inside a tick on the main thread, so a case has to keep stepping to see them. The
 * recorder keeps callbacks both in arrival order and by URL, so cases that look results up by URL
 * give each request a URL of its own.
 */
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "fulldevice.h"
#include "httpfixture.h"
#include "logcapture.h"

using loopback::HttpReply;
using loopback::HttpServer;
using namespace assetstest;
using namespace std::chrono_literals;

// An empty local path selects memory: the body then comes back in data and localPath stays empty.
// With a path it is the other way round, and size gives the byte count in both modes.
TEST_F(DownloaderTest, DownloadsIntoAFileAndIntoMemoryWithTheCallbackInsideTheTick)
{
    const std::string fileBody = pattern(200 * 1024, 'a');
    const std::string memoryBody = pattern(5000, 'm');
    server.route("/file.bin", HttpReply::text(fileBody));
    server.route("/memory.bin", HttpReply::text(memoryBody));
    // A followed redirect that ends in 200 is a success.
    server.route("/moved", HttpReply::withStatus(302).header("Location", server.url("/memory.bin")));
    // The target sits two folders deep and nothing in this body makes those folders, so the
    // request has to cope with missing parents.
    const std::string target = folder.file("deep/er/file.bin");

    ASSERT_TRUE(downloader->addRequest(server.url("/file.bin"), target, 30));
    ASSERT_TRUE(downloader->addRequest(server.url("/memory.bin"), "", 0));
    // The result is filed under the URL that was asked for, not the one the redirect led to. That
    // keeps /moved and /memory.bin apart although both deliver the same 5000 bytes.
    ASSERT_TRUE(downloader->addRequest(server.url("/moved"), "", 0));
    ASSERT_TRUE(stepUntil([&] { return recorder->calls.size() == 3; }));

    const Finished& file = recorder->byUrl[server.url("/file.bin")];
    EXPECT_EQ(static_cast<int>(fileBody.size()), file.size);
    EXPECT_EQ(target, file.localPath);
    EXPECT_EQ("", file.data);
    EXPECT_EQ(fileBody, readFile(target));

    for (const char* path : {"/memory.bin", "/moved"}) {
        const Finished& memory = recorder->byUrl[server.url(path)];
        EXPECT_EQ(static_cast<int>(memoryBody.size()), memory.size) << path;
        EXPECT_EQ("", memory.localPath) << path;
        EXPECT_EQ(memoryBody, memory.data) << path;
    }
    for (const Finished& f : recorder->calls) {
        EXPECT_TRUE(f.onMainThread) << f.url;
        EXPECT_TRUE(f.insideTick) << f.url;
    }
}

// Whatever the cause, a failure has one shape: size -1, empty data and no file at the target. An
// error page's text must not leak into data either.
TEST_F(DownloaderTest, FailuresReportMinusOneAndLeaveNoFileOrData)
{
    server.route("/missing", HttpReply::withStatus(404, "no such page"));
    server.route("/broken", HttpReply::withStatus(500, "server error"));
    // Part of the body may already be on disk when this transfer breaks off, so the file has to be
    // removed afterwards, not merely left uncreated.
    server.route("/short", HttpReply::truncated("only part", 100));
    // Nothing listens on this port, so the failure comes from the connection itself and there is
    // no HTTP status to judge by.
    const std::string refused = "http://127.0.0.1:" + std::to_string(HttpServer::refusedPort()) + "/x";
    struct Case {
        std::string url;
        bool toFile;
    };
    // The added "?m" and "m" make the URLs differ. A URL still being held would not start a second
    // request, and the lookup by URL below would mix up the file and memory variants.
    const std::vector<Case> cases = {
        {server.url("/missing"), true},  {server.url("/missing?m"), false}, {server.url("/broken"), true},
        {server.url("/short"), true},    {refused, true},                   {refused + "m", false},
        // Only http and https are fetched.
        {"file:///etc/hostname", true},  {"ftp://127.0.0.1/x", false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        // File names come from the case index so that the last loop can rebuild them: case 3,
        // /short, writes to f3.
        const std::string path = cases[i].toFile ? folder.file("f" + std::to_string(i)) : "";
        // Even the refused port and the unsupported schemes are accepted here; their failure
        // arrives later through the callback. That is why the wait below expects as many callbacks
        // as there are cases.
        ASSERT_TRUE(downloader->addRequest(cases[i].url, path, 30)) << cases[i].url;
    }
    ASSERT_TRUE(stepUntil([&] { return recorder->calls.size() == cases.size(); }));

    for (size_t i = 0; i < cases.size(); ++i) {
        const Finished& f = recorder->byUrl[cases[i].url];
        EXPECT_EQ(-1, f.size) << cases[i].url;
        EXPECT_EQ("", f.data) << cases[i].url;
        if (cases[i].toFile) {
            EXPECT_FALSE(pathExists(folder.file("f" + std::to_string(i)))) << cases[i].url;
        }
    }
}

// The cap is inclusive: 102400 bytes pass and 102401 fail, for files and for memory alike.
TEST_F(DownloaderTest, ABodyPastTheCapFailsAndLeavesNoFileOrData)
{
    EXPECT_EQ(HttpDownloader::DEFAULT_MAX_BODY_BYTES, downloader->getMaxBodyBytes());
    downloader->setMaxBodyBytes(100 * 1024);
    const std::string fits = pattern(100 * 1024, 'f');
    const std::string over = pattern(100 * 1024 + 1, 'o');
    server.route("/fits", HttpReply::text(fits));
    server.route("/over", HttpReply::text(over));
    // At 3 MiB this body is about thirty times the cap, unlike /over, which passes it by a single
    // byte.
    server.route("/large", HttpReply::text(pattern(3 * 1024 * 1024, 'l')));
    struct Case {
        std::string path;
        bool toFile;
        int size;
    };
    const std::vector<Case> cases = {
        {"/fits", true, int(fits.size())}, {"/fits?m", false, int(fits.size())}, {"/over", true, -1},
        {"/over?m", false, -1},            {"/large", true, -1},
    };
    testsupport::LogCapture log;
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string path = cases[i].toFile ? folder.file("c" + std::to_string(i)) : "";
        ASSERT_TRUE(downloader->addRequest(server.url(cases[i].path), path, 30)) << cases[i].path;
    }
    ASSERT_TRUE(stepUntil([&] { return recorder->calls.size() == cases.size(); }));
    for (size_t i = 0; i < cases.size(); ++i) {
        const Finished& f = recorder->byUrl[server.url(cases[i].path)];
        EXPECT_EQ(cases[i].size, f.size) << cases[i].path;
        if (cases[i].size < 0) {
            EXPECT_EQ("", f.data) << cases[i].path;
            if (cases[i].toFile) {
                EXPECT_FALSE(pathExists(folder.file("c" + std::to_string(i)))) << cases[i].path;
            }
        }
    }
    // Case 0 is /fits with a file target, hence c0. Comparing contents shows that a body of
    // exactly the cap is kept whole, not cut at the limit.
    EXPECT_EQ(fits, readFile(folder.file("c0")));
    EXPECT_EQ(fits, recorder->byUrl[server.url("/fits?m")].data);
    // The logged limit is the configured 100 * 1024, written out as 102400.
    EXPECT_TRUE(log.contains("HttpDownloadWorker::onWriteData: " + server.url("/over") + " passes 102400 bytes, stopped"));

    // Zero brings back the default cap; it does not mean unlimited or a cap of no bytes.
    downloader->setMaxBodyBytes(0);
    EXPECT_EQ(HttpDownloader::DEFAULT_MAX_BODY_BYTES, downloader->getMaxBodyBytes());
}

TEST_F(DownloaderTest, AStalledTransferEndsAtItsTimeOut)
{
    // The server sends 1000 of the 4000 bytes and then goes quiet, so the transfer can end neither
    // by completing nor by a closed connection.
    server.route("/stall", HttpReply::stalled(pattern(4000, 's'), 1000));
    const std::string target = folder.file("stall.bin");
    ASSERT_TRUE(downloader->addRequest(server.url("/stall"), target, 1));

    // One second asked for, plus the fixed grace of ten.
    ASSERT_TRUE(stepUntil([&] { return !recorder->calls.empty(); }, 40s));
    EXPECT_EQ(-1, recorder->calls[0].size);
    EXPECT_FALSE(pathExists(target));
    // Bytes that did arrive stay in the total although the request failed and its file was
    // removed.
    EXPECT_EQ(1000, downloader->getDownloadTotalSize());
}

TEST_F(DownloaderTest, ThirtyParallelDownloadsAllFinishAndTheTotalIsTheBytesServed)
{
    constexpr int kCount = 30;
    int64_t served = 0;
    for (int i = 0; i < kCount; ++i) {
        // The sizes run from 1000 to 1000 + 997 * 29 = 29913 and no two are equal, so a body
        // credited to the wrong request shows up as a wrong size. The letters alone would not do,
        // as they repeat after twenty.
        const std::string body = pattern(1000 + 997 * static_cast<size_t>(i), static_cast<char>('a' + i % 20));
        served += static_cast<int64_t>(body.size());
        server.route("/p" + std::to_string(i), HttpReply::text(body));
    }
    for (int i = 0; i < kCount; ++i) {
        // Odd numbers go to files and even ones to memory, so both kinds of target are in flight
        // together.
        const std::string path = i % 2 ? folder.file("p" + std::to_string(i)) : "";
        ASSERT_TRUE(downloader->addRequest(server.url("/p" + std::to_string(i)), path, 30));
    }
    ASSERT_TRUE(stepUntil([&] { return recorder->calls.size() == kCount; }));

    for (int i = 0; i < kCount; ++i) {
        const Finished& f = recorder->byUrl[server.url("/p" + std::to_string(i))];
        EXPECT_EQ(static_cast<int>(1000 + 997 * i), f.size) << i;
    }
    // The total keeps the sum over finished requests, while the current size covers running
    // transfers and is back to zero once none is left.
    EXPECT_EQ(served, downloader->getDownloadTotalSize());
    EXPECT_EQ(0, downloader->getDownloadSize());
}

TEST_F(DownloaderTest, FiguresFollowARunningTransferAndTheTotalCountsFailuresToo)
{
    // The body stops a third of the way until the test has seen the
    // transfer running: a drip alone could arrive whole within one step of a
    // starved test.
    const std::string slow = pattern(3000, 'd');
    // The test sets this flag while the held reply is waiting on it, hence an atomic in shared
    // ownership.
    auto release = std::make_shared<std::atomic<bool>>(false);
    server.route("/held", HttpReply::held(slow, 1000, release));
    server.route("/gone", HttpReply::withStatus(404, "gone for good"));
    // The body of the 404 page counts too: 3000 + 13 = 3013 bytes.
    const int64_t served = static_cast<int64_t>(slow.size() + std::string("gone for good").size());

    ASSERT_TRUE(downloader->addRequest(server.url("/gone"), folder.file("gone"), 0));
    ASSERT_TRUE(downloader->addRequest(server.url("/held"), "", 0));
    double largestSize = 0;
    double largestSpeed = 0;
    int64_t lastTotal = 0;
    bool totalStayedWithinServed = true;
    // Runs once per check of the wait conditions. The total must never shrink and never pass 3013;
    // one bad reading clears the flag for good, so a brief overshoot is caught even if a later
    // frame corrects it.
    auto sample = [&] {
        largestSize = std::max(largestSize, downloader->getDownloadSize());
        largestSpeed = std::max(largestSpeed, downloader->getDownloadSpeed());
        const int64_t total = downloader->getDownloadTotalSize();
        // Counting each request's running count again every frame would overshoot.
        if (total < lastTotal || total > served) totalStayedWithinServed = false;
        lastTotal = total;
    };
    // This wait ends while /held is still stopped at 1000 bytes, so both figures are certain to
    // have been read from a running transfer.
    ASSERT_TRUE(stepUntil([&] {
        sample();
        return largestSize > 0 && largestSpeed > 0;
    }));
    release->store(true);
    // Sampling goes on until both callbacks are in, because the step from running count to final
    // total is where bytes could be counted twice.
    ASSERT_TRUE(stepUntil([&] {
        sample();
        return recorder->calls.size() == 2;
    }));

    EXPECT_GT(largestSize, 0);
    // The bound is 3001, so a reading of the complete 3000-byte body is allowed but anything
    // beyond it is not.
    EXPECT_LT(largestSize, static_cast<double>(slow.size()) + 1);
    EXPECT_GT(largestSpeed, 0);
    EXPECT_TRUE(totalStayedWithinServed);
    EXPECT_EQ(served, downloader->getDownloadTotalSize());
    // Nothing runs any more: the last step cleared the figures, and they keep that.
    stepFrames(3);
    EXPECT_EQ(0, downloader->getDownloadSize());
    EXPECT_EQ(0, downloader->getDownloadSpeed());
    EXPECT_EQ(served, downloader->getDownloadTotalSize());
}

// A full disk, as a local path that leads to /dev/full: the short write ends
// the transfer as a failure and the path is removed. A small body fails only
// when the buffered bytes are flushed, a large one already while writing.
TEST_F(DownloaderTest, AWriteToAFullDeviceFailsAndLeavesNoFile)
{
    if (!testsupport::fullDeviceAvailable()) GTEST_SKIP() << "no /dev/full device";
    server.route("/small", HttpReply::text(pattern(100, 's')));
    server.route("/large", HttpReply::text(pattern(256 * 1024, 'l')));
    for (const char* name : {"small", "large"}) {
        const std::string link = folder.file(name);
        // Opening the target follows the link, so the bytes go to /dev/full, where writes fail
        // with "no space left on device".
        ASSERT_EQ(0, symlink("/dev/full", link.c_str()));
        ASSERT_TRUE(downloader->addRequest(server.url(std::string("/") + name), link, 30));
    }
    ASSERT_TRUE(stepUntil([&] { return recorder->calls.size() == 2; }));

    for (const char* name : {"small", "large"}) {
        EXPECT_EQ(-1, recorder->byUrl[server.url(std::string("/") + name)].size) << name;
        // Since /dev/full itself exists, a link left behind would be found here even by a check
        // that follows links.
        EXPECT_FALSE(pathExists(folder.file(name))) << name;
    }
}

// A failed download removes only a file or a link it wrote through, never a
// device a script named as its target.
TEST_F(DownloaderTest, AFailedWriteToADeviceLeavesTheDevice)
{
    const std::string device = folder.file("full-device");
    // Character device 1, 7 is what /dev/full is on Linux. Here it is a node in the scratch
    // folder, so a wrong removal would not touch the system's own device. Making one needs
    // privileges, hence the skip.
    if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) GTEST_SKIP() << "no permission to make a device";
    server.route("/large", HttpReply::text(pattern(256 * 1024, 'l')));
    ASSERT_TRUE(downloader->addRequest(server.url("/large"), device, 30));
    ASSERT_TRUE(stepUntil([&] { return recorder->calls.size() == 1; }));
    EXPECT_EQ(-1, recorder->calls[0].size);
    struct stat info {};
    // lstat looks at the path itself without following it, so a link or plain file put in the
    // device's place would be noticed.
    ASSERT_EQ(0, lstat(device.c_str(), &info));
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

// The target is opened within addRequest, so a bad path is known at once: the return value is
// false, no callback follows and the server is not contacted.
TEST_F(DownloaderTest, ATargetThatCannotBeOpenedRefusesTheRequestWithoutACallback)
{
    server.route("/a", HttpReply::text("body"));
    testsupport::LogCapture log;
    // The scratch folder itself is not a file that can be written.
    EXPECT_FALSE(downloader->addRequest(server.url("/a"), folder.path(), 30));
    // Twenty frames give a late callback or a stray request the time to show up before the checks.
    stepFrames(20);
    EXPECT_TRUE(recorder->calls.empty());
    EXPECT_EQ(0u, server.requestCount());
    EXPECT_TRUE(log.contains("http-download:stopRequest: " + server.url("/a") + ", " + folder.path()));

    // A refused request is not held: the same URL may be asked for again.
    ASSERT_TRUE(downloader->addRequest(server.url("/a"), "", 30));
    ASSERT_TRUE(stepUntil([&] { return recorder->calls.size() == 1; }));
    EXPECT_EQ("body", recorder->calls[0].data);
}

TEST_F(DownloaderTest, AFileNameWithoutAFolderIsWrittenInTheWorkingFolder)
{
    server.route("/bare", HttpReply::text("bare body"));
    const std::string previous = std::filesystem::current_path().string();
    // The working folder belongs to the whole process, so it must be put back on every way out.
    // Results are therefore kept in variables and asserted after the restore; an ASSERT in between
    // would return early and leave later tests in the scratch folder.
    std::filesystem::current_path(folder.path());
    const bool added = downloader->addRequest(server.url("/bare"), "bare.bin", 30);
    // If the request was refused there is nothing to wait for, and the short circuit skips the
    // wait.
    const bool finished = added && stepUntil([&] { return recorder->calls.size() == 1; });
    const std::string content = readFile(folder.file("bare.bin"));
    std::filesystem::current_path(previous);

    ASSERT_TRUE(finished);
    EXPECT_EQ(9, recorder->calls[0].size);
    EXPECT_EQ("bare body", content);
}

// A URL counts as held from addRequest until its callback has returned. Asking again in that span
// answers true but starts nothing, and the first request keeps its own arguments.
TEST_F(DownloaderTest, AHeldUrlIsFetchedOnceAndCanBeAskedForAgainFromItsOwnCallback)
{
    server.route("/once", HttpReply::text("once"));
    const std::string url = server.url("/once");
    std::vector<bool> readdedInside;
    recorder->onFinished = [&](const Finished&) { readdedInside.push_back(downloader->addRequest(url, "", 30)); };

    ASSERT_TRUE(downloader->addRequest(url, "", 30));
    // Held: true, even with other arguments, and nothing new starts.
    ASSERT_TRUE(downloader->addRequest(url, folder.file("other"), 5));
    ASSERT_TRUE(stepUntil([&] { return recorder->calls.size() == 1; }));
    // A wrongly started second fetch would need some frames to finish, so these are stepped before
    // the counts are checked.
    stepFrames(30);

    EXPECT_EQ(1u, recorder->calls.size());
    EXPECT_EQ(std::vector<bool>{true}, readdedInside);
    EXPECT_EQ(1u, server.requestCount("/once"));
    EXPECT_FALSE(pathExists(folder.file("other")));

    // Once cleared, the URL starts a new request.
    recorder->onFinished = nullptr;
    ASSERT_TRUE(downloader->addRequest(url, "", 30));
    ASSERT_TRUE(stepUntil([&] { return recorder->calls.size() == 2; }));
    EXPECT_EQ(2u, server.requestCount("/once"));
}

// The callback removes the request it is being called for and swaps the callback while the old one
// is still running. Neither may disturb the delivery in progress, and the next completion has to
// go to the new one.
TEST_F(DownloaderTest, ACallbackMayDeleteItsOwnRequestOrReplaceItself)
{
    server.route("/first", HttpReply::text("first"));
    server.route("/second", HttpReply::text("second"));
    std::vector<std::string> order;
    recorder->onFinished = [&](const Finished& f) {
        order.push_back(f.url + "=" + f.data);
        downloader->delRequest(f.url);
        if (f.url == server.url("/first")) {
            downloader->setCallback([&](const std::string& url, const std::string&, const std::string& data, int) {
                order.push_back("replaced:" + url + "=" + data);
            });
            ASSERT_TRUE(downloader->addRequest(server.url("/second"), "", 30));
        }
    };
    ASSERT_TRUE(downloader->addRequest(server.url("/first"), "", 30));
    // Waits on order, not on the recorder: once the callback is replaced, the second completion no
    // longer passes through the recorder.
    ASSERT_TRUE(stepUntil([&] { return order.size() == 2; }));

    EXPECT_EQ(server.url("/first") + "=first", order[0]);
    EXPECT_EQ("replaced:" + server.url("/second") + "=second", order[1]);
}

TEST_F(DownloaderTest, DelRequestStopsWithoutACallbackAndKeepsThePartialFile)
{
    server.route("/stall", HttpReply::stalled(pattern(5000, 'p'), 1200));
    const std::string target = folder.file("partial.bin");
    ASSERT_TRUE(downloader->addRequest(server.url("/stall"), target, 0));
    // Deleting earlier could leave fewer than 1200 bytes received, and the checks on the file and
    // the total below would fail.
    ASSERT_TRUE(stepUntil([&] { return downloader->getDownloadSize() >= 1200; }));

    // Deleting a URL that is not held has no effect, in particular not on the running one.
    downloader->delRequest(server.url("/not-held"));
    downloader->delRequest(server.url("/stall"));
    stepFrames(30);

    EXPECT_TRUE(recorder->calls.empty());
    // Unlike a failed download, a deleted one leaves its file, holding exactly the bytes received
    // so far.
    EXPECT_EQ(pattern(5000, 'p').substr(0, 1200), readFile(target));
    EXPECT_EQ(1200, downloader->getDownloadTotalSize());
}

// The downloader follows up to thirty redirects (more than the engine's
// shared default) and, after a redirect too, only to http or https.
TEST_F(DownloaderTest, RedirectsAreFollowedUpToItsOwnCapAndOnlyToHttp)
{
    const std::string body = "arrived";
    server.route("/end", HttpReply::text(body));
    // The chain runs /hop1 to /hop31 and then /end, so entering at /hopN costs 32 - N redirects:
    // /hop22 takes 10, /hop2 takes 30 and /hop1 takes 31.
    for (int hop = 1; hop <= 31; ++hop) {
        const std::string next = hop == 31 ? "/end" : "/hop" + std::to_string(hop + 1);
        server.route("/hop" + std::to_string(hop), HttpReply::withStatus(302).header("Location", server.url(next)));
    }
    server.route("/tofile", HttpReply::withStatus(302).header("Location", "file:///etc/hostname"));
    struct Case {
        std::string url;
        int size;
    };
    const std::vector<Case> cases = {
        {server.url("/hop22"), static_cast<int>(body.size())}, // ten redirects
        {server.url("/hop2"), static_cast<int>(body.size())},  // thirty
        {server.url("/hop1"), -1},                             // thirty-one
        {server.url("/tofile"), -1},
    };
    for (const Case& c : cases) ASSERT_TRUE(downloader->addRequest(c.url, "", 30)) << c.url;
    ASSERT_TRUE(stepUntil([&] { return recorder->calls.size() == cases.size(); }));
    for (const Case& c : cases) {
        EXPECT_EQ(c.size, recorder->byUrl[c.url].size) << c.url;
        EXPECT_EQ(c.size < 0 ? "" : body, recorder->byUrl[c.url].data) << c.url;
    }
}
