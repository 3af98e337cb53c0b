/*
 * Checks that the sound libraries are loaded by the first sound and not at program start, that the
 * device can be opened at once or in the background, and that sound is simply off when the
 * libraries cannot be loaded. Library and device state belongs to the process, so the tests call
 * closeAudio before opening and again at the end, and AudioLibrary::useSonames swaps the library
 * names only while everything is closed.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>

#include <string>
#include <vector>

#include "audio/audioengine.h"
#include "audio/audiolibrary.h"
#include "audio/audiomixer.h"
#include "audio/simpleaudioengine.h"
#include "logcapture.h"

using cocos2d::AudioLibrary;
using cocos2d::AudioMixer;
using cocos2d::experimental::AudioEngine;
using CocosDenshion::SimpleAudioEngine;

namespace {

const std::string kBeep = std::string(QUENMAR_TEST_DATA) + "/beep50.wav";

// The audio libraries already mapped into this process.
std::vector<std::string> loadedAudioLibraries()
{
    std::vector<std::string> loaded;
    for (const auto& soname : AudioLibrary::sonames()) {
        // RTLD_NOLOAD yields a handle only for a library already mapped, so asking loads nothing;
        // it still takes a reference, which dlclose gives back.
        if (void* handle = ::dlopen(soname.c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
            loaded.push_back(soname);
            ::dlclose(handle);
        }
    }
    return loaded;
}

// Taken before main, when every library the executable links is loaded and
// no test has made a sound yet.
const std::vector<std::string> kLoadedAtStart = loadedAudioLibraries();

// Closes the device and forgets every sound, so the next call starts afresh.
void closeAudio()
{
    // The engines end before the mixer they play through is destroyed.
    AudioEngine::end();
    SimpleAudioEngine::end();
    AudioMixer::destroyInstance();
}

int linesWith(const testsupport::LogCapture& capture, const std::string& fragment)
{
    int count = 0;
    for (const auto& line : capture.lines()) count += line.find(fragment) != std::string::npos ? 1 : 0;
    return count;
}

TEST(AudioLibrary, LoadedByTheFirstSoundNotAtStart)
{
    // The message is built only on failure, so front() is never called on an empty list.
    EXPECT_TRUE(kLoadedAtStart.empty()) << "linked, not loaded on demand: " << kLoadedAtStart.front();
    ASSERT_EQ(AudioLibrary::sonames().size(), 3u);
    closeAudio();
    ASSERT_TRUE(AudioEngine::lazyInit());
    // The lists must match in order too, which works because loadedAudioLibraries walks sonames()
    // and keeps its order.
    EXPECT_EQ(loadedAudioLibraries(), AudioLibrary::sonames());
    EXPECT_NE(AudioEngine::play2d(kBeep), AudioEngine::INVALID_AUDIO_ID);
    closeAudio();
}

TEST(AudioLibrary, CallsThatOnlyChangeWhatPlaysDoNotOpenTheDevice)
{
    closeAudio();
    SimpleAudioEngine* simple = SimpleAudioEngine::getInstance();
    // What a client does when its window is hidden and shown again, and what
    // a script may do before its first sound.
    simple->pauseBackgroundMusic();
    simple->resumeBackgroundMusic();
    simple->rewindBackgroundMusic();
    simple->setBackgroundMusicVolume(0.5f);
    simple->setEffectsVolume(0.5f);
    simple->pauseAllEffects();
    simple->resumeAllEffects();
    simple->stopAllEffects();
    simple->stopBackgroundMusic(true);
    EXPECT_FALSE(simple->isBackgroundMusicPlaying());
    AudioEngine::pauseAll();
    AudioEngine::resumeAll();
    AudioEngine::stopAll();
    AudioEngine::uncacheAll();
    // existing() tells whether a mixer is there without making one, so the check does not open the
    // device itself.
    EXPECT_EQ(AudioMixer::existing(), nullptr);
    EXPECT_NE(simple->playEffect(kBeep.c_str()), 0u) << "the first sound opens it";
    EXPECT_NE(AudioMixer::existing(), nullptr);
    closeAudio();
}

TEST(AudioLibrary, OpeningTheDeviceLeavesTheStopSignalsAlone)
{
    for (const bool inBackground : {false, true}) {
        SCOPED_TRACE(inBackground ? "opened in the background" : "opened at once");
        closeAudio();
        const int signals[] = {SIGINT, SIGTERM};
        struct sigaction before[2] = {};
        // A null new action makes sigaction read the current handler without changing it.
        for (int i = 0; i < 2; ++i) ASSERT_EQ(::sigaction(signals[i], nullptr, &before[i]), 0);
        if (inBackground) AudioMixer::openInBackground();
        ASSERT_TRUE(AudioEngine::lazyInit());
        for (int i = 0; i < 2; ++i) {
            struct sigaction after = {};
            ASSERT_EQ(::sigaction(signals[i], nullptr, &after), 0);
            EXPECT_EQ(after.sa_handler, before[i].sa_handler)
                << "signal " << signals[i] << " is caught by the audio layer";
        }
        closeAudio();
    }
}

TEST(AudioLibrary, ADeviceOpenedInTheBackgroundPlaysLikeOneOpenedAtOnce)
{
    closeAudio();
    AudioMixer::openInBackground();
    // Asked again while it opens: still the one device.
    AudioMixer::openInBackground();
    AudioMixer* mixer = AudioMixer::existing();
    ASSERT_NE(mixer, nullptr);
    // Asked once, without polling: isReady has to be true here even if the opening was still under
    // way a moment ago.
    EXPECT_TRUE(mixer->isReady());
    EXPECT_EQ(loadedAudioLibraries(), AudioLibrary::sonames());
    EXPECT_EQ(AudioMixer::getInstance(), mixer);
    EXPECT_NE(AudioEngine::play2d(kBeep), AudioEngine::INVALID_AUDIO_ID);
    closeAudio();

    // Closed while it may still be opening: no thread is left behind.
    AudioMixer::openInBackground();
    closeAudio();
    EXPECT_EQ(AudioMixer::existing(), nullptr);
}

TEST(AudioLibrary, WithoutTheLibrariesSoundIsOffWithOneLogLine)
{
    struct Case {
        const char* what;
        std::vector<std::string> sonames;
        std::string logged;
    };
    const Case cases[] = {
        {"a missing library", {"libquenmar-no-such-audio.so.0"}, "cannot load libquenmar-no-such-audio.so.0"},
        {"a library without the entries", {"libc.so.6"}, "lack snd_lib_error_set_handler"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        closeAudio();
        // Changed after closeAudio and before the next opening, with a fresh capture per case, so
        // the line counts below cover this case alone.
        AudioLibrary::useSonames(c.sonames);
        testsupport::LogCapture capture;

        // As a client opens it at start-up.
        AudioMixer::openInBackground();
        EXPECT_FALSE(AudioEngine::lazyInit());
        EXPECT_EQ(AudioEngine::play2d(kBeep), AudioEngine::INVALID_AUDIO_ID);
        // No result to check here: with sound off these calls just have to return.
        AudioEngine::preload(kBeep);
        AudioEngine::pauseAll();
        AudioEngine::stopAll();
        SimpleAudioEngine* simple = SimpleAudioEngine::getInstance();
        EXPECT_EQ(simple->playEffect(kBeep.c_str()), 0u);
        simple->preloadEffect(kBeep.c_str());
        simple->playBackgroundMusic(kBeep.c_str(), true);
        EXPECT_FALSE(simple->isBackgroundMusicPlaying());
        simple->pauseBackgroundMusic();
        simple->stopBackgroundMusic(true);
        // A device opened again does not try (nor log) again.
        closeAudio();
        EXPECT_FALSE(AudioEngine::lazyInit());
        // One line for the background opening, both lazyInit calls and all the plays between them;
        // the next check makes sure it is the one expected for this case.
        EXPECT_EQ(linesWith(capture, "AudioLibrary::"), 1);
        EXPECT_EQ(linesWith(capture, c.logged), 1);
    }

    closeAudio();
    // An empty list brings back the usual names and lets loading be tried again after the
    // failures, which later tests in this process need.
    AudioLibrary::useSonames({});
    ASSERT_TRUE(AudioEngine::lazyInit()) << "the built libraries load again";
    EXPECT_NE(AudioEngine::play2d(kBeep), AudioEngine::INVALID_AUDIO_ID);
    closeAudio();
}

} // namespace
