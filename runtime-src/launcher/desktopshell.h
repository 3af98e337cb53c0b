#pragma once
// The desktop shell of the client: gathers the launch options at start
// (command line, then config.json of the project folder, then the command line
// again so that it wins) and relaunches the client with new options.

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "launcher/launchoptions.h"

class DesktopShell {
public:
    // Starts a process: program, arguments (program name excluded); the
    // process id or -1.
    using Spawner = std::function<pid_t(const std::string& program, const std::vector<std::string>& args)>;

    // The shell of the running client, null when none exists. The newest
    // shell is the instance until it is destroyed.
    static DesktopShell* getInstance();

    // A null spawner starts processes with ProcessSpawner::spawn.
    explicit DesktopShell(std::string programPath, Spawner spawner = nullptr);
    ~DesktopShell();
    DesktopShell(const DesktopShell&) = delete;
    DesktopShell& operator=(const DesktopShell&) = delete;

    // The launch options of this run: the project folder from the command line
    // (the working folder when none is given), that folder's config.json, and
    // the whole command line again (program name excluded).
    static LaunchOptions readLaunchOptions(const std::vector<std::string>& args);

    // Starts a new client process with the options of the record, then ends
    // the running client through the Director, also when the start failed.
    void openProjectWithOptions(const LaunchOptions& options);

    const std::string& getProgramPath() const { return _programPath; }

private:
    std::string _programPath;
    Spawner _spawner;
};
