#pragma once
// The sound device both audio engines share: SDL2_mixer on the default audio
// driver, or on SDL's dummy driver (which still decodes and mixes in real
// time) when no device can be opened. Making the instance loads the audio
// libraries (AudioLibrary) and opens the device: at once, or on a worker
// thread when openInBackground made it, since loading some fifty libraries
// and probing the sound drivers takes a good part of a second that a first
// sound in play should not wait for. The instance is reached only through
// getInstance and existing, which wait for a background opening to end, so
// nothing else sees it half open. Engine-internal, apart from a client's
// start-up call of openInBackground; main thread only.
//
// A voice is one playing sound, named by a serial (0 = none). Its finish call
// runs on the main thread, only when the sound ended by itself, and never
// before its whole length has played (time spent paused not counted), since
// the mixer finishes a buffer ahead of what is heard.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

struct Mix_Chunk;

namespace cocos2d {

struct AudioEntries;

class Scheduler;

class AudioMixer {
public:
    using Voice = uint64_t;

    // Opens the device on first use.
    static AudioMixer* getInstance();
    // The instance if one was made, else null.
    static AudioMixer* existing();
    // Makes the instance, if there is none, with the device opened on a
    // worker thread, and returns at once: a client that calls it at start-up
    // finds the device open by its first sound. A call that needs the device
    // before then waits for the opening to end.
    static void openInBackground();
    // Closes the device; queued finish calls are dropped.
    static void destroyInstance();

    // False only when the audio libraries could not be loaded or not even the
    // dummy driver opened; every call is then a no-op.
    bool isReady() const { return _ready; }
    // The audio libraries' entry points; only while ready.
    const AudioEntries& sdl() const { return *_sdl; }
    const std::string& driverName() const { return _driver; }

    // Decoded sounds cached by full path; null (and a log line) when unreadable.
    Mix_Chunk* chunk(const std::string& fullPath);
    // Stops the voices playing it (without finish calls) and frees it.
    void uncache(const std::string& fullPath);
    void uncacheAll();
    float duration(Mix_Chunk* chunk) const;

    // 0 when it cannot play (no free channel, not ready).
    Voice play(Mix_Chunk* chunk, bool loop, float volume, std::function<void()> finished);
    bool isActive(Voice voice) const { return _voices.count(voice) != 0; }
    bool isPaused(Voice voice) const;
    // Ends a voice without its finish call.
    void stop(Voice voice);
    void pause(Voice voice);
    void resume(Voice voice);
    void setVolume(Voice voice, float volume);
    float volume(Voice voice) const;
    void setLoop(Voice voice, bool loop);
    bool isLoop(Voice voice) const;
    // Seconds into the sound (within the current round when looping).
    float position(Voice voice) const;

private:
    using TimePoint = std::chrono::steady_clock::time_point;
    struct VoiceState {
        int channel = -1;
        Mix_Chunk* chunk = nullptr;
        std::string path;
        std::function<void()> finished;
        bool loop = false;       // wanted
        bool sdlLooping = false; // as the channel was started
        bool mixed = false;      // the mixer has finished the channel
        bool paused = false;
        float volume = 1.0f;
        float length = 0.0f;
        TimePoint started; // moved on by pauses
        TimePoint pausedAt;
        TimePoint audibleEnd; // moved on by pauses
    };

    explicit AudioMixer(bool inBackground);
    ~AudioMixer();
    // Loads the libraries and opens the device (on the opener thread when in
    // the background); sets _ready.
    void openDevice();
    // Waits for the opener thread, if one runs.
    void finishOpening();
    bool open();
    static void channelDone(int channel);
    void onChannelDone(int channel);
    void deliverDue();
    void postToMainThread(std::function<void()> call);
    void refreshScheduler();
    int startChannel(Voice voice, VoiceState& state, int loops);
    bool ownsChannel(Voice voice, const VoiceState& state) const;

    const AudioEntries* _sdl = nullptr;
    bool _ready = false;
    std::string _driver;
    int _frequency = 44100;
    int _channels = 2;
    int _bytesPerSample = 2;
    int _allocatedChannels = 0;
    // The voices started on each channel, oldest first. Only the main thread
    // starts channels, and a channel reports one end per start, in order, so
    // the front is the voice a reported end belongs to, and the back is the
    // voice the channel plays (or last played).
    std::vector<std::deque<Voice>> _channelStarts;

    Voice _nextVoice = 1;
    std::map<Voice, VoiceState> _voices;
    std::unordered_map<std::string, Mix_Chunk*> _chunks;
    bool _checkQueued = false;

    std::mutex _schedulerMutex; // the audio thread posts through _scheduler
    Scheduler* _scheduler = nullptr;
    std::shared_ptr<bool> _alive;
    // Runs openDevice for openInBackground; joined before anything else
    // reads the device's state.
    std::thread _opener;
};

} // namespace cocos2d
