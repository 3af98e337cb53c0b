/*
 * Downloads files from an HTTP server inside this process and checks what the callbacks report and
 * which files remain on disk. A typical test prepares routes or served files, makes a downloader,
 * attaches a Recorder, starts its tasks and then steps frames until the recorder has counted the
 * expected number of finished tasks. Callbacks must arrive on the test's thread inside a frame, so
 * no outcome shows without stepping. While a task runs, its data is in the target path plus .temp;
 * success leaves only the target file and failure leaves neither.
 */
#include <gtest/gtest.h>

#include <curl/curl.h>
#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "frameloop.h"
#include "fulldevice.h"
#include "logcapture.h"
#include "loopbackgame/blackholelistener.h"
#include "loopbackhttp/httpserver.h"
#include "network/curllibrary.h"
#include "network/downloader.h"
#include "patientdownloads.h"
#include "tempfolder.h"

using cocos2d::network::DownloadTask;
using cocos2d::network::Downloader;
using cocos2d::network::DownloaderHints;
using loopback::HttpReply;
using loopback::HttpServer;
using namespace std::chrono_literals;

namespace {

std::string pattern(size_t size, char seed)
{
    std::string out(size, '\0');
    // The bytes repeat every 23 places, and as 7 and 23 share no factor the 23 within one round
    // all differ, so shifted data shows unless it moved by a multiple of 23. With seed 'a' the
    // text starts a, h, o, v, f: the fifth is 28 % 23 = 5 past 'a'.
    for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>(seed + (i * 7) % 23);
    return out;
}

// Stops this whole process (every thread) for the given time, as a starved
// or suspended machine does: a child process stops it and lets it go on.
bool pauseThisProcess(std::chrono::milliseconds span)
{
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        // Whole seconds and the rest in nanoseconds: 3500 ms gives 3 s and 500000000 ns.
        timespec pause{static_cast<time_t>(span.count() / 1000), static_cast<long>(span.count() % 1000) * 1000000L};
        kill(parent, SIGSTOP);
        nanosleep(&pause, nullptr);
        kill(parent, SIGCONT);
        // _exit leaves at once, without running the exit handlers or flushing the buffered output
        // the child copied from the test program.
        _exit(0);
    }
    int status = 0;
    // Collects the child, so none is left as a zombie, and reports whether it ended normally.
    return waitpid(child, &status, 0) == child && WIFEXITED(status);
}

struct Outcome {
    int successes = 0;
    int errors = 0;
    int errorCode = 0;
    int internalCode = 0;
    std::string errorText;
    int progressCalls = 0;
    int64_t lastTotal = 0;
    int64_t summedDeltas = 0;
    int64_t lastExpected = 0;
    bool monotonic = true;
    // Either ending counts, so a wait ends on a failure too and the checks after it can show the
    // error text.
    bool finished() const { return successes + errors > 0; }
};

// Records every callback per identifier and checks each one arrives on the
// test's thread from inside a frame.
class Recorder {
public:
    explicit Recorder(Downloader& downloader) : _mainThread(std::this_thread::get_id())
    {
        // The handlers hold this recorder's address, so no frame may run once it is gone while the
        // downloader still has callbacks to deliver.
        downloader.setOnFileTaskSuccess([this](const DownloadTask& task) {
            check();
            ++outcomes[task.identifier].successes;
            order.push_back("success:" + task.identifier);
        });
        downloader.setOnTaskError([this](const DownloadTask& task, int code, int internal, const std::string& text) {
            check();
            Outcome& o = outcomes[task.identifier];
            ++o.errors;
            o.errorCode = code;
            o.internalCode = internal;
            o.errorText = text;
            order.push_back("error:" + task.identifier);
        });
        downloader.setOnTaskProgress([this](const DownloadTask& task, int64_t received, int64_t total, int64_t expected) {
            check();
            Outcome& o = outcomes[task.identifier];
            ++o.progressCalls;
            // Must run before lastTotal is updated. Totals of 1000, 2000 and 1500 turn it false at
            // the third call, and so does any progress after a success or error; once false it
            // stays false.
            o.monotonic = o.monotonic && total >= o.lastTotal && o.successes + o.errors == 0;
            o.lastTotal = total;
            o.summedDeltas += received;
            o.lastExpected = expected;
        });
    }

    size_t finishedCount() const
    {
        size_t n = 0;
        // Counts identifiers, not callbacks: a task with only progress so far has an entry but is
        // not finished, and a second ending does not raise the number.
        for (const auto& entry : outcomes) n += entry.second.finished() ? 1 : 0;
        return n;
    }

    std::map<std::string, Outcome> outcomes;
    std::vector<std::string> order;
    int offMainThread = 0;
    int outsideFrame = 0;

private:
    void check()
    {
        if (std::this_thread::get_id() != _mainThread) ++offMainThread;
        if (!services::insideFrame()) ++outsideFrame;
    }

    std::thread::id _mainThread;
};

class DownloaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Tests put files into this folder after SetUp, so the server has to find them when they
        // are requested.
        server.serveFolder(served.path());
        ASSERT_TRUE(server.start());
    }

    std::unique_ptr<Downloader> makeDownloader(uint32_t maxTasks = 16,
                                               uint32_t timeoutInSeconds = testsupport::kPatientDownloadSeconds)
    {
        DownloaderHints hints;
        hints.countOfMaxProcessingTasks = maxTasks;
        hints.timeoutInSeconds = timeoutInSeconds;
        hints.tempFileNameSuffix = ".temp";
        return std::make_unique<Downloader>(hints);
    }

    services::TempFolder served;
    services::TempFolder target;
    // Declared last and so destroyed first, before the folder it serves is removed.
    HttpServer server;
};

TEST_F(DownloaderTest, FileArrivesWithProgressOnTheMainThread)
{
    const std::string content = pattern(300 * 1024, 'a');
    services::writeFile(served.file("big.bin"), content);
    // A drip makes several progress reports certain.
    server.route("/drip.bin", HttpReply::drip(pattern(4000, 'k'), 1000, 150ms));
    auto downloader = makeDownloader();
    Recorder recorder(*downloader);

    auto task = downloader->createDownloadFileTask(server.url("/big.bin"), target.file("big.bin"), "big");
    downloader->createDownloadFileTask(server.url("/drip.bin"), target.file("drip.bin"), "drip");
    EXPECT_EQ(task->identifier, "big");
    EXPECT_EQ(task->storagePath, target.file("big.bin"));
    ASSERT_TRUE(services::stepUntil([&] { return recorder.finishedCount() == 2; }));

    for (const char* id : {"big", "drip"}) {
        const Outcome& o = recorder.outcomes[id];
        EXPECT_EQ(o.successes, 1) << id << ": " << o.errorText;
        EXPECT_EQ(o.errors, 0) << id;
        EXPECT_GE(o.progressCalls, 1) << id;
        EXPECT_TRUE(o.monotonic) << id << ": progress after the end, or totals going back";
        // Each report carries the bytes since the one before, so they add up to the last total
        // when none is lost or counted twice.
        EXPECT_EQ(o.summedDeltas, o.lastTotal) << id;
    }
    EXPECT_EQ(recorder.outcomes["big"].lastTotal, static_cast<int64_t>(content.size()));
    EXPECT_EQ(recorder.outcomes["big"].lastExpected, static_cast<int64_t>(content.size()));
    EXPECT_GE(recorder.outcomes["drip"].progressCalls, 2);
    EXPECT_EQ(services::readFile(target.file("big.bin")), content);
    EXPECT_EQ(services::readFile(target.file("drip.bin")), pattern(4000, 'k'));
    EXPECT_FALSE(services::fileExists(target.file("big.bin.temp")));
    EXPECT_FALSE(services::fileExists(target.file("drip.bin.temp")));
    EXPECT_EQ(recorder.offMainThread, 0);
    EXPECT_EQ(recorder.outsideFrame, 0);
}

TEST_F(DownloaderTest, FailuresEndInTheErrorCallbackAndLeaveNoFile)
{
    server.route("/missing-on-purpose", HttpReply::withStatus(404, "gone"));
    server.route("/broken", HttpReply::withStatus(500, "oops"));
    server.route("/stall", HttpReply::stalled(pattern(5000, 's'), 1000));
    server.route("/silent", [](const loopback::HttpRequest&) {
        HttpReply reply = HttpReply::text("late");
        reply.delay = 5000ms; // far past the time-out before any byte
        return reply;
    });
    // Announces 10000 bytes but sends 4000, which libcurl reports as CURLE_PARTIAL_FILE.
    server.route("/truncated", HttpReply::truncated(pattern(4000, 't'), 10000));
    const std::string refused = "http://127.0.0.1:" + std::to_string(HttpServer::refusedPort()) + "/file";

    loopback::BlackholeListener hole; // a connect that never completes
    ASSERT_NE(0, hole.port());
    const std::string unanswered = "http://127.0.0.1:" + std::to_string(hole.port()) + "/file";

    struct Case {
        const char* id;
        std::string url;
        int internal; // the HTTP status or the libcurl code
        bool timesOut; // goes to the downloader with the short time-out
    };
    // The internal code tells the cases apart: an HTTP status when the server answered with a
    // failure, a libcurl code otherwise. libcurl can read file URLs itself, so the last row shows
    // that the downloader does not let them through.
    const std::vector<Case> cases = {
        {"404", server.url("/missing-on-purpose"), 404, false},
        {"500", server.url("/broken"), 500, false},
        {"refused", refused, CURLE_COULDNT_CONNECT, false},
        {"stall", server.url("/stall"), CURLE_OPERATION_TIMEDOUT, true},
        {"silent", server.url("/silent"), CURLE_OPERATION_TIMEDOUT, true},
        {"unanswered-connect", unanswered, CURLE_OPERATION_TIMEDOUT, true},
        {"truncated", server.url("/truncated"), CURLE_PARTIAL_FILE, false},
        {"not-http", "file:///etc/hostname", CURLE_UNSUPPORTED_PROTOCOL, false},
    };
    auto patient = makeDownloader();
    // The one second time-out is kept to the cases that need it; shared with the others, it could
    // turn a slow 404 on a busy machine into a time-out.
    auto quick = makeDownloader(16, 1);
    Recorder patientRecorder(*patient);
    Recorder quickRecorder(*quick);
    for (const Case& c : cases) (c.timesOut ? quick : patient)->createDownloadFileTask(c.url, target.file(c.id), c.id);
    // The two recorders together must reach all eight cases, one ending each.
    ASSERT_TRUE(services::stepUntil(
        [&] { return patientRecorder.finishedCount() + quickRecorder.finishedCount() == cases.size(); }));

    for (const Case& c : cases) {
        const Outcome& o = (c.timesOut ? quickRecorder : patientRecorder).outcomes[c.id];
        EXPECT_EQ(o.errors, 1) << c.id;
        EXPECT_EQ(o.successes, 0) << c.id;
        // The same code for every case here; what went wrong is told by internalCode.
        EXPECT_EQ(o.errorCode, DownloadTask::ERROR_IMPL_INTERNAL) << c.id;
        EXPECT_EQ(o.internalCode, c.internal) << c.id << ": " << o.errorText;
        EXPECT_FALSE(o.errorText.empty()) << c.id;
        EXPECT_FALSE(services::fileExists(target.file(c.id))) << c.id;
        EXPECT_FALSE(services::fileExists(target.file(std::string(c.id) + ".temp"))) << c.id;
    }
    for (const Recorder* recorder : {&patientRecorder, &quickRecorder}) {
        EXPECT_EQ(recorder->offMainThread, 0);
        EXPECT_EQ(recorder->outsideFrame, 0);
    }
}

TEST_F(DownloaderTest, TheBodyLimitEndsALongerTransferAndLeavesNoFile)
{
    constexpr long long kLimit = 1024 * 1024;
    // Exactly 1048576 bytes, the limit itself, which must still pass.
    services::writeFile(served.file("exact.bin"), pattern(size_t(kLimit), 'e'));
    server.route("/announced", HttpReply::huge(64 * kLimit));          // refused by its announced length
    server.route("/unannounced", HttpReply::huge(64 * kLimit, false)); // cut once it passes the limit
    DownloaderHints hints;
    hints.timeoutInSeconds = testsupport::kPatientDownloadSeconds;
    hints.maxBodyBytes = uint64_t(kLimit);
    Downloader downloader(hints);
    Recorder recorder(downloader);
    // One word serves as URL path, target file name and identifier, so the checks below can find
    // all three from it.
    for (const char* id : {"announced", "unannounced", "exact.bin"}) {
        downloader.createDownloadFileTask(server.url(std::string("/") + id), target.file(id), id);
    }
    ASSERT_TRUE(services::stepUntil([&] { return recorder.finishedCount() == 3; }));

    for (const char* id : {"announced", "unannounced"}) {
        const Outcome& o = recorder.outcomes[id];
        EXPECT_EQ(o.errors, 1) << id;
        EXPECT_EQ(o.internalCode, CURLE_FILESIZE_EXCEEDED) << id << ": " << o.errorText;
        // No progress report may show more than the limit, even for the transfer that is cut for
        // passing it.
        EXPECT_LE(o.lastTotal, kLimit) << id;
        EXPECT_FALSE(services::fileExists(target.file(id))) << id;
        EXPECT_FALSE(services::fileExists(target.file(std::string(id) + ".temp"))) << id;
    }
    EXPECT_EQ(recorder.outcomes["exact.bin"].successes, 1) << recorder.outcomes["exact.bin"].errorText;
    EXPECT_EQ(services::readFile(target.file("exact.bin")), pattern(size_t(kLimit), 'e'));
}

TEST_F(DownloaderTest, SlowDripLongerThanTheTimeOutCompletes)
{
    // 3.5 s in all against a 3 s time-out, with bytes every 0.1 s: a server
    // thread late by most of the time-out still does not make it a stall.
    const std::string body = pattern(3500, 'd');
    server.route("/slow", HttpReply::drip(body, 100, 100ms));
    // The 3 s are allowed for silence, not for the whole transfer, so the 35 pieces of 100 bytes
    // keep it alive.
    auto downloader = makeDownloader(16, 3);
    Recorder recorder(*downloader);
    const auto started = std::chrono::steady_clock::now();
    downloader->createDownloadFileTask(server.url("/slow"), target.file("slow"), "slow");
    ASSERT_TRUE(services::stepUntil([&] { return recorder.finishedCount() == 1; }));
    // Guards the test itself: a transfer quicker than 3 s would succeed under a limit on total
    // time as well.
    EXPECT_GT(std::chrono::steady_clock::now() - started, 3s) << "the transfer did not outlast the time-out";
    EXPECT_EQ(recorder.outcomes["slow"].successes, 1) << recorder.outcomes["slow"].errorText;
    EXPECT_EQ(services::readFile(target.file("slow")), body);
}

TEST_F(DownloaderTest, APauseOfThisProcessIsNotTakenForASilentServer)
{
    // Bytes come every 0.1 s, but the whole process stops for longer than
    // the 2 s time-out mid-transfer: the server was not silent, we were away.
    // (The server, a thread of this process, may still be slow to go on
    // after the pause on a loaded machine: the time-out leaves it most of 2 s.)
    const std::string body = pattern(2000, 'p');
    server.route("/paced", HttpReply::drip(body, 100, 100ms));
    auto downloader = makeDownloader(16, 2);
    Recorder recorder(*downloader);
    downloader->createDownloadFileTask(server.url("/paced"), target.file("paced"), "paced");
    // Waits for the first bytes, so the stop falls in the middle of the transfer. Reading outcomes
    // here may create an empty entry, which finishedCount does not count.
    ASSERT_TRUE(services::stepUntil([&] { return recorder.outcomes["paced"].progressCalls > 0; }));
    // Server and downloader are stopped alike for 3 s, so a plain look at the clock afterwards
    // shows 3 s without bytes against a limit of 2 s.
    ASSERT_TRUE(pauseThisProcess(3000ms));
    ASSERT_TRUE(services::stepUntil([&] { return recorder.finishedCount() == 1; }));
    EXPECT_EQ(recorder.outcomes["paced"].successes, 1) << recorder.outcomes["paced"].errorText;
    EXPECT_EQ(services::readFile(target.file("paced")), body);
}

TEST_F(DownloaderTest, FiftyQueuedDownloadsAllComplete)
{
    // Sizes run from 1000 to 5753 bytes. Seeds repeat after 20 files, but files 0 and 20 still
    // differ in length, 1000 against 2940, so no two files are equal and a mix-up shows.
    for (int i = 0; i < 50; ++i) services::writeFile(served.file("f" + std::to_string(i)), pattern(1000 + i * 97, 'A' + i % 20));
    // Only four at a time, so tasks have to queue and each ending transfer makes room for another.
    auto downloader = makeDownloader(4);
    Recorder recorder(*downloader);
    for (int i = 0; i < 50; ++i) {
        std::string name = "f" + std::to_string(i);
        downloader->createDownloadFileTask(server.url("/" + name), target.file(name), name);
    }
    ASSERT_TRUE(services::stepUntil([&] { return recorder.finishedCount() == 50; }));
    for (int i = 0; i < 50; ++i) {
        std::string name = "f" + std::to_string(i);
        EXPECT_EQ(recorder.outcomes[name].successes, 1) << name << ": " << recorder.outcomes[name].errorText;
        EXPECT_EQ(services::readFile(target.file(name)), pattern(1000 + i * 97, 'A' + i % 20)) << name;
        EXPECT_FALSE(services::fileExists(target.file(name + ".temp"))) << name;
    }
    // One request for each file: nothing is fetched twice.
    EXPECT_EQ(server.requestCount(), 50u);
}

TEST_F(DownloaderTest, TheHintCapsConcurrentTransfers)
{
    // With one transfer at a time the quick file waits for the stalled one to time out.
    services::writeFile(served.file("quick"), "quick");
    server.route("/stall", HttpReply::stalled("stalled", 2));
    auto downloader = makeDownloader(1, 1);
    Recorder recorder(*downloader);
    downloader->createDownloadFileTask(server.url("/stall"), target.file("stall"), "stall");
    downloader->createDownloadFileTask(server.url("/quick"), target.file("quick"), "quick");
    ASSERT_TRUE(services::stepUntil([&] { return recorder.finishedCount() == 2; }));
    // Two transfers at once would let quick, which has only five bytes to fetch, finish ahead of
    // the one second time-out and turn the order round.
    EXPECT_EQ(recorder.order, (std::vector<std::string>{"error:stall", "success:quick"}));
}

TEST_F(DownloaderTest, AWriteFailureIsAnErrorNeverASuccess)
{
    // The partial file is a link to a device that is always full.
    if (!testsupport::fullDeviceAvailable()) GTEST_SKIP() << "no /dev/full device";
    services::writeFile(served.file("small"), "tiny");                 // fails when flushed at the end
    services::writeFile(served.file("large"), pattern(512 * 1024, 'L')); // fails while writing
    auto downloader = makeDownloader();
    Recorder recorder(*downloader);
    for (const char* name : {"small", "large"}) {
        // The link is planted under the partial file's name before the task exists, so what the
        // downloader writes there goes to /dev/full, which answers as a disk without space.
        ASSERT_EQ(symlink("/dev/full", target.file(std::string(name) + ".temp").c_str()), 0);
        downloader->createDownloadFileTask(server.url(std::string("/") + name), target.file(name), name);
    }
    ASSERT_TRUE(services::stepUntil([&] { return recorder.finishedCount() == 2; }));
    for (const char* name : {"small", "large"}) {
        const Outcome& o = recorder.outcomes[name];
        EXPECT_EQ(o.successes, 0) << name;
        EXPECT_EQ(o.errors, 1) << name;
        EXPECT_EQ(o.errorCode, DownloadTask::ERROR_FILE_OP_FAILED) << name << ": " << o.errorText;
        EXPECT_FALSE(services::fileExists(target.file(name))) << name;
        // fileExists does not follow links, so a link left behind would be found.
        EXPECT_FALSE(services::fileExists(target.file(std::string(name) + ".temp"))) << name;
    }
    EXPECT_EQ(access("/dev/full", W_OK), 0) << "only the link is removed";
}

bool curlMapped()
{
    // Only looks: RTLD_NOLOAD never maps the library. The reference it takes is given back, and
    // the handle is then just compared with null, not used.
    void* handle = ::dlopen(cocos2d::CurlLibrary::soname().c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle) ::dlclose(handle);
    return handle != nullptr;
}

// Taken before main, when every library the program links is loaded.
const bool kCurlMappedAtStart = curlMapped();

// libcurl is opened by the first transfer, not with the program. Without it
// a transfer ends in the error callback and the log names the library; with
// it back the next downloader works.
TEST_F(DownloaderTest, LibcurlOpensAtTheFirstTransferAndWithoutItTransfersFail)
{
    EXPECT_FALSE(kCurlMappedAtStart) << "linked, not loaded on demand";
    services::writeFile(served.file("file"), "content");
    {
        testsupport::LogCapture log;
        // The name has to change before the first transfer, which is when the library is opened.
        cocos2d::CurlLibrary::useSoname("libquenmar-no-such-curl.so.4");
        auto downloader = makeDownloader();
        Recorder recorder(*downloader);
        downloader->createDownloadFileTask(server.url("/file"), target.file("lost"), "lost");
        ASSERT_TRUE(services::stepUntil([&] { return recorder.finishedCount() == 1; }));
        EXPECT_EQ(recorder.outcomes["lost"].errors, 1);
        EXPECT_EQ(recorder.outcomes["lost"].errorCode, DownloadTask::ERROR_IMPL_INTERNAL);
        EXPECT_FALSE(services::fileExists(target.file("lost")));
        EXPECT_TRUE(log.contains("cannot load libquenmar-no-such-curl.so.4")) << "the log names the library";
        EXPECT_FALSE(cocos2d::CurlLibrary::isAvailable());
    }
    // The inner block has already ended the failing downloader, its recorder and the log capture
    // before the library name changes again.
    cocos2d::CurlLibrary::useSoname("");
    auto downloader = makeDownloader();
    Recorder recorder(*downloader);
    downloader->createDownloadFileTask(server.url("/file"), target.file("found"), "found");
    ASSERT_TRUE(services::stepUntil([&] { return recorder.finishedCount() == 1; }));
    EXPECT_EQ(recorder.outcomes["found"].successes, 1) << recorder.outcomes["found"].errorText;
    EXPECT_EQ(services::readFile(target.file("found")), "content");
    // Together with the check at the top this shows that the loading happened while the program
    // ran.
    EXPECT_TRUE(curlMapped());
}

TEST_F(DownloaderTest, EmptyArgumentsAndUnwritablePathsAreErrors)
{
    auto downloader = makeDownloader();
    Recorder recorder(*downloader);
    downloader->createDownloadFileTask("", target.file("x"), "no-url");
    downloader->createDownloadFileTask(server.url("/x"), "", "no-path");
    downloader->createDownloadFileTask(server.url("/x"), target.file("no/such/folder/x"), "no-folder");
    // Even refused arguments are reported from a frame and not from within createDownloadFileTask,
    // so the test has to step here too.
    ASSERT_TRUE(services::stepUntil([&] { return recorder.finishedCount() == 3; }));
    EXPECT_EQ(recorder.outcomes["no-url"].errorCode, DownloadTask::ERROR_INVALID_PARAMS);
    EXPECT_EQ(recorder.outcomes["no-path"].errorCode, DownloadTask::ERROR_INVALID_PARAMS);
    EXPECT_EQ(recorder.outcomes["no-folder"].errorCode, DownloadTask::ERROR_FILE_OP_FAILED);
    EXPECT_EQ(recorder.offMainThread + recorder.outsideFrame, 0);
    // All three fail before anything is sent; the missing folder is noticed without asking the
    // server.
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(DownloaderTest, DestroyedDownloaderDropsItsCallbacksAndPartialFiles)
{
    server.route("/stall", HttpReply::stalled(pattern(3000, 'p'), 1500));
    services::writeFile(served.file("done"), "done");
    // The default of 16 lets both tasks run together; with one at a time, done would wait behind
    // the stalled transfer.
    auto downloader = makeDownloader();
    Recorder recorder(*downloader);
    downloader->createDownloadFileTask(server.url("/stall"), target.file("stall"), "stall");
    downloader->createDownloadFileTask(server.url("/done"), target.file("done"), "done");
    // The finished file's callback is queued but no frame has run it yet.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    // Sleeps instead of stepping, since a frame would deliver the callback that has to stay
    // queued. It waits until one file is complete, the other is partly written and the server has
    // seen the stalled request.
    while (!(services::fileExists(target.file("done")) && services::fileExists(target.file("stall.temp"))
             && server.requestCount("/stall") == 1)
           && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(services::fileExists(target.file("stall.temp")));
    EXPECT_FALSE(services::fileExists(target.file("stall")));

    // Destroying the downloader has to end the stalled transfer and remove its partial file before
    // it returns, as the next line checks without waiting.
    downloader.reset();
    EXPECT_FALSE(services::fileExists(target.file("stall.temp")));
    // A callback still queued would run in one of these frames, and the recorder is still alive to
    // take it.
    for (int i = 0; i < 5; ++i) services::stepOneFrame();
    // Not even the success of done is reported, although its file is complete on disk.
    EXPECT_TRUE(recorder.order.empty());
}

} // namespace
