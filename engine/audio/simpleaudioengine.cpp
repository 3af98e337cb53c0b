/*
 * Offers one background music track and any number of short effects on top of the shared
 * AudioMixer. Effects go through the mixer's voices, with a map from sound ids to voices, while
 * music calls SDL2_mixer directly through the mixer's entry table. Calls that load or start sound
 * open the device through openMixer; the others use liveMixer and do nothing to the device while
 * none is ready. Volumes are kept in State, so they can be set before the device exists and are
 * applied when a sound starts.
 */
#include "audio/simpleaudioengine.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

#include "audio/audioentries.h"
#include "audio/audiomixer.h"
#include "base/log.h"
#include "platform/fileutils.h"

using cocos2d::AudioMixer;

namespace CocosDenshion {

namespace {

// Handing out the unique_ptr by reference lets getInstance fill it and end empty it again.
std::unique_ptr<SimpleAudioEngine>& instance()
{
    static std::unique_ptr<SimpleAudioEngine> engine;
    return engine;
}

// Returns the full path of an existing file, or an empty string after logging why not; callers
// test for empty before they open the device. caller is used only in the log text.
std::string resolve(const char* filePath, const char* caller)
{
    if (!filePath || !*filePath) {
        cocos2d::log("SimpleAudioEngine::%s: empty file path", caller);
        return "";
    }
    std::string full = cocos2d::FileUtils::getInstance()->fullPathForFilename(filePath);
    if (full.empty() || !cocos2d::FileUtils::getInstance()->isFileExist(full)) {
        cocos2d::log("SimpleAudioEngine::%s: file %s does not exist", caller, filePath);
        return "";
    }
    return full;
}

// Needed here because music does not pass through AudioMixer's own volume scaling; 0.25 gives 32
// out of 128.
int toMixVolume(float volume) { return static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME)); }

} // namespace

struct SimpleAudioEngine::State {
    struct Effect {
        AudioMixer::Voice voice = 0;
        // The effect's own loudness, kept apart from the shared volume so that setEffectsVolume
        // can work out the product anew.
        float gain = 1.0f;
    };
    // Owned here. musicPath names the file it was loaded from and is empty while this is null;
    // loadMusic relies on the pair to recognise a track it already holds.
    Mix_Music* music = nullptr;
    std::string musicPath;
    float musicVolume = 1.0f;
    float effectsVolume = 1.0f;
    // Starts at 1 because playEffect returns 0 for failure.
    unsigned int nextSoundId = 1;
    std::unordered_map<unsigned int, Effect> effects;

    // The device, opened (and the audio libraries loaded) if need be: for
    // calls that start or load sounds.
    AudioMixer* openMixer() const
    {
        AudioMixer* m = AudioMixer::getInstance();
        return m->isReady() ? m : nullptr;
    }

    // The device only if already open: calls that change what plays have
    // nothing to do before then, and must not load the libraries for it.
    AudioMixer* liveMixer() const
    {
        AudioMixer* m = AudioMixer::existing();
        return m && m->isReady() ? m : nullptr;
    }

    // Forgets the music; frees it while the device it was loaded on is open.
    void freeMusic()
    {
        AudioMixer* m = liveMixer();
        if (music && m) {
            // Halted before it is freed, so that the mixer is not playing from it at that moment.
            m->sdl().Mix_HaltMusic();
            m->sdl().Mix_FreeMusic(music);
        }
        music = nullptr;
        musicPath.clear();
    }

    bool loadMusic(AudioMixer* m, const std::string& full)
    {
        // The same file is not loaded twice, so a preload makes the later play start from the
        // track already held.
        if (music && musicPath == full) return true;
        // The old track goes before the new one is tried: if decoding then fails, the old music
        // has stopped and none is loaded.
        freeMusic();
        music = m->sdl().Mix_LoadMUS(full.c_str());
        if (!music) {
            cocos2d::log("SimpleAudioEngine::playBackgroundMusic: cannot decode %s: %s", full.c_str(),
                         m->sdl().SDL_GetError());
            return false;
        }
        musicPath = full;
        return true;
    }

    // Forgets effects that have ended.
    void prune(AudioMixer* m)
    {
        // Effects are played without a finish call, so nothing reports their end; entries of ended
        // voices stay in the map until playEffect runs this sweep.
        for (auto it = effects.begin(); it != effects.end();) {
            it = m->isActive(it->second.voice) ? std::next(it) : effects.erase(it);
        }
    }

    // Runs the action on the effect's voice; an unknown id or a device that is not ready makes it
    // a no-op.
    template <class F>
    void forEffect(unsigned int soundId, F action)
    {
        AudioMixer* m = liveMixer();
        auto found = effects.find(soundId);
        if (m && found != effects.end()) action(m, found->second);
    }
};

SimpleAudioEngine* SimpleAudioEngine::getInstance()
{
    if (!instance()) instance().reset(new SimpleAudioEngine());
    return instance().get();
}

// Volumes, sound ids and the loaded music go with the instance: the next getInstance starts at
// full volume with ids from 1. The shared AudioMixer stays open.
void SimpleAudioEngine::end() { instance().reset(); }

SimpleAudioEngine::SimpleAudioEngine() : _state(std::make_unique<State>()) {}

SimpleAudioEngine::~SimpleAudioEngine()
{
    // Never opens the device just to close things down.
    if (_state->liveMixer()) {
        stopAllEffects();
        _state->freeMusic();
    }
}

void SimpleAudioEngine::preloadBackgroundMusic(const char* filePath)
{
    std::string full = resolve(filePath, "preloadBackgroundMusic");
    AudioMixer* m = full.empty() ? nullptr : _state->openMixer();
    if (!m) return;
    // Mix_PlayingMusic counts paused music as playing too, so a paused track is also kept. Once
    // the music has stopped, a preload of another file replaces it.
    if (m->sdl().Mix_PlayingMusic() && _state->musicPath != full) return; // keep what is playing
    _state->loadMusic(m, full);
}

void SimpleAudioEngine::playBackgroundMusic(const char* filePath, bool loop)
{
    std::string full = resolve(filePath, "playBackgroundMusic");
    AudioMixer* m = full.empty() ? nullptr : _state->openMixer();
    // If this file is already loaded, it is started again from the beginning without being decoded
    // anew.
    if (!m || !_state->loadMusic(m, full)) return;
    // Set before the start, so the first buffer has the right loudness; this also applies a volume
    // chosen while no device was open.
    m->sdl().Mix_VolumeMusic(toMixVolume(_state->musicVolume));
    if (m->sdl().Mix_PlayMusic(_state->music, loop ? -1 : 0) != 0) {
        cocos2d::log("SimpleAudioEngine::playBackgroundMusic: cannot play %s: %s", full.c_str(),
                     m->sdl().SDL_GetError());
    }
}

void SimpleAudioEngine::stopBackgroundMusic(bool releaseData)
{
    AudioMixer* m = _state->liveMixer();
    if (!m) return;
    m->sdl().Mix_HaltMusic();
    // Without releaseData the track stays loaded, and the next play of the same file skips the
    // loading.
    if (releaseData) _state->freeMusic();
}

void SimpleAudioEngine::pauseBackgroundMusic()
{
    if (AudioMixer* m = _state->liveMixer()) m->sdl().Mix_PauseMusic();
}

void SimpleAudioEngine::resumeBackgroundMusic()
{
    if (AudioMixer* m = _state->liveMixer()) m->sdl().Mix_ResumeMusic();
}

void SimpleAudioEngine::rewindBackgroundMusic()
{
    AudioMixer* m = _state->liveMixer();
    if (m && _state->music) m->sdl().Mix_RewindMusic();
}

bool SimpleAudioEngine::willPlayBackgroundMusic() { return false; }

bool SimpleAudioEngine::isBackgroundMusicPlaying()
{
    AudioMixer* m = _state->liveMixer();
    // Both tests are needed, because SDL_mixer reports paused music as still playing.
    return m && m->sdl().Mix_PlayingMusic() && !m->sdl().Mix_PausedMusic();
}

float SimpleAudioEngine::getBackgroundMusicVolume() { return _state->musicVolume; }

void SimpleAudioEngine::setBackgroundMusicVolume(float volume)
{
    // Stored even when there is no device; playBackgroundMusic applies it later.
    _state->musicVolume = std::clamp(volume, 0.0f, 1.0f);
    if (AudioMixer* m = _state->liveMixer()) m->sdl().Mix_VolumeMusic(toMixVolume(_state->musicVolume));
}

float SimpleAudioEngine::getEffectsVolume() { return _state->effectsVolume; }

void SimpleAudioEngine::setEffectsVolume(float volume)
{
    _state->effectsVolume = std::clamp(volume, 0.0f, 1.0f);
    AudioMixer* m = _state->liveMixer();
    if (!m) return;
    // Each voice gets the shared volume times its own gain: 0.5 with a gain of 0.8 gives 0.4.
    // Entries whose voice has ended are harmless, since the mixer ignores voices it does not know.
    for (const auto& entry : _state->effects)
        m->setVolume(entry.second.voice, _state->effectsVolume * entry.second.gain);
}

// Returns the new sound id, or 0 when the file, the device or a channel is not available. pitch
// and pan have no effect.
unsigned int SimpleAudioEngine::playEffect(const char* filePath, bool loop, float pitch, float pan, float gain)
{
    (void)pitch;
    (void)pan;
    std::string full = resolve(filePath, "playEffect");
    AudioMixer* m = full.empty() ? nullptr : _state->openMixer();
    if (!m) return 0;
    Mix_Chunk* chunk = m->chunk(full);
    if (!chunk) return 0;
    // Sweeping at each start keeps the map from growing with every effect ever played.
    _state->prune(m);
    State::Effect effect;
    effect.gain = std::clamp(gain, 0.0f, 1.0f);
    effect.voice = m->play(chunk, loop, _state->effectsVolume * effect.gain, nullptr);
    if (effect.voice == 0) return 0;
    unsigned int soundId = _state->nextSoundId++;
    // After the largest unsigned value the counter wraps to 0, which means failure, so it moves on
    // to 1.
    if (_state->nextSoundId == 0) _state->nextSoundId = 1;
    _state->effects[soundId] = effect;
    return soundId;
}

void SimpleAudioEngine::pauseEffect(unsigned int soundId)
{
    _state->forEffect(soundId, [](AudioMixer* m, State::Effect& e) { m->pause(e.voice); });
}

void SimpleAudioEngine::pauseAllEffects()
{
    AudioMixer* m = _state->liveMixer();
    if (!m) return;
    // Effects already paused keep their first pause time, because the mixer ignores a second
    // pause.
    for (const auto& entry : _state->effects) m->pause(entry.second.voice);
}

void SimpleAudioEngine::resumeEffect(unsigned int soundId)
{
    _state->forEffect(soundId, [](AudioMixer* m, State::Effect& e) { m->resume(e.voice); });
}

void SimpleAudioEngine::resumeAllEffects()
{
    AudioMixer* m = _state->liveMixer();
    if (!m) return;
    // Also resumes effects that were paused one by one through pauseEffect.
    for (const auto& entry : _state->effects) m->resume(entry.second.voice);
}

void SimpleAudioEngine::stopEffect(unsigned int soundId)
{
    _state->forEffect(soundId, [](AudioMixer* m, State::Effect& e) { m->stop(e.voice); });
    // Erased whether or not a device is ready, so the id is unknown from here on.
    _state->effects.erase(soundId);
}

void SimpleAudioEngine::stopAllEffects()
{
    AudioMixer* m = _state->liveMixer();
    if (m) {
        for (const auto& entry : _state->effects) m->stop(entry.second.voice);
    }
    // Cleared after the loop, which needs the entries to find the voices to stop.
    _state->effects.clear();
}

void SimpleAudioEngine::preloadEffect(const char* filePath)
{
    std::string full = resolve(filePath, "preloadEffect");
    AudioMixer* m = full.empty() ? nullptr : _state->openMixer();
    // The result is not needed: the chunk stays in the mixer's cache, where playEffect finds it
    // under the same full path.
    if (m) m->chunk(full);
}

void SimpleAudioEngine::unloadEffect(const char* filePath)
{
    std::string full = resolve(filePath, "unloadEffect");
    AudioMixer* m = _state->liveMixer();
    // The mixer stops any voice still playing this file before freeing it. The ids of those
    // effects stay in the map until the next prune or a stop call removes them.
    if (!full.empty() && m) m->uncache(full);
}

} // namespace CocosDenshion
