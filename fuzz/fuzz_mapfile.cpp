// Map files from the resource server: the bytes go through the map reader;
// a loaded map must keep its sizes within the cap and answer every cell
// query inside and just outside its edges, with ghost blocks and records.

#include <cstdint>
#include <cstdlib>

#include "cocos2d.h"
#include "world/pixesmap.h"
#include "fuzzsupport.h"

using fuzzsupport::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    cocos2d::Log::setConsoleEcho(false);
    // A smaller cap keeps each run's grids small; the checks are the same.
    PixesMap::setMaxSide(512);
    PixesMap map;
    if (!map.loadMapData(data, size)) {
        require(map.LogicWidth() == 0 && map.LogicHeight() == 0);
        require(map.getLogicBlock(0, 0));
        return 0;
    }
    const int w = map.LogicWidth();
    const int h = map.LogicHeight();
    require(w >= 0 && h >= 0 && w <= 512 && h <= 512);
    require(map.PixesWidth() == w * PixesMap::CELL_WIDTH && map.PixesHeight() == h * PixesMap::CELL_HEIGHT);

    // Rows at the edges and one past them, every column plus one past.
    for (int y : {0, h / 2, h - 1, h, -1}) {
        for (int x = -1; x <= w; ++x) {
            const int state = map.getLogicState(unsigned(x), unsigned(y));
            require(state >= 0 && state <= 3);
            const bool outside = x < 0 || y < 0 || x >= w || y >= h;
            if (outside) require(state == 1 && map.getLogicBlock(unsigned(x), unsigned(y)));
            map.setGhostBlock(unsigned(x), unsigned(y), 2);
        }
    }
    MapCellRecord record;
    record.values = {w, h - 1, 0, 0, 0};
    map.addMapCellRecord(record);
    map.clearGhostBlock();
    return 0;
}
