#pragma once
// Starts a program with an argument vector, without a shell: the arguments
// reach the new process exactly as given. The child inherits the working
// folder and the environment, and none of the parent's descriptors beyond
// standard input, output and error.

#include <string>
#include <sys/types.h>
#include <vector>

class ProcessSpawner {
public:
    // Runs program with argv = [program, args...]. The id of the new process,
    // or -1 (logged) when it could not be started.
    static pid_t spawn(const std::string& program, const std::vector<std::string>& args);
    // The running program's own executable, "" when it cannot be found.
    static std::string currentExecutable();
};
