/*
 * Turns one fixed list of looks into files: each look yields a sheet per state and, in the same
 * pass, entries in the in-memory table of its part type. Looks of one part type share a table, so
 * the tables go to disk after the whole list has been walked. The placeholder pictures come last.
 * The first failed write ends the run with false and leaves the earlier files in place.
 */
#include "avatarsheetwriter.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <sys/stat.h>

#include "frametablewriter.h"
#include "pngwriter.h"

namespace {

bool makeDirs(const std::string& path)
{
    // Starts at 1 so that the leading slash of an absolute path is not taken for an empty folder
    // name: /a/b makes /a, then /a/b.
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at == path.size() || path[at] == '/') {
            if (mkdir(path.substr(0, at).c_str(), 0755) != 0 && errno != EEXIST) return false;
        }
    }
    return true;
}

// The path must hold a slash; without one rfind finds nothing and the whole name would become a
// folder.
bool makeParent(const std::string& path) { return makeDirs(path.substr(0, path.rfind('/'))); }

// An RGBA picture shaded by CELL x CELL cell, its red channel given.
bool writePicture(const std::string& path, int width, int height, uint8_t red)
{
    if (!makeParent(path)) return false;
    return PngWriter::write(path, width, height, [red](int x, int y) {
        // Cells on one diagonal share their green: column 2 row 1 and column 1 row 2 both give 3 *
        // 29 = 87.
        const int cell = x / AvatarSheetWriter::CELL + y / AvatarSheetWriter::CELL;
        return std::array<uint8_t, 4>{red, uint8_t((cell * 29) & 0xff), uint8_t((y * 7) & 0xff), 0xff};
    });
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
    // Indexed by Look::part. No look has part 4, so that table is written with a count of 0.
    FrameTableWriter tables[9];
    const auto cell = [](int dir, int frame) {
        return FrameTableWriter::Cell{frame * CELL, dir * CELL, CELL, CELL, 0, 0};
    };
    for (const Look& look : looks()) {
        for (int state = 0; state < STATES; ++state) {
            const int id = look.look * 100 + state;
            const std::string path = folder + "/" + look.folder + std::to_string(id) + ".png";
            // The red value differs for each part and state, as states stay below 28; the largest,
            // 8 * 28 + 7 = 231, fits a byte.
            if (look.pictures && !writePicture(path, FRAMES * CELL, DIRS * CELL, uint8_t(look.part * 28 + state))) {
                return false;
            }
            tables[look.part].add(id, DIRS, FRAMES, cell);
        }
    }
    for (int part = 0; part < 9; ++part) {
        if (!tables[part].writeTo(folder + "/" + tablePath(part))) return false;
    }
    for (const char* name : {"cloth_loading", "cloth_loading2", "none_player", "none_boss", "none_npc", "shadow"}) {
        if (!writePicture(folder + "/picicon/" + name + ".png", 16, 8, 200)) return false;
    }
    return true;
}
