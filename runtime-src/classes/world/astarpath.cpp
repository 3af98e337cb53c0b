#include "world/astarpath.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "core/systemutil.h"
#include "net/netclient.h"
#include "world/pixesmap.h"

namespace {

// The direction of the step (dx, dy), indexed by (dx + 1) * 3 + (dy + 1).
constexpr int kStepDirection[9] = {7, 6, 5, 0, -1, 4, 1, 2, 3};

// A node keeps the direction it was entered by instead of its parent's index:
// the parent is the neighbour the other way, and the step from the parent is
// that direction, as the table above gives it.
constexpr bool directionsMatchTable()
{
    for (int d = 0; d < 8; ++d) {
        if (kStepDirection[(SystemUtil::DIR_DX[d] + 1) * 3 + (SystemUtil::DIR_DY[d] + 1)] != d) return false;
    }
    return true;
}
static_assert(directionsMatchTable(), "the step table must invert the direction steps");

constexpr int kStampShift = 5;
constexpr uint32_t kClosed = 16;
constexpr uint32_t kNoParent = 8;
constexpr uint32_t kParentBits = 15;
constexpr uint32_t kMaxStamp = 0xffffffffu >> kStampShift;
constexpr size_t kFirstOpenSize = 1024;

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

void AstarPath::growOpen()
{
    const size_t size = _open.size();
    std::vector<uint32_t> grown(size ? size * 2 : kFirstOpenSize);
    for (size_t i = 0; i < _openCount; ++i) grown[i] = _open[(_openHead + i) & (size - 1)];
    _open.swap(grown);
    _openHead = 0;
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
    const uint32_t openMark = uint32_t(nextStamp()) << kStampShift;
    const uint32_t closedMark = openMark | kClosed;
    if (_gridWidth != _width || _gridHeight != _height) {
        const size_t cells = size_t(_width) * _height;
        _marks.assign(cells, 0u);
        _g.assign(cells, 0);
        _gridWidth = _width;
        _gridHeight = _height;
    }
    // One ghost-grid refresh for the whole search: nothing moves during it.
    const PixesMap::BlockView blocks = map->blockView();
    uint32_t* marks = _marks.data();
    int32_t* gs = _g.data();

    const int32_t w = int32_t(_width);
    const int32_t h = int32_t(_height);
    const int32_t goal = ty * w + tx;
    int32_t current = fy * w + fx;
    marks[current] = openMark | kNoParent;
    gs[current] = 0;

    // The index step of each direction.
    int32_t offsets[8];
    for (int d = 0; d < 8; ++d) offsets[d] = SystemUtil::DIR_DY[d] * w + SystemUtil::DIR_DX[d];
    int32_t x = fx;
    int32_t y = fy;
    int32_t g = 0;
    bool inner = false;
    // Meets the neighbour in direction d of the current cell.
    auto visit = [&](auto direction) {
        constexpr int d = decltype(direction)::value;
        const int32_t nx = x + SystemUtil::DIR_DX[d];
        const int32_t ny = y + SystemUtil::DIR_DY[d];
        // Outside the map is blocked.
        if (!inner && (nx < 0 || ny < 0 || nx >= w || ny >= h)) return;
        const int32_t index = current + offsets[d];
        const uint32_t state = marks[index] & ~kParentBits;
        const int32_t cost = g + ((d & 1) ? 14 : 10);
        // An open cell passed the walkability test when first reached; a
        // closed one no longer changes (the start, never tested, is closed
        // before it is met as a neighbour). So each cell costs at most one
        // map look-up per search.
        if (state == openMark) {
            if (cost < gs[index]) {
                gs[index] = cost;
                marks[index] = openMark | uint32_t(d);
            }
            return;
        }
        if (state == closedMark) return;
        if (blocks.blockedAt(size_t(index))) {
            marks[index] = closedMark | kNoParent;
            return;
        }
        marks[index] = openMark | uint32_t(d);
        gs[index] = cost;
        if (_openCount == _open.size()) growOpen();
        _open[(_openHead + _openCount++) & (_open.size() - 1)] = uint32_t(nx) | uint32_t(ny) << 16;
    };
    while (current != goal) {
        g = gs[current];
        // Away from the edges no neighbour can be outside the map.
        inner = x > 0 && y > 0 && x < w - 1 && y < h - 1;
        // Directions 0 to 7 in order, written out so each is a constant.
        visit(std::integral_constant<int, 0>{});
        visit(std::integral_constant<int, 1>{});
        visit(std::integral_constant<int, 2>{});
        visit(std::integral_constant<int, 3>{});
        visit(std::integral_constant<int, 4>{});
        visit(std::integral_constant<int, 5>{});
        visit(std::integral_constant<int, 6>{});
        visit(std::integral_constant<int, 7>{});
        if (_openCount == 0) return false;
        marks[current] |= kClosed;
        const uint32_t taken = _open[_openHead];
        _openHead = (_openHead + 1) & (_open.size() - 1);
        --_openCount;
        x = int32_t(taken & 0xffff);
        y = int32_t(taken >> 16);
        current = y * w + x;
    }
    // The cells still waiting are dropped.
    _openHead = 0;
    _openCount = 0;
    printPath(goal);
    return !_path.empty();
}

void AstarPath::printPath(int index)
{
    _path.clear();
    if (index < 0 || size_t(index) >= _marks.size()) return;
    // A node the latest search did not reach has no way back to its start. A
    // blocked cell met by the search has no parent.
    const uint32_t stamp = uint32_t(_stamp);
    const int32_t w = int32_t(_gridWidth);
    int32_t at = index;
    uint32_t mark = _marks[size_t(at)];
    if ((mark >> kStampShift) != stamp) return;
    while ((mark & kParentBits) != kNoParent) {
        const uint32_t d = mark & kParentBits;
        const int32_t parent = at - (SystemUtil::DIR_DY[d] * w + SystemUtil::DIR_DX[d]);
        mark = _marks[size_t(parent)];
        if ((mark >> kStampShift) != stamp) break;
        _path.push_back(int16_t(d));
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

void AstarPath::clearPath()
{
    _path.clear();
    _openHead = 0;
    _openCount = 0;
}
