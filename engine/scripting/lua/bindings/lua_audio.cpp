// The two sound modules for the scripts: cc.SimpleAudioEngine, and
// ccexp.AudioEngine with ccexp.AudioProfile.

#include <cstdio>
#include <memory>
#include <string>

#include "audio/audioengine.h"
#include "audio/simpleaudioengine.h"
#include "scripting/lua/bindings/luabindinghelpers.h"
#include "scripting/lua/bindings/luaenginebindings.h"

namespace cocos2d {

namespace {

using CocosDenshion::SimpleAudioEngine;
using experimental::AudioEngine;
using experimental::AudioProfile;

// A script reference to the simple engine may outlive it (`end` deletes it),
// so every row works on the current instance and never on the userdata's.
template <class R, class... A>
auto onEngine(R (SimpleAudioEngine::*member)(A...))
{
    return [member](SimpleAudioEngine*, A... args) -> R {
        return (SimpleAudioEngine::getInstance()->*member)(args...);
    };
}

void registerSimpleAudioEngine(lua_State* L)
{
    LuaModule cc(L, "cc");
    LuaClass<SimpleAudioEngine>(L, "SimpleAudioEngine", "cc.SimpleAudioEngine", nullptr, "lua_cocos2dx_cocosdenshion_")
        .function("getInstance", &SimpleAudioEngine::getInstance)
        .function("end", &SimpleAudioEngine::end)
        // `end` is a Lua keyword: scripts call end through this name.
        .function("endToLua", &SimpleAudioEngine::end)
        .method("preloadBackgroundMusic", onEngine(&SimpleAudioEngine::preloadBackgroundMusic))
        .method("playBackgroundMusic", onEngine(&SimpleAudioEngine::playBackgroundMusic), LuaDefaults(false))
        .method("stopBackgroundMusic", onEngine(&SimpleAudioEngine::stopBackgroundMusic), LuaDefaults(false))
        .method("pauseBackgroundMusic", onEngine(&SimpleAudioEngine::pauseBackgroundMusic))
        .method("resumeBackgroundMusic", onEngine(&SimpleAudioEngine::resumeBackgroundMusic))
        .method("rewindBackgroundMusic", onEngine(&SimpleAudioEngine::rewindBackgroundMusic))
        .method("willPlayBackgroundMusic", onEngine(&SimpleAudioEngine::willPlayBackgroundMusic))
        .method("isBackgroundMusicPlaying", onEngine(&SimpleAudioEngine::isBackgroundMusicPlaying))
        .method("getBackgroundMusicVolume", onEngine(&SimpleAudioEngine::getBackgroundMusicVolume))
        .method("setBackgroundMusicVolume", onEngine(&SimpleAudioEngine::setBackgroundMusicVolume))
        .method("getEffectsVolume", onEngine(&SimpleAudioEngine::getEffectsVolume))
        .method("setEffectsVolume", onEngine(&SimpleAudioEngine::setEffectsVolume))
        .method("playEffect", onEngine(&SimpleAudioEngine::playEffect), LuaDefaults(false, 1.0f, 0.0f, 1.0f))
        .method("pauseEffect", onEngine(&SimpleAudioEngine::pauseEffect))
        .method("pauseAllEffects", onEngine(&SimpleAudioEngine::pauseAllEffects))
        .method("resumeEffect", onEngine(&SimpleAudioEngine::resumeEffect))
        .method("resumeAllEffects", onEngine(&SimpleAudioEngine::resumeAllEffects))
        .method("stopEffect", onEngine(&SimpleAudioEngine::stopEffect))
        .method("stopAllEffects", onEngine(&SimpleAudioEngine::stopAllEffects))
        .method("preloadEffect", onEngine(&SimpleAudioEngine::preloadEffect))
        .method("unloadEffect", onEngine(&SimpleAudioEngine::unloadEffect));
}

// ------------------------------------------------------------- AudioEngine

// Each finish callback keys its script function in the handler table by its
// own address: the function is released when the callback is dropped (the
// sound was stopped, or the engine ended) as well as after it ran, and a
// Lua engine replaced meanwhile has already forgotten it.
constexpr ScriptHandlerMgr::HandlerType kFinishHandler = ScriptHandlerMgr::HandlerType::CALLFUNC;

class FinishHandler {
public:
    explicit FinishHandler(LuaFunction fn) { luabind::setObjectHandler(this, fn, kFinishHandler); }
    ~FinishHandler() { ScriptHandlerMgr::getInstance()->removeObjectHandler(this, kFinishHandler); }
    FinishHandler(const FinishHandler&) = delete;
    FinishHandler& operator=(const FinishHandler&) = delete;

    void call(int audioID, const std::string& filePath)
    {
        luabind::callObjectHandler(this, kFinishHandler, [&](lua_State* L) {
            lua_pushinteger(L, audioID);
            lua_pushlstring(L, filePath.data(), filePath.size());
            return 2;
        });
    }
};

void setFinishCallback(int audioID, LuaFunction fn)
{
    auto handler = std::make_shared<FinishHandler>(fn);
    AudioEngine::setFinishCallback(audioID, [handler](int id, const std::string& filePath) {
        handler->call(id, filePath);
    });
}

void registerAudioEngine(lua_State* L)
{
    using ProfileById = AudioProfile* (*)(int);
    using ProfileByName = AudioProfile* (*)(const std::string&);
    LuaClass<AudioEngine>(L, "AudioEngine", "ccexp.AudioEngine", nullptr, "lua_cocos2dx_audioengine_")
        .function("lazyInit", &AudioEngine::lazyInit)
        .function("end", &AudioEngine::end)
        .function("endToLua", &AudioEngine::end)
        .function("getDefaultProfile", &AudioEngine::getDefaultProfile)
        .function("getProfile", LuaOverload(LuaCandidate(static_cast<ProfileById>(&AudioEngine::getProfile)),
                                            LuaCandidate(static_cast<ProfileByName>(&AudioEngine::getProfile))))
        .function("play2d", &AudioEngine::play2d, LuaDefaults(false, 1.0f, nullptr))
        .function("setLoop", &AudioEngine::setLoop)
        .function("isLoop", &AudioEngine::isLoop)
        .function("setVolume", &AudioEngine::setVolume)
        .function("getVolume", &AudioEngine::getVolume)
        .function("pause", &AudioEngine::pause)
        .function("pauseAll", &AudioEngine::pauseAll)
        .function("resume", &AudioEngine::resume)
        .function("resumeAll", &AudioEngine::resumeAll)
        .function("stop", &AudioEngine::stop)
        .function("stopAll", &AudioEngine::stopAll)
        .function("setCurrentTime", &AudioEngine::setCurrentTime)
        .function("getCurrentTime", &AudioEngine::getCurrentTime)
        .function("getDuration", &AudioEngine::getDuration)
        .function("getState", [](int audioID) { return static_cast<int>(AudioEngine::getState(audioID)); })
        .function("setFinishCallback", &setFinishCallback)
        .function("getMaxAudioInstance", &AudioEngine::getMaxAudioInstance)
        .function("setMaxAudioInstance", &AudioEngine::setMaxAudioInstance)
        .function("preload", &AudioEngine::preload)
        .function("uncache", &AudioEngine::uncache)
        .function("uncacheAll", &AudioEngine::uncacheAll);
}

// ------------------------------------------------------------ AudioProfile
// Its three fields are script fields, read and written with a dot.

AudioProfile* profileOf(lua_State* L, const char* binding)
{
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "ccexp.AudioProfile", 0, &err)) {
        // Raised with nothing but plain data alive in this frame.
        char text[128];
        std::snprintf(text, sizeof(text), "#ferror in function '%s'.", binding);
        tolua_error(L, text, &err);
        return nullptr;
    }
    auto* self = static_cast<AudioProfile*>(tolua_tousertype(L, 1, nullptr));
    if (!self) luaL_error(L, "invalid 'cobj' in function '%s'", binding);
    return self;
}

double numberValue(lua_State* L, const char* binding, double low, double high)
{
    if (!lua_isnumber(L, 2)) luaL_error(L, "invalid arguments in function '%s': a number is expected", binding);
    double value = lua_tonumber(L, 2);
    if (!(value >= low && value <= high)) {
        luaL_error(L, "invalid arguments in function '%s': %f is outside %.0f..%.0f", binding, value, low, high);
    }
    return value;
}

int getProfileName(lua_State* L)
{
    AudioProfile* self = profileOf(L, "lua_get_AudioProfile_name");
    lua_pushlstring(L, self->name.data(), self->name.size());
    return 1;
}

int setProfileName(lua_State* L)
{
    AudioProfile* self = profileOf(L, "lua_set_AudioProfile_name");
    if (!lua_isstring(L, 2)) luaL_error(L, "invalid arguments in function 'lua_set_AudioProfile_name'");
    size_t size = 0;
    const char* text = lua_tolstring(L, 2, &size);
    self->name.assign(text, size);
    return 0;
}

int getProfileMaxInstances(lua_State* L)
{
    AudioProfile* self = profileOf(L, "lua_get_AudioProfile_maxInstances");
    lua_pushnumber(L, self->maxInstances);
    return 1;
}

int setProfileMaxInstances(lua_State* L)
{
    AudioProfile* self = profileOf(L, "lua_set_AudioProfile_maxInstances");
    self->maxInstances = static_cast<unsigned int>(numberValue(L, "lua_set_AudioProfile_maxInstances", 0.0, 4294967295.0));
    return 0;
}

int getProfileMinDelay(lua_State* L)
{
    AudioProfile* self = profileOf(L, "lua_get_AudioProfile_minDelay");
    lua_pushnumber(L, self->minDelay);
    return 1;
}

int setProfileMinDelay(lua_State* L)
{
    AudioProfile* self = profileOf(L, "lua_set_AudioProfile_minDelay");
    self->minDelay = numberValue(L, "lua_set_AudioProfile_minDelay", 0.0, 1.0e9);
    return 0;
}

void registerAudioProfile(lua_State* L)
{
    LuaClass<AudioProfile> profile(L, "AudioProfile", "ccexp.AudioProfile", nullptr, "lua_cocos2dx_audioengine_");
    profile.constructor<>();
    tolua_variable(L, "name", getProfileName, setProfileName);
    tolua_variable(L, "maxInstances", getProfileMaxInstances, setProfileMaxInstances);
    tolua_variable(L, "minDelay", getProfileMinDelay, setProfileMinDelay);
}

} // namespace

int register_cocosdenshion_module(lua_State* L)
{
    lua_getglobal(L, "_G");
    if (lua_istable(L, -1)) registerSimpleAudioEngine(L);
    lua_pop(L, 1);
    return 1;
}

int register_audioengine_module(lua_State* L)
{
    lua_getglobal(L, "_G");
    if (lua_istable(L, -1)) {
        LuaModule ccexp(L, "ccexp");
        registerAudioProfile(L);
        registerAudioEngine(L);
    }
    lua_pop(L, 1);
    return 1;
}

} // namespace cocos2d
