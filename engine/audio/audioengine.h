#pragma once
// The experimental audio engine: every sound gets an id; sounds can be
// paused, resumed, stopped and their volume changed one by one or all
// together; a finish callback runs on the main thread when a sound ends by
// itself (not when it is stopped). Main thread only.

#include <functional>
#include <string>

#include "audio/audioprofile.h"

namespace cocos2d {
namespace experimental {

class AudioEngine {
public:
    enum class AudioState { ERROR = -1, INITIALIZING, PLAYING, PAUSED };

    static const int INVALID_AUDIO_ID;
    static const float TIME_UNKNOWN;

    // Opens the sound device (done by the first play2d otherwise).
    static bool lazyInit();
    // Stops every sound and forgets every id, profile and decoded file.
    static void end();

    static AudioProfile* getDefaultProfile();
    static AudioProfile* getProfile(int audioID);
    static AudioProfile* getProfile(const std::string& profileName);

    // INVALID_AUDIO_ID (and a log line) when the file is missing or unreadable
    // or a limit of the engine or of the profile refuses it.
    static int play2d(const std::string& filePath, bool loop = false, float volume = 1.0f,
                      const AudioProfile* profile = nullptr);
    static void setLoop(int audioID, bool loop);
    static bool isLoop(int audioID);
    static void setVolume(int audioID, float volume);
    static float getVolume(int audioID);
    static void pause(int audioID);
    static void pauseAll();
    static void resume(int audioID);
    static void resumeAll();
    static void stop(int audioID);
    static void stopAll();
    // Seeking is not supported by the mixer: logs and returns false.
    static bool setCurrentTime(int audioID, float sec);
    static float getCurrentTime(int audioID);
    static float getDuration(int audioID);
    static AudioState getState(int audioID);
    static void setFinishCallback(int audioID, const std::function<void(int, const std::string&)>& callback);

    static int getMaxAudioInstance();
    static bool setMaxAudioInstance(int maxInstances);

    static void preload(const std::string& filePath);
    static void uncache(const std::string& filePath);
    static void uncacheAll();
};

} // namespace experimental
} // namespace cocos2d
