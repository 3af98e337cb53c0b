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
    // The unnamed first parameter is the self that a method row receives; it is left unused, so a
    // stale pointer there is never followed. The member pointer is captured by value, which keeps
    // the lambda valid after onEngine has returned.
    return [member](SimpleAudioEngine*, A... args) -> R {
        // The instance is looked up at every call, not at registration. A script that kept its
        // reference across `end` therefore reaches whatever getInstance gives at that moment.
        return (SimpleAudioEngine::getInstance()->*member)(args...);
    };
}

// Two kinds of row are made here. getInstance, end and endToLua are bound straight to static
// functions and need no object; the others pass through onEngine. A new method row has to go
// through onEngine as well: bound directly, it would run on the pointer in the userdata, which
// dangles once `end` has deleted the engine.
void registerSimpleAudioEngine(lua_State* L)
{
    // A named local, so it stays alive until the function returns and the class below is
    // registered while it exists. An unnamed temporary would be gone at its own semicolon.
    LuaModule cc(L, "cc");
    // The null base means the class does not inherit from cc.Ref, so scripts get no retain or
    // release here and `end` is the row that deletes the engine. LuaDefaults fills parameters from
    // the right: playEffect has five and four defaults, so a call with just a path runs as (path,
    // false, 1.0, 0.0, 1.0), that is no loop, pitch 1, pan 0 and gain 1. A parameter added to one
    // of these C++ functions shifts which arguments the defaults stand for.
    LuaClass<SimpleAudioEngine>(L, "SimpleAudioEngine", "cc.SimpleAudioEngine", nullptr, "lua_cocos2dx_cocosdenshion_")
        .describe("Background music and sound effects, simply.")
        .function("getInstance", &SimpleAudioEngine::getInstance, LuaDoc("The audio engine."))
        .function("end", &SimpleAudioEngine::end, LuaDoc("Stops everything and deletes the engine."))
        // `end` is a Lua keyword: scripts call end through this name.
        .function("endToLua", &SimpleAudioEngine::end, LuaDoc("Same as end."))
        .method("preloadBackgroundMusic", onEngine(&SimpleAudioEngine::preloadBackgroundMusic),
                LuaDoc("path", "Loads the music file ahead of play."))
        .method("playBackgroundMusic", onEngine(&SimpleAudioEngine::playBackgroundMusic), LuaDefaults(false),
                LuaDoc("path, loop", "Plays the music file (loop: for ever)."))
        .method("stopBackgroundMusic", onEngine(&SimpleAudioEngine::stopBackgroundMusic), LuaDefaults(false),
                LuaDoc("release", "Stops the music (release: frees it)."))
        .method("pauseBackgroundMusic", onEngine(&SimpleAudioEngine::pauseBackgroundMusic), LuaDoc("Pauses the music."))
        .method("resumeBackgroundMusic", onEngine(&SimpleAudioEngine::resumeBackgroundMusic),
                LuaDoc("Resumes the music."))
        .method("rewindBackgroundMusic", onEngine(&SimpleAudioEngine::rewindBackgroundMusic),
                LuaDoc("Plays the music from the start."))
        .method("willPlayBackgroundMusic", onEngine(&SimpleAudioEngine::willPlayBackgroundMusic),
                LuaDoc("Whether music can play."))
        .method("isBackgroundMusicPlaying", onEngine(&SimpleAudioEngine::isBackgroundMusicPlaying),
                LuaDoc("Whether music plays."))
        .method("getBackgroundMusicVolume", onEngine(&SimpleAudioEngine::getBackgroundMusicVolume),
                LuaDoc("Music volume, 0 to 1."))
        .method("setBackgroundMusicVolume", onEngine(&SimpleAudioEngine::setBackgroundMusicVolume),
                LuaDoc("volume", "Music volume, 0 to 1."))
        .method("getEffectsVolume", onEngine(&SimpleAudioEngine::getEffectsVolume), LuaDoc("Effects volume, 0 to 1."))
        .method("setEffectsVolume", onEngine(&SimpleAudioEngine::setEffectsVolume),
                LuaDoc("volume", "Effects volume, 0 to 1."))
        .method("playEffect", onEngine(&SimpleAudioEngine::playEffect), LuaDefaults(false, 1.0f, 0.0f, 1.0f),
                LuaDoc("path, loop, pitch, pan, gain", "Plays the sound file; gives its id (0 when it cannot play)."))
        .method("pauseEffect", onEngine(&SimpleAudioEngine::pauseEffect), LuaDoc("id", "Pauses the sound."))
        .method("pauseAllEffects", onEngine(&SimpleAudioEngine::pauseAllEffects), LuaDoc("Pauses every sound."))
        .method("resumeEffect", onEngine(&SimpleAudioEngine::resumeEffect), LuaDoc("id", "Resumes the sound."))
        .method("resumeAllEffects", onEngine(&SimpleAudioEngine::resumeAllEffects), LuaDoc("Resumes every sound."))
        .method("stopEffect", onEngine(&SimpleAudioEngine::stopEffect), LuaDoc("id", "Stops the sound."))
        .method("stopAllEffects", onEngine(&SimpleAudioEngine::stopAllEffects), LuaDoc("Stops every sound."))
        .method("preloadEffect", onEngine(&SimpleAudioEngine::preloadEffect),
                LuaDoc("path", "Loads the sound file ahead of play."))
        .method("unloadEffect", onEngine(&SimpleAudioEngine::unloadEffect),
                LuaDoc("path", "Frees the loaded sound file."));
}

// ------------------------------------------------------------- AudioEngine

// Each finish callback keys its script function in the handler table by its
// own address: the function is released when the callback is dropped (the
// sound was stopped, or the engine ended) as well as after it ran, and a
// Lua engine replaced meanwhile has already forgotten it.
constexpr ScriptHandlerMgr::HandlerType kFinishHandler = ScriptHandlerMgr::HandlerType::CALLFUNC;

// Ties one script function to the lifetime of one C++ object: the constructor stores it, call runs
// it and the destructor removes it. The key is the object's address, so a copy or a moved object
// would look under an address where nothing is stored. That is why copying is deleted, which also
// leaves the class without implicit moves.
class FinishHandler {
public:
    explicit FinishHandler(LuaFunction fn) { luabind::setObjectHandler(this, fn, kFinishHandler); }
    // Must use the same address and the same handler type as the constructor, or the entry would
    // stay in the table after its key has been freed.
    ~FinishHandler() { ScriptHandlerMgr::getInstance()->removeObjectHandler(this, kFinishHandler); }
    FinishHandler(const FinishHandler&) = delete;
    FinishHandler& operator=(const FinishHandler&) = delete;

    // Runs the stored function with the id and the path of the sound. The object must still be
    // alive, since its address is the key of the look-up.
    void call(int audioID, const std::string& filePath)
    {
        // The lambda pushes the arguments in the order the script sees them and returns how many
        // it pushed. The 2 has to change together with the pushes.
        luabind::callObjectHandler(this, kFinishHandler, [&](lua_State* L) {
            lua_pushinteger(L, audioID);
            // Pushed with its length, so the path does not depend on a terminating zero.
            lua_pushlstring(L, filePath.data(), filePath.size());
            return 2;
        });
    }
};

void setFinishCallback(int audioID, LuaFunction fn)
{
    // The shared pointer keeps the lambda below copyable although FinishHandler is not. Copies of
    // the lambda share this one handler, and its destructor, which removes the script function,
    // runs when the last copy goes.
    auto handler = std::make_shared<FinishHandler>(fn);
    // The id and path handed to the script are those the engine passes to the callback; the
    // audioID given here serves only to choose the sound.
    AudioEngine::setFinishCallback(audioID, [handler](int id, const std::string& filePath) {
        handler->call(id, filePath);
    });
}

void registerAudioEngine(lua_State* L)
{
    using ProfileById = AudioProfile* (*)(int);
    using ProfileByName = AudioProfile* (*)(const std::string&);
    // These rows are static functions, so scripts call them on the class and no userdata can go
    // stale; onEngine is not needed. The two casts pick one getProfile overload each, as the bare
    // name would be ambiguous. play2d with just a path runs as (path, false, 1.0, nullptr).
    // getState turns the enum into a plain int, and setFinishCallback goes to the wrapper above,
    // which takes the script function.
    LuaClass<AudioEngine>(L, "AudioEngine", "ccexp.AudioEngine", nullptr, "lua_cocos2dx_audioengine_")
        .describe("Sounds by id: play, loop, volume, position and a finish callback.")
        .function("lazyInit", &AudioEngine::lazyInit, LuaDoc("Opens the sound device; false when it cannot."))
        .function("end", &AudioEngine::end, LuaDoc("Stops every sound and closes the device."))
        .function("endToLua", &AudioEngine::end, LuaDoc("Same as end."))
        .function("getDefaultProfile", &AudioEngine::getDefaultProfile, LuaDoc("The default profile."))
        .function("getProfile",
                  LuaOverload(LuaCandidate(static_cast<ProfileById>(&AudioEngine::getProfile)),
                              LuaCandidate(static_cast<ProfileByName>(&AudioEngine::getProfile))),
                  LuaDoc("id | name", "The profile of the sound id or of the name; nil when none."))
        .function("play2d", &AudioEngine::play2d, LuaDefaults(false, 1.0f, nullptr),
                  LuaDoc("path, loop, volume, profile", "Plays the sound file; gives its id, -1 when it cannot play."))
        .function("setLoop", &AudioEngine::setLoop, LuaDoc("id, loop", "Whether the sound loops."))
        .function("isLoop", &AudioEngine::isLoop, LuaDoc("id", "Whether the sound loops."))
        .function("setVolume", &AudioEngine::setVolume, LuaDoc("id, volume", "The sound's volume, 0 to 1."))
        .function("getVolume", &AudioEngine::getVolume, LuaDoc("id", "The sound's volume."))
        .function("pause", &AudioEngine::pause, LuaDoc("id", "Pauses the sound."))
        .function("pauseAll", &AudioEngine::pauseAll, LuaDoc("Pauses every sound."))
        .function("resume", &AudioEngine::resume, LuaDoc("id", "Resumes the sound."))
        .function("resumeAll", &AudioEngine::resumeAll, LuaDoc("Resumes every sound."))
        .function("stop", &AudioEngine::stop, LuaDoc("id", "Stops the sound."))
        .function("stopAll", &AudioEngine::stopAll, LuaDoc("Stops every sound."))
        .function("setCurrentTime", &AudioEngine::setCurrentTime,
                  LuaDoc("id, seconds", "Moves the sound to the time; false when it cannot."))
        .function("getCurrentTime", &AudioEngine::getCurrentTime, LuaDoc("id", "The sound's time in seconds."))
        .function("getDuration", &AudioEngine::getDuration,
                  LuaDoc("id", "The sound's length in seconds; -1 when unknown."))
        .function(
            "getState", [](int audioID) { return static_cast<int>(AudioEngine::getState(audioID)); },
            LuaDoc("id", "-1 error, 0 initialising, 1 playing, 2 paused."))
        .function("setFinishCallback", &setFinishCallback,
                  LuaDoc("id, handler", "Calls handler(id, path) when the sound ends."))
        .function("getMaxAudioInstance", &AudioEngine::getMaxAudioInstance, LuaDoc("Sounds that may play at once."))
        .function("setMaxAudioInstance", &AudioEngine::setMaxAudioInstance,
                  LuaDoc("count", "Sets the sounds that may play at once; false when refused."))
        .function("preload", &AudioEngine::preload, LuaDoc("path", "Loads the sound file ahead of play."))
        .function("uncache", &AudioEngine::uncache, LuaDoc("path", "Frees the loaded sound file."))
        .function("uncacheAll", &AudioEngine::uncacheAll, LuaDoc("Frees every loaded sound."));
}

// ------------------------------------------------------------ AudioProfile
// Its three fields are script fields, read and written with a dot.

AudioProfile* profileOf(lua_State* L, const char* binding)
{
    // Gives the profile at index 1, for the getters and setters below. It either returns a usable
    // pointer or leaves through a Lua error, so its callers do not test the result.
    tolua_Error err;
    // The 0 says that no default is allowed: a call without an object fails here instead of
    // passing as absent.
    if (!tolua_isusertype(L, 1, "ccexp.AudioProfile", 0, &err)) {
        // Raised with nothing but plain data alive in this frame.
        char text[128];
        // The leading "#f" is tolua's mark for an argument error: tolua_error then adds from err
        // which argument was wrong and which type was expected. The longest binding name used here
        // gives 56 characters, well within the 128.
        std::snprintf(text, sizeof(text), "#ferror in function '%s'.", binding);
        // Does not come back: it raises the Lua error. The return after it just completes the
        // path.
        tolua_error(L, text, &err);
        return nullptr;
    }
    // The type was checked above, but a userdata of the right type can still hold a null pointer,
    // so the pointer gets its own test.
    auto* self = static_cast<AudioProfile*>(tolua_tousertype(L, 1, nullptr));
    if (!self) luaL_error(L, "invalid 'cobj' in function '%s'", binding);
    return self;
}

// Reads the value being assigned, which a field setter finds at index 2 after the object at index
// 1. The bounds are inclusive, and a value outside them raises an error before the setter writes
// anything.
double numberValue(lua_State* L, const char* binding, double low, double high)
{
    // lua_isnumber also accepts a string that converts to a number, so "12" passes and is read as
    // 12.
    if (!lua_isnumber(L, 2)) luaL_error(L, "invalid arguments in function '%s': a number is expected", binding);
    double value = lua_tonumber(L, 2);
    // Written as a negated range test so that NaN is refused too: both comparisons are false for
    // it, and the negation makes that an error. Testing value < low || value > high would let NaN
    // through.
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
    // lua_isstring is true for numbers as well, so assigning 5 stores the name "5".
    if (!lua_isstring(L, 2)) luaL_error(L, "invalid arguments in function 'lua_set_AudioProfile_name'");
    size_t size = 0;
    const char* text = lua_tolstring(L, 2, &size);
    // Copies the bytes into the profile, because the pointer belongs to Lua and is only good while
    // the string is on the stack. The explicit size keeps zeros inside the name.
    self->name.assign(text, size);
    return 0;
}

int getProfileMaxInstances(lua_State* L)
{
    AudioProfile* self = profileOf(L, "lua_get_AudioProfile_maxInstances");
    // Pushed as a number because an unsigned count above 2147483647 would not fit a signed 32-bit
    // integer.
    lua_pushnumber(L, self->maxInstances);
    return 1;
}

int setProfileMaxInstances(lua_State* L)
{
    AudioProfile* self = profileOf(L, "lua_set_AudioProfile_maxInstances");
    // The range check comes before the cast because converting an out-of-range double to unsigned
    // int is undefined. The upper bound 4294967295 is the largest 32-bit unsigned value. The cast
    // drops the fraction: 2.9 is stored as 2.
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
    // Fractions such as 0.25 pass the check. The finite upper bound also keeps infinity out.
    self->minDelay = numberValue(L, "lua_set_AudioProfile_minDelay", 0.0, 1.0e9);
    return 0;
}

void registerAudioProfile(lua_State* L)
{
    // Named, where the other classes are temporaries that end with their statement: the
    // tolua_variable calls below add to the table on top of the Lua stack, so they have to run
    // while this registration is still open.
    LuaClass<AudioProfile> profile(L, "AudioProfile", "ccexp.AudioProfile", nullptr, "lua_cocos2dx_audioengine_");
    profile.describe("Limits for a group of sounds: fields name, maxInstances, minDelay.")
        .constructor<>(LuaDoc("Makes a profile."));
    // Each field is a getter and setter pair: reading profile.name runs getProfileName, and
    // assigning to it runs setProfileName with the profile at 1 and the new value at 2.
    tolua_variable(L, "name", getProfileName, setProfileName);
    tolua_variable(L, "maxInstances", getProfileMaxInstances, setProfileMaxInstances);
    tolua_variable(L, "minDelay", getProfileMinDelay, setProfileMinDelay);
}

} // namespace

int register_cocosdenshion_module(lua_State* L)
{
    lua_getglobal(L, "_G");
    if (lua_istable(L, -1)) registerSimpleAudioEngine(L);
    // Balances lua_getglobal, whether or not _G was a table and anything was registered.
    lua_pop(L, 1);
    return 1;
}

int register_audioengine_module(lua_State* L)
{
    lua_getglobal(L, "_G");
    if (lua_istable(L, -1)) {
        // Lives in the inner block, so it ends before the lua_pop below; both classes are
        // registered while it is open.
        LuaModule ccexp(L, "ccexp");
        registerAudioProfile(L);
        registerAudioEngine(L);
    }
    lua_pop(L, 1);
    return 1;
}

} // namespace cocos2d
