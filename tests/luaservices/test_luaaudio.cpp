/*
 * Drives both audio engines from Lua with a short WAV file and checks what scripts get back.
 * Sounds are started by script, frames are stepped from C++, and the results return through Lua
 * globals. A weak table named held shows whether the native side still keeps a script callback.
 * The engines outlive a single call and are shared by the whole process, so the fixture starts the
 * audio engine before a test and ends both afterwards.
 */
#include <gtest/gtest.h>

#include <string>

#include "audio/audioengine.h"
#include "audio/simpleaudioengine.h"
#include "luaservicesfixture.h"

namespace {

// The services suite's 50 ms WAV.
const std::string kBeep = std::string(QUENMAR_SOURCE_DIR) + "/tests/services/data/beep50.wav";

class LuaAudioTest : public LuaServicesFixture {
protected:
    void SetUp() override
    {
        LuaServicesFixture::SetUp();
        // Without a started audio engine the play calls below have nothing to test, so the setup
        // stops here on failure.
        ASSERT_TRUE(cocos2d::experimental::AudioEngine::lazyInit());
        run("BEEP = '" + kBeep + "'");
        // Functions kept only by the native side show up here until released.
        run("held = setmetatable({}, { __mode = 'k' })");
    }

    void TearDown() override
    {
        // Both engines end before the base teardown, which steps one more frame and then takes
        // down the Lua side their callbacks belong to.
        cocos2d::experimental::AudioEngine::end();
        CocosDenshion::SimpleAudioEngine::end();
        LuaServicesFixture::TearDown();
    }

    // Counts the callbacks that something still refers to. The keys of held are weak, so a
    // function with no other reference drops out on collection; the second pass frees what
    // finalizers kept through the first.
    int heldCount()
    {
        run("collectgarbage(); collectgarbage(); n = 0; for _ in pairs(held) do n = n + 1 end");
        return static_cast<int>(globalNumber("n"));
    }
};

TEST_F(LuaAudioTest, Play2dFinishReachesTheScriptOnTheMainThread)
{
    // cb is local and held is weak, so after this chunk the engine's own reference is what keeps
    // the callback alive.
    run(R"(
        A = ccexp.AudioEngine
        finished = {}
        id = A:play2d(BEEP)
        state = A:getState(id)
        duration = A:getDuration(id)
        local cb = function(i, path) finished = { id = i, path = path, main = onMainThread(), frame = insideFrame() } end
        held[cb] = true
        A:setFinishCallback(id, cb)
    )");
    EXPECT_GE(globalNumber("id"), 0);
    EXPECT_EQ(globalNumber("state"), 1) << "PLAYING";
    // The file lasts 50 ms; 2 ms either way are allowed.
    EXPECT_NEAR(globalNumber("duration"), 0.05, 0.002);
    ASSERT_TRUE(stepUntilScript("finished.id ~= nil", std::chrono::seconds(5)));
    // The fixture's readers take globals, so the table's fields are copied out first.
    run("sameId, path, main, frame = finished.id == id, finished.path, finished.main, finished.frame");
    EXPECT_TRUE(globalBool("sameId"));
    EXPECT_EQ(globalString("path"), kBeep);
    EXPECT_TRUE(globalBool("main"));
    EXPECT_TRUE(globalBool("frame"));
    EXPECT_EQ(heldCount(), 0) << "the callback is released after it ran";
}

TEST_F(LuaAudioTest, StoppedSoundReleasesItsCallbackUncalled)
{
    // The sound loops, so it cannot finish by itself and trigger the callback before stop is
    // called.
    run(R"(
        A = ccexp.AudioEngine
        calls = 0
        id = A:play2d(BEEP, true, 0.5)
        loop, volume = A:isLoop(id), A:getVolume(id)
        local cb = function() calls = calls + 1 end
        held[cb] = true
        A:setFinishCallback(id, cb)
        A:pauseAll()
        paused = A:getState(id)
        A:resumeAll()
    )");
    EXPECT_TRUE(globalBool("loop"));
    EXPECT_FLOAT_EQ(static_cast<float>(globalNumber("volume")), 0.5f);
    EXPECT_EQ(globalNumber("paused"), 2) << "PAUSED";
    // The engine holds the callback while the sound exists, paused or not.
    EXPECT_EQ(heldCount(), 1);
    run("A:stop(id); gone = A:getState(id)");
    EXPECT_EQ(globalNumber("gone"), -1) << "ERROR: the id is forgotten";
    // A finish call queued by stop would arrive in this frame; calls has to stay 0 after it.
    services::stepOneFrame();
    EXPECT_EQ(globalNumber("calls"), 0);
    EXPECT_EQ(heldCount(), 0);
}

TEST_F(LuaAudioTest, ProfilesAreScriptObjectsWithFields)
{
    // The first sound loops and so still fills the profile's single place when the second one
    // asks: maxInstances = 1 gives -1 for it. getProfile takes either a profile name or the id of
    // a sound.
    run(R"(
        A = ccexp.AudioEngine
        p = ccexp.AudioProfile:new()
        p.name = 'fx'
        p.maxInstances = 1
        p.minDelay = 0
        first = A:play2d(BEEP, true, 1.0, p)
        second = A:play2d(BEEP, true, 1.0, p)
        byName = A:getProfile('fx')
        byId = A:getProfile(first)
        names = byName.name .. ',' .. byId.name .. ',' .. byName.maxInstances
        default = A:getDefaultProfile().maxInstances
        missing = A:getProfile('nothing') == nil
    )");
    EXPECT_GE(globalNumber("first"), 0);
    EXPECT_EQ(globalNumber("second"), -1) << "the profile allows one sound";
    EXPECT_EQ(globalString("names"), "fx,fx,1");
    EXPECT_EQ(globalNumber("default"), 0);
    EXPECT_TRUE(globalBool("missing"));
    // Fields check their type on assignment: a string for a number and a table for a string both
    // raise.
    EXPECT_NE(raised("p.maxInstances = 'many'"), "");
    EXPECT_NE(raised("p.name = {}"), "");
    // Compared in full, down to the trailing newline and space.
    EXPECT_EQ(raised("A:play2d()"), "ccexp.AudioEngine:play2d has wrong number of arguments: 0, was expecting 1\n ");
    EXPECT_EQ(raised("A:setFinishCallback(first, 3)"),
              "invalid arguments in function 'lua_cocos2dx_audioengine_AudioEngine_setFinishCallback'");
}

TEST_F(LuaAudioTest, SimpleEngineIsCallableAndSurvivesEnd)
{
    // The effects volume is set to 0.5 before end and read as 1 after it, which shows that e
    // reaches a new engine and not leftover state.
    run(R"(
        e = cc.SimpleAudioEngine:getInstance()
        effect = e:playEffect(BEEP)
        e:setEffectsVolume(0.5)
        effects = e:getEffectsVolume()
        e:playBackgroundMusic(BEEP, true)
        playing = e:isBackgroundMusicPlaying()
        e:pauseBackgroundMusic()
        pausedMusic = e:isBackgroundMusicPlaying()
        e:stopBackgroundMusic()
        cc.SimpleAudioEngine['end'](cc.SimpleAudioEngine) -- `end` is a Lua keyword
        -- A reference kept across end works on the new engine.
        afterEnd = e:getEffectsVolume()
    )");
    EXPECT_GT(globalNumber("effect"), 0);
    EXPECT_FLOAT_EQ(static_cast<float>(globalNumber("effects")), 0.5f);
    EXPECT_TRUE(globalBool("playing"));
    EXPECT_FALSE(globalBool("pausedMusic"));
    EXPECT_FLOAT_EQ(static_cast<float>(globalNumber("afterEnd")), 1.0f);
    EXPECT_EQ(raised("e:playEffect()"),
              "cc.SimpleAudioEngine:playEffect has wrong number of arguments: 0, was expecting 1 \n");
}

// `end` is a Lua keyword, so scripts reach both engines' end as endToLua;
// the plain name stays for table-style calls.
TEST_F(LuaAudioTest, EndIsReachableAsEndToLuaAndAsEnd)
{
    for (const char* name : {"endToLua", "end"}) {
        // Bracket form, because A.end would not parse in Lua.
        const std::string call = std::string("['") + name + "']";
        run(R"(
            A = ccexp.AudioEngine
            id = A:play2d(BEEP, true)
            e = cc.SimpleAudioEngine:getInstance()
            e:setEffectsVolume(0.5)
        )");
        run("A" + call + "(A); e" + call + "(cc.SimpleAudioEngine)");
        run("gone = A:getState(id); volume = e:getEffectsVolume()");
        EXPECT_EQ(globalNumber("gone"), -1) << name << ": the audio engine ended";
        EXPECT_FLOAT_EQ(static_cast<float>(globalNumber("volume")), 1.0f) << name << ": a fresh simple engine";
        // The call above ended the audio engine, and the next round plays a sound again.
        ASSERT_TRUE(cocos2d::experimental::AudioEngine::lazyInit());
    }
}

// Without a global table the modules register nothing (and do not fail).
TEST_F(LuaAudioTest, ModulesNeedTheGlobalTable)
{
    // A separate state, so the nil _G does not touch the fixture's own L.
    lua_State* fresh = luaL_newstate();
    lua_pushnil(fresh);
    lua_setglobal(fresh, "_G");
    EXPECT_EQ(cocos2d::register_cocosdenshion_module(fresh), 1);
    EXPECT_EQ(cocos2d::register_network_module(fresh), 1);
    EXPECT_EQ(cocos2d::register_audioengine_module(fresh), 1);
    // The early return must leave the stack balanced as well.
    EXPECT_EQ(lua_gettop(fresh), 0);
    lua_getglobal(fresh, "cc");
    EXPECT_TRUE(lua_isnil(fresh, -1));
    lua_close(fresh);
}

} // namespace
