// The client executable on a project folder under Xvfb: launch options,
// config.json, the entry script, the log switches and a real relaunch.
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "apptestsupport.h"
#include "cocos2d.h"
#include "core/systemutil.h"
#include "launcher/desktopshell.h"
#include "launcher/launchconfigfile.h"
#include "xvfbdisplay.h"

// Runs the built client as a child process on a virtual display and judges it by its exit code and
// by what it printed. runToEnd starts a program with both output streams going to one file and
// waits for its end; ClientTest supplies a new project folder for each test, puts it on the
// command line and reads the file back. The display is shared by the whole suite. The last test
// goes through SystemUtil and DesktopShell instead, which build the command line themselves, and
// starts the client from the shell's callback.
extern char** environ;

namespace {

const std::string kClient = std::string(QUENMAR_BINARY_DIR) + "/runtime-src/Quenmar";

// The entry script: registers an event, calls native functions, prints what
// it saw and ends the Director after a few frames.
const char* kMainLua = R"(
print("main: start")
function onSocketError(code) end
cc.LuaEventListener:addLuaEventListener(3, "onSocketError")
print("main: registered " .. tostring(cc.LuaEventListener:isLuaEventListener(3)))
print("main: update " .. UtilEx:getUpDataPath())
print("main: paths " .. table.concat(cc.FileUtils:getInstance():getSearchPaths(), ";"))
local director = cc.Director:getInstance()
local frames = 0
director:getScheduler():scheduleScriptFunc(function()
    frames = frames + 1
    if frames == 3 then
        print("main: ending")
        director:endToLua()
    end
end, 0, false)
)";

// Starts the client with stdout and stderr in outPath, in the working folder
// cwd when given; its exit code, or -1 when it did not end within a minute
// (then it is killed: a guard against a hang, not a timing check).
int runToEnd(const std::string& program, const std::vector<std::string>& args, const std::string& outPath,
             const std::string& cwd = "")
{
    // posix_spawn wants an array of plain char pointers that ends in a null pointer, with the
    // program name first by convention. The pointers lead into program and args, which stay alive
    // until the call is done.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // O_TRUNC empties the file, so after several runs in one test it holds only the output of the
    // last one.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in the order they were added. Copying 1 onto 2 has to come after the open,
    // or stderr would go to the old stdout.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // The folder changes after the output file is opened, so a relative outPath is still taken
    // from the parent's folder.
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = -1;
    // The child receives this process's environment, where X programs look up their display in
    // DISPLAY.
    const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // -2 stands for a failed start and -3 below for an end by a signal. Real exit codes run from 0
    // to 255, so the negative results cannot be mistaken for one.
    if (error != 0) return -2;
    int status = 0;
    // 600 rounds of 100 ms make up the minute. With WNOHANG waitpid returns 0 while the child is
    // still running, so the loop polls instead of blocking.
    for (int i = 0; i < 600; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
        usleep(100 * 1000);
    }
    kill(pid, SIGKILL);
    // A killed child still has to be waited for, otherwise it stays behind as a zombie process.
    waitpid(pid, &status, 0);
    return -1;
}

class ClientTest : public ::testing::Test {
protected:
    // If the display does not start, every test reports it through the assertion in SetUp, along
    // with the display's own error text.
    static void SetUpTestSuite() { display = std::make_unique<testsupport::XvfbDisplay>(); }
    static void TearDownTestSuite() { display.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(display->isRunning()) << display->error();
        AppTempDir::write(project / "src/main.lua", kMainLua);
    }

    int run(std::vector<std::string> args)
    {
        // args is a copy, so the caller's list stays as it was. The folder goes in front and the
        // test's own options follow it.
        args.insert(args.begin(), {"-workdir", project.path()});
        return runToEnd(kClient, args, output());
    }
    // The output lies outside the project folder, because the client works on that folder itself
    // and removes temp there.
    std::string output() const { return scratch / "out.txt"; }
    std::string printed() const { return AppTempDir::read(output()); }

    static std::unique_ptr<testsupport::XvfbDisplay> display;
    AppTempDir project;
    AppTempDir scratch;
};

std::unique_ptr<testsupport::XvfbDisplay> ClientTest::display;

TEST_F(ClientTest, RunsTheEntryScriptAndEndsCleanly)
{
    // Without -writable-path the project folder is also the writable one. That is why its temp
    // folder is emptied and the update paths below begin with it.
    AppTempDir::write(project / "temp/left/over.tmp", "x");
    AppTempDir::write(project / "temp/old.tmp", "y");
    ASSERT_EQ(0, run({})) << printed();
    const std::string out = printed();
    const std::string w = project.path();
    // With no config.json in the project these are the built-in window size and title.
    EXPECT_NE(std::string::npos, out.find("Quenmar: window 1136x640 \"Orvane of zeph2\"")) << out;
    EXPECT_NE(std::string::npos, out.find("main: registered true")) << out;
    EXPECT_NE(std::string::npos, out.find("main: update " + w + "update/")) << out;
    EXPECT_NE(std::string::npos,
              out.find("main: paths " + w + ";" + w + "update/;" + w + "update//res/;" + w + "update//src/;res/"))
        << out;
    EXPECT_NE(std::string::npos, out.find("main: ending")) << out;
    EXPECT_FALSE(std::filesystem::exists(project / "temp"));
}

TEST_F(ClientTest, HelpListsTheLaunchOptionsAndEnds)
{
    for (const char* flag : {"--help", "-h"}) {
        // runToEnd is called directly, so no -workdir is added: help must work without a project.
        ASSERT_EQ(0, runToEnd(kClient, {flag}, output())) << flag << "\n" << printed();
        const std::string out = printed();
        EXPECT_EQ(0u, out.find("Usage: Quenmar [options]")) << out;
        EXPECT_NE(std::string::npos, out.find("-workdir FOLDER")) << out;
        EXPECT_EQ(std::string::npos, out.find("Quenmar: window")) << out;
    }
}

// Both would leave an empty window open for ever: the launch ends with 1
// and its log says why, before a window opens where it can.
TEST_F(ClientTest, AnOptionWithoutItsValueOrAFolderWithoutMainEndsTheLaunch)
{
    AppTempDir empty;
    // window says whether the line about an opened window is expected. A missing option value is
    // noticed while the command line is read, before any window; a missing main script is noticed
    // only by startGame, after the window is open.
    const struct {
        std::vector<std::string> args;
        std::string said;
        bool window;
    } cases[] = {
        {{"-workdir"}, "Quenmar: -workdir needs a value", false},
        {{"-workdir", project.path(), "-resource-url"}, "Quenmar: -resource-url needs a value", false},
        {{"-workdir", empty.path()},
         "AppDelegate::startGame: no src/main.lua in the project folder " + empty.path(),
         true},
    };
    for (const auto& c : cases) {
        // The start folder is a project: a trailing -workdir must not run it.
        EXPECT_EQ(1, runToEnd(kClient, c.args, output(), project.path())) << testing::PrintToString(c.args);
        const std::string out = printed();
        EXPECT_NE(std::string::npos, out.find(c.said)) << out;
        EXPECT_EQ(c.window, out.find("Quenmar: window") != std::string::npos) << out;
        EXPECT_EQ(std::string::npos, out.find("main: start")) << out;
    }
}

TEST_F(ClientTest, WritablePathElsewhere)
{
    AppTempDir writable;
    // The update folder must follow the writable folder and not the project folder given by
    // -workdir.
    ASSERT_EQ(0, run({"-writable-path", writable.path()})) << printed();
    EXPECT_NE(std::string::npos, printed().find("main: update " + writable.path() + "update/")) << printed();
}

TEST_F(ClientTest, ConfigFileSetsTheWindowAndTheCommandLineWins)
{
    struct Case {
        const char* config;
        std::vector<std::string> args;
        const char* window;
    };
    // The configured size is turned on its side unless isLandscape is false, so 640 by 1136 opens
    // as 1136x640. A size from -resolution replaces the configured one. The last text breaks off
    // in the middle, which must lead back to the built-in size and title rather than end the
    // launch.
    const std::vector<Case> cases = {
        {R"({"init_cfg": {"width": 640, "height": 1136, "name": "Test Title"}})", {}, "1136x640 \"Test Title\""},
        {R"({"init_cfg": {"width": 640, "height": 1136, "isLandscape": false}})", {}, "640x1136 \"Orvane of zeph2\""},
        {R"({"init_cfg": {"width": 1000, "height": 700}})", {"-resolution", "800x600"}, "800x600 \"Orvane of zeph2\""},
        {R"({"init_cfg": {"width": 1000, )", {}, "1136x640 \"Orvane of zeph2\""},
    };
    for (const Case& c : cases) {
        AppTempDir::write(project / "config.json", c.config);
        ASSERT_EQ(0, run(c.args)) << c.config << "\n" << printed();
        EXPECT_NE(std::string::npos, printed().find(std::string("Quenmar: window ") + c.window)) << c.config;
    }
    // The output file holds only the last run, so the case with the broken config has to stay last
    // in the table.
    EXPECT_NE(std::string::npos, printed().find("read json file " + project.path() + "config.json failed because of"))
        << printed();
}

TEST_F(ClientTest, ConsoleOffStillWritesTheDebugLog)
{
    const std::string logFile = scratch / "debug.log";
    // Turning the console off must silence only the standard output; the same prints still have to
    // reach the file.
    ASSERT_EQ(0, run({"-console", "disable", "-write-debug-log", logFile})) << printed();
    EXPECT_EQ(std::string::npos, printed().find("main: start")) << printed();
    const std::string written = AppTempDir::read(logFile);
    // These are the script's first and last prints, so finding both shows that the log covers the
    // whole run.
    EXPECT_NE(std::string::npos, written.find("main: start")) << written;
    EXPECT_NE(std::string::npos, written.find("main: ending")) << written;
}

TEST_F(ClientTest, ResolutionRelaunchesTheClientWithTheNewSize)
{
    // SystemUtil::resolution in this process starts the real client through
    // the shell; the child inherits the working folder (the project).
    AppTempDir writable;
    cocos2d::FileUtils* files = cocos2d::FileUtils::getInstance();
    const std::string savedWritable = files->getWritablePath();
    // The writable path set here has to be passed on to the child, where it shows up as
    // -writable-path in the expected arguments.
    files->setWritablePath(writable.path());
    LaunchConfigFile::setFilePath(project / "config.json");
    // Dropping the instance makes sure that one created earlier, for another path, is not used
    // again.
    LaunchConfigFile::destroyInstance();

    std::vector<std::string> seenArgs;
    // A value that runToEnd never returns, so it shows when the callback did not run at all.
    int childExit = -100;
    const std::string out = output();
    const std::string cwd = project.path();
    // The callback records the arguments, runs the client to its end and only then returns 1 as
    // the process id. It captures local variables by reference, so they are declared before the
    // shell and outlive it.
    DesktopShell shell(kClient, [&](const std::string& program, const std::vector<std::string>& args) -> pid_t {
        seenArgs = args;
        childExit = runToEnd(program, args, out, cwd);
        return 1;
    });
    SystemUtil::resolution(800, 600);
    // A Director frame is stepped before the results are checked, so that work left for the next
    // frame is done as well.
    cocos2d::Director::getInstance()->stepFrame(0.0f);

    // There is no -workdir among the arguments. The client finds its project through the working
    // folder, which is why cwd is passed to runToEnd above.
    const std::vector<std::string> expected = {"-writable-path", writable.path(), "-resolution", "800x600",
                                               "-console", "enable"};
    EXPECT_EQ(expected, seenArgs);
    EXPECT_EQ(0, childExit) << printed();
    EXPECT_NE(std::string::npos, printed().find("Quenmar: window 800x600")) << printed();
    EXPECT_NE(std::string::npos, printed().find("main: update " + writable.path() + "update/")) << printed();

    files->setWritablePath(savedWritable);
    // The instance belongs to a config file in the temporary project folder, which is deleted
    // after this test.
    LaunchConfigFile::destroyInstance();
}

} // namespace
