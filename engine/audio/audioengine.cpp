/*
 * Plays sounds by integer id on top of AudioMixer, enforcing a global limit and per-profile
 * limits. play2d resolves the file, applies the limits, starts a mixer voice and records a Sound
 * under a new id; the other per-id calls look that record up and pass its voice to the mixer. A
 * record leaves the map through forget, either from stop or when the mixer reports the end through
 * finished. All of this lives in one EngineState, where sounds point at the profile helpers that
 * count them.
 */
#include "audio/audioengine.h"

#include <algorithm>
#include <list>
#include <unordered_map>
#include <vector>

#include "audio/audiomixer.h"
#include "base/clock.h"
#include "base/log.h"
#include "platform/fileutils.h"

namespace cocos2d {
namespace experimental {

// Cannot clash with a real id, since ids start at 0 and go back to 0 after INT32_MAX.
const int AudioEngine::INVALID_AUDIO_ID = -1;
const float AudioEngine::TIME_UNKNOWN = -1.0f;

namespace {

constexpr int kDefaultMaxInstances = 24;
constexpr int kMaxInstancesCap = 256;

// A profile with its running state: the size of audioIDs is checked against the profile's
// maxInstances, and lastPlayTime against its minDelay.
struct ProfileHelper {
    AudioProfile profile;
    std::list<int> audioIDs;
    // Far in the past, so the first play is not held back by any ordinary minimum delay.
    double lastPlayTime = -1.0e9;
};

struct Sound {
    AudioMixer::Voice voice = 0;
    std::string filePath; // as the caller gave it
    std::string fullPath;
    // Not owned: points at defaultProfile or into the profiles map, whose elements keep their
    // addresses when the map grows.
    ProfileHelper* profileHelper = nullptr;
    std::function<void(int, const std::string&)> finishCallback;
};

struct EngineState {
    std::unordered_map<int, Sound> sounds;
    std::unordered_map<std::string, ProfileHelper> profiles; // by name; never erased while ids use them
    ProfileHelper defaultProfile;
    int nextID = 0;
    int maxInstances = kDefaultMaxInstances;
};

EngineState& engine()
{
    static EngineState state;
    return state;
}

AudioMixer* readyMixer()
{
    AudioMixer* m = AudioMixer::getInstance();
    return m->isReady() ? m : nullptr;
}

Sound* find(int audioID)
{
    auto found = engine().sounds.find(audioID);
    return found == engine().sounds.end() ? nullptr : &found->second;
}

void forget(int audioID)
{
    auto found = engine().sounds.find(audioID);
    if (found == engine().sounds.end()) return;
    // The id must leave its profile's list as well, or the ended sound would go on using up one of
    // that profile's instances.
    if (found->second.profileHelper) found->second.profileHelper->audioIDs.remove(audioID);
    engine().sounds.erase(found);
}

void finished(int audioID)
{
    auto found = engine().sounds.find(audioID);
    if (found == engine().sounds.end()) return;
    // Callback and path are taken out first because forget destroys the record. By the time the
    // callback runs the id is gone: getState gives ERROR for it, its slot is free, and the
    // callback may itself start or stop sounds.
    auto callback = std::move(found->second.finishCallback);
    std::string filePath = found->second.filePath;
    forget(audioID);
    if (callback) callback(audioID, filePath);
}

// A snapshot of the ids, so that loops calling stop can erase records without invalidating their
// own iteration.
std::vector<int> allIDs()
{
    std::vector<int> ids;
    for (const auto& entry : engine().sounds) ids.push_back(entry.first);
    return ids;
}

std::string resolve(const std::string& filePath, const char* caller)
{
    std::string full = filePath.empty() ? "" : FileUtils::getInstance()->fullPathForFilename(filePath);
    if (full.empty() || !FileUtils::getInstance()->isFileExist(full)) {
        log("AudioEngine::%s: file %s does not exist", caller, filePath.c_str());
        return "";
    }
    return full;
}

} // namespace

bool AudioEngine::lazyInit() { return readyMixer() != nullptr; }

void AudioEngine::end()
{
    // Sounds must go before the profiles are cleared, because each holds a pointer to its helper
    // and forget writes through it. nextID is not reset, so numbering continues after end.
    stopAll();
    uncacheAll();
    EngineState& state = engine();
    state.profiles.clear();
    state.defaultProfile = ProfileHelper();
    state.maxInstances = kDefaultMaxInstances;
}

AudioProfile* AudioEngine::getDefaultProfile() { return &engine().defaultProfile.profile; }

// The profile is shared: changing it through this pointer affects the limits for later sounds of
// the same profile, not just this id.
AudioProfile* AudioEngine::getProfile(int audioID)
{
    Sound* sound = find(audioID);
    return sound && sound->profileHelper ? &sound->profileHelper->profile : nullptr;
}

AudioProfile* AudioEngine::getProfile(const std::string& profileName)
{
    auto found = engine().profiles.find(profileName);
    return found == engine().profiles.end() ? nullptr : &found->second.profile;
}

int AudioEngine::play2d(const std::string& filePath, bool loop, float volume, const AudioProfile* profile)
{
    AudioMixer* m = readyMixer();
    if (!m) {
        log("AudioEngine::play2d: no sound device, %s not played", filePath.c_str());
        return INVALID_AUDIO_ID;
    }
    std::string full = resolve(filePath, "play2d");
    if (full.empty()) return INVALID_AUDIO_ID;

    EngineState& state = engine();
    ProfileHelper* helper = &state.defaultProfile;
    // Null, or the address from getDefaultProfile, selects the default helper. Any other profile
    // is filed by name, and its values overwrite the stored ones on each call, even if the play is
    // refused below; the running ids and last play time are kept.
    if (profile && profile != &state.defaultProfile.profile) {
        helper = &state.profiles[profile->name];
        helper->profile = *profile;
    }
    // Paused sounds still have a record and count here. With the default of 24, a 25th sound is
    // refused until one ends or is stopped.
    if (static_cast<int>(state.sounds.size()) >= state.maxInstances) {
        log("AudioEngine::play2d: fail to play %s: limited max instance of AudioEngine", filePath.c_str());
        return INVALID_AUDIO_ID;
    }
    // A profile limit of 0 means no limit of its own; the global one above still applies.
    if (helper->profile.maxInstances != 0 && helper->audioIDs.size() >= helper->profile.maxInstances) {
        log("AudioEngine::play2d: fail to play %s: limited max instance of %s", filePath.c_str(),
            helper->profile.name.c_str());
        return INVALID_AUDIO_ID;
    }
    double now = Clock::nowSeconds();
    // The delay must be strictly exceeded: with minDelay 0.5 and a last play at 10.0, a call at
    // 10.5 is refused. Refused calls do not move lastPlayTime, so retrying does not extend the
    // wait.
    if (helper->profile.minDelay > 0.0 && now - helper->lastPlayTime <= helper->profile.minDelay) {
        log("AudioEngine::play2d: fail to play %s: limited minimum delay of %s", filePath.c_str(),
            helper->profile.name.c_str());
        return INVALID_AUDIO_ID;
    }
    Mix_Chunk* chunk = m->chunk(full);
    if (!chunk) return INVALID_AUDIO_ID;

    int audioID = state.nextID;
    // The callback captures the id by value, not a record pointer, so finished can look it up and
    // do nothing if the sound was already forgotten.
    AudioMixer::Voice voice = m->play(chunk, loop, volume, [audioID] { finished(audioID); });
    if (voice == 0) return INVALID_AUDIO_ID;
    // Advanced only once a voice has started, so a failed play does not use up an id. Going back
    // to 0 avoids signed overflow.
    state.nextID = state.nextID == INT32_MAX ? 0 : state.nextID + 1;
    Sound sound;
    sound.voice = voice;
    sound.filePath = filePath;
    sound.fullPath = full;
    sound.profileHelper = helper;
    state.sounds[audioID] = std::move(sound);
    helper->audioIDs.push_back(audioID);
    helper->lastPlayTime = now;
    return audioID;
}

void AudioEngine::setLoop(int audioID, bool loop)
{
    if (Sound* sound = find(audioID)) AudioMixer::getInstance()->setLoop(sound->voice, loop);
}

bool AudioEngine::isLoop(int audioID)
{
    Sound* sound = find(audioID);
    return sound && AudioMixer::getInstance()->isLoop(sound->voice);
}

void AudioEngine::setVolume(int audioID, float volume)
{
    if (Sound* sound = find(audioID)) AudioMixer::getInstance()->setVolume(sound->voice, volume);
}

float AudioEngine::getVolume(int audioID)
{
    Sound* sound = find(audioID);
    return sound ? AudioMixer::getInstance()->volume(sound->voice) : 0.0f;
}

void AudioEngine::pause(int audioID)
{
    if (Sound* sound = find(audioID)) AudioMixer::getInstance()->pause(sound->voice);
}

void AudioEngine::pauseAll()
{
    for (int id : allIDs()) pause(id);
}

void AudioEngine::resume(int audioID)
{
    if (Sound* sound = find(audioID)) AudioMixer::getInstance()->resume(sound->voice);
}

void AudioEngine::resumeAll()
{
    for (int id : allIDs()) resume(id);
}

void AudioEngine::stop(int audioID)
{
    Sound* sound = find(audioID);
    if (!sound) return;
    // The voice is read from the record before forget erases it; the pointer from find is dangling
    // afterwards.
    AudioMixer::getInstance()->stop(sound->voice);
    forget(audioID);
}

void AudioEngine::stopAll()
{
    for (int id : allIDs()) stop(id);
}

bool AudioEngine::setCurrentTime(int audioID, float sec)
{
    log("AudioEngine::setCurrentTime: seeking is not supported (id %d, %.3f s)", audioID, sec);
    return false;
}

float AudioEngine::getCurrentTime(int audioID)
{
    Sound* sound = find(audioID);
    return sound ? AudioMixer::getInstance()->position(sound->voice) : 0.0f;
}

// Asks the mixer for the chunk by full path, since the record does not keep it.
float AudioEngine::getDuration(int audioID)
{
    Sound* sound = find(audioID);
    if (!sound) return TIME_UNKNOWN;
    AudioMixer* m = AudioMixer::getInstance();
    return m->duration(m->chunk(sound->fullPath));
}

// ERROR covers any id without a record, including sounds that have finished or been stopped.
AudioEngine::AudioState AudioEngine::getState(int audioID)
{
    Sound* sound = find(audioID);
    if (!sound) return AudioState::ERROR;
    return AudioMixer::getInstance()->isPaused(sound->voice) ? AudioState::PAUSED : AudioState::PLAYING;
}

// Has an effect only while the sound has a record, so call it after play2d. It replaces an earlier
// callback, and an empty function removes it.
void AudioEngine::setFinishCallback(int audioID, const std::function<void(int, const std::string&)>& callback)
{
    if (Sound* sound = find(audioID)) sound->finishCallback = callback;
}

int AudioEngine::getMaxAudioInstance() { return engine().maxInstances; }

// Lowering the limit below the number of current sounds stops none of them; it only blocks new
// plays until enough have ended.
bool AudioEngine::setMaxAudioInstance(int maxInstances)
{
    if (maxInstances <= 0 || maxInstances > kMaxInstancesCap) {
        log("AudioEngine::setMaxAudioInstance: %d is outside 1..%d", maxInstances, kMaxInstancesCap);
        return false;
    }
    engine().maxInstances = maxInstances;
    return true;
}

void AudioEngine::preload(const std::string& filePath)
{
    AudioMixer* m = readyMixer();
    std::string full = resolve(filePath, "preload");
    if (m && !full.empty()) m->chunk(full);
}

// Sounds using the file are stopped before the mixer drops its data, so no voice is left playing
// from it. Matching is by resolved path, so different spellings of one file are caught.
void AudioEngine::uncache(const std::string& filePath)
{
    std::string full = FileUtils::getInstance()->fullPathForFilename(filePath);
    for (int id : allIDs()) {
        Sound* sound = find(id);
        if (sound && sound->fullPath == full) stop(id);
    }
    if (AudioMixer* m = AudioMixer::existing()) m->uncache(full);
}

void AudioEngine::uncacheAll()
{
    stopAll();
    if (AudioMixer* m = AudioMixer::existing()) m->uncacheAll();
}

} // namespace experimental
} // namespace cocos2d
