/*
 * Hands a program and its arguments to posix_spawn, and reads the running executable's path from
 * /proc. Both log a failure and report it through the return value, -1 or an empty string.
 */
#include "launcher/processspawner.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <spawn.h>
#include <unistd.h>

#include "cocos2d.h"

extern char** environ;

pid_t ProcessSpawner::spawn(const std::string& program, const std::vector<std::string>& args)
{
    // The entries only borrow the strings of program and args; the two extra slots are argv[0] and
    // the closing null.
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    // The new client must not hold the old one's sockets and files open.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    pid_t pid = -1;
    const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (error != 0) {
        cocos2d::log("ProcessSpawner::spawn failed to start %s: %s", program.c_str(), std::strerror(error));
        return -1;
    }
    return pid;
}

std::string ProcessSpawner::currentExecutable()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) {
        cocos2d::log("ProcessSpawner::currentExecutable cannot read /proc/self/exe: %s", std::strerror(errno));
        return "";
    }
    // readlink writes no terminator, so the returned length bounds the string.
    return std::string(path, static_cast<size_t>(length));
}
