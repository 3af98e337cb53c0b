/*
 * Gives scripts the animation tables as the class BinManager, and turns native effect and action
 * records into plain script tables. Calls have an order: offset corrections for a type go in
 * before its frame tables, and the text tables are read beside frame tables that are already
 * loaded. Lookups then answer from what was loaded. Effect and action lookups pass through
 * effectRecord and yield a fresh table per call, while getFrameData passes on the manager's own
 * result.
 */
#include <string>

#include "assets/binmanager.h"
#include "bindings/auto/lua_cocos2dx_orvane_auto.h"
#include "scripting/lua/cclua.h"

using cocos2d::LuaClass;
using cocos2d::LuaDoc;
using cocos2d::Value;
using cocos2d::ValueMap;
using cocos2d::ValueVector;

namespace {

// An effect or action record as {tickCount, frames = {...}, soundName,
// soundTick}; nil for none.
Value effectRecord(const EffectInfo* info)
{
    // The lookup rows pass the getter's pointer straight in, so an unknown id arrives here as null
    // and has to leave before the first field is read.
    if (!info) return Value();
    ValueVector frames;
    frames.reserve(info->frameSteps.size());
    // Widening keeps the sign, so a stored -1 stays -1. The order is kept too, but Lua arrays
    // count from 1: native step 0 is frames[1] in the script.
    for (int16_t step : info->frameSteps) frames.emplace_back(static_cast<int>(step));
    ValueMap record;
    // Scripts see ticks where the native fields say steps. The count is the stored field, not the
    // size of frames, so the two need not agree.
    record["tickCount"] = Value(static_cast<int>(info->stepCount));
    // The move empties the local list into the record, so anything that needs frames has to come
    // before this line.
    record["frames"] = Value(std::move(frames));
    record["soundName"] = Value(info->soundName);
    record["soundTick"] = Value(static_cast<int>(info->soundStep));
    // The table holds copies: a script that changes it does not alter the native record.
    return Value(std::move(record));
}

} // namespace

// The animation tables. Part types and record ids are unsigned words (-1 is
// 4294967295); the tables key them as the native side does.
int lua_register_cocos2dx_orvane_BinManager(lua_State* L)
{
    // Several rows take an unsigned word and cast it to int, so 4294967295 from a script reaches
    // the native side as -1. getActionInfo passes its id on without a cast, and getFrameData casts
    // the type but takes the file id as a signed int. Keep these parameter types when editing a
    // row, since they decide which key the lookup uses.
    LuaClass<BinManager>(L, "BinManager")
        .describe("Loads and keeps the animation frame tables by type (0 bodies, 4 effects, ...) and the text tables "
                  "beside them (effects, sounds, actions, direction rules).")
        .constructor<>(LuaDoc("Makes a manager of its own (getInstance is the shared one)."))
        .method("isSimpleFile", &BinManager::isSimpleFile,
                LuaDoc("Whether the file id is listed as a simple (single-direction) file."))
        .method("loadDoublePrepare", &BinManager::loadDoublePrepare,
                LuaDoc("Reads the prepare-twice table beside the loaded type-1 tables."))
        .method("loadDoubleIdle", &BinManager::loadDoubleIdle,
                LuaDoc("Reads the idle-twice table beside the loaded type-1 tables."))
        .method("loadSimpleFile", &BinManager::loadSimpleFile,
                LuaDoc("Reads the simple-file table beside the loaded type-0 tables."))
        .method("loadNoDir", &BinManager::loadNoDir,
                LuaDoc("Reads the no-direction table beside the loaded type-0 tables."))
        .method("loadEffectInfo", &BinManager::loadEffectInfo,
                LuaDoc("Reads the effect table beside the loaded type-4 tables."))
        .method(
            "loadBiz",
            [](BinManager* b, unsigned type, const std::string& path) { b->loadBiz(static_cast<int>(type), path); },
            LuaDoc("Loads the frame tables of the type from path (e.g. biz/cloth.bin), then the text tables of that "
                   "type; a missing file is logged once."))
        .method(
            "loadDiff",
            [](BinManager* b, unsigned type, const std::string& path) { b->loadDiff(static_cast<int>(type), path); },
            LuaDoc("Loads offset corrections of the type from path; call before loadBiz of that type."))
        .method(
            "getActionInfo", [](BinManager* b, unsigned id) { return effectRecord(b->getActionInfo(id)); },
            LuaDoc("The action record of the id (opaque handle); nil when absent."))
        .method(
            "loadPlist",
            [](BinManager* b, unsigned type, const std::string& path) { b->loadPlist(static_cast<int>(type), path); },
            LuaDoc("Makes a frame table from a sprite-sheet plist whose frame names are dir * 10000 + frame."))
        .method("isDoubleIdle", &BinManager::isDoubleIdle, LuaDoc("Whether the file id is listed as idle-twice."))
        .method("loadSoundInfo", &BinManager::loadSoundInfo,
                LuaDoc("Reads the sound table beside the loaded type-4 tables."))
        .method("loadActionInfo", &BinManager::loadActionInfo,
                LuaDoc("Reads the action table beside the loaded type-0 tables."))
        .method("isNoDir", &BinManager::isNoDir, LuaDoc("Whether the file id is listed as having no direction."))
        .method("isDoublePrepare", &BinManager::isDoublePrepare,
                LuaDoc("Whether the file id is listed as prepare-twice."))
        .method(
            "getEffectInfo",
            [](BinManager* b, unsigned id) { return effectRecord(b->getEffectInfo(static_cast<int>(id))); },
            LuaDoc("The effect record of the id (opaque handle); nil when absent."))
        .method(
            "getFrameData",
            [](BinManager* b, unsigned type, int id) { return b->getFrameData(static_cast<int>(type), id); },
            LuaDoc("The frame table of the type and file id; nil when not loaded."))
        .function("getInstance", &BinManager::getInstance, LuaDoc("The shared manager."));
    return 1;
}
