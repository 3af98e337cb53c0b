#include "avatarsheetwriter.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <sys/stat.h>

#include "pngwriter.h"

namespace {

bool makeDirs(const std::string& path)
{
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at == path.size() || path[at] == '/') {
            if (mkdir(path.substr(0, at).c_str(), 0755) != 0 && errno != EEXIST) return false;
        }
    }
    return true;
}

bool makeParent(const std::string& path) { return makeDirs(path.substr(0, path.rfind('/'))); }

// An RGBA picture shaded by CELL x CELL cell, its red channel given.
bool writePicture(const std::string& path, int width, int height, uint8_t red)
{
    if (!makeParent(path)) return false;
    return PngWriter::write(path, width, height, [red](int x, int y) {
        const int cell = x / AvatarSheetWriter::CELL + y / AvatarSheetWriter::CELL;
        return std::array<uint8_t, 4>{red, uint8_t((cell * 29) & 0xff), uint8_t((y * 7) & 0xff), 0xff};
    });
}

// Little-endian appends in the frame-table layout.
void put(std::string& out, int64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back(char((uint64_t(value) >> (8 * i)) & 0xff));
}

// One table entry: id, two spare words, record count, directions, frames per
// direction, then a record (key dir * 10000 + frame, rectangle, offset,
// source size, rotation) for every cell of the sheet.
void putEntry(std::string& out, int id)
{
    using W = AvatarSheetWriter;
    put(out, id, 4);
    put(out, 0, 2);
    put(out, 0, 2);
    put(out, W::DIRS * W::FRAMES, 2);
    put(out, W::DIRS, 2);
    put(out, W::FRAMES, 2);
    for (int dir = 0; dir < W::DIRS; ++dir) {
        for (int frame = 0; frame < W::FRAMES; ++frame) {
            put(out, dir * 10000 + frame, 4);
            for (int v : {frame * W::CELL, dir * W::CELL, W::CELL, W::CELL, 0, 0, W::CELL, W::CELL, 0}) put(out, v, 2);
        }
    }
}

} // namespace

const std::vector<AvatarSheetWriter::Look>& AvatarSheetWriter::looks()
{
    static const std::vector<Look> all = {
        {0, "cloth/", 10},           {0, "cloth/", 60},    {0, "cloth/", 30001},    {0, "cloth/", 30000},
        {0, "cloth/", 20000},        {1, "weapon/", 20},   {1, "weapon/", 59997},   {1, "weapon/", 50999},
        {2, "mount/", 30},           {3, "wing/", 40},     {5, "vesk/douli/", 50},  {5, "vesk/douli/", 40402},
        {6, "vesk/zuoshoudun/", 60}, {7, "vesk/emo/", 70}, {8, "vesk/tuteng/", 80}, {0, "cloth/", 11, false},
    };
    return all;
}

std::string AvatarSheetWriter::tablePath(int part) { return "biz/avatar" + std::to_string(part) + ".bin"; }

bool AvatarSheetWriter::write(const std::string& folder)
{
    std::string tables[9];
    int counts[9] = {};
    for (const Look& look : looks()) {
        for (int state = 0; state < STATES; ++state) {
            const int id = look.look * 100 + state;
            const std::string path = folder + "/" + look.folder + std::to_string(id) + ".png";
            if (look.pictures && !writePicture(path, FRAMES * CELL, DIRS * CELL, uint8_t(look.part * 28 + state))) {
                return false;
            }
            putEntry(tables[look.part], id);
            ++counts[look.part];
        }
    }
    for (int part = 0; part < 9; ++part) {
        std::string bytes;
        put(bytes, counts[part], 4);
        bytes += tables[part];
        const std::string path = folder + "/" + tablePath(part);
        if (!makeParent(path)) return false;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        if (!out) return false;
    }
    for (const char* name : {"cloth_loading", "cloth_loading2", "none_player", "none_boss", "none_npc", "shadow"}) {
        if (!writePicture(folder + "/picicon/" + name + ".png", 16, 8, 200)) return false;
    }
    return true;
}
