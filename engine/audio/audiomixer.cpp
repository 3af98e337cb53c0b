/*
 * Plays decoded sounds on SDL2_mixer channels and keeps a VoiceState for each voice until it is
 * stopped or its end is delivered. play starts a channel; when the channel ends, channelDone posts
 * to the main thread, onChannelDone matches the report to a voice, and deliverDue runs the finish
 * call once the sound's time is up. Voices, chunks and channel queues belong to the main thread;
 * the scheduler pointer is shared with the audio thread under a mutex. Play times come from the
 * steady clock, not from the mixer.
 */
#include "audio/audiomixer.h"

#include "audio/audioentries.h"
#include "audio/audiolibrary.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/director.h"
#include "base/log.h"
#include "base/scheduler.h"

namespace cocos2d {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int kFirstChannels = 32;
// Also the fixed size of _channelStarts, so a channel number must stay below it to be used as an
// index.
constexpr int kMaxChannels = 256;
// Sample frames per buffer: 1024 at 44100 Hz is about 23 ms.
constexpr int kChunkSamples = 1024;

AudioMixer* s_instance = nullptr;

// Maps 0..1 to SDL_mixer's 0..128, clamping first: 0.5 gives 64, and 1.7 gives 128.
int toMixVolume(float volume) { return static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME)); }

// ALSA prints its own lines to stderr when SDL probes a missing device; the
// fallback below reports that case in one clear line instead. SDL loads the
// same libasound, so the handler set here is the one it reports through.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

SteadyClock::duration seconds(float s)
{
    return std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<float>(s));
}

} // namespace

AudioMixer* AudioMixer::getInstance()
{
    if (!s_instance) s_instance = new AudioMixer(false);
    s_instance->finishOpening();
    return s_instance;
}

AudioMixer* AudioMixer::existing()
{
    if (s_instance) s_instance->finishOpening();
    return s_instance;
}

void AudioMixer::openInBackground()
{
    if (!s_instance) s_instance = new AudioMixer(true);
}

void AudioMixer::destroyInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

AudioMixer::AudioMixer(bool inBackground) : _channelStarts(kMaxChannels), _alive(std::make_shared<bool>(true))
{
    _scheduler = Director::getInstance()->getScheduler();
    // Retained because the audio thread may still post through this scheduler after the Director
    // has moved to another one.
    _scheduler->retain();
    if (inBackground) {
        _opener = std::thread([this] {
            openDevice();
            // SDL keeps a thread's error text in thread-local data that it
            // frees itself only on its own threads' exit.
            if (_sdl) _sdl->SDL_TLSCleanup();
        });
    } else {
        openDevice();
    }
}

void AudioMixer::finishOpening()
{
    // The join also makes _sdl, _ready and the device format written by the opener visible to this
    // thread. Afterwards the thread is no longer joinable, so later calls pass straight through.
    if (_opener.joinable()) _opener.join();
}

void AudioMixer::openDevice()
{
    // Without the libraries (logged by the loader) the mixer stays not ready.
    _sdl = AudioLibrary::entries();
    if (!_sdl) return;
    _sdl->snd_lib_error_set_handler(&quietAlsa);
    // Opening audio starts SDL's event layer, which would otherwise catch
    // SIGINT and SIGTERM to queue a quit event no one reads: the client
    // would no longer stop on them once a sound has played.
    _sdl->SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (_sdl->SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 && open()) {
        _ready = true;
    } else {
        // Copied because the SDL calls below can overwrite the error text before it is logged.
        std::string reason = _sdl->SDL_GetError();
        _sdl->SDL_QuitSubSystem(SDL_INIT_AUDIO);
        _sdl->SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
        if (_sdl->SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 && open()) {
            _ready = true;
            log("AudioMixer: no audio device (%s), sound goes to the dummy driver", reason.c_str());
        } else {
            log("AudioMixer::AudioMixer: cannot open audio, sound is off: %s", _sdl->SDL_GetError());
            _sdl->SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }
    if (_ready) {
        const char* driver = _sdl->SDL_GetCurrentAudioDriver();
        _driver = driver ? driver : "";
        _sdl->Mix_ChannelFinished(&AudioMixer::channelDone);
    }
}

AudioMixer::~AudioMixer()
{
    // The opener uses this object, and destroying a std::thread that is still joinable would
    // terminate the program.
    finishOpening();
    if (_ready) {
        // Unhooked before the halts, so that they post no end reports. Channels and music are
        // halted and the device closed before the chunks are freed, since the mixer reads their
        // samples while playing.
        _sdl->Mix_ChannelFinished(nullptr);
        _sdl->Mix_HaltChannel(-1);
        _sdl->Mix_HaltMusic();
        _sdl->Mix_CloseAudio();
        for (auto& entry : _chunks) _sdl->Mix_FreeChunk(entry.second);
        _sdl->Mix_Quit();
        _sdl->SDL_QuitSubSystem(SDL_INIT_AUDIO);
        // The next device opening tries the default driver again.
        _sdl->SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    }
    // Closures still queued on the scheduler hold a weak_ptr to this flag; once it has expired
    // they return without touching the deleted mixer.
    _alive.reset();
    _scheduler->release();
}

bool AudioMixer::open()
{
    _sdl->Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3);
    if (_sdl->Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, kChunkSamples) != 0) return false;
    Uint16 format = 0;
    // The device may not have opened with exactly the format asked for, so duration() works from
    // the values reported here.
    _sdl->Mix_QuerySpec(&_frequency, &format, &_channels);
    _bytesPerSample = SDL_AUDIO_BITSIZE(format) / 8;
    _allocatedChannels = _sdl->Mix_AllocateChannels(kFirstChannels);
    return true;
}

// The returned chunk stays owned by _chunks and is valid until uncache or the destructor frees it.
// A failed decode is not remembered, so the next call tries the file again.
Mix_Chunk* AudioMixer::chunk(const std::string& fullPath)
{
    if (!_ready) return nullptr;
    auto found = _chunks.find(fullPath);
    if (found != _chunks.end()) return found->second;
    Mix_Chunk* loaded = _sdl->Mix_LoadWAV(fullPath.c_str());
    if (!loaded) {
        log("AudioMixer::chunk: cannot decode %s: %s", fullPath.c_str(), _sdl->SDL_GetError());
        return nullptr;
    }
    _chunks[fullPath] = loaded;
    return loaded;
}

void AudioMixer::uncache(const std::string& fullPath)
{
    auto found = _chunks.find(fullPath);
    if (found == _chunks.end()) return;
    // Collected first because stop erases from _voices, which would invalidate the iterator of a
    // loop over it. The voices must be stopped before the chunk is freed, or the mixer would go on
    // reading freed samples.
    std::vector<Voice> playing;
    for (const auto& entry : _voices) {
        if (entry.second.chunk == found->second) playing.push_back(entry.first);
    }
    for (Voice voice : playing) stop(voice);
    _sdl->Mix_FreeChunk(found->second);
    _chunks.erase(found);
}

void AudioMixer::uncacheAll()
{
    // The paths are copied because uncache erases from _chunks while this loop runs.
    std::vector<std::string> paths;
    for (const auto& entry : _chunks) paths.push_back(entry.first);
    for (const auto& path : paths) uncache(path);
}

float AudioMixer::duration(Mix_Chunk* chunk) const
{
    if (!chunk || _frequency <= 0 || _channels <= 0 || _bytesPerSample <= 0) return 0.0f;
    // Bytes divided by bytes per second: at 44100 Hz, 2 channels and 2 bytes a sample that is
    // 176400, so a chunk of 352800 bytes lasts 2 seconds.
    return static_cast<float>(chunk->alen) / static_cast<float>(_frequency * _channels * _bytesPerSample);
}

// Starts the chunk on a free channel and resets the voice's timing; used by play and by
// onChannelDone to restart a voice. When no channel is free, the number is doubled up to the limit
// (32, 64, 128, 256) and the start is tried once more. Returns a negative number on failure.
int AudioMixer::startChannel(Voice voice, VoiceState& state, int loops)
{
    int channel = _sdl->Mix_PlayChannel(-1, state.chunk, loops);
    if (channel < 0 && _allocatedChannels < kMaxChannels) {
        _allocatedChannels = _sdl->Mix_AllocateChannels(std::min(kMaxChannels, _allocatedChannels * 2));
        channel = _sdl->Mix_PlayChannel(-1, state.chunk, loops);
    }
    if (channel >= 0 && channel < kMaxChannels) {
        // An end reported before this push is still matched correctly: reports are handled on the
        // main thread, which is busy here.
        _channelStarts[channel].push_back(voice);
        _sdl->Mix_Volume(channel, toMixVolume(state.volume));
    }
    if (channel < 0) log("AudioMixer::play: no channel to play on: %s", _sdl->SDL_GetError());
    state.channel = channel;
    state.sdlLooping = loops != 0;
    state.mixed = false;
    state.started = SteadyClock::now();
    state.audibleEnd = state.started + seconds(state.length);
    return channel;
}

AudioMixer::Voice AudioMixer::play(Mix_Chunk* chunk, bool loop, float volume, std::function<void()> finished)
{
    if (!_ready || !chunk) return 0;
    refreshScheduler();
    Voice voice = _nextVoice++;
    VoiceState state;
    state.chunk = chunk;
    // May be empty; deliverDue checks it before calling.
    state.finished = std::move(finished);
    state.loop = loop;
    state.volume = std::clamp(volume, 0.0f, 1.0f);
    state.length = duration(chunk);
    // On failure nothing is stored and finished is never called; the serial is simply skipped.
    if (startChannel(voice, state, loop ? -1 : 0) < 0) return 0;
    _voices.emplace(voice, std::move(state));
    return voice;
}

// Guards each channel call against acting on another voice's sound. If voice 5 has ended on
// channel 3 but its report is still queued, and voice 9 has started there, the queue is {5, 9}:
// the back is 9, so stop(5) leaves the channel alone.
bool AudioMixer::ownsChannel(Voice voice, const VoiceState& state) const
{
    return !state.mixed && state.channel >= 0 && !_channelStarts[state.channel].empty() &&
           _channelStarts[state.channel].back() == voice;
}

bool AudioMixer::isPaused(Voice voice) const
{
    auto found = _voices.find(voice);
    return found != _voices.end() && found->second.paused;
}

void AudioMixer::stop(Voice voice)
{
    auto found = _voices.find(voice);
    if (found == _voices.end()) return;
    // Taken out of _voices before the halt, so the end report that the halt causes finds no voice
    // and no finish call is made. The report still removes the serial from the channel's queue.
    VoiceState state = std::move(found->second);
    _voices.erase(found);
    if (ownsChannel(voice, state)) _sdl->Mix_HaltChannel(state.channel);
}

void AudioMixer::pause(Voice voice)
{
    auto found = _voices.find(voice);
    if (found == _voices.end() || found->second.paused) return;
    VoiceState& state = found->second;
    // Also set when the mixer is already done with the channel: deliverDue then holds back the
    // finish call until resume.
    state.paused = true;
    state.pausedAt = SteadyClock::now();
    if (ownsChannel(voice, state)) _sdl->Mix_Pause(state.channel);
}

void AudioMixer::resume(Voice voice)
{
    auto found = _voices.find(voice);
    if (found == _voices.end() || !found->second.paused) return;
    VoiceState& state = found->second;
    state.paused = false;
    auto pausedFor = SteadyClock::now() - state.pausedAt;
    // Moving both times on by the pause keeps it out of the count: a sound paused at 3 s for 2 s
    // still reads 3 s on resuming.
    state.started += pausedFor;
    state.audibleEnd += pausedFor;
    if (ownsChannel(voice, state)) _sdl->Mix_Resume(state.channel);
    // deliverDue passes over paused voices, so there may be no check queued for this one; this
    // call delivers its end or queues a check.
    if (state.mixed) deliverDue();
}

void AudioMixer::setVolume(Voice voice, float volume)
{
    auto found = _voices.find(voice);
    if (found == _voices.end()) return;
    found->second.volume = std::clamp(volume, 0.0f, 1.0f);
    if (ownsChannel(voice, found->second)) _sdl->Mix_Volume(found->second.channel, toMixVolume(found->second.volume));
}

float AudioMixer::volume(Voice voice) const
{
    auto found = _voices.find(voice);
    return found == _voices.end() ? 0.0f : found->second.volume;
}

void AudioMixer::setLoop(Voice voice, bool loop)
{
    auto found = _voices.find(voice);
    if (found == _voices.end()) return;
    VoiceState& state = found->second;
    state.loop = loop;
    // Turning looping on only sets the flag: a channel started for one round is restarted by
    // onChannelDone. Turning it off needs no more for such a channel, which ends by itself.
    if (loop || !state.sdlLooping) return;
    // A looping channel cannot be told to stop looping: end it where the
    // current round ends.
    float into = position(voice);
    // With a length of 2 s and 5 s played, into is 1 s, so 1 s is left and the channel expires in
    // 1000 ms. The minimum of 1 ms below matters because SDL_mixer takes 0 as no expiry.
    float left = std::max(0.0f, state.length - into);
    state.audibleEnd = SteadyClock::now() + seconds(left);
    if (ownsChannel(voice, state))
        _sdl->Mix_ExpireChannel(state.channel, std::max(1, static_cast<int>(left * 1000.0f)));
}

bool AudioMixer::isLoop(Voice voice) const
{
    auto found = _voices.find(voice);
    return found != _voices.end() && found->second.loop;
}

float AudioMixer::position(Voice voice) const
{
    auto found = _voices.find(voice);
    if (found == _voices.end()) return 0.0f;
    const VoiceState& state = found->second;
    // While paused the clock is read as it stood at the pause, so the position stands still.
    auto now = state.paused ? state.pausedAt : SteadyClock::now();
    float played = std::chrono::duration<float>(now - state.started).count();
    if (state.length <= 0.0f) return 0.0f;
    if (state.sdlLooping) return std::fmod(played, state.length);
    return std::min(played, state.length);
}

void AudioMixer::channelDone(int channel)
{
    // Runs on the mixer thread (or inside Mix_HaltChannel on the main thread).
    AudioMixer* self = s_instance;
    if (!self || channel < 0 || channel >= kMaxChannels) return;
    std::weak_ptr<bool> alive = self->_alive;
    // Only posts, because SDL_mixer functions must not be called from inside this callback.
    self->postToMainThread([alive, self, channel] {
        if (!alive.expired()) self->onChannelDone(channel);
    });
}

void AudioMixer::postToMainThread(std::function<void()> call)
{
    // Keeps refreshScheduler from swapping and releasing the scheduler while the audio thread is
    // posting through it.
    std::lock_guard<std::mutex> lock(_schedulerMutex);
    _scheduler->performFunctionInCocosThread(std::move(call));
}

void AudioMixer::refreshScheduler()
{
    // The Director may have been replaced since the device opened (tests do it).
    Scheduler* current = Director::getInstance()->getScheduler();
    if (current == _scheduler) return;
    // The new scheduler is retained before it is published, and the old one released only after
    // the swap, so _scheduler never points to one this object does not hold.
    current->retain();
    Scheduler* old = nullptr;
    {
        std::lock_guard<std::mutex> lock(_schedulerMutex);
        old = _scheduler;
        _scheduler = current;
    }
    old->release();
    // A check queued on the old scheduler may never run; with the flag left set, deliverDue would
    // queue no other.
    _checkQueued = false;
}

void AudioMixer::onChannelDone(int channel)
{
    std::deque<Voice>& starts = _channelStarts[channel];
    if (starts.empty()) return;
    Voice voice = starts.front();
    // Removed even if the voice was stopped meanwhile: each report must take off exactly one
    // start, or later ends would be credited to the wrong voice.
    starts.pop_front();
    auto found = _voices.find(voice);
    if (found == _voices.end() || found->second.channel != channel || found->second.mixed) return;
    VoiceState& state = found->second;
    if (state.loop && !state.sdlLooping) {
        // Looping was asked for while it played once: start it over.
        if (startChannel(voice, state, -1) >= 0) return;
    }
    state.mixed = true;
    deliverDue();
}

// Hands out the finish calls of voices whose channel has ended and whose audible end has passed.
// Voices not yet due make it post itself again, so it repeats until their time comes; _checkQueued
// prevents a second check from being queued beside the first.
void AudioMixer::deliverDue()
{
    auto now = SteadyClock::now();
    std::vector<std::function<void()>> due;
    bool waiting = false;
    for (auto it = _voices.begin(); it != _voices.end();) {
        VoiceState& state = it->second;
        if (state.mixed && !state.paused && now >= state.audibleEnd) {
            due.push_back(std::move(state.finished));
            // Erased before its finish call runs, so isActive is already false inside the
            // callback.
            it = _voices.erase(it);
            continue;
        }
        waiting = waiting || (state.mixed && !state.paused);
        ++it;
    }
    if (waiting && !_checkQueued) {
        _checkQueued = true;
        std::weak_ptr<bool> alive = _alive;
        postToMainThread([alive, this] {
            if (alive.expired()) return;
            _checkQueued = false;
            deliverDue();
        });
    }
    // Called last: a finish call may play, stop or end sounds.
    for (auto& call : due) {
        if (call) call();
    }
}

} // namespace cocos2d
