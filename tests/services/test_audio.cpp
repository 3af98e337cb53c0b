/*
 * Plays a 50 ms sound through AudioEngine and SimpleAudioEngine and checks states, volumes,
 * limits, finish callbacks and log lines. Finish callbacks are expected only from inside a frame,
 * so the tests step the Director through services::stepUntil and let recordInto note when and
 * where a call came. Both engines and the mixer are shared by the whole process: the fixture ends
 * the engines after each test, and the two device tests also destroy the mixer, so that lazyInit
 * opens the device anew while its output is watched.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "audio/audioengine.h"
#include "audio/audiomixer.h"
#include "audio/simpleaudioengine.h"
#include "base/clock.h"
#include "frameloop.h"
#include "logcapture.h"

using cocos2d::experimental::AudioEngine;
using cocos2d::experimental::AudioProfile;
using CocosDenshion::SimpleAudioEngine;
using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

namespace {

const std::string kBeep = std::string(QUENMAR_TEST_DATA) + "/beep50.wav"; // 50 ms
const std::string kNotASound = std::string(QUENMAR_TEST_DATA) + "/notasound.wav";

struct Finish {
    int calls = 0;
    int id = -2;
    std::string path;
    bool onMainThread = false;
    bool insideFrame = false;
    SteadyClock::time_point at;
};

class Audio : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(AudioEngine::lazyInit()); }
    void TearDown() override
    {
        AudioEngine::end();
        SimpleAudioEngine::end();
    }

    std::function<void(int, const std::string&)> recordInto(Finish& finish)
    {
        auto mainThread = std::this_thread::get_id();
        // The callback keeps a reference, so the Finish must outlive the sound; the thread id is
        // copied, taken here on the test's own thread.
        return [&finish, mainThread](int id, const std::string& path) {
            ++finish.calls;
            finish.id = id;
            finish.path = path;
            finish.onMainThread = std::this_thread::get_id() == mainThread;
            finish.insideFrame = services::insideFrame();
            finish.at = SteadyClock::now();
        };
    }

    // Steps frames for a stretch of real time.
    static void stepFor(std::chrono::milliseconds span)
    {
        auto end = SteadyClock::now() + span;
        // The condition is the clock alone, so frames keep running whatever the sound does; a span
        // must stay below stepUntil's default deadline of 60 s.
        services::stepUntil([&] { return SteadyClock::now() >= end; });
    }
};

TEST_F(Audio, FinishCallbackComesAfterTheWholeSoundOnTheMainThread)
{
    // Taken before play2d, so the measured time can only be longer than the playback, never
    // shorter.
    auto started = SteadyClock::now();
    int id = AudioEngine::play2d(kBeep);
    ASSERT_NE(id, AudioEngine::INVALID_AUDIO_ID);
    EXPECT_NEAR(AudioEngine::getDuration(id), 0.05f, 0.002f);
    EXPECT_EQ(AudioEngine::getState(id), AudioEngine::AudioState::PLAYING);
    Finish finish;
    AudioEngine::setFinishCallback(id, recordInto(finish));

    ASSERT_TRUE(services::stepUntil([&] { return finish.calls > 0; }, 5s));
    // Only a lower bound: a busy machine may deliver the callback late, but one before 50 ms would
    // have cut the sound short.
    EXPECT_GE(finish.at - started, 50ms);
    EXPECT_EQ(finish.id, id);
    EXPECT_EQ(finish.path, kBeep);
    EXPECT_TRUE(finish.onMainThread);
    EXPECT_TRUE(finish.insideFrame);
    EXPECT_EQ(AudioEngine::getState(id), AudioEngine::AudioState::ERROR) << "a finished id is forgotten";
    stepFor(50ms);
    EXPECT_EQ(finish.calls, 1);
}

TEST_F(Audio, PausingAllDelaysTheFinish)
{
    Finish finish;
    auto started = SteadyClock::now();
    int id = AudioEngine::play2d(kBeep);
    ASSERT_NE(id, AudioEngine::INVALID_AUDIO_ID);
    AudioEngine::setFinishCallback(id, recordInto(finish));
    AudioEngine::pauseAll();
    auto pausedAt = SteadyClock::now();
    EXPECT_EQ(AudioEngine::getState(id), AudioEngine::AudioState::PAUSED);

    // Six times the length of the sound, so an unpaused one would have finished long before.
    stepFor(300ms);
    EXPECT_EQ(finish.calls, 0);
    AudioEngine::resumeAll();
    auto pausedFor = SteadyClock::now() - pausedAt;
    EXPECT_EQ(AudioEngine::getState(id), AudioEngine::AudioState::PLAYING);

    ASSERT_TRUE(services::stepUntil([&] { return finish.calls > 0; }, 5s));
    // With a pause of 300 ms the callback may come no sooner than 350 ms after the start: the
    // paused time is added and the sound still plays in full.
    EXPECT_GE(finish.at - started, pausedFor + 50ms);
}

TEST_F(Audio, StoppedSoundsNeverCallBack)
{
    Finish one, all;
    int first = AudioEngine::play2d(kBeep, true);
    int second = AudioEngine::play2d(kBeep);
    ASSERT_NE(first, AudioEngine::INVALID_AUDIO_ID);
    ASSERT_NE(second, AudioEngine::INVALID_AUDIO_ID);
    EXPECT_NE(first, second);
    EXPECT_TRUE(AudioEngine::isLoop(first));
    AudioEngine::setFinishCallback(first, recordInto(all));
    AudioEngine::setFinishCallback(second, recordInto(one));
    AudioEngine::stop(second);
    EXPECT_EQ(AudioEngine::getState(second), AudioEngine::AudioState::ERROR);
    // Four lengths of the sound: enough for the stopped one to have ended and for the looping one
    // to come round several times.
    stepFor(200ms);
    EXPECT_EQ(one.calls, 0);
    EXPECT_EQ(all.calls, 0) << "a looping sound does not end by itself";
    AudioEngine::stopAll();
    stepFor(100ms);
    EXPECT_EQ(all.calls, 0);
}

TEST_F(Audio, VolumeIsClampedPerSound)
{
    int id = AudioEngine::play2d(kBeep, false, 0.25f);
    ASSERT_NE(id, AudioEngine::INVALID_AUDIO_ID);
    EXPECT_FLOAT_EQ(AudioEngine::getVolume(id), 0.25f);
    AudioEngine::setVolume(id, 3.0f);
    EXPECT_FLOAT_EQ(AudioEngine::getVolume(id), 1.0f);
    AudioEngine::setVolume(id, -1.0f);
    EXPECT_FLOAT_EQ(AudioEngine::getVolume(id), 0.0f);
}

TEST_F(Audio, ProfilesLimitInstancesAndSpacing)
{
    // The spacing rule is timed by this clock, so setting it by hand makes the 400 ms and 200 ms
    // steps exact however slowly the test runs.
    cocos2d::Clock::setManual(1'000'000'000);
    AudioProfile single;
    single.name = "single";
    single.maxInstances = 1;
    AudioProfile spaced;
    spaced.name = "spaced";
    spaced.minDelay = 0.5;

    testsupport::LogCapture capture;
    // Looping keeps the single allowed instance busy, so the next play is refused by the limit
    // whatever the timing.
    int first = AudioEngine::play2d(kBeep, true, 1.0f, &single);
    EXPECT_NE(first, AudioEngine::INVALID_AUDIO_ID);
    EXPECT_EQ(AudioEngine::play2d(kBeep, false, 1.0f, &single), AudioEngine::INVALID_AUDIO_ID);
    ASSERT_NE(AudioEngine::getProfile("single"), nullptr);
    EXPECT_EQ(AudioEngine::getProfile(first), AudioEngine::getProfile("single"));
    AudioEngine::stop(first);
    EXPECT_NE(AudioEngine::play2d(kBeep, false, 1.0f, &single), AudioEngine::INVALID_AUDIO_ID);

    EXPECT_NE(AudioEngine::play2d(kBeep, false, 1.0f, &spaced), AudioEngine::INVALID_AUDIO_ID);
    cocos2d::Clock::advanceMillis(400);
    EXPECT_EQ(AudioEngine::play2d(kBeep, false, 1.0f, &spaced), AudioEngine::INVALID_AUDIO_ID);
    // Now 600 ms after the last accepted play, which is past 0.5 s. The refused try at 400 ms must
    // not restart the wait, or only 200 ms would have passed here.
    cocos2d::Clock::advanceMillis(200);
    EXPECT_NE(AudioEngine::play2d(kBeep, false, 1.0f, &spaced), AudioEngine::INVALID_AUDIO_ID);
    cocos2d::Clock::useRealClock();
    EXPECT_TRUE(capture.contains("limited max instance of single"));
    EXPECT_TRUE(capture.contains("limited minimum delay of spaced"));

    ASSERT_TRUE(AudioEngine::setMaxAudioInstance(2));
    AudioEngine::stopAll();
    EXPECT_NE(AudioEngine::play2d(kBeep, true), AudioEngine::INVALID_AUDIO_ID);
    EXPECT_NE(AudioEngine::play2d(kBeep, true), AudioEngine::INVALID_AUDIO_ID);
    EXPECT_EQ(AudioEngine::play2d(kBeep, true), AudioEngine::INVALID_AUDIO_ID);
    EXPECT_FALSE(AudioEngine::setMaxAudioInstance(0));
}

TEST_F(Audio, MissingAndUndecodableFilesAreRefusedWithALogLine)
{
    testsupport::LogCapture capture;
    EXPECT_EQ(AudioEngine::play2d("no/such/sound.ogg"), AudioEngine::INVALID_AUDIO_ID);
    EXPECT_TRUE(capture.contains("AudioEngine::play2d: file no/such/sound.ogg does not exist"));
    EXPECT_EQ(AudioEngine::play2d(kNotASound), AudioEngine::INVALID_AUDIO_ID);
    EXPECT_TRUE(capture.contains("cannot decode"));
    EXPECT_EQ(SimpleAudioEngine::getInstance()->playEffect("no/such/effect.wav"), 0u);
    SimpleAudioEngine::getInstance()->playBackgroundMusic(kNotASound.c_str());
    EXPECT_FALSE(SimpleAudioEngine::getInstance()->isBackgroundMusicPlaying());
}

TEST_F(Audio, SimpleEngineMusicAndEffects)
{
    SimpleAudioEngine* audio = SimpleAudioEngine::getInstance();
    // Looping, because a single 50 ms pass could end between two checks.
    audio->playBackgroundMusic(kBeep.c_str(), true);
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    audio->pauseBackgroundMusic();
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    audio->resumeBackgroundMusic();
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    audio->setBackgroundMusicVolume(1.5f);
    EXPECT_FLOAT_EQ(audio->getBackgroundMusicVolume(), 1.0f);
    audio->stopBackgroundMusic(true);
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());

    audio->setEffectsVolume(0.5f);
    EXPECT_FLOAT_EQ(audio->getEffectsVolume(), 0.5f);
    unsigned int looping = audio->playEffect(kBeep.c_str(), true);
    unsigned int once = audio->playEffect(kBeep.c_str());
    EXPECT_NE(looping, 0u);
    EXPECT_NE(once, 0u);
    EXPECT_NE(looping, once);
    audio->pauseAllEffects();
    audio->resumeAllEffects();
    audio->stopEffect(looping);
    audio->stopAllEffects();

    audio->playBackgroundMusic(kBeep.c_str(), true);
    SimpleAudioEngine::end();
    EXPECT_FALSE(SimpleAudioEngine::getInstance()->isBackgroundMusicPlaying()) << "end stops the music";
}

TEST(AudioDevice, WithoutADeviceTheDummyDriverTakesOverWithOneLogLine)
{
    // SDL takes its driver from this variable when it is set, and then no fallback is put to the
    // test.
    if (std::getenv("SDL_AUDIODRIVER")) GTEST_SKIP() << "the audio driver is chosen by the environment";
    AudioEngine::end();
    SimpleAudioEngine::end();
    // The mixer goes last, and the log capture starts only after it, so that the lines counted
    // below come from the new opening.
    cocos2d::AudioMixer::destroyInstance();
    testsupport::LogCapture capture;
    ASSERT_TRUE(AudioEngine::lazyInit());
    const std::string driver = cocos2d::AudioMixer::getInstance()->driverName();
    int fallbackLines = 0;
    for (const auto& line : capture.lines()) fallbackLines += line.find("dummy driver") != std::string::npos ? 1 : 0;
    // Both kinds of machine pass: without a sound device exactly one log line tells of the
    // fallback, with one there is none.
    if (driver == "dummy") {
        EXPECT_EQ(fallbackLines, 1);
    } else {
        EXPECT_EQ(fallbackLines, 0) << "a real device (" << driver << ") needs no fallback";
    }
}

// Whatever the audio libraries print to stderr while the device is opened.
std::string stderrDuring(const std::function<void()>& action)
{
    // Text still buffered belongs to the time before the action and goes out to the real stderr.
    std::fflush(stderr);
    FILE* sink = std::tmpfile();
    if (!sink) return "(no temporary file)";
    // Descriptor 2 itself is redirected, not just the stderr stream, so output that C libraries
    // write directly is caught as well.
    const int saved = ::dup(2);
    ::dup2(::fileno(sink), 2);
    action();
    // Flushed before descriptor 2 is put back, or buffered output of the action would miss the
    // sink.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    std::string text;
    // The copied descriptor shares its file position with sink, and the writes left it at the end.
    std::rewind(sink);
    char buffer[512];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof(buffer), sink)) > 0) text.append(buffer, n);
    std::fclose(sink);
    return text;
}

TEST(AudioDevice, TheSoundLibrariesPrintNothingOfTheirOwnWhenOpeningTheDevice)
{
    if (std::getenv("SDL_AUDIODRIVER")) GTEST_SKIP() << "the audio driver is chosen by the environment";
    AudioEngine::end();
    SimpleAudioEngine::end();
    cocos2d::AudioMixer::destroyInstance();
    // A failed ASSERT_TRUE returns from the lambda only, so stderrDuring still restores stderr.
    const std::string printed = stderrDuring([] { ASSERT_TRUE(AudioEngine::lazyInit()); });
    EXPECT_EQ(printed.find("ALSA lib"), std::string::npos) << printed;
}

} // namespace
