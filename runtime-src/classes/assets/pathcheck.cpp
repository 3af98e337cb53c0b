/*
 * Judges a path by its text alone, without touching the disk, and joins it to a folder once it
 * passes.
 */
#include "assets/pathcheck.h"

#include <cctype>

#include "cocos2d.h"

bool PathCheck::isSafeRelative(const std::string& path)
{
    if (path.empty()) return false;
    if (path[0] == '/' || path[0] == '\\') return false;
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) return false;
    for (unsigned char c : path) {
        if (c < 0x20 || c == 0x7f) return false;
    }
    std::string normal = path;
    for (char& c : normal) {
        if (c == '\\') c = '/';
    }
    size_t start = 0;
    while (start <= normal.size()) {
        size_t end = normal.find('/', start);
        if (end == std::string::npos) end = normal.size();
        // Only a whole segment counts: "a/../b" and "a\.." are refused, "a..b" passes.
        if (normal.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

std::string PathCheck::join(const std::string& folder, const std::string& path, const char* caller)
{
    if (!isSafeRelative(path)) {
        cocos2d::log("%s refused path:%s", caller ? caller : "PathCheck::join", path.c_str());
        return "";
    }
    // No separator is inserted here, so the folder must already end in one.
    return folder + path;
}
