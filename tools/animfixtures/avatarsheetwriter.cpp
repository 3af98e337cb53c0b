#include "avatarsheetwriter.h"

#include <png.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sys/stat.h>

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

// An RGBA picture of one colour per CELL x CELL cell, shaded by cell.
bool writePng(const std::string& path, int width, int height, uint8_t red)
{
    if (!makeParent(path)) return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::string row(size_t(width) * 4, '\0');
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int cell = x / AvatarSheetWriter::CELL + y / AvatarSheetWriter::CELL;
            row[size_t(x) * 4 + 0] = char(red);
            row[size_t(x) * 4 + 1] = char((cell * 29) & 0xff);
            row[size_t(x) * 4 + 2] = char((y * 7) & 0xff);
            row[size_t(x) * 4 + 3] = char(0xff);
        }
        png_write_row(png, reinterpret_cast<png_const_bytep>(row.data()));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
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
            if (look.pictures && !writePng(path, FRAMES * CELL, DIRS * CELL, uint8_t(look.part * 28 + state))) {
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
        if (!writePng(folder + "/picicon/" + name + ".png", 16, 8, 200)) return false;
    }
    return true;
}
