#pragma once
// The one test a relative path from outside (a map name from the server, a
// path from the scripts) passes before it is joined to a folder we write into
// (temp/, nds/, the fetcher's root). It refuses anything that could leave the
// folder: an empty path, a leading "/" or "\\", a drive letter, a ".." segment
// (after "\\" is read as "/"), or a control character.

#include <string>

class PathCheck {
public:
    // True when path may be joined under a writable folder.
    static bool isSafeRelative(const std::string& path);

    // folder + path when path is safe; "" (and a log line naming the caller)
    // when it is refused.
    static std::string join(const std::string& folder, const std::string& path, const char* caller);
};
