// The Linux desktop entry: gathers the launch options, prepares the folders,
// the log and the window, and runs the application loop.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "assets/resourcefetcher.h"
#include "cocos2d.h"
#include "core/appdelegate.h"
#include "core/serviceaddresses.h"
#include "launcher/desktopshell.h"
#include "launcher/frametimerecord.h"
#include "launcher/launchconfigfile.h"
#include "launcher/launchoptions.h"
#include "launcher/processspawner.h"
#include "launcher/screenshotrequest.h"
#include "launcher/sessionbus.h"

using namespace cocos2d;

namespace {

// Blocks from this size up are mapped on their own (see main).
constexpr int kLargeBlockBytes = 256 * 1024;
// Free memory at the top of the heap kept for reuse instead of handed back.
constexpr int kHeapTopKeptBytes = 8 * 1024 * 1024;

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using LogFile = std::unique_ptr<FILE, FileCloser>;

// Benchmark tooling: "-frame-times FILE" writes the frame-time record to FILE.
// Taken out of the arguments like the screenshot options; "" when not given.
std::string takeFrameTimesOption(std::vector<std::string>& args)
{
    std::string path;
    for (size_t i = 0; i + 1 < args.size();) {
        if (args[i] != "-frame-times") {
            ++i;
            continue;
        }
        path = args[i + 1];
        args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
    }
    return path;
}

void saveScreenshotAfterFrames(GLViewImpl* view, const std::string& path, int frames)
{
    auto remaining = std::make_shared<int>(frames);
    Director::getInstance()->getEventDispatcher()->addCustomEventListener(
        Director::EVENT_AFTER_DRAW, [view, path, frames, remaining](EventCustom*) {
            if (*remaining <= 0 || --*remaining > 0) return;
            if (view->saveFrame(path))
                log("Quenmar: screenshot saved to %s (frame %d)", path.c_str(), frames);
            else
                log("Quenmar: cannot save the screenshot %s", path.c_str());
            Director::getInstance()->end();
        });
}

} // namespace

int main(int argc, char** argv)
{
    // Decoded pictures, downloads and the GL driver's texture copies are
    // large blocks that come and go while the client runs. glibc raises its
    // mmap threshold after each such block is freed, so later ones land in
    // the heap, where freed pages stay with the process; fixed, every block
    // this large is mapped on its own and handed back when freed.
    mallopt(M_MMAP_THRESHOLD, kLargeBlockBytes);
    // Fixing the mmap threshold also fixes glibc's trim threshold at 128 KiB.
    // The GL driver frees and remakes a few MB of vertex data every frame,
    // so the heap top was handed back and faulted in again each frame: page
    // faults plus a TLB flush on every core its threads ran on, which cost
    // more main-thread CPU than the whole draw. Only the top's free space is
    // kept, and a frame needs it again at once.
    mallopt(M_TRIM_THRESHOLD, kHeapTopKeptBytes);
    // Before any thread starts: it may change the environment.
    SessionBus::preventAutolaunch();
    std::vector<std::string> args(argv + 1, argv + argc);
    if (LaunchOptions::asksForHelp(args)) {
        std::fputs(LaunchOptions::usage(), stdout);
        return 0;
    }
    // A value left off (a trailing "-workdir") would otherwise be ignored and
    // the client would run some other folder, or nothing, in silence.
    const std::string withoutValue = LaunchOptions::findOptionWithoutValue(args);
    if (!withoutValue.empty()) {
        log("Quenmar: %s needs a value; --help lists the options", withoutValue.c_str());
        return 1;
    }
    const ScreenshotRequest screenshot = ScreenshotRequest::take(args);
    const std::string frameTimesPath = takeFrameTimesOption(args);
    const LaunchOptions options = DesktopShell::readLaunchOptions(args);
    DesktopShell shell(ProcessSpawner::currentExecutable());

    if (!options.isShowConsole()) Log::setConsoleEcho(false);
    LogFile logFile;
    int logSink = -1;
    if (options.isWriteDebugLogToFile()) {
        const std::string& path = options.getDebugLogFilePath();
        logFile.reset(std::fopen(path.c_str(), "w"));
        if (logFile) {
            FILE* file = logFile.get();
            logSink = Log::addSink([file](const std::string& line) {
                std::fwrite(line.data(), 1, line.size(), file);
                std::fputc('\n', file);
                std::fflush(file);
            });
        } else {
            log("Quenmar: cannot write the debug log %s: %s", path.c_str(), std::strerror(errno));
        }
    }

    AppDelegate app;

    const std::string& projectDir = options.getProjectDir();
    if (!projectDir.empty() && chdir(projectDir.c_str()) != 0) {
        log("Quenmar: cannot enter the project folder %s: %s", projectDir.c_str(), std::strerror(errno));
        return 1;
    }
    FileUtils* files = FileUtils::getInstance();
    files->setDefaultResourceRootPath(projectDir);
    files->setWritablePath(options.getWritablePath());
    ResourceFetcher::setBaseUrl(options.getResourceUrl());
    const LaunchConfigFile* config = LaunchConfigFile::getInstance();
    ServiceAddresses::configure(config->getServiceScheme(), config->getCenterHost(), config->getUpdateHost());

    app.setupGLContext();
    const Size frame = options.getFrameSize();
    const std::string& title = config->getInitViewName();
    GLViewImpl* view = GLViewImpl::createWithRect(title, Rect(0.0f, 0.0f, frame.width, frame.height),
                                                  options.getFrameScale());
    if (!view) {
        log("Quenmar: cannot open the window");
        return 1;
    }
    Director* director = Director::getInstance();
    director->setOpenGLView(view);
    // The draw records are for tests that inspect a frame; nothing in the
    // running client reads them, and each costs a record and two strings.
    director->getRenderer()->setRecordsEnabled(false);
    director->setAnimationInterval(1.0f / 60.0f);
    log("Quenmar: window %dx%d \"%s\"", static_cast<int>(frame.width), static_cast<int>(frame.height),
        title.c_str());
    if (screenshot.isRequested()) saveScreenshotAfterFrames(view, screenshot.path, screenshot.frames);
    std::unique_ptr<FrameTimeRecord> frameTimes;
    if (!frameTimesPath.empty()) frameTimes = FrameTimeRecord::start(frameTimesPath);

    const int result = app.run();
    if (logSink >= 0) Log::removeSink(logSink);
    return result;
}
