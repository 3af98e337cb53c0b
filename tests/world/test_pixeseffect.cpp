// Effect animations on the ghost layer, driven by the manual clock: loop
// timing and hidden ticks, sounds once per loop, picture forms and blending,
// directions, offsets, late and missing pictures, refusals.
#include "effectfixture.h"
#include "logcapture.h"

using namespace worldtest;

namespace {

class PixesEffectTest : public EffectTest
{
protected:
    // Moves the game clock to ms after the given start.
    static void clockAt(int64_t startMicros, double ms)
    {
        // The clock counts microseconds, so a fraction of a millisecond survives: 33.3333 ms
        // becomes 33333. The cast drops what is below one microsecond.
        cocos2d::Clock::setManual(startMicros + int64_t(ms * 1000.0));
    }

    // The frame picks the column of the picture and the direction the row: frame 3 in direction 2
    // starts at x = 3 * CELL, y = 2 * CELL.
    static cocos2d::Rect cellRect(int frame, int dir)
    {
        return cocos2d::Rect(float(frame * CELL), float(dir * CELL), float(CELL), float(CELL));
    }
};

TEST_F(PixesEffectTest, TwelveTicksOverTenFramesMakeA400MsLoopWithTheLastTwoTicksHidden)
{
    addEffect(501, 12, sequence(10));
    PixesEffect effect(501, 7, 2, 1);
    // The file id is the effect id times 100: 501 gives 50100. The direction 2 is not added,
    // because this effect is not in the simple set.
    EXPECT_EQ(50100, effect.getFileId());
    EXPECT_EQ("effect/50100", effect.getResName());
    EXPECT_FALSE(effect.isEnd());
    const int64_t start = cocos2d::Clock::nowMicros();
    effect.attach(layer);
    ASSERT_TRUE(effect.isReady());
    EXPECT_EQ(layer, effect.getSprite()->getParent());

    cocos2d::Sprite* inner = effect.getEffectSprite();
    for (int tick = 0; tick < 12; ++tick) {
        // A tick lasts 33.3333 ms. Adding 16 ms lands near the middle of the tick, so rounding at
        // a tick border cannot change which frame is expected; tick 11 is sampled at about 382.7
        // ms.
        clockAt(start, tick * 33.3333 + 16.0);
        effect.onRender();
        SCOPED_TRACE(tick);
        EXPECT_FALSE(effect.isEnd());
        if (tick < 10) {
            EXPECT_TRUE(inner->isVisible());
            EXPECT_EQ(cellRect(tick, 2), inner->getTextureRect());
        } else {
            EXPECT_FALSE(inner->isVisible());
        }
    }
    // Twelve ticks of 33.3333 ms make 400 ms. The two samples at 399 and 401 ms enclose that end,
    // and with one loop asked for, the effect ends there.
    clockAt(start, 399.0);
    effect.onRender();
    EXPECT_FALSE(effect.isEnd());
    clockAt(start, 401.0);
    effect.onRender();
    EXPECT_TRUE(effect.isEnd());
}

TEST_F(PixesEffectTest, TheSoundIsAskedOncePerLoopAtTheFirstShownTickFromItsTick)
{
    recordCalls("play_effect_sound");
    // Tick 5 hides the effect, so the sound comes with tick 6.
    addEffect(502, 10, {0, 1, 2, 3, 4, -1, 6, 7, 8, 9}, "zap", 5);
    // The same length and loops but no sound name: a call made for this effect would push the
    // count of calls below past 3.
    addEffect(503, 10, sequence(10));
    PixesEffect sounding(502, 33, 4, 3);
    PixesEffect silent(503, 34, 4, 3);
    sounding.attach(layer);
    silent.attach(layer);
    // Three loops of ten ticks take 1000 ms, about 63 steps of 16 ms. The limit of 80 steps (1280
    // ms) stops the test if the effect never ends.
    for (int step = 1; step <= 80 && !sounding.isEnd(); ++step) {
        // A step is shorter than half a tick, so no tick is jumped over and tick 6 is the first
        // one shown after the hidden tick 5.
        cocos2d::Clock::advanceMillis(16.0);
        sounding.onRender();
        silent.onRender();
    }
    EXPECT_TRUE(sounding.isEnd());
    EXPECT_TRUE(silent.isEnd());
    const std::vector<ScriptCall> calls = callsTo("play_effect_sound");
    ASSERT_EQ(3u, calls.size());
    for (const ScriptCall& call : calls) {
        ASSERT_EQ(3u, call.args.size());
        EXPECT_EQ("zap", call.args[0].text);
        // The sound was set for tick 5, but the call carries 6, the tick at which it was really
        // asked. The last argument is the 33 given to the constructor.
        EXPECT_EQ(6.0, call.args[1].number);
        EXPECT_EQ(33.0, call.args[2].number);
    }
}

TEST_F(PixesEffectTest, AJpgIsPreferredAndDrawnAdditiveAPngAlone)
{
    addEffect(504, 3, sequence(3));
    // Effect 504 now has both a .png, written by addEffect, and a .jpg, so the choice between them
    // is tested; 505 has the .png alone.
    writePicture(50400, ".jpg");
    addEffect(505, 3, sequence(3));
    PixesEffect both(504, 0, 0, 5);
    PixesEffect pngOnly(505, 0, 0, 5);
    both.getSprite()->setPosition(100.0f, 100.0f);
    pngOnly.getSprite()->setPosition(300.0f, 100.0f);
    both.attach(layer);
    pngOnly.attach(layer);
    EXPECT_TRUE(both.isAdditive());
    EXPECT_FALSE(pngOnly.isAdditive());
    both.onRender();
    pngOnly.onRender();
    // The renderer has records for the two sprites only after a frame has been drawn, so this must
    // come before recordOf.
    frame(0.0f);

    const cocos2d::Renderer::Record* additive = recordOf(both.getEffectSprite());
    const cocos2d::Renderer::Record* plain = recordOf(pngOnly.getEffectSprite());
    ASSERT_NE(nullptr, additive);
    ASSERT_NE(nullptr, plain);
    EXPECT_EQ(770u, additive->blendFunc.src);
    // A destination factor of 1 keeps what is already drawn at full strength and adds the picture
    // to it. The plain picture must have another factor.
    EXPECT_EQ(1u, additive->blendFunc.dst);
    EXPECT_NE(std::string::npos, additive->textureKey.find("effect/50400.jpg"));
    EXPECT_NE(1u, plain->blendFunc.dst);
    EXPECT_NE(std::string::npos, plain->textureKey.find("effect/50500.png"));
}

TEST_F(PixesEffectTest, SimpleFilesAddTheDirectionAndNoDirectionEffectsUseDirectionFour)
{
    BinManager* bin = BinManager::getInstance();
    // Both sets belong to the BinManager singleton and outlive this test, so the two ids are
    // erased again at the end.
    bin->simpleSet()[506] = 1;
    bin->noDirSet()[507] = 1;
    BinManager::getInstance()->loadEffectText("506,0,3,0,1,2", false);
    // The frame table and the picture are written by hand because addEffect would name them 50600.
    // A simple effect adds its direction: 506 * 100 + 5 = 50605.
    writeTable(50605);
    writePicture(50605, ".png");
    addEffect(507, 3, sequence(3));

    PixesEffect simple(506, 0, 5, 1);
    PixesEffect noDir(507, 0, 2, 1);
    EXPECT_EQ(50605, simple.getFileId());
    EXPECT_EQ("effect/50605", simple.getResName());
    EXPECT_EQ(50700, noDir.getFileId());
    simple.attach(layer);
    noDir.attach(layer);
    simple.onRender();
    noDir.onRender();
    EXPECT_FALSE(simple.isEnd());
    // The direction still chooses the row even though it is already part of the file id. The
    // effect without directions was given 2 but must show row 4.
    EXPECT_EQ(cellRect(0, 5), simple.getEffectSprite()->getTextureRect());
    EXPECT_EQ(cellRect(0, 4), noDir.getEffectSprite()->getTextureRect());
    bin->simpleSet().erase(506);
    bin->noDirSet().erase(507);
}

TEST_F(PixesEffectTest, AnOffsetMovesTheEffectWithTheNextNewFrameAndDepthFollowsTheMap)
{
    // Ticks 0 and 1 both show frame 1 and tick 2 shows frame 2. The renders at 10, 45 and 80 ms
    // fall into these three ticks, so the second one brings no new frame.
    addEffect(508, 3, {1, 1, 2});
    PixesEffect effect(508, 0, 0, 1);
    effect.getSprite()->setPosition(96.0f, 500.0f);
    const int64_t start = cocos2d::Clock::nowMicros();
    effect.attach(layer);
    clockAt(start, 10.0);
    effect.onRender();
    cocos2d::Sprite* inner = effect.getEffectSprite();
    EXPECT_EQ(cocos2d::Vec2(24.0f, -16.0f), inner->getPosition());
    EXPECT_EQ(140, effect.getSprite()->getLocalZOrder());
    // Flipped by hand as a marker: applying a new frame must set the flip back, which the last
    // check of this test looks for.
    inner->setFlippedX(true);

    effect.setEffectOffset(cocos2d::Vec2(10.0f, 0.0f));
    clockAt(start, 45.0);
    effect.onRender();
    // Frame 1 again: nothing is applied.
    EXPECT_EQ(cocos2d::Vec2(24.0f, -16.0f), inner->getPosition());
    clockAt(start, 80.0);
    effect.onRender();
    // The offset is added to the frame's own position: 24 + 10 = 34, with y unchanged.
    EXPECT_EQ(cocos2d::Vec2(34.0f, -16.0f), inner->getPosition());
    EXPECT_FALSE(inner->isFlippedX());
}

TEST_F(PixesEffectTest, ALateTextureCatchesUpOneLoopPerFrame)
{
    addEffect(509, 12, sequence(10), "", 0, false);
    writePicture(50900, ".png", false);
    PixesEffect effect(509, 0, 0, 5);
    effect.attach(layer);
    EXPECT_FALSE(effect.isReady());
    // Without its texture the effect does not end by time.
    cocos2d::Clock::advanceMillis(1010.0);
    effect.onRender();
    EXPECT_FALSE(effect.isEnd());
    // The checks after this wait rely on the game time staying at 1010 ms while the frames run,
    // hence the frame time of 0.
    ASSERT_TRUE(
        testsupport::stepUntil([this] { frame(0.0f); }, [&] { return effect.isReady(); }, std::chrono::seconds(30)));
    // Waiting has used up no loops. They are counted down in onRender, at most one per call, even
    // when more than one loop has already passed.
    EXPECT_EQ(5, effect.getLoops());
    effect.onRender();
    EXPECT_EQ(4, effect.getLoops());
    effect.onRender();
    EXPECT_EQ(3, effect.getLoops());
    // 1010 ms is tick 6 of the third loop (800 to 1200 ms): it plays on.
    effect.onRender();
    EXPECT_EQ(3, effect.getLoops());
    EXPECT_TRUE(effect.getEffectSprite()->isVisible());
    // 1010 - 800 leaves 210 ms in the third loop, and 210 / 33.3333 is 6.3, so frame 6 is due.
    EXPECT_EQ(cellRect(6, 0), effect.getEffectSprite()->getTextureRect());
}

TEST_F(PixesEffectTest, MissingDataEndsAtConstructionMissingPicturesAtAttachABadPictureAtItsCallback)
{
    testsupport::LogCapture log;
    // A frame table but no record; a record but no frame table.
    writeTable(51000);
    BinManager::getInstance()->loadEffectText("511,0,3,0,1,2", false);
    // 510 has only the frame table, 511 only the record and 512 neither. Each must have ended as
    // soon as it is constructed.
    for (int id : {510, 511, 512}) EXPECT_TRUE(PixesEffect(id, 0, 0, 1).isEnd()) << id;
    // An id whose file id does not fit an int.
    PixesEffect huge(30000000, 0, 0, 1);
    // 30000000 * 100 is 3000000000, above the largest int, 2147483647.
    EXPECT_TRUE(huge.isEnd());
    EXPECT_TRUE(log.contains("PixesEffect::PixesEffect: effect 30000000 has no file id"));

    addEffect(513, 3, sequence(3), "", 0, false);
    PixesEffect noPicture(513, 0, 0, 1);
    // The record and the frame table are enough for construction; the absence of a picture shows
    // only when attach looks for one.
    EXPECT_FALSE(noPicture.isEnd());
    noPicture.attach(layer);
    EXPECT_TRUE(noPicture.isEnd());

    addEffect(514, 3, sequence(3), "", 0, false);
    // The file exists but cannot be decoded. So attach does not end the effect, and the failure
    // arrives in a later frame.
    testsupport::writeFile(files / "effect/51400.png", "not a picture");
    DownManager::getInstance()->setDownLoadState("effect/51400.png", 4);
    PixesEffect undecodable(514, 0, 0, 1);
    undecodable.attach(layer);
    EXPECT_FALSE(undecodable.isEnd());
    ASSERT_TRUE(
        testsupport::stepUntil([this] { frame(0.0f); }, [&] { return undecodable.isEnd(); }, std::chrono::seconds(30)));
    EXPECT_FALSE(undecodable.isReady());

    PixesEffect unattached(513, 0, 0, 1);
    unattached.attach(nullptr);
    EXPECT_TRUE(log.contains("PixesEffect::attach: no parent for effect/51300"));
}

TEST_F(PixesEffectTest, ADetachBeforeTheTextureArrivesLeavesNothingToCallBack)
{
    addEffect(515, 3, sequence(3), "", 0, false);
    writePicture(51500, ".png", false);
    auto effect = std::make_unique<PixesEffect>(515, 0, 0, 1);
    effect->attach(layer);
    // Fetched while the effect is still attached, because getSprite() returns null after detach.
    // The pointer is not used past that point.
    cocos2d::Sprite* outer = effect->getSprite();
    EXPECT_EQ(layer, outer->getParent());
    effect->detach();
    EXPECT_EQ(nullptr, effect->getSprite());
    // The effect is destroyed while its picture is still on the way. Waiting for CACHED then
    // proves that the load finished with nobody left to tell.
    effect.reset();
    ASSERT_TRUE(testsupport::stepUntil(
        [this] { frame(0.0f); },
        [] { return CacheManager::getInstance()->getCache("effect/51500.png") == CacheManager::CACHED; },
        std::chrono::seconds(30)));
    // A few more frames give a late callback the chance to run, so that a touch of the deleted
    // effect would show here.
    for (int i = 0; i < 3; ++i) frame(0.0f);
}

TEST_F(PixesEffectTest, RotationsTurnTheOuterOrTheInnerSprite)
{
    addEffect(516, 3, sequence(3));
    PixesEffect effect(516, 0, 0, 1);
    effect.setGhostRotate(30);
    // The ghost's rotation turns the outer sprite and the effect's own turns the inner one, so the
    // two angles are kept apart and neither overwrites the other.
    effect.setEffectRotate(135);
    EXPECT_EQ(30.0f, effect.getSprite()->getRotation());
    EXPECT_EQ(135.0f, effect.getEffectSprite()->getRotation());
    effect.setMapPosition(99, 2, 3);
    EXPECT_EQ(cellPixel(2, 3), effect.getSprite()->getPosition());
    effect.detach();
    // Harmless once detached.
    effect.setGhostRotate(10);
    effect.setEffectRotate(10);
    effect.setMapPosition(0, 1, 1);
    effect.onRender();
}

} // namespace
