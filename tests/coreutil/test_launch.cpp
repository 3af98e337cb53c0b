/*
 * Checks how the desktop client builds its launch settings from defaults, config.json and the
 * command line, and how it starts itself again with a new window size. Parsing fills a
 * LaunchOptions record, and makeCommandLineVector turns such a record back into arguments for the
 * relaunch. The config instance, the frame constants, the Director, the service addresses and the
 * environment are shared by the whole process, so the tests that change them put them back. A
 * LogCapture has to exist before the call whose messages it should see. The relaunch tests record
 * program starts through a fake spawner, while the ProcessSpawner test runs a real program.
 */
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "base/director.h"
#include "cocos2d.h"
#include "core/frameconfig.h"
#include "core/serviceaddresses.h"
#include "core/systemutil.h"
#include "launcher/desktopshell.h"
#include "launcher/launchconfigfile.h"
#include "launcher/launchoptions.h"
#include "launcher/processspawner.h"
#include "launcher/screenshotrequest.h"
#include "launcher/sessionbus.h"
#include "logcapture.h"
#include "platform/fileutils.h"
#include "tempdir.h"

using cocos2d::Size;
using testsupport::LogCapture;
using Args = std::vector<std::string>;

namespace {

// Parses onto a fresh record, so the result shows only the built-in defaults and the given
// arguments; config.json plays no part here.
LaunchOptions parsed(const Args& args)
{
    LaunchOptions options;
    options.parseCommandLine(args);
    return options;
}

TEST(LaunchOptionsTest, Defaults)
{
    // These values are the baseline for the later tests, which recognise an ignored option by
    // finding the same default still in place.
    const LaunchOptions o;
    EXPECT_EQ(o.getProjectDir(), "");
    EXPECT_EQ(o.getWritablePath(), "");
    EXPECT_EQ(o.getFrameSize(), Size(1136, 640));
    EXPECT_EQ(o.getFrameScale(), 1.0f);
    EXPECT_TRUE(o.isShowConsole());
    EXPECT_FALSE(o.isWriteDebugLogToFile());
    EXPECT_EQ(o.getDebugLogFilePath(), "debug.log");
    EXPECT_EQ(o.getDebuggerType(), LaunchOptions::DEBUGGER_NONE);
    EXPECT_TRUE(o.isAppMenu());
    EXPECT_EQ(o.getConsolePort(), 6010);
    EXPECT_EQ(o.getUploadPort(), 6020);
    EXPECT_TRUE(o.getSearchPaths().empty());
}

TEST(LaunchOptionsTest, EveryOptionReachesTheRecord)
{
    // The capture comes before the parsing because the messages about unsupported options are
    // logged while the arguments are read.
    LogCapture log;
    const LaunchOptions o = parsed({"-workdir", "/game", "-entry", "src/other.lua", "-resolution", "800x600", "-scale",
                                    "0.5", "-write-debug-log", "/tmp/client.log", "-console", "disable", "-position",
                                    "10,-20", "-resize-window", "-search-path", "a/;;b/", "-debugger", "studio",
                                    "-listen", "127.0.0.1", "-app-menu", "-retina-display", "-port"});
    EXPECT_EQ(o.getProjectDir(), "/game/");
    // No -writable-path was given, so the project folder serves as the writable path as well. Both
    // get a trailing slash.
    EXPECT_EQ(o.getWritablePath(), "/game/");
    EXPECT_EQ(o.getScriptFile(), "src/other.lua");
    EXPECT_EQ(o.getFrameSize(), Size(800, 600));
    EXPECT_EQ(o.getFrameScale(), 0.5f);
    EXPECT_TRUE(o.isWriteDebugLogToFile());
    EXPECT_EQ(o.getDebugLogFilePath(), "/tmp/client.log");
    EXPECT_FALSE(o.isShowConsole());
    // The second number is negative: a minus sign inside the value must not make it look like
    // another option.
    EXPECT_EQ(o.getWindowOffset(), cocos2d::Vec2(10, -20));
    EXPECT_TRUE(o.isResizeWindow());
    // The list is split at semicolons and empty pieces are dropped, so "a/;;b/" gives two paths,
    // not three.
    EXPECT_EQ(o.getSearchPaths(), (Args{"a/", "b/"}));
    // An option reported as unsupported can still be stored: the debugger type and the bind
    // address keep what was given.
    EXPECT_EQ(o.getDebuggerType(), LaunchOptions::DEBUGGER_STUDIO);
    EXPECT_EQ(o.getBindAddress(), "127.0.0.1");
    EXPECT_TRUE(o.isRetinaDisplay());
    // What this platform cannot offer is said once per option.
    for (const char* option : {"-debugger", "-listen", "-app-menu", "-retina-display", "-port"}) {
        EXPECT_TRUE(log.contains(std::string("LaunchOptions: ") + option + " is not supported on this platform"))
            << option;
    }
}

TEST(LaunchOptionsTest, BadOrMissingValuesChangeNothing)
{
    // Each bad value is said in the log; a missing value (the option last) is not.
    const struct {
        Args args;
        // An empty text here means that nothing at all may be logged; otherwise it is the start of
        // the expected message after the "LaunchOptions: " prefix.
        const char* logged;
    } unchanged[] = {
        {{"-resolution", "800"}, "bad -resolution 800"},
        {{"-resolution", "x600"}, "bad -resolution x600"},
        {{"-resolution", "800x"}, "bad -resolution 800x"},
        {{"-resolution", "0x600"}, "bad -resolution 0x600"},
        {{"-resolution", "8a0x6"}, "bad -resolution 8a0x6"},
        {{"-resolution", "-8x-6"}, "bad -resolution -8x-6"},
        {{"-resolution", "banana"}, "bad -resolution banana"},
        // Larger than any X server or GL driver makes: the window would end the client.
        {{"-resolution", "99999x99999"}, "-resolution 99999x99999 refused: a window is at most 16384 pixels a side"},
        {{"-resolution", "16385x600"}, "-resolution 16385x600 refused"},
        {{"-position", "10"}, "bad -position 10"},
        {{"-position", ",5"}, "bad -position ,5"},
        {{"-position", "1,y"}, "bad -position 1,y"},
        {{"-scale", "0"}, "bad -scale 0"},
        {{"-scale", "nan"}, "bad -scale nan"},
        {{"-scale", "2x"}, "bad -scale 2x"},
        {{"-workdir"}, ""},
        {{"-resolution"}, ""},
        {{"-console"}, ""},
        {{"-debugger", "other"}, "-debugger is not supported"},
        {{"-unknown", "-x"}, "unknown option -unknown"},
    };
    // An untouched record to compare with, so a change of the default size or offset needs no edit
    // in this test.
    const LaunchOptions defaults;
    for (const auto& c : unchanged) {
        LogCapture log;
        const Args& args = c.args;
        const LaunchOptions o = parsed(args);
        EXPECT_EQ(o.getFrameSize(), defaults.getFrameSize()) << args[0];
        if (*c.logged) {
            EXPECT_TRUE(log.contains(std::string("LaunchOptions: ") + c.logged)) << testing::PrintToString(log.lines());
        } else {
            // The silent rows end with an option that lacks its value. Parsing passes over them
            // without a message; findOptionWithoutValue is the call that detects them.
            EXPECT_TRUE(log.lines().empty()) << testing::PrintToString(log.lines());
        }
        EXPECT_EQ(o.getWindowOffset(), defaults.getWindowOffset()) << args[0];
        EXPECT_EQ(o.getFrameScale(), 1.0f) << args[0];
        EXPECT_EQ(o.getProjectDir(), "") << args[0];
        EXPECT_TRUE(o.isShowConsole()) << args[0];
        EXPECT_EQ(o.getDebuggerType(), LaunchOptions::DEBUGGER_NONE) << args[0];
    }
    // A given writable path is kept when the project folder comes later.
    // The largest side a window may have is still accepted.
    EXPECT_EQ(parsed({"-resolution", "16384x200"}).getFrameSize(), Size(16384, 200));
    const LaunchOptions o = parsed({"-writable-path", "/save", "-workdir", "/game", "-portrait"});
    EXPECT_EQ(o.getWritablePath(), "/save/");
    // -portrait puts the shorter side first, turning the default 1136x640 into 640x1136. The
    // -landscape in the next check turns it back, so the last of the two decides.
    EXPECT_EQ(o.getFrameSize(), Size(640, 1136));
    EXPECT_EQ(parsed({"-portrait", "-landscape"}).getFrameSize(), Size(1136, 640));
}

// The client refuses a command line whose last option wants a value: a
// trailing "-workdir" would otherwise run the start folder in silence.
TEST(LaunchOptionsTest, AnOptionLastWithoutItsValueIsNamed)
{
    const struct {
        Args args;
        // The option that lacks its value, or an empty text when the command line is complete.
        const char* missing;
    } cases[] = {
        {{"-workdir"}, "-workdir"},
        {{"-resolution", "800x600", "-workdir"}, "-workdir"},
        {{"-workdir", "game", "-resource-url"}, "-resource-url"},
        {{"-console"}, "-console"},
        {{"-screenshot"}, "-screenshot"},
        {{"-screenshot", "a.png", "-screenshot-frames"}, "-screenshot-frames"},
        {{"-frame-times"}, "-frame-times"},
        // A value that looks like an option is still the option's value.
        {{"-workdir", "-odd-folder"}, ""},
        {{"-workdir", "game", "-landscape"}, ""},
        {{"-resize-window", "-app-menu", "-retina-display"}, ""},
        {{}, ""},
    };
    for (const auto& c : cases) {
        // The search has to walk the list from the front, stepping over the values. In "-workdir
        // -odd-folder" the second word is used up as the folder and nothing is missing, while in
        // "-workdir game -resource-url" the last word is an option still waiting for its value.
        EXPECT_EQ(c.missing, LaunchOptions::findOptionWithoutValue(c.args)) << testing::PrintToString(c.args);
    }
}

// The client enters its project folder before it reads from it, so a
// -screenshot and -screenshot-frames are taken out before the launch
// options see them; --help names the frame saved by default.
TEST(LaunchOptionsTest, ScreenshotOptionsAreTakenOutAndTheHelpNamesTheDefaultFrame)
{
    const struct {
        Args args;
        const char* path;
        int frames;
        const char* logged;
        // What must remain in the argument list for the launch options to parse.
        Args left;
    } cases[] = {
        {{"-screenshot", "a.png"}, "a.png", ScreenshotRequest::DEFAULT_FRAMES, "", {}},
        {{"-workdir", "d", "-screenshot", "a.png", "-screenshot-frames", "600"}, "a.png", 600, "", {"-workdir", "d"}},
        {{"-screenshot-frames", "0", "-screenshot", "a.png"},
         "a.png",
         ScreenshotRequest::DEFAULT_FRAMES,
         "bad -screenshot-frames 0",
         {}},
        {{"-screenshot-frames", "100001"}, "", ScreenshotRequest::DEFAULT_FRAMES, "bad -screenshot-frames 100001", {}},
        {{"-screenshot-frames", "banana"}, "", ScreenshotRequest::DEFAULT_FRAMES, "bad -screenshot-frames banana", {}},
        {{"-screenshot"}, "", ScreenshotRequest::DEFAULT_FRAMES, "", {"-screenshot"}},
    };
    for (const auto& c : cases) {
        LogCapture log;
        // take removes the words it uses from the list it is given, so it works on a copy and the
        // row stays intact for the failure messages.
        Args args = c.args;
        const ScreenshotRequest request = ScreenshotRequest::take(args);
        EXPECT_EQ(c.path, request.path) << testing::PrintToString(c.args);
        EXPECT_EQ(c.frames, request.frames) << testing::PrintToString(c.args);
        // A refused frame count is removed together with its option, and the default count is
        // used. A -screenshot without a path stays in the list, so findOptionWithoutValue can
        // still name it.
        EXPECT_EQ(c.left, args) << testing::PrintToString(c.args);
        if (*c.logged)
            EXPECT_TRUE(log.contains(c.logged)) << testing::PrintToString(log.lines());
        else
            EXPECT_TRUE(log.lines().empty()) << testing::PrintToString(log.lines());
    }
    // The expected text is built from DEFAULT_FRAMES, so the help has to change together with the
    // constant.
    EXPECT_NE(nullptr,
              std::strstr(LaunchOptions::usage(),
                          ("save the " + std::to_string(ScreenshotRequest::DEFAULT_FRAMES) + "th frame").c_str()));
}

// relative -workdir or -writable-path must still name the folder it meant.
TEST(LaunchOptionsTest, RelativeFoldersAreTakenFromTheStartFolder)
{
    // The start folder may come with or without a trailing slash, and absolute folders ignore it.
    // A ".." is kept as written, giving "/home/me/../save/". With an empty start folder a relative
    // path stays relative.
    const struct {
        Args args;
        const char* start;
        const char* project;
        const char* writable;
    } cases[] = {
        {{"-workdir", "demo"}, "/home/me", "/home/me/demo/", "/home/me/demo/"},
        {{"-workdir", "demo", "-writable-path", "../save"}, "/home/me/", "/home/me/demo/", "/home/me/../save/"},
        {{"-workdir", "/game", "-writable-path", "save"}, "/home/me", "/game/", "/home/me/save/"},
        {{"-workdir", "/game", "-writable-path", "/save"}, "/home/me", "/game/", "/save/"},
        {{"-workdir", "demo"}, "", "demo/", "demo/"},
    };
    for (const auto& c : cases) {
        LaunchOptions o = parsed(c.args);
        // An empty writable path takes the project folder before the resolving step, so both are
        // then resolved against the same start folder.
        if (o.getWritablePath().empty()) o.setWritablePath(o.getProjectDir());
        o.resolveFolders(c.start);
        EXPECT_EQ(o.getProjectDir(), c.project) << c.args[1] << " from " << c.start;
        EXPECT_EQ(o.getWritablePath(), c.writable) << c.args[1] << " from " << c.start;
    }
}

TEST(LaunchOptionsTest, CommandLineVectorRecreatesTheRecord)
{
    LaunchOptions relaunch;
    relaunch.setWritablePath("/save/my data/");
    relaunch.setFrameSize(Size(800, 600));
    // Fields still at their defaults, such as the scale and the project folder, are left out.
    // -console is written even though it is at its default. The blank in the path needs no
    // quoting, because each argument is its own element.
    EXPECT_EQ(relaunch.makeCommandLineVector(),
              (Args{"-writable-path", "/save/my data/", "-resolution", "800x600", "-console", "enable"}));
    relaunch.setScriptFile("src/main.lua");
    EXPECT_EQ(relaunch.makeCommandLineVector(), (Args{"-entry", "src/main.lua", "-writable-path", "/save/my data/",
                                                      "-resolution", "800x600", "-console", "enable"}));

    // Every field that differs from its default survives a round trip.
    const Args full = {"-workdir", "/game/",       "-entry", "e.lua", "-writable-path", "/w/", "-resolution",
                       "1024x768", "-scale",       "1.5",    "-write-debug-log", "d.log", "-console", "disable",
                       "-position", "3,4",         "-resize-window", "-search-path", "x/;y/"};
    // The comparison is element by element, so the list above has to be in the order
    // makeCommandLineVector writes and already in its final form, with trailing slashes on the
    // folders.
    const LaunchOptions first = parsed(full);
    EXPECT_EQ(first.makeCommandLineVector(), full);
}

TEST(LaunchOptionsTest, RelaunchKeepsTheScaleExactly)
{
    // The scale must be printed with enough digits to give the same float again, which can take
    // nine significant ones. Six fixed decimals would turn 1e-30 into 0.000000, which the parser
    // refuses, and the relaunched client would fall back to 1.0.
    for (const char* scale : {"1.3333334", "0.1", "2.71828175", "1e-30", "123456.789"}) {
        const LaunchOptions first = parsed({"-scale", scale});
        const LaunchOptions again = parsed(first.makeCommandLineVector());
        EXPECT_EQ(first.getFrameScale(), again.getFrameScale()) << scale;
    }
}

// Runs the launch path against a config.json in a folder of its own. TearDown drops the config
// instance, restores the file name and resets the frame constants, since a config read by one test
// would otherwise reach the next.
class LaunchConfigTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        LaunchConfigFile::destroyInstance();
        LaunchConfigFile::setFilePath("config.json");
        FrameConfig::restoreDefaults();
    }
    void writeConfig(const std::string& text) { TempDir::write(_dir / "config.json", text); }
    // Reads the launch options as the client does, with the temporary folder as the project. The
    // config instance is destroyed first because it keeps what it read; without that, a second
    // launch in the same test would still see the earlier file.
    LaunchOptions launch(Args args)
    {
        LaunchConfigFile::destroyInstance();
        // The folder goes in front of the test's own arguments, so an argument list that is empty
        // still finds the right config.json.
        args.insert(args.begin(), {"-workdir", _dir.path()});
        return DesktopShell::readLaunchOptions(args);
    }

    TempDir _dir;
};

TEST_F(LaunchConfigTest, WithoutConfigFileTheDefaultsHold)
{
    LogCapture log;
    const LaunchOptions o = launch({});
    EXPECT_EQ(o.getFrameSize(), Size(1136, 640));
    EXPECT_EQ(o.getProjectDir(), _dir.path());
    EXPECT_EQ(o.getWritablePath(), _dir.path());
    EXPECT_EQ(LaunchConfigFile::getInstance()->getInitViewName(), "Orvane of zeph2");
    // A missing config file is normal and leaves no message, unlike one that exists but cannot be
    // parsed.
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(LaunchConfigTest, ConfigFileIsReadAndTheCommandLineWins)
{
    // Good and bad values are mixed on purpose: a port of 0, a negative port, a screen size
    // without a height and a list entry that is a plain number. The bad ones must not spoil their
    // neighbours.
    writeConfig(R"({"init_cfg": {"width": 640, "height": 1136, "name": "Test Realm", "isLandscape": false,
                    "entry": "src/start.lua", "consolePort": 7000, "uploadPort": 0, "debugPort": -3,
                    "isWindowTop": true},
                    "simulator_screen_size": [{"title": "Small", "width": 480, "height": 320},
                                              {"title": "Broken", "width": 100}, 7,
                                              {"title": "Tall", "width": 720, "height": 1280}]})");
    LaunchOptions o = launch({});
    const LaunchConfigFile* config = LaunchConfigFile::getInstance();
    // The config reports the longer side first whichever way it was written, so 640 by 1136 reads
    // as 1136x640. The false isLandscape then turns the window to 640x1136 in the launch options
    // below.
    EXPECT_EQ(config->getInitViewSize(), Size(1136, 640));
    EXPECT_EQ(config->getInitViewName(), "Test Realm");
    EXPECT_TRUE(config->isWindowTop());
    EXPECT_EQ(config->getDebugPort(), 1024);
    // Of the four entries, "Broken" has no height and 7 is not an object, so "Small" and "Tall"
    // remain and "Tall" moves up to index 1.
    ASSERT_EQ(config->getScreenSizes().size(), 2u);
    EXPECT_EQ(config->getScreenSizes()[1].title, "Tall");
    EXPECT_EQ(config->getScreenSizes()[1].height, 1280);
    EXPECT_EQ(o.getFrameSize(), Size(640, 1136));
    EXPECT_EQ(o.getScriptFile(), "src/start.lua");
    EXPECT_EQ(o.getConsolePort(), 7000);
    // An upload port of 0 is not taken over, so the default 6020 stays.
    EXPECT_EQ(o.getUploadPort(), 6020);

    // The same config file is still in place; only the two settings named on the command line
    // differ from the first launch.
    o = launch({"-resolution", "800x600", "-entry", "src/cmd.lua"});
    EXPECT_EQ(o.getFrameSize(), Size(800, 600));
    EXPECT_EQ(o.getScriptFile(), "src/cmd.lua");
}

TEST_F(LaunchConfigTest, InvalidConfigFilesLeaveTheDefaults)
{
    // Four texts that are not one complete JSON document: cut off, empty, no JSON, and valid JSON
    // with more behind it. An empty file is an error here, although a missing one is not.
    const char* broken[] = {
        "{\"init_cfg\": {\"width\": 800,",
        "",
        "not json",
        "{\"init_cfg\": {}} trailing",
    };
    for (const char* text : broken) {
        writeConfig(text);
        LogCapture log;
        const LaunchOptions o = launch({});
        EXPECT_EQ(o.getFrameSize(), Size(1136, 640)) << text;
        EXPECT_EQ(LaunchConfigFile::getInstance()->getInitViewName(), "Orvane of zeph2") << text;
        EXPECT_TRUE(log.contains("read json file " + (_dir / "config.json") + " failed because of ")) << text;
    }

    // Well-formed JSON of the wrong shapes: ignored piece by piece, no crash.
    const char* odd[] = {
        "[1, 2]",
        "42",
        R"({"init_cfg": 5, "simulator_screen_size": {"a": 1}})",
        R"({"init_cfg": {"width": "wide", "height": -1, "name": 3, "isLandscape": "no", "consolePort": 1.5,
            "uploadPort": 99999999999, "frameKey": -1, "headPerm": [0, 1, 2]}})",
        R"({"init_cfg": {"width": 0, "height": 0}})",
        // Sides no window can have: the X error would end the client.
        R"({"init_cfg": {"width": 99999, "height": 99999}})",
    };
    for (const char* text : odd) {
        writeConfig(text);
        const LaunchOptions o = launch({});
        const LaunchConfigFile* config = LaunchConfigFile::getInstance();
        EXPECT_EQ(o.getFrameSize(), Size(1136, 640)) << text;
        EXPECT_EQ(config->getInitViewName(), "Orvane of zeph2") << text;
        EXPECT_TRUE(config->isLandscape()) << text;
        // A port of 1.5 is not a whole number, and 99999999999 is beyond a 32-bit integer; neither
        // may be rounded or cut down into some other port.
        EXPECT_EQ(o.getConsolePort(), 6010) << text;
        EXPECT_EQ(o.getUploadPort(), 6020) << text;
        // A negative key must not wrap around: -1 stored as unsigned would be FFFFFFFF.
        EXPECT_EQ(FrameConfig::key(), FrameConfig::DEFAULT_KEY) << text;
    }
    writeConfig(R"({"init_cfg": {"width": 16385, "height": 600}})");
    LogCapture log;
    // The sides are judged separately: 16385 is one above the limit, so the width falls back to
    // 1136, while the height of 600 is accepted.
    EXPECT_EQ(launch({}).getFrameSize(), Size(1136, 600));
    EXPECT_TRUE(log.contains("LaunchConfigFile: width of " + (_dir / "config.json") +
                             " is 16385, more than a window may have (16384); ignored"))
        << testing::PrintToString(log.lines());
}

TEST_F(LaunchConfigTest, ProtocolConstantsGoToTheFrameConfigUnlogged)
{
    writeConfig(R"({"init_cfg": {"frameKey": "0x01020304", "headPerm": [3, 2, 1, 0]}})");
    LogCapture log;
    launch({});
    // The key may be a hexadecimal string, as here, or a plain JSON number, as in the second
    // launch.
    EXPECT_EQ(FrameConfig::key(), 0x01020304u);
    EXPECT_EQ(FrameConfig::headPerm(), (FrameConfig::HeadPerm{{3, 2, 1, 0}}));
    for (const std::string& line : log.lines()) {
        EXPECT_EQ(line.find("01020304"), std::string::npos) << line;
        // 16909060 is 0x01020304 in decimal, so the key may not appear in the log in either
        // notation.
        EXPECT_EQ(line.find("16909060"), std::string::npos) << line;
    }

    // 4000000000 is above the signed 32-bit maximum of 2147483647 but fits an unsigned one, so the
    // key has to be read as unsigned.
    writeConfig(R"({"init_cfg": {"frameKey": 4000000000, "headPerm": [0, 0, 1, 2]}})");
    launch({});
    EXPECT_EQ(FrameConfig::key(), 4000000000u);
    // The new list repeats 0 and is refused. The order set by the first launch stays, because
    // reading a config does not reset the frame constants in between.
    EXPECT_EQ(FrameConfig::headPerm(), (FrameConfig::HeadPerm{{3, 2, 1, 0}}));
}

// Lets a DesktopShell go through a relaunch without starting a program: the spawner only records
// what it was asked to run. SetUp points the writable path and the config file into a temporary
// folder, and TearDown undoes both.
class RelaunchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        _oldWritable = cocos2d::FileUtils::getInstance()->getWritablePath();
        cocos2d::FileUtils::getInstance()->setWritablePath(_dir / "save");
        // Drops any instance left from earlier, so the next use reads the file named on the
        // following line.
        LaunchConfigFile::destroyInstance();
        LaunchConfigFile::setFilePath(_dir / "config.json");
    }
    void TearDown() override
    {
        cocos2d::FileUtils::getInstance()->setWritablePath(_oldWritable);
        LaunchConfigFile::destroyInstance();
        LaunchConfigFile::setFilePath("config.json");
        // A relaunch ends the Director. Destroying it gives the next test a new one that has not
        // ended, which RefusedRequestsChangeNothing relies on.
        cocos2d::Director::destroyInstance();
    }

    // The returned function keeps a pointer to this fixture and writes into its fields, so a shell
    // that holds it must not outlive the test.
    DesktopShell::Spawner recorder()
    {
        return [this](const std::string& program, const Args& args) {
            _program = program;
            _args = args;
            ++_spawns;
            return _spawnResult;
        };
    }

    TempDir _dir;
    std::string _oldWritable;
    std::string _program;
    Args _args;
    int _spawns = 0;
    // What the fake spawner returns: a positive number stands for the process id of a started
    // child, -1 for a failed start.
    pid_t _spawnResult = 4242;
};

TEST_F(RelaunchTest, ResolutionRelaunchesWithTheNewSizeAndEndsTheClient)
{
    TempDir::write(_dir / "config.json", R"({"init_cfg": {"entry": "src/boot.lua", "consolePort": 7001}})");
    // SystemUtil::resolution reaches the shell without being handed it, so the shell has to be
    // alive during the call. The local variable keeps it so until the test ends.
    DesktopShell shell("/opt/client/Quenmar", recorder());
    SystemUtil::resolution(1280, 720);
    EXPECT_EQ(_spawns, 1);
    EXPECT_EQ(_program, "/opt/client/Quenmar");
    // The new size replaces the configured one, while the entry script comes from config.json and
    // the writable path from FileUtils. The console port of 7001 is not passed on.
    EXPECT_EQ(_args, (Args{"-entry", "src/boot.lua", "-writable-path", _dir / "save/", "-resolution", "1280x720",
                           "-console", "enable"}));
    EXPECT_TRUE(cocos2d::Director::getInstance()->isEnded());
}

TEST_F(RelaunchTest, AFailedStartStillEndsTheClient)
{
    _spawnResult = -1;
    DesktopShell shell("/nowhere/Quenmar", recorder());
    LogCapture log;
    SystemUtil::resolution(800, 600);
    // The spawner was still asked once with the full arguments; only its result of -1 makes this a
    // failure.
    EXPECT_EQ(_args, (Args{"-writable-path", _dir / "save/", "-resolution", "800x600", "-console", "enable"}));
    EXPECT_TRUE(log.contains("could not start /nowhere/Quenmar"));
    EXPECT_TRUE(cocos2d::Director::getInstance()->isEnded());
}

TEST_F(RelaunchTest, RefusedRequestsChangeNothing)
{
    {
        // No shell exists yet, so the request can only be logged. The inner block ends this
        // capture before the shell and the second capture are created.
        LogCapture log;
        SystemUtil::resolution(800, 600);
        EXPECT_TRUE(log.contains("SimulatorWin instance is null"));
    }
    DesktopShell shell("/opt/client/Quenmar", recorder());
    LogCapture log;
    // One side is zero in each call, so both the width and the height check are needed to stop the
    // relaunch.
    SystemUtil::resolution(0, 600);
    SystemUtil::resolution(800, 0);
    EXPECT_TRUE(log.contains("Invalid resolution parameters: width=0, height=600"));
    EXPECT_TRUE(log.contains("Invalid resolution parameters: width=800, height=0"));
    EXPECT_EQ(_spawns, 0);
    EXPECT_FALSE(cocos2d::Director::getInstance()->isEnded());
}

TEST(ProcessSpawnerTest, ArgumentsReachTheChildUnchanged)
{
    // touch makes a file of exactly the name it got: blanks, quotes and shell
    // characters included, so no shell came between.
    TempDir dir;
    const std::string name = dir / "a b \"c\" $(echo d);e*";
    const pid_t pid = ProcessSpawner::spawn("/usr/bin/touch", {name});
    // The test must stop here when the start failed, since waitpid with -1 would wait for any
    // child instead of this one.
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The exit code has a meaning only if the child ended by itself and not by a signal, so
    // WIFEXITED is asked first.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(TempDir::exists(name));

    LogCapture log;
    // A program that does not exist must be reported to the caller as -1, not as the id of a child
    // that dies at once.
    EXPECT_EQ(ProcessSpawner::spawn(dir / "no-such-program", {}), -1);
    EXPECT_TRUE(log.contains("ProcessSpawner::spawn failed to start"));
    EXPECT_TRUE(TempDir::exists(ProcessSpawner::currentExecutable()));
}

} // namespace

TEST_F(LaunchConfigTest, ServiceAddressesFollowTheConfigFileAndDefaultToHttps)
{
    const struct {
        // The object placed under init_cfg. In the accepted rows the center address gets port 99
        // added to its host, while the update address uses the port given with its host, or none.
        // The last row is refused with a port inside centerHost and an update port above 65535.
        const char* initCfg;
        const char* center;
        const char* update;
        bool accepted;
    } cases[] = {
        {"{}", "https://localhost:99/api/", "https://localhost/android/", true},
        {R"({"serviceScheme": "http", "centerHost": "api.example.org", "updateHost": "upd.example.org:8080"})",
         "http://api.example.org:99/api/", "http://upd.example.org:8080/android/", true},
        {R"({"centerHost": "10.0.0.5", "updateHost": "[::1]:81"})", "https://10.0.0.5:99/api/",
         "https://[::1]:81/android/", true},
        {R"({"serviceScheme": "ftp", "centerHost": "evil.org/x?", "updateHost": "user@host"})",
         "https://localhost:99/api/", "https://localhost/android/", false},
        {R"({"centerHost": "c.org:99", "updateHost": "u.org:99999"})", "https://localhost:99/api/",
         "https://localhost/android/", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.initCfg);
        // Starts from the default addresses, so a refused row shows that they stayed and not what
        // the row before had set.
        ServiceAddresses::reset();
        writeConfig(std::string(R"({"init_cfg": )") + c.initCfg + "}");
        // This test does not go through launch, so it drops the instance and names the file itself
        // before the config is read.
        LaunchConfigFile::destroyInstance();
        LaunchConfigFile::setFilePath(_dir / "config.json");
        const LaunchConfigFile* config = LaunchConfigFile::getInstance();
        LogCapture log;
        EXPECT_EQ(c.accepted, ServiceAddresses::configure(config->getServiceScheme(), config->getCenterHost(),
                                                          config->getUpdateHost()));
        // A refusal has to be both returned and logged, and an accepted row must not log one.
        EXPECT_EQ(c.accepted, !log.contains("ServiceAddresses::configure refused"));
        EXPECT_EQ(c.center, ServiceAddresses::getCenterUrl());
        EXPECT_EQ(c.update, ServiceAddresses::getUpdateUrl());
    }
    ServiceAddresses::reset();
}

// Only where no session bus can be found does the launch point libdbus at an
// unreachable one: the bus SDL would otherwise autolaunch by forking the client.
TEST(SessionBusTest, AnUnreachableAddressOnlyWhereNoBusCanBeFound)
{
    const char* const kAddress = "DBUS_SESSION_BUS_ADDRESS";
    const char* const kRuntime = "XDG_RUNTIME_DIR";
    // Keeps whether the variable was set apart from its text, because an unset variable and an
    // empty one are different cases below.
    const auto saved = [](const char* name) {
        const char* value = std::getenv(name);
        return std::pair<bool, std::string>(value != nullptr, value ? value : "");
    };
    const auto savedAddress = saved(kAddress);
    const auto savedRuntime = saved(kRuntime);
    TempDir withBus;
    // An empty ordinary file named "bus" in the runtime folder is enough to count as a bus that
    // can be found.
    TempDir::write(withBus / "bus", "");
    TempDir withoutBus;

    // An address that is set is left alone, even an empty one. When it is unset, a "bus" entry in
    // the runtime folder also prevents a change. The unreachable address is put in place when that
    // entry is missing or the runtime folder itself is unset.
    const struct {
        const char* address; // null: unset
        std::string runtime; // "": unset
        bool changed;
        const char* after;
    } cases[] = {
        {"unix:path=/run/user/1000/bus", withoutBus.path(), false, "unix:path=/run/user/1000/bus"},
        {"", "", false, ""},
        {nullptr, withBus.path(), false, nullptr},
        {nullptr, withoutBus.path(), true, SessionBus::UNREACHABLE_ADDRESS},
        {nullptr, "", true, SessionBus::UNREACHABLE_ADDRESS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.address ? c.address : "(unset)") + " / " + c.runtime);
        if (c.address) {
            setenv(kAddress, c.address, 1);
        } else {
            // The variable must really be removed here; setting it to an empty text would test the
            // second row again.
            unsetenv(kAddress);
        }
        if (c.runtime.empty()) {
            unsetenv(kRuntime);
        } else {
            setenv(kRuntime, c.runtime.c_str(), 1);
        }
        // The return value tells whether the call changed the environment, so it has to agree with
        // the address read back afterwards.
        EXPECT_EQ(c.changed, SessionBus::preventAutolaunch());
        const char* after = std::getenv(kAddress);
        if (c.after) {
            ASSERT_NE(nullptr, after);
            EXPECT_STREQ(c.after, after);
        } else {
            // Where a bus can be found through the runtime folder, the address must stay unset and
            // not become an empty text.
            EXPECT_EQ(nullptr, after);
        }
    }
    // Puts both variables back as they were, removing those that were unset before, since later
    // tests run in the same process.
    for (const auto& [name, value] : {std::pair(kAddress, savedAddress), std::pair(kRuntime, savedRuntime)}) {
        if (value.first) {
            setenv(name, value.second.c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
}
