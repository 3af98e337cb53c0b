/*
 * Collects the launch options for a project and can start the program anew with a given set of
 * options. The options build up in layers, config file first and command line after it, and
 * opening a project turns them back into arguments for a new process before this one ends.
 */
#include "launcher/desktopshell.h"

#include <climits>
#include <unistd.h>

#include "base/director.h"
#include "launcher/launchconfigfile.h"
#include "launcher/processspawner.h"

namespace {
DesktopShell* g_instance = nullptr;
}

DesktopShell* DesktopShell::getInstance() { return g_instance; }

DesktopShell::DesktopShell(std::string programPath, Spawner spawner)
    : _programPath(std::move(programPath)), _spawner(std::move(spawner))
{
    if (!_spawner) _spawner = &ProcessSpawner::spawn;
    g_instance = this;
}

DesktopShell::~DesktopShell()
{
    // A shell constructed later replaces g_instance, so an older one must not clear it.
    if (g_instance == this) g_instance = nullptr;
}

LaunchOptions DesktopShell::readLaunchOptions(const std::vector<std::string>& args)
{
    char cwd[PATH_MAX];
    const std::string startFolder = getcwd(cwd, sizeof cwd) ? cwd : "";
    std::string projectDir = LaunchOptions::findProjectDir(args);
    if (projectDir.empty()) projectDir = startFolder;
    LaunchOptions options;
    options.setProjectDir(projectDir);

    // The file name is appended without a separator, so getProjectDir has to end in one.
    LaunchConfigFile::setFilePath(options.getProjectDir() + "config.json");
    const LaunchConfigFile* config = LaunchConfigFile::getInstance();
    options.setConsolePort(config->getConsolePort());
    options.setUploadPort(config->getUploadPort());
    cocos2d::Size frame = config->getInitViewSize();
    // For portrait the sides are swapped, so 960 x 640 becomes 640 x 960.
    if (!config->isLandscape()) frame = cocos2d::Size(frame.height, frame.width);
    options.setFrameSize(frame);
    options.setScriptFile(config->getEntryFile());
    options.setResourceUrl(config->getResourceUrl());

    // Parsed after the config values are set, so that arguments override them.
    options.parseCommandLine(args);
    if (options.getWritablePath().empty()) options.setWritablePath(options.getProjectDir());
    // The client enters the project folder before it reads anything there.
    options.resolveFolders(startFolder);
    return options;
}

void DesktopShell::openProjectWithOptions(const LaunchOptions& options)
{
    const std::vector<std::string> args = options.makeCommandLineVector();
    if (_spawner(_programPath, args) < 0) {
        cocos2d::log("DesktopShell::openProjectWithOptions could not start %s", _programPath.c_str());
    }
    cocos2d::Director::getInstance()->end();
}
