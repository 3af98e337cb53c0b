/*
 * Publishes the path finder to scripts as the class AstarPath, in one chained declaration. Most
 * rows bind a member function directly, while the two cost rows go through lambdas that accept a
 * finder and ignore it. A script plans with findPath and then looks at, consumes or lists the
 * directions. These rows work on the path stored in that one finder, so users of the shared finder
 * also share its path.
 */
#include "bindings/auto/lua_cocos2dx_orvane_auto.h"
#include "scripting/lua/cclua.h"
#include "world/astarpath.h"

using cocos2d::LuaClass;
using cocos2d::LuaDoc;

// The path finder. Cells are {x, y} tables; the step list comes last step
// first, as the finder stores it. The two cost functions are class-level
// natively but methods for the scripts.
int lua_register_cocos2dx_orvane_AstarPath(lua_State* L)
{
    // By the rows' rules, getH for cells (0,0) and (3,0) is 30. getG for (2,5) and (2,9) is 10
    // however far apart they lie, and for (2,5) and (3,6) it is 14. Direction 0 is also the answer
    // for an empty path, so a script has to ask hasNextStep to tell a real step 0 from the end.
    LuaClass<AstarPath>(L, "AstarPath")
        .describe("The path finder over the current map's cells: a path is a list of directions 0 to 7.")
        .constructor<>(LuaDoc("Makes a finder of its own (getInstance is the shared one)."))
        .method(
            "getH", [](AstarPath*, int x1, int y1, int x2, int y2) { return AstarPath::getH(x1, y1, x2, y2); },
            LuaDoc("The distance between the two cells times 10, truncated."))
        .method("clearPath", &AstarPath::clearPath, LuaDoc("Empties the path."))
        .method("getLeftStepNum", &AstarPath::getLeftStepNum, LuaDoc("Steps left on the path."))
        .method("findPath", &AstarPath::findPath,
                LuaDoc("Plans a path from one cell to another; true when it has a step; false (old path kept) without "
                       "a map or for a cell outside it."))
        .method("watchNextStep", &AstarPath::watchNextStep,
                LuaDoc("The next direction, kept; 0 when the path is empty."))
        .method(
            "getG", [](AstarPath*, int x1, int y1, int x2, int y2) { return AstarPath::getG(x1, y1, x2, y2); },
            LuaDoc("10 when the cells share a row or column, else 14."))
        .method("getStepList", &AstarPath::getStepList, LuaDoc("The directions of the path, last step first."))
        .method("printPath", &AstarPath::printPath,
                LuaDoc("Rebuilds the path back from the grid node at index to the last search's start; empty when that "
                       "search did not reach it."))
        .method("hasNextStep", &AstarPath::hasNextStep, LuaDoc("Whether steps are left."))
        .method("getNextStep", &AstarPath::getNextStep,
                LuaDoc("The next direction, removed; 0 when the path is empty."))
        .function("getInstance", &AstarPath::getInstance, LuaDoc("The shared finder."));
    return 1;
}
