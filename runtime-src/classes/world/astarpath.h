#pragma once
// Finds a route of single-cell steps between two cells of the current map's
// walkability grid (PixesMap::getLogicBlock, which counts standing ghosts too)
// and hands it out one direction at a time. The own avatar's automatic walk
// and the scripts use it.
//
// Despite the name the search is breadth-first over the eight neighbours:
// cells are expanded in the order they were first reached, a waiting cell
// takes a new parent only for a strictly lower cost (10 straight, 14
// diagonal), the goal counts as found when it is taken from the list, and a
// diagonal step between two blocked corners is allowed. The scripts see the
// resulting path, so the search order is part of the behaviour.
//
// Nodes are never cleared between searches: a node belongs to the current
// search only when its stamp matches. Main thread only.

#include <cstdint>
#include <vector>

#include "cocos2d.h"

class AstarPath {
public:
    static AstarPath* getInstance();

    AstarPath() = default;
    virtual ~AstarPath() = default;
    AstarPath(const AstarPath&) = delete;
    AstarPath& operator=(const AstarPath&) = delete;

    // Cells given as floats; true when the built path has at least one step.
    // Without a map, or with a cell outside it, false and the old path stays.
    virtual bool findPath(const cocos2d::Vec2& from, const cocos2d::Vec2& to);
    // Rebuilds the path from the node at index back to the latest search's
    // start; empty for an index outside the grid, a cell that search did not
    // reach, or a blocked cell.
    void printPath(int index);

    // The next direction, removed; 0 when the path is empty.
    int getNextStep();
    // The next direction, kept; 0 when the path is empty.
    int watchNextStep() const;
    bool hasNextStep() const { return !_path.empty(); }
    int getLeftStepNum() const { return int(_path.size()); }
    // The directions in stored order, last step first.
    cocos2d::ValueVector getStepList() const;

    // 10 when the cells share a column or a row, else 14.
    static int getG(int x1, int y1, int x2, int y2);
    // The distance between the cells times 10, truncated.
    static int getH(int x1, int y1, int x2, int y2);

    // Empties the path and the queue of waiting cells; the node grid stays.
    void clearPath();

private:
    int nextStamp();
    // Makes room for one more waiting cell, keeping their order.
    void growOpen();

    // Stored last step first: the next step is the back.
    std::vector<int16_t> _path;
    // The cells waiting to be expanded, first in, first out, as x | y << 16:
    // a ring of a power-of-two size that grows when full, so it holds only
    // the frontier of a search. Empty between searches.
    std::vector<uint32_t> _open;
    size_t _openHead = 0;
    size_t _openCount = 0;
    uint32_t _width = 0;
    uint32_t _height = 0;
    int _stamp = 0;
    // The node grid, one entry per cell at y * gridWidth + x, 8 bytes a cell
    // in two arrays, so the test met most often reads only the marks. It is
    // shaped after the map (whose loader caps its sides) and reshaped only
    // when the map's size changes.
    // A mark is the search stamp shifted left by 5, plus 16 once the cell is
    // closed (expanded, or found blocked) in that search, plus the direction
    // of the step from its parent into it (8: no parent). A cell belongs to
    // the current search only when its stamp matches.
    std::vector<uint32_t> _marks;
    std::vector<int32_t> _g; // cost from the start
    uint32_t _gridWidth = 0;
    uint32_t _gridHeight = 0;
};
