#pragma once
// Files for tests: a fresh folder under the system's temporary folder, the
// small file helpers the suites read and write with, and a redirect of the
// FileUtils resource root, writable path and search paths that puts them back.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/fileutils.h"

namespace testsupport {

inline void writeFile(const std::string& path, const std::string& content)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Also true for a dangling symbolic link.
inline bool pathExists(const std::string& path)
{
    std::error_code ignored;
    return std::filesystem::symlink_status(path, ignored).type() != std::filesystem::file_type::not_found;
}

// Bytes that differ from one offset to the next, so a shifted copy shows.
inline std::string pattern(size_t size, char seed)
{
    std::string out(size, '\0');
    for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>(seed + (i * 7) % 23);
    return out;
}

// Removed with everything in it at the end. Its path ends in "/" (empty when
// the folder could not be made).
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "quenmar-test")
    {
        std::string name = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (mkdtemp(name.data())) _path = name + "/";
    }
    ~TempFolder()
    {
        std::error_code ignored;
        if (!_path.empty()) std::filesystem::remove_all(_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return _path; }
    std::string operator/(const std::string& relative) const { return _path + relative; }

    static void write(const std::string& path, const std::string& content) { writeFile(path, content); }
    static std::string read(const std::string& path) { return readFile(path); }

private:
    std::string _path;
};

// Points FileUtils at test folders; restore() puts the earlier paths back.
class FilePathsRedirect {
public:
    void redirect(const std::string& resourceRoot, const std::string& writable)
    {
        cocos2d::FileUtils* files = cocos2d::FileUtils::getInstance();
        _savedRoot = files->getDefaultResourceRootPath();
        _savedWritable = files->getWritablePath();
        _savedSearchPaths = files->getSearchPaths();
        files->setDefaultResourceRootPath(resourceRoot);
        files->setWritablePath(writable);
        files->setSearchPaths({});
    }

    void restore()
    {
        cocos2d::FileUtils* files = cocos2d::FileUtils::getInstance();
        files->setDefaultResourceRootPath(_savedRoot);
        files->setWritablePath(_savedWritable);
        files->setSearchPaths(_savedSearchPaths);
    }

private:
    std::string _savedRoot;
    std::string _savedWritable;
    std::vector<std::string> _savedSearchPaths;
};

} // namespace testsupport
