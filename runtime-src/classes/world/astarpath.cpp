#include "world/astarpath.h"

#include <algorithm>
#include <cmath>

#include "core/systemutil.h"
#include "net/netclient.h"
#include "world/pixesmap.h"

namespace {

// The direction of the step (dx, dy), indexed by (dx + 1) * 3 + (dy + 1).
constexpr int kStepDirection[9] = {7, 6, 5, 0, -1, 4, 1, 2, 3};
constexpr uint32_t kMaxStamp = 0x7fffffff;

} // namespace

AstarPath* AstarPath::getInstance()
{
    static AstarPath instance;
    return &instance;
}

int AstarPath::nextStamp()
{
    if (uint32_t(_stamp) >= kMaxStamp) {
        // The marks are full: forget every old search at once.
        std::fill(_marks.begin(), _marks.end(), 0u);
        _stamp = 0;
    }
    return ++_stamp;
}

bool AstarPath::findPath(const cocos2d::Vec2& from, const cocos2d::Vec2& to)
{
    PixesMap* map = NetClient::getInstance()->getMap();
    if (!map) return false;
    _width = uint32_t(map->LogicWidth());
    _height = uint32_t(map->LogicHeight());
    const float width = float(_width);
    const float height = float(_height);
    // Tested as floats, before truncation, so -0.5 is outside.
    for (const cocos2d::Vec2& cell : {from, to}) {
        if (!(cell.x >= 0.0f && cell.y >= 0.0f && cell.x < width && cell.y < height)) return false;
    }
    const int32_t fx = int32_t(from.x);
    const int32_t fy = int32_t(from.y);
    const int32_t tx = int32_t(to.x);
    const int32_t ty = int32_t(to.y);

    clearPath();
    const uint32_t openMark = uint32_t(nextStamp()) << 1;
    const uint32_t closedMark = openMark | 1u;
    const size_t cells = size_t(_width) * _height;
    if (_marks.size() != cells) {
        _marks.resize(cells);
        _links.resize(cells);
        _open.resize(cells);
    }
    uint32_t* marks = _marks.data();
    Link* links = _links.data();
    OpenCell* open = _open.data();
    size_t head = 0;
    size_t tail = 0;

    const int32_t w = int32_t(_width);
    const int32_t h = int32_t(_height);
    const int32_t goal = ty * w + tx;
    int32_t current = fy * w + fx;
    marks[current] = openMark;
    links[current] = Link{0, -1};

    // The index step of each direction.
    int32_t offsets[8];
    for (int d = 0; d < 8; ++d) offsets[d] = SystemUtil::DIR_DY[d] * w + SystemUtil::DIR_DX[d];
    int32_t x = fx;
    int32_t y = fy;
    while (current != goal) {
        const int32_t g = links[current].g;
        // Away from the edges no neighbour can be outside the map.
        const bool inner = x > 0 && y > 0 && x < w - 1 && y < h - 1;
        for (int d = 0; d < 8; ++d) {
            const int32_t nx = x + SystemUtil::DIR_DX[d];
            const int32_t ny = y + SystemUtil::DIR_DY[d];
            // Outside the map is blocked.
            if (!inner && (nx < 0 || ny < 0 || nx >= w || ny >= h)) continue;
            const int32_t index = current + offsets[d];
            const uint32_t mark = marks[index];
            const int32_t cost = g + ((d & 1) ? 14 : 10);
            // An open cell passed the walkability test when first reached; a
            // closed one no longer changes (the start, never tested, is
            // closed before it is met as a neighbour). So each cell costs at
            // most one map look-up per search.
            if (mark == openMark) {
                if (cost < links[index].g) links[index] = Link{cost, current};
                continue;
            }
            if (mark == closedMark) continue;
            if (map->getLogicBlock(unsigned(nx), unsigned(ny))) {
                marks[index] = closedMark;
                links[index].parent = -1;
                continue;
            }
            marks[index] = openMark;
            links[index] = Link{cost, current};
            open[tail++] = OpenCell{index, uint16_t(nx), uint16_t(ny)};
        }
        if (head == tail) return false;
        marks[current] = closedMark;
        const OpenCell taken = open[head++];
        current = taken.index;
        x = taken.x;
        y = taken.y;
    }
    printPath(goal);
    return !_path.empty();
}

void AstarPath::printPath(int index)
{
    _path.clear();
    if (index < 0 || size_t(index) >= _marks.size() || _width == 0) return;
    // A node the latest search did not reach has no way back to its start;
    // its old parent may not even be a neighbour under the current width. A
    // blocked cell met by the search has no parent.
    const uint32_t stamp = uint32_t(_stamp);
    if ((_marks[size_t(index)] >> 1) != stamp) return;
    const int32_t w = int32_t(_width);
    int32_t at = index;
    while (_links[size_t(at)].parent >= 0) {
        const int32_t parent = _links[size_t(at)].parent;
        if ((_marks[size_t(parent)] >> 1) != stamp) break;
        const int dx = at % w - parent % w;
        const int dy = at / w - parent / w;
        _path.push_back(int16_t(kStepDirection[(dx + 1) * 3 + (dy + 1)]));
        at = parent;
    }
}

int AstarPath::getNextStep()
{
    if (_path.empty()) return 0;
    const int step = _path.back();
    _path.pop_back();
    return step;
}

int AstarPath::watchNextStep() const { return _path.empty() ? 0 : _path.back(); }

cocos2d::ValueVector AstarPath::getStepList() const
{
    cocos2d::ValueVector list;
    list.reserve(_path.size());
    for (int16_t step : _path) list.emplace_back(int(step));
    return list;
}

int AstarPath::getG(int x1, int y1, int x2, int y2) { return (x1 == x2 || y1 == y2) ? 10 : 14; }

int AstarPath::getH(int x1, int y1, int x2, int y2)
{
    // Differences in 64 bits: script arguments may be any integers.
    const float dx = float(int64_t(x2) - x1);
    const float dy = float(int64_t(y2) - y1);
    const float h = std::sqrt(dx * dx + dy * dy) * 10.0f;
    return h >= 2147483520.0f ? 2147483647 : int(h);
}

void AstarPath::clearPath() { _path.clear(); }
