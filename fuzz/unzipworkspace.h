#pragma once
// The working folder of the unpacking targets: a fresh folder (memory-backed
// when possible) with the archive's folder nested 16 levels below it, so that
// a name climbing out with ".." parts lands inside the fresh folder, where the
// check sees it, instead of somewhere unwatched.

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include <stdlib.h>

namespace unzipfuzz {

namespace fs = std::filesystem;

class Workspace {
public:
    static constexpr int kDepth = 16;

    explicit Workspace(const char* name)
    {
        std::error_code error;
        const fs::path base = fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / (std::string(name) + "-XXXXXX")).string();
        if (!mkdtemp(pattern.data())) std::abort();
        _root = pattern + "/";
        _work = _root;
        for (int i = 0; i < kDepth; ++i) _work += "d" + std::to_string(i) + "/";
        fs::create_directories(_work, error);
        if (error) std::abort();
    }
    ~Workspace()
    {
        std::error_code ignored;
        fs::remove_all(_root, ignored);
    }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    // The archive's folder, ending in "/".
    const std::string& work() const { return _work; }

    // Aborts unless every path in the whole tree is a folder on the way down
    // to work() or a path that allowed accepts.
    void requireOnly(const std::function<bool(const std::string& path)>& allowed) const
    {
        std::error_code error;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(_root, error)) {
            const std::string path = entry.path().string();
            const bool onTheWay = entry.is_directory(error) && _work.compare(0, path.size() + 1, path + "/") == 0;
            if (!onTheWay && !allowed(path)) std::abort();
        }
        if (error) std::abort();
    }

    // Removes everything inside work(), keeping the folder itself.
    void clearWork() const
    {
        std::error_code ignored;
        for (const fs::directory_entry& entry : fs::directory_iterator(_work, ignored)) fs::remove_all(entry, ignored);
    }

private:
    std::string _root;
    std::string _work;
};

} // namespace unzipfuzz
