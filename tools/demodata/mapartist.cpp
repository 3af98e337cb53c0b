/*
 * Turns the demo map's cells into the map file, the ground tiles and the minimap. Each pixel is
 * computed on its own: its position gives a cell, the cell a kind of ground, the kind a base
 * colour, and noise, bricks or grid lines are added from the map position. Since nothing depends
 * on the tile being painted, the pattern runs on across tile seams. The minimap uses the same cell
 * lookup and base colours without the detail.
 */
#include "mapartist.h"

#include <algorithm>
#include <cstdio>

#include "canvas.h"
#include "demoids.h"
#include "demomap.h"
#include "mapfilewriter.h"
#include "tilepicturewriter.h"

namespace {

using Rgba = Canvas::Rgba;

constexpr int kCellW = 48;
constexpr int kCellH = 32;

enum class Ground { Outside, Border, Road, Grass, Wall, Grove };

// The order of the tests decides. The range check comes first so that no cell outside the map is
// looked up, and walls and groves win over border and road, so a blocked cell on the road still
// looks like a wall. The border is 3 cells deep, and the roads are 3 cells wide, crossing at the
// start cell.
Ground groundOf(int cx, int cy)
{
    if (cx < 0 || cy < 0 || cx >= DemoMap::WIDTH || cy >= DemoMap::HEIGHT) return Ground::Outside;
    const uint8_t cell = DemoMap::cell(cx, cy);
    if (cell & DemoMap::BLOCKED) return Ground::Wall;
    if (cell & DemoMap::TRANSLUCENT) return Ground::Grove;
    if (cx < 3 || cy < 3 || cx >= DemoMap::WIDTH - 3 || cy >= DemoMap::HEIGHT - 3) return Ground::Border;
    if (std::abs(cy - DemoMap::START_Y) <= 1 || std::abs(cx - DemoMap::START_X) <= 1) return Ground::Road;
    return Ground::Grass;
}

Rgba baseColour(Ground g, int cx, int cy)
{
    // A checkerboard of 6 x 6 cells for the grass: cell (0, 0) gets the lighter green, cell (6, 0)
    // the darker.
    const bool patch = ((cx / 6) + (cy / 6)) % 2 == 0;
    switch (g) {
    case Ground::Outside:
        return {20, 28, 20, 255};
    case Ground::Border:
        return {196, 178, 120, 255};
    case Ground::Road:
        return {156, 122, 82, 255};
    case Ground::Wall:
        return {118, 118, 126, 255};
    case Ground::Grove:
        return {36, 96, 48, 255};
    case Ground::Grass:
        return patch ? Rgba{92, 150, 64, 255} : Rgba{78, 134, 58, 255};
    }
    return {0, 0, 0, 255};
}

// A small fixed noise per pixel, so the ground has grain.
int grain(int x, int y)
{
    // Unsigned arithmetic lets the products wrap without undefined behaviour. The top four bits, 0
    // to 15, less 8 give a result from -8 to 7, and the same position gives the same value on
    // every run.
    uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return int(h >> 28) - 8;
}

Rgba shade(Rgba c, int delta, float f = 1.0f)
{
    // Scales first, then adds, and clamps before narrowing: 250 + 30 becomes 255, where a plain
    // cast would wrap to 24. Alpha, the fourth value, is left alone.
    for (size_t i = 0; i < 3; ++i) c[i] = uint8_t(std::clamp(int(c[i] * f) + delta, 0, 255));
    return c;
}

// The ground at map pixel (x, y), counted from the map's top-left corner.
Rgba groundPixel(int x, int y)
{
    // Expects x and y of 0 or more. Pixels past the right or bottom edge, which the last tiles may
    // contain, fall into cells outside the map and get the plain outside colour.
    const int cx = x / kCellW, cy = y / kCellH, ix = x % kCellW, iy = y % kCellH;
    const Ground g = groundOf(cx, cy);
    Rgba c = baseColour(g, cx, cy);
    if (g == Ground::Outside) return c;
    if (g == Ground::Wall) {
        // Bricks of 16 x 8, every other row shifted.
        const bool mortar = iy % 8 == 0 || (ix + ((y / 8) % 2) * 8) % 16 == 0;
        return mortar ? shade(c, -30) : shade(c, grain(x, y) / 2);
    }
    // Noise sampled at a third of the resolution gives 3 x 3 specks. Only the values 5, 6 and 7
    // pass, so the lighter leaves stay sparse.
    if (g == Ground::Grove && (grain(x / 3, y / 3) > 4)) c = shade(c, 30);
    c = shade(c, grain(x, y));
    // The cell grid, faint, so scrolling reads.
    if (ix == 0 || iy == 0) c = shade(c, 0, 0.82f);
    return c;
}

std::string tileName(int row, int column)
{
    char name[96];
    std::snprintf(name, sizeof name, "map/%s/%s_r%d_c%d.jpg", demo::MAP_FILE, demo::MAP_FILE, row + 1, column + 1);
    return name;
}

} // namespace

// Rounds up so that a partly filled last tile counts: a map 4800 pixels wide with tiles of 512
// would need 10 columns, not 9.
int MapArtist::tileColumns() { return (DemoMap::WIDTH * kCellW + demo::TILE_WIDTH - 1) / demo::TILE_WIDTH; }

int MapArtist::tileRows() { return (DemoMap::HEIGHT * kCellH + demo::TILE_HEIGHT - 1) / demo::TILE_HEIGHT; }

bool MapArtist::writeServed(const std::string& httpFolder)
{
    MapFileWriter map(DemoMap::WIDTH, DemoMap::HEIGHT, MapFileWriter::runsOf(DemoMap::cells()));
    if (!map.writeTo(httpFolder + "/map/" + demo::MAP_FILE + ".mapo")) return false;
    for (int row = 0; row < tileRows(); ++row) {
        for (int column = 0; column < tileColumns(); ++column) {
            const int left = column * demo::TILE_WIDTH, top = row * demo::TILE_HEIGHT;
            // The painter receives positions within the tile, and adding left and top turns them
            // into map positions.
            const bool ok = TilePictureWriter::writeJpeg(
                httpFolder + "/" + tileName(row, column), demo::TILE_WIDTH, demo::TILE_HEIGHT,
                [=](int x, int y) { return groundPixel(left + x, top + y); }, 85);
            if (!ok) return false;
        }
    }
    if (!TilePictureWriter::writeJpeg(httpFolder + "/map/map_black.jpg", demo::TILE_WIDTH, demo::TILE_HEIGHT, 0, 0,
                                      0)) {
        return false;
    }
    // The minimap: two pixels per cell.
    Canvas minimap(DemoMap::WIDTH * 2, DemoMap::HEIGHT * 2);
    for (int y = 0; y < minimap.height(); ++y) {
        for (int x = 0; x < minimap.width(); ++x) minimap.blend(x, y, baseColour(groundOf(x / 2, y / 2), x / 2, y / 2));
    }
    char name[32];
    std::snprintf(name, sizeof name, "/minimap/%05d.png", demo::MINIMAP_ID);
    return minimap.savePng(httpFolder + name);
}

bool MapArtist::writeLocal(const std::string& resFolder)
{
    Canvas point(24, 16);
    point.fillPolygon({{12, 1}, {23, 8}, {12, 15}, {1, 8}}, {60, 220, 120, 220});
    point.fillPolygon({{12, 5}, {17, 8}, {12, 11}, {7, 8}}, {220, 255, 230, 255});
    return point.savePng(resFolder + "/picicon/safearea_point.png");
}
