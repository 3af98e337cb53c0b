#include "bindings/auto/lua_cocos2dx_orvane_auto.h"
#include "scripting/lua/cclua.h"
#include "world/astarpath.h"

using cocos2d::LuaClass;

// The path finder. Cells are {x, y} tables; the step list comes last step
// first, as the finder stores it. The two cost functions are class-level
// natively but methods for the scripts.
int lua_register_cocos2dx_orvane_AstarPath(lua_State* L)
{
    LuaClass<AstarPath>(L, "AstarPath")
        .constructor<>()
        .method("getH", [](AstarPath*, int x1, int y1, int x2, int y2) { return AstarPath::getH(x1, y1, x2, y2); })
        .method("clearPath", &AstarPath::clearPath)
        .method("getLeftStepNum", &AstarPath::getLeftStepNum)
        .method("findPath", &AstarPath::findPath)
        .method("watchNextStep", &AstarPath::watchNextStep)
        .method("getG", [](AstarPath*, int x1, int y1, int x2, int y2) { return AstarPath::getG(x1, y1, x2, y2); })
        .method("getStepList", &AstarPath::getStepList)
        .method("printPath", &AstarPath::printPath)
        .method("hasNextStep", &AstarPath::hasNextStep)
        .method("getNextStep", &AstarPath::getNextStep)
        .function("getInstance", &AstarPath::getInstance);
    return 1;
}
