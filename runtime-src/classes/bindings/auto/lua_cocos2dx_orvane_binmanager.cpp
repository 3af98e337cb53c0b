#include <string>

#include "assets/binmanager.h"
#include "bindings/auto/lua_cocos2dx_orvane_auto.h"
#include "scripting/lua/cclua.h"

using cocos2d::LuaClass;
using cocos2d::Value;
using cocos2d::ValueMap;
using cocos2d::ValueVector;

namespace {

// An effect or action record as {tickCount, frames = {...}, soundName,
// soundTick}; nil for none.
Value effectRecord(const EffectInfo* info)
{
    if (!info) return Value();
    ValueVector frames;
    frames.reserve(info->frameSteps.size());
    for (int16_t step : info->frameSteps) frames.emplace_back(static_cast<int>(step));
    ValueMap record;
    record["tickCount"] = Value(static_cast<int>(info->stepCount));
    record["frames"] = Value(std::move(frames));
    record["soundName"] = Value(info->soundName);
    record["soundTick"] = Value(static_cast<int>(info->soundStep));
    return Value(std::move(record));
}

} // namespace

// The animation tables. Part types and record ids are unsigned words (-1 is
// 4294967295); the tables key them as the native side does.
int lua_register_cocos2dx_orvane_BinManager(lua_State* L)
{
    LuaClass<BinManager>(L, "BinManager")
        .constructor<>()
        .method("isSimpleFile", &BinManager::isSimpleFile)
        .method("loadDoublePrepare", &BinManager::loadDoublePrepare)
        .method("loadDoubleIdle", &BinManager::loadDoubleIdle)
        .method("loadSimpleFile", &BinManager::loadSimpleFile)
        .method("loadNoDir", &BinManager::loadNoDir)
        .method("loadEffectInfo", &BinManager::loadEffectInfo)
        .method("loadBiz",
                [](BinManager* b, unsigned type, const std::string& path) { b->loadBiz(static_cast<int>(type), path); })
        .method("loadDiff", [](BinManager* b, unsigned type,
                               const std::string& path) { b->loadDiff(static_cast<int>(type), path); })
        .method("getActionInfo", [](BinManager* b, unsigned id) { return effectRecord(b->getActionInfo(id)); })
        .method("loadPlist", [](BinManager* b, unsigned type,
                                const std::string& path) { b->loadPlist(static_cast<int>(type), path); })
        .method("isDoubleIdle", &BinManager::isDoubleIdle)
        .method("loadSoundInfo", &BinManager::loadSoundInfo)
        .method("loadActionInfo", &BinManager::loadActionInfo)
        .method("isNoDir", &BinManager::isNoDir)
        .method("isDoublePrepare", &BinManager::isDoublePrepare)
        .method("getEffectInfo",
                [](BinManager* b, unsigned id) { return effectRecord(b->getEffectInfo(static_cast<int>(id))); })
        .method("getFrameData",
                [](BinManager* b, unsigned type, int id) { return b->getFrameData(static_cast<int>(type), id); })
        .function("getInstance", &BinManager::getInstance);
    return 1;
}
