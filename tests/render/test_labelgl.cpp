// Labels drawn by the GL view under a private Xvfb server, read back through
// the frame grab: a TTF and a bitmap label over a LayerColor background, two
// strings that differ, the outline around the glyphs, a wrapped label, glyphs
// that reach an atlas page after its first frame.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "cocos2d.h"
#include "glscenetest.h"

using namespace cocos2d;

namespace {

// Opened from the system, so these tests need the font installed at this path.
const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

using rendertest::Rgb;

bool near(const Rgb& a, const Rgb& b, int tolerance = 3)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

const Rgb kBackground = {0, 0, 96};
const Rgb kWhite = {255, 255, 255};

class LabelGLTest : public rendertest::GLSceneTest {
protected:
    LabelGLTest() : GLSceneTest("label test") {}

    void SetUp() override
    {
        // A fatal failure in the base returns from the base only, so without this wrapper the code
        // below would go on with a scene that may not be set up.
        ASSERT_NO_FATAL_FAILURE(GLSceneTest::SetUp());
        background = LayerColor::create(Color4B(kBackground.r, kBackground.g, kBackground.b, 255));
        ASSERT_NE(background, nullptr);
        // Drawn behind the labels, which are added at order 0.
        scene->addChild(background, -10);
    }

    Label* label(const std::string& text, float x, float y)
    {
        Label* l = Label::createWithTTF(text, kDejaVu, 40);
        // With the anchor at zero, x and y are the lower left corner of the label's box, which the
        // tests rely on for their pixel positions.
        l->setAnchorPoint(Vec2::ZERO);
        l->setPosition(x, y);
        scene->addChild(l);
        return l;
    }

    // Calls fn for every pixel of the label's box.
    static void forBox(const Label* l, const std::function<void(int, int)>& fn)
    {
        // Box coordinates go to at() unchanged, so one point counts as one pixel and y runs
        // upwards. Fractions are cut off and the upper edges are left out.
        const Rect box = l->getBoundingBox();
        for (int y = static_cast<int>(box.getMinY()); y < static_cast<int>(box.getMaxY()); ++y) {
            for (int x = static_cast<int>(box.getMinX()); x < static_cast<int>(box.getMaxX()); ++x) fn(x, y);
        }
    }

    LayerColor* background = nullptr;
};

} // namespace

TEST_F(LabelGLTest, TtfAndBitmapLabelsAreDrawn)
{
    Label* ttf = label("HELLO", 100, 400);
    ASSERT_NE(ttf, nullptr);
    Label* bitmap = Label::createWithBMFont("digits.fnt", "88");
    ASSERT_NE(bitmap, nullptr);
    bitmap->setAnchorPoint(Vec2::ZERO);
    bitmap->setPosition(600, 400);
    scene->addChild(bitmap);

    Image* frame = drawAndGrab();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(near(at(frame, 20, 20), kBackground)) << at(frame, 20, 20) << ": the LayerColor";

    int white = 0;
    // A tolerance of 20 counts the solid inside of the strokes and leaves out their blended edges.
    forBox(ttf, [&](int x, int y) { white += near(at(frame, x, y), kWhite, 20) ? 1 : 0; });
    EXPECT_GT(white, 200) << "the TTF glyphs";
    EXPECT_TRUE(near(at(frame, 90, 420), kBackground)) << "left of the label";

    // The first "8": an opaque block in columns 1..6 and rows 1..10 of its
    // 8 x 12 cell, whose top is one point below the line top (414).
    EXPECT_TRUE(near(at(frame, 604, 407), kWhite)) << at(frame, 604, 407);
    // 600 + 9 + 4 = 613, the same column 4 of the cell that 604 hits in the first glyph.
    EXPECT_TRUE(near(at(frame, 613, 407), kWhite)) << "second glyph, 9 points on";
    EXPECT_TRUE(near(at(frame, 600, 407), kBackground)) << "the glyph's transparent margin";
    EXPECT_TRUE(near(at(frame, 604, 398), kBackground)) << "below the line";
}

TEST_F(LabelGLTest, TwoDifferentStringsDifferInsideTheLabelBox)
{
    Label* l = label("HELLO", 100, 300);
    ASSERT_NE(l, nullptr);
    Image* first = drawAndGrab();
    ASSERT_NE(first, nullptr);
    // Kept across the second grab, however long the view holds on to its images; the release at
    // the end balances it.
    first->retain();
    l->setString("WORLD");
    Image* second = drawAndGrab();
    ASSERT_NE(second, nullptr);

    int differing = 0, inked = 0;
    // The box is read after setString, so the box of WORLD is applied to both frames.
    forBox(l, [&](int x, int y) {
        const Rgb a = at(first, x, y), b = at(second, x, y);
        differing += near(a, b, 40) ? 0 : 1;
        inked += near(b, kBackground) ? 0 : 1;
    });
    // Without this count a blank second frame would pass, since HELLO differs from an empty
    // background too.
    EXPECT_GT(inked, 200);
    EXPECT_GT(differing, 200);
    // Outside the box nothing changed.
    EXPECT_TRUE(near(at(first, 50, 300), at(second, 50, 300)));
    first->release();
}

TEST_F(LabelGLTest, OutlineColourBordersTheGlyphPixels)
{
    Label* l = label("HO", 100, 200);
    ASSERT_NE(l, nullptr);
    l->setTextColor(Color4B(255, 255, 255, 255));
    l->enableOutline(Color4B(255, 0, 0, 255), 1);
    Image* frame = drawAndGrab();
    ASSERT_NE(frame, nullptr);

    // The ranges leave out blended edge pixels: white half over red has a green of about 128 and
    // is neither.
    auto isWhite = [](const Rgb& c) { return c.r > 235 && c.g > 235 && c.b > 235; };
    auto isRed = [](const Rgb& c) { return c.r > 200 && c.g < 50 && c.b < 50; };
    int white = 0, red = 0, whiteTouchingBackground = 0;
    forBox(l, [&](int x, int y) {
        const Rgb c = at(frame, x, y);
        if (isRed(c)) ++red;
        if (!isWhite(c)) return;
        ++white;
        for (const auto& d : {std::pair<int, int>{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
            if (near(at(frame, x + d.first, y + d.second), kBackground, 10)) ++whiteTouchingBackground;
        }
    });
    EXPECT_GT(white, 100);
    EXPECT_GT(red, 50);
    EXPECT_EQ(whiteTouchingBackground, 0) << "the outline lies between glyph and background";

    // Without the outline the glyph meets the background directly.
    l->disableEffect();
    frame = drawAndGrab();
    red = 0;
    forBox(l, [&](int x, int y) { red += isRed(at(frame, x, y)) ? 1 : 0; });
    EXPECT_EQ(red, 0);
}

TEST_F(LabelGLTest, WrappedLabelGrowsByWholeLines)
{
    Label* l = label("word", 100, 100);
    ASSERT_NE(l, nullptr);
    // Height 0 lets the height follow the text, while lines break at a width of 150.
    l->setDimensions(150, 0);
    const float lineHeight = l->getLineHeight();
    EXPECT_EQ(l->getContentSize().height, lineHeight);
    l->setString("word word word word word word");
    const int lines = l->getStringNumLines();
    EXPECT_GE(lines, 3);
    EXPECT_EQ(l->getContentSize().height, lines * lineHeight);

    Image* frame = drawAndGrab();
    ASSERT_NE(frame, nullptr);
    // Start values outside the frame: with no ink at all the span is -1 - 10000 and the last check
    // fails.
    int lowest = 10000, highest = -1;
    forBox(l, [&](int x, int y) {
        if (near(at(frame, x, y), kBackground, 10)) return;
        lowest = std::min(lowest, y);
        highest = std::max(highest, y);
        EXPECT_LT(x, 250) << "ink beyond the wrap width";
    });
    // Ink reaches into the last line.
    EXPECT_GT(highest - lowest, static_cast<int>((lines - 1) * lineHeight));
}

TEST_F(LabelGLTest, GlyphsAddedAfterTheFirstFrameDrawLikeAPageFilledAtOnce)
{
    for (int outline : {0, 2}) {
        SCOPED_TRACE("outline " + std::to_string(outline));
        // The page is drawn with two glyphs, then takes five more.
        Label* grown = label("ol", 100, 400);
        ASSERT_NE(grown, nullptr);
        if (outline) grown->enableOutline(Color4B(255, 0, 0, 255), outline);
        // This frame draws the page with only "o" and "l" in it; without it all the glyphs would
        // be there from the first frame and the case under test would not arise.
        ASSERT_NE(drawAndGrab(), nullptr);
        grown->setString("olWAVE%");
        ASSERT_NE(drawAndGrab(), nullptr);

        // A fresh atlas of the same font gets every glyph before its first frame.
        FontAtlasCache::purgeCachedData();
        // Stands 400 - 250 = 150 below the first label at the same x, so each pixel of one has its
        // partner at y - 150 in the other.
        Label* fresh = label("olWAVE%", 100, 250);
        if (outline) fresh->enableOutline(Color4B(255, 0, 0, 255), outline);
        Image* frame = drawAndGrab();
        ASSERT_NE(frame, nullptr);

        int differing = 0, inkedLate = 0;
        // Starts 30 % into the width, past the narrow "ol", so that the count covers the later
        // glyphs.
        const float lateFrom = grown->getBoundingBox().getMinX() + grown->getContentSize().width * 0.3f;
        forBox(grown, [&](int x, int y) {
            const Rgb got = at(frame, x, y), want = at(frame, x, y - 150);
            // No tolerance: both labels show the same text in the same font within one frame, so
            // they must match exactly.
            differing += (got.r != want.r || got.g != want.g || got.b != want.b) ? 1 : 0;
            if (x > lateFrom && !near(got, kBackground, 10)) ++inkedLate;
        });
        EXPECT_GT(inkedLate, 300) << "the glyphs added later are drawn";
        EXPECT_EQ(differing, 0);
        // Clears both places for the pass with the outline.
        scene->removeChild(grown);
        scene->removeChild(fresh);
    }
}
