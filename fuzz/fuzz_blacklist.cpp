// A map's black-tile list (map/<name>/<name>.black from the resource server):
// arbitrary text through PixesMap::readBlackList, either straight or, when
// byte 0 is odd, written as the list file and read through loadBlackList as
// the map does after its fetch. Input: byte 0, then the text.
// Checked: every line with at least two fields names a black tile, a later
// line never loses an earlier tile, and a tile that no line names (the next
// row of each named one, when its key is free) stays its own picture.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cocos2d.h"
#include "core/systemutil.h"
#include "fuzzsupport.h"
#include "world/pixesmap.h"

using fuzzsupport::require;

namespace {

const char* const kMapName = "fuzzmap";
std::string g_root;

// The key the map files a tile under: column * 1000 + row, wrapping as the
// map's unsigned arithmetic does.
int keyOf(int column, int row) { return int(uint32_t(column) * 1000u + uint32_t(row)); }

// The tiles the text names, as the list format defines them.
std::vector<std::pair<int, int>> namedTiles(const std::string& text)
{
    std::vector<std::pair<int, int>> tiles;
    if (text.empty()) return tiles;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        const size_t comma = line.find(',');
        if (comma != std::string::npos) {
            const size_t next = line.find(',', comma + 1);
            const std::string row = line.substr(comma + 1, next == std::string::npos ? next : next - comma - 1);
            tiles.emplace_back(SystemUtil::stringToInt(line.substr(0, comma)), SystemUtil::stringToInt(row));
        }
        start = end + 1;
    }
    return tiles;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    cocos2d::Log::setConsoleEcho(false);
    // Memory-backed, so a run costs no disk write.
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    g_root = std::string(base) + "/fuzz_blacklist-" + std::to_string(getpid()) + "/";
    const std::string folder = g_root + "map/" + kMapName;
    mkdir(g_root.c_str(), 0700);
    mkdir((g_root + "map").c_str(), 0700);
    mkdir(folder.c_str(), 0700);
    std::atexit([] {
        const std::string list = g_root + "map/" + kMapName + "/" + kMapName + ".black";
        std::remove(list.c_str());
        rmdir((g_root + "map/" + kMapName).c_str());
        rmdir((g_root + "map").c_str());
        rmdir(g_root.c_str());
    });
    cocos2d::FileUtils::getInstance()->setSearchPaths({g_root});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 65536) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    PixesMap map;
    if (data[0] & 1) {
        const std::string path = g_root + "map/" + kMapName + "/" + kMapName + ".black";
        FILE* out = std::fopen(path.c_str(), "wb");
        if (!out) return 0;
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
        // The file is present, so the fetch answers at once.
        map.loadBlackList(kMapName);
    } else {
        map.readBlackList(text);
    }

    const std::vector<std::pair<int, int>> tiles = namedTiles(text);
    std::set<int> keys;
    for (const auto& tile : tiles) keys.insert(keyOf(tile.first, tile.second));
    for (const auto& tile : tiles) {
        require(map.getBlackTileName(tile.first, tile.second) == "map_black");
        const int row = int(uint32_t(tile.second) + 1u);
        if (keys.count(keyOf(tile.first, row)) == 0) require(map.getBlackTileName(tile.first, row).empty());
    }
    if (tiles.empty()) require(map.getBlackTileName(0, 0).empty());
    return 0;
}
