/*
 * Publishes PixesMainAvatar to Lua as a child of PixesAvatar, adding the own player's movement
 * control. Scripts can ask for single steps with actionWalk and actionRun, start a walk to a cell
 * with startAutoMoveToPos, or feed pointer events through the findingTouch rows. The path rows
 * plan and advance an automatic walk until isReachedTarget holds or clearAutoMove ends it. Steps
 * are predicted on the client, and moveCheck brings the predicted cell back to the one the server
 * confirmed.
 */
#include <memory>

#include "bindings/auto/ghostscriptcalls.h"
#include "bindings/auto/lua_cocos2dx_orvane_auto.h"
#include "net/netghost.h"
#include "scripting/lua/cclua.h"
#include "world/pixesmainavatar.h"

using cocos2d::LuaClass;
using cocos2d::LuaDefaults;
using cocos2d::LuaDoc;

// The own player's avatar. Only an object of this run-time class passes the
// self test of these rows; `new` makes one that GhostManager does not keep,
// and needs a record as PixesAvatar's does.
int lua_register_cocos2dx_orvane_PixesMainAvatar(lua_State* L)
{
    // The attach, detach, onRender and handleNotify rows name PixesMainAvatar as their template
    // argument, so they work on this class and not on the parent's version. startAutoMoveToPos
    // with no type uses 0, which runs and needs a free target. For a type above 3 arrival is
    // looser: with target (10, 10), cell (11, 11) is at squared distance 1 + 1 = 2 and counts,
    // while (13, 10) is at 9 and does not. findAttackPosition assumes range 1 when none is given.
    LuaClass<PixesMainAvatar>(L, "PixesMainAvatar", nullptr, "PixesAvatar")
        .describe("The own player's avatar: step and run requests to the server, walks to a cell along a path, and "
                  "following the pointer.")
        .constructWith(
            [](NetGhost* ghost) -> std::unique_ptr<PixesMainAvatar> {
                // Refuses a nil record before construction, in the same way as PixesAvatar, whose
                // constructor part also runs for this class.
                if (!ghost) {
                    // Names this class and not the parent, so that the log shows which `new` was
                    // called without a record.
                    cocos2d::log("PixesMainAvatar::PixesMainAvatar: no NetGhost given, no avatar made");
                    // The empty pointer reaches the script as nil, so a caller must test the
                    // result before using it.
                    return nullptr;
                }
                // Every call makes a separate object. It does not become the avatar that
                // GhostManager holds, so steering it does not steer the one in the game.
                return std::make_unique<PixesMainAvatar>(ghost);
            },
            LuaDoc("Makes an own avatar for the record, not kept by GhostManager; nil without a record."))
        .method(
            "actionRun", &PixesMainAvatar::actionRun,
            LuaDoc(
                "Requests a run of two cells in dir 0 to 7: 2 when started, 1 when it became a walk, 0 when blocked."))
        .method("findAttackPosition", &PixesMainAvatar::findAttackPosition, LuaDefaults(1),
                LuaDoc("A free cell (cells) from which the target id can be hit at the range; the current cell when it "
                       "already can or nothing better is free."))
        .method(
            "actionWalk", &PixesMainAvatar::actionWalk,
            LuaDoc("Requests a walk of one cell in dir 0 to 7: 1 when started or queued, 0 when blocked or dir > 7."))
        .method(
            "autoMoveOneStep", &PixesMainAvatar::autoMoveOneStep,
            LuaDoc(
                "Plans a path to the cell and takes its first step; false when already there or no step is possible."))
        .method("findingTouchStart", &PixesMainAvatar::findingTouchStart,
                LuaDoc("The pointer goes down at a point in map pixels: starts following it."))
        .method("nextPathSegment", &PixesMainAvatar::nextPathSegment,
                LuaDoc("Plans the path from the current cell to the target (or the nearest free cell); no path ends "
                       "the walk."))
        .method("fllowMousePos", &PixesMainAvatar::fllowMousePos,
                LuaDoc("One step toward the pointer as last given (the argument is not read)."))
        .method("findingTouchEnd", &PixesMainAvatar::findingTouchEnd,
                LuaDoc("The pointer is released: following ends."))
        .method(
            "moveCheck", &PixesMainAvatar::moveCheck,
            LuaDoc("Corrects the predicted cell to the one the server confirmed, with a forced move when they differ."))
        .method("bfsFindOKPos", &PixesMainAvatar::bfsFindOKPos,
                LuaDoc("The nearest free cell to start (cells), searching from dir; (-1, -1) when none."))
        .method("startAutoMoveToPos", &PixesMainAvatar::startAutoMoveToPos, LuaDefaults(0u),
                LuaDoc("Walks automatically to the cell (x, y) (nothing without a map or for a cell off it). type 0: "
                       "runs where it can and stops on the target, which must be free; 1: as 0, walking only; 2: "
                       "also takes a blocked target and stops on it or, while it is blocked, on one of its eight "
                       "neighbours; 3: as 2, walking only; any other: runs to a free target and counts as there "
                       "within a squared distance of 4 cells of it (or of the free cell nearest it)."))
        .method("attach", &ghostscript::attach<PixesMainAvatar>,
                LuaDoc("Puts it on the ghost layer; nothing for a nil layer or a second attach."))
        .method("onRender", &ghostscript::onRender<PixesMainAvatar>, LuaDefaults(0.0f),
                LuaDoc("One drawing step (GhostManager calls it each frame)."))
        .method("actionUseSkill", &PixesMainAvatar::actionUseSkill,
                LuaDoc("Plays its own skill action at once (nothing goes to the server): kind, cell (x, y), target id, "
                       "skill id, flag."))
        .method("handleNotifyJump", &ghostscript::handleNotifyJump<PixesMainAvatar>, LuaDoc("Does nothing."))
        .method("clearAutoMove", &PixesMainAvatar::clearAutoMove, LuaDoc("Ends the automatic walk."))
        .method("detach", &ghostscript::detach<PixesMainAvatar>, LuaDoc("Takes it off the layer."))
        .method("handleNotifyForceMove", &ghostscript::handleNotifyForceMove<PixesMainAvatar>,
                LuaDoc("Places it on the cell (x, y) at once and re-plans an automatic walk from there."))
        .method("isReachedTarget", &PixesMainAvatar::isReachedTarget,
                LuaDoc("Whether the automatic walk counts as arrived when standing on the cell."))
        .method("findingTouchMove", &PixesMainAvatar::findingTouchMove,
                LuaDoc("The pointer moves while held (map pixels): ends an automatic walk, follows the pointer and "
                       "takes one step."));
    // The entry is looked up by the same name the class was registered under; if one is renamed,
    // the other has to follow, or the next step works on nil.
    lua_getfield(L, -1, "PixesMainAvatar");
    // Has to be done for this class as well as for PixesAvatar, because each class has its own
    // `new` and the call handles just the entry on top of the stack.
    ghostscript::keepRecordOfNew(L);
    // Balances the getfield above, so the stack is as high as it was before.
    lua_pop(L, 1);
    // One result, the table with the classes, which the pop has brought back to the top.
    return 1;
}
