#pragma once
// The shared set-up of the world tests: a fresh Director with a 960 x 640
// headless view and a running scene holding a ghost layer, the game clock
// switched to manual time, the Lua engine with script functions that record
// every call (script events and functions called by name), and the client and
// ghost-manager singletons reset through their public operations before and
// after each test.
//
// frame(dt) steps the Director by dt while the game clock advances by the
// same time; nothing waits on real time.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cocos2d.h"
#include "core/luaeventlistener.h"
#include "luatestsupport.h"
#include "mapfilewriter.h"
#include "net/netclient.h"
#include "net/netghost.h"
#include "world/ghostmanager.h"
#include "world/pixesmap.h"

namespace worldtest {

// One argument as a script function received it.
struct ScriptArg {
    enum class Kind { Nil, Number, Bool, Text, Object, Other };
    Kind kind = Kind::Nil;
    double number = 0.0;
    bool flag = false;
    std::string text;        // a string, or an object's script type name
    void* object = nullptr;  // the native object behind a userdata
};

struct ScriptCall {
    std::string name;
    std::vector<ScriptArg> args;
};

// What the recording script functions saw, in order, and what they answer.
struct ScriptRecord {
    std::vector<ScriptCall> calls;
    std::map<std::string, int> results;
};

inline ScriptRecord& scriptRecord()
{
    static ScriptRecord record;
    return record;
}

// Lua: record_script_call(name, ...) -> the result set for name (0 by default).
inline int recordScriptCall(lua_State* L)
{
    ScriptCall call;
    call.name = luaL_checkstring(L, 1);
    for (int i = 2; i <= lua_gettop(L); ++i) {
        ScriptArg arg;
        switch (lua_type(L, i)) {
        case LUA_TNUMBER:
            arg.kind = ScriptArg::Kind::Number;
            arg.number = lua_tonumber(L, i);
            break;
        case LUA_TBOOLEAN:
            arg.kind = ScriptArg::Kind::Bool;
            arg.flag = lua_toboolean(L, i) != 0;
            break;
        case LUA_TSTRING:
            arg.kind = ScriptArg::Kind::Text;
            arg.text = lua_tostring(L, i);
            break;
        case LUA_TUSERDATA:
            arg.kind = ScriptArg::Kind::Object;
            arg.object = tolua_tousertype(L, i, nullptr);
            arg.text = tolua_typename(L, i);
            lua_pop(L, 1);
            break;
        case LUA_TNIL:
            break;
        default:
            arg.kind = ScriptArg::Kind::Other;
            break;
        }
        call.args.push_back(std::move(arg));
    }
    const auto result = scriptRecord().results.find(call.name);
    scriptRecord().calls.push_back(std::move(call));
    lua_pushinteger(L, result == scriptRecord().results.end() ? 0 : result->second);
    return 1;
}

class WorldTest : public ::testing::Test, protected testsupport::LuaTestState {
protected:
    static constexpr int64_t START_MICROS = 1800000000000000;

    void SetUp() override
    {
        scriptRecord() = ScriptRecord{};
        cocos2d::Clock::setManual(START_MICROS);
        cocos2d::Director::destroyInstance();
        director = cocos2d::Director::getInstance();
        director->setOpenGLView(cocos2d::GLViewHeadless::createWithRect("world test", cocos2d::Rect(0, 0, 960, 640)));
        scene = cocos2d::Scene::create();
        layer = cocos2d::Layer::create();
        scene->addChild(layer);
        director->runWithScene(scene);
        attach();
        // The game classes reach the scripts under these names; the tests
        // only need the names to exist.
        for (const char* name :
             {"NetGhost", "PixesGhost", "PixesAvatar", "PixesMainAvatar", "PixesItem", "PixesTrap", "ByteArray"}) {
            luaL_getmetatable(L, name);
            const bool known = lua_istable(L, -1);
            lua_pop(L, 1);
            if (!known) tolua_usertype(L, name);
        }
        lua_register(L, "record_script_call", recordScriptCall);
        resetWorld();
        frame(0.0f);
    }

    void TearDown() override
    {
        for (int id : events) LuaEventListener::remLuaEventListener(id);
        resetWorld();
        detach();
        cocos2d::Director::destroyInstance();
        cocos2d::PoolManager::getInstance()->getCurrentPool()->clear();
        cocos2d::Clock::useRealClock();
    }

    // One frame of dt seconds; the game clock moves on by the same time first.
    void frame(float dt = 1.0f / 60.0f)
    {
        cocos2d::Clock::advanceMillis(double(dt) * 1000.0);
        director->stepFrame(dt);
    }

    // Defines the global script function name, which records each call.
    void recordCalls(const std::string& name, int result = 0)
    {
        scriptRecord().results[name] = result;
        run("function " + name + "(...) return record_script_call('" + name + "', ...) end");
    }

    // Binds script event id to a recording function named "event<id>".
    std::string recordEvent(int id, int result = 0)
    {
        const std::string name = "event" + std::to_string(id);
        recordCalls(name, result);
        LuaEventListener::addLuaEventListener(id, name);
        events.push_back(id);
        return name;
    }

    static std::vector<ScriptCall> callsTo(const std::string& name)
    {
        std::vector<ScriptCall> out;
        for (const auto& call : scriptRecord().calls) {
            if (call.name == name) out.push_back(call);
        }
        return out;
    }

    // The client and ghost manager as a fresh process has them.
    static void resetWorld()
    {
        NetClient* client = NetClient::getInstance();
        client->remAllNetGhost();
        client->initClient();
        GhostManager* ghosts = GhostManager::getInstance();
        ghosts->detach();
        ghosts->remAllPixesGhost();
        ghosts->remAllSkill();
        ghosts->remAllEffect();
        ghosts->setGhostFactory(nullptr);
        ghosts->setSkillFactory(nullptr);
        ghosts->setHideAllPlayer(false);
        ghosts->setHideGuildPlayer(false);
        ghosts->setHideMonster(false);
        ghosts->setHideSlave(false);
        ghosts->setHideWing(false);
        ghosts->setHideShadow(false);
        ghosts->setHideEffect(false);
    }

    // A record with id, type and cell; the caller owns it.
    static std::unique_ptr<NetGhost> makeRecord(uint32_t id, int type, int x = 0, int y = 0)
    {
        auto record = std::make_unique<NetGhost>();
        record->setNetAttr(NetGhost::ATTR_ID, int(id));
        record->setNetAttr(NetGhost::ATTR_TYPE, type);
        record->setNetAttr(NetGhost::ATTR_X, x);
        record->setNetAttr(NetGhost::ATTR_Y, y);
        return record;
    }

    // Files a new record with the client (which creates its world object).
    static NetGhost* addGhost(uint32_t id, int type, int x = 0, int y = 0)
    {
        auto record = makeRecord(id, type, x, y);
        NetGhost* raw = record.get();
        NetClient::getInstance()->addNetGhost(record.release(), id);
        return raw;
    }

    // Installs a loaded map of width x height open cells as the client's
    // current map.
    static PixesMap* installMap(uint16_t width, uint16_t height)
    {
        const MapFileWriter writer(width, height, MapFileWriter::runsOf(std::vector<uint8_t>(size_t(width) * height)));
        const std::string bytes = writer.bytes();
        auto map = std::make_unique<PixesMap>();
        EXPECT_TRUE(map->loadMapData(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
        PixesMap* raw = map.get();
        NetClient::getInstance()->changeMap(map.release());
        return raw;
    }

    cocos2d::Director* director = nullptr;
    cocos2d::Scene* scene = nullptr;
    cocos2d::Layer* layer = nullptr;

private:
    std::vector<int> events;
};

} // namespace worldtest
