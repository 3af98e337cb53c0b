// Labels drawn headless: layout and content size, wrapping (Latin and CJK),
// alignment, outline and colour, the fallback font, bitmap fonts.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "2d/fontatlascache.h"
#include "2d/fontfnt.h"
#include "2d/fontfreetype.h"
#include "logcapture.h"
#include "tempfolder.h"
#include "widgetfixture.h"

using namespace cocos2d;
using widgettest::kDejaVu;
using widgettest::kMicroHei;

namespace {

// Checks labels in two ways: by the sizes, line counts and names they report, and by the quads a
// headless frame records for them. A test makes a label, show() puts it in the scene and steps a
// frame, and inkBox(), quadCount() and recordsOf() read that frame back; a test that changes the
// label steps another frame() before it reads again. The font loaders beneath are tested with no
// scene: .fnt content built in memory, as text or byte by byte, goes straight to
// FontFNT::createWithData, and FontFreeType faces are asked for glyphs directly.
class LabelTest : public widgettest::WidgetTest {
protected:
    // Adds the label at (x, y) by its lower left corner and draws a frame.
    void show(Label* label, float x = 100.0f, float y = 100.0f)
    {
        // A fatal assertion returns only from the function it stands in, so this ends show() and
        // not the calling test. Tests that use the label before showing it assert for themselves.
        ASSERT_NE(label, nullptr);
        // With the anchor at the lower left, the position is the corner of the box, so tests can
        // compare ink with sums such as 100 + content height.
        label->setAnchorPoint(Vec2::ZERO);
        label->setPosition(x, y);
        // A label already in the scene keeps its parent, since a node can't be added twice. Adding
        // has to come before frame(), which drains the autorelease pool and would free a label
        // nobody holds.
        if (!label->getParent()) scene->addChild(label);
        frame();
    }

    // The world box of every quad the label drew.
    Rect inkBox(const Label* label) const
    {
        // The limits start inside out so that the first quad sets all four. With no quad drawn
        // they stay so, and the box has its right edge near -1e9 and its left at 1e9: checks like
        // "left >= 100" and "right <= 300" would then pass, so pair them with a quadCount() check.
        float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
        const auto& quads = director->getRenderer()->getVertices();
        // The batches are those of the whole frame, not of one label, so the box is the label's
        // own only while nothing else in the scene draws. Taking bl as the minimum and tr as the
        // maximum also relies on labels that are neither rotated nor flipped.
        for (const auto& batch : director->getRenderer()->getBatches()) {
            for (size_t i = batch.firstQuad; i < batch.firstQuad + batch.quadCount; ++i) {
                const auto& q = quads[i];
                minX = std::min(minX, q.bl.vertices.x);
                minY = std::min(minY, q.bl.vertices.y);
                maxX = std::max(maxX, q.tr.vertices.x);
                maxY = std::max(maxY, q.tr.vertices.y);
            }
        }
        (void)label;
        return Rect(minX, minY, maxX - minX, maxY - minY);
    }

    // Adds up all records of the label, because one label can draw several: one for each glyph
    // page, or outline and fill apart. An outlined "Ab" therefore counts 4, two outline quads and
    // two glyph quads.
    size_t quadCount(const Label* label) const
    {
        size_t n = 0;
        for (const auto& r : recordsOf(label)) n += r.quadCount;
        return n;
    }
};

TEST_F(LabelTest, SingleLineSizeFollowsTheText)
{
    Label* label = Label::createWithTTF("Hello", kDejaVu, 20);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getUsedFontPath(), kDejaVu);
    // Read from the label, as it comes from the font's metrics and not from the size asked for;
    // the later heights are multiples of it.
    const float lineHeight = label->getLineHeight();
    EXPECT_GT(lineHeight, 20.0f);
    EXPECT_LT(lineHeight, 30.0f);
    EXPECT_EQ(label->getContentSize().height, lineHeight);
    const float oneWord = label->getContentSize().width;
    EXPECT_GT(oneWord, 30.0f);

    label->setString("Hello Hello");
    // More than twice the width of one word, because the space between the two takes room although
    // it draws nothing.
    EXPECT_GT(label->getContentSize().width, oneWord * 2);
    EXPECT_EQ(label->getStringNumLines(), 1);

    label->setString("Hello\nHello\n\nHello");
    EXPECT_EQ(label->getStringNumLines(), 4);
    // The width is that of the widest line, here one "Hello", and the empty third line takes a
    // full line height: three words and one gap make four lines.
    EXPECT_EQ(label->getContentSize(), Size(oneWord, 4 * lineHeight));

    label->setString("");
    EXPECT_EQ(label->getContentSize(), Size::ZERO);
    // An empty text has no lines at all, not one empty line, which is why its height is zero too.
    EXPECT_EQ(label->getStringNumLines(), 0);
}

TEST_F(LabelTest, WrappedLabelGrowsByWholeLines)
{
    // A width of 200 with a height of 0 fixes the wrap width and leaves the height to follow the
    // text.
    Label* label = Label::createWithTTF("", kDejaVu, 18, Size(200, 0));
    ASSERT_NE(label, nullptr);
    const float lineHeight = label->getLineHeight();
    std::string text;
    float previous = 0.0f;
    int grew = 0;
    for (int words = 1; words <= 40; ++words) {
        text += words == 1 ? "word" : " word";
        label->setString(text);
        const Size size = label->getContentSize();
        EXPECT_EQ(size.width, 200.0f);
        const float lines = size.height / lineHeight;
        // Compared exactly, with no tolerance: the height has to be a whole multiple of the line
        // height, or labels stacked by height would drift.
        EXPECT_EQ(lines, std::floor(lines)) << words << " words";
        EXPECT_EQ(static_cast<int>(lines), label->getStringNumLines());
        // One more short word may leave the height alone or add a single line. The first word goes
        // from 0 to one line, so it counts as growth as well, and grew ends up equal to the number
        // of lines.
        EXPECT_TRUE(size.height == previous || size.height == previous + lineHeight) << words << " words";
        if (size.height > previous) ++grew;
        previous = size.height;
    }
    EXPECT_GE(grew, 5);

    // Every glyph lies inside the wrap width and the laid-out height.
    show(label);
    // The label's corner is at (100, 100) and it wraps at 200, so the ink has to end by x = 300.
    const Rect ink = inkBox(label);
    EXPECT_GE(ink.getMinX(), 100.0f);
    EXPECT_LE(ink.getMaxX(), 300.0f);
    EXPECT_GE(ink.getMinY(), 100.0f - 1.0f);
    EXPECT_LE(ink.getMaxY(), 100.0f + label->getContentSize().height);
    // "word" has four glyphs; spaces draw nothing.
    EXPECT_EQ(quadCount(label), 40u * 4u);
}

TEST_F(LabelTest, ChineseTextWrapsBetweenCharacters)
{
    // Twelve CJK characters and no space: the line breaks between characters.
    const std::string text = "你好世界你好世界你好世界";
    Label* label = Label::createWithTTF(text, kMicroHei, 20);
    ASSERT_NE(label, nullptr);
    // Length is counted in characters, not bytes: these twelve take 36 bytes in UTF-8.
    EXPECT_EQ(label->getStringLength(), 12);
    EXPECT_EQ(label->getStringNumLines(), 1);
    const float oneLine = label->getContentSize().width;

    // A third of the line is four of the twelve characters. Rounding up and adding one leaves room
    // for the fourth despite fractions, but not for a fifth, so the text falls into lines of 4, 4
    // and 4.
    label->setMaxLineWidth(std::ceil(oneLine / 3.0f) + 1.0f);
    EXPECT_EQ(label->getStringNumLines(), 3);
    EXPECT_EQ(label->getContentSize().height, 3 * label->getLineHeight());
    show(label);
    EXPECT_EQ(quadCount(label), 12u);
    EXPECT_LE(inkBox(label).getMaxX(), 100.0f + label->getMaxLineWidth());
}

TEST_F(LabelTest, CharactersTheFontLacksAreDrawnFromTheFallbackFonts)
{
    // DejaVu Sans has no Chinese: the two characters come from the CJK font,
    // on the same baseline. A plane-16 private-use character no installed
    // font has takes no room.
    const std::string noFont = "\xf4\x8f\xbf\xbd";
    Label* mixed = Label::createWithTTF("A你好B" + noFont, kDejaVu, 20);
    Label* latin = Label::createWithTTF("AB", kDejaVu, 20);
    ASSERT_NE(mixed, nullptr);
    ASSERT_NE(latin, nullptr);
    EXPECT_EQ(mixed->getUsedFontPath(), kDejaVu);
    // The two Chinese characters must each add a good part of their 20 pixels; a missing-glyph gap
    // or a dropped character would fall short of 15 apiece.
    EXPECT_GT(mixed->getContentSize().width, latin->getContentSize().width + 2 * 15.0f);
    // The line height stays that of the label's own font, even though taller fallback glyphs stand
    // on the line.
    EXPECT_EQ(mixed->getContentSize().height, latin->getContentSize().height);
    show(mixed);
    // Four quads for five characters: A, the two Chinese ones and B. The character without a glyph
    // leaves none.
    EXPECT_EQ(quadCount(mixed), 4u);
    const Rect ink = inkBox(mixed);
    EXPECT_GE(ink.getMinY(), 100.0f - 1.0f);
    EXPECT_LE(ink.getMaxY(), 100.0f + mixed->getContentSize().height + 1.0f);
}

TEST_F(LabelTest, AWordLongerThanTheWidthIsCut)
{
    // There is no space to break at, so the break has to fall inside the word. The 26 quads below
    // show that cutting it loses no letter, and 160 is the label's left edge at 100 plus the width
    // of 60.
    Label* label = Label::createWithTTF("abcdefghijklmnopqrstuvwxyz", kDejaVu, 20, Size(60, 0));
    ASSERT_NE(label, nullptr);
    EXPECT_GT(label->getStringNumLines(), 3);
    show(label);
    EXPECT_EQ(quadCount(label), 26u);
    EXPECT_LE(inkBox(label).getMaxX(), 160.0f);
}

TEST_F(LabelTest, AlignmentsPlaceTheTextInTheBox)
{
    struct Case {
        TextHAlignment h;
        TextVAlignment v;
        float expectLeft;    // ink left edge minus box left, roughly
        float expectBottom;  // ink bottom minus box bottom, roughly
    };
    Label* probe = Label::createWithTTF("MM", kDejaVu, 20);
    ASSERT_NE(probe, nullptr);
    // Both numbers are copied out now, since the probe never joins the scene and the first frame()
    // in the loop drains the pool that holds it.
    const float textW = probe->getContentSize().width;
    const float lineH = probe->getLineHeight();
    // The offsets follow from the 300 x 200 box: what the text leaves free is put to its right,
    // split in half, or put to its left. Heights count from the bottom, so text at the top has its
    // line's lower edge at 200 - lineH.
    const Case cases[] = {
        {TextHAlignment::LEFT, TextVAlignment::TOP, 0.0f, 200.0f - lineH},
        {TextHAlignment::CENTER, TextVAlignment::CENTER, (300.0f - textW) / 2, (200.0f - lineH) / 2},
        {TextHAlignment::RIGHT, TextVAlignment::BOTTOM, 300.0f - textW, 0.0f},
    };
    for (const Case& c : cases) {
        Label* label = Label::createWithTTF("MM", kDejaVu, 20, Size(300, 200), c.h, c.v);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getContentSize(), Size(300, 200));
        show(label);
        const Rect ink = inkBox(label);
        // The slack covers the difference between line box and ink: a few pixels of side bearing
        // across, and up to half a line upwards, because an M stands on the baseline and not on
        // the lower edge of the line.
        EXPECT_NEAR(ink.getMinX() - 100.0f, c.expectLeft, 4.0f) << static_cast<int>(c.h);
        EXPECT_NEAR(ink.getMinY() - 100.0f, c.expectBottom, lineH / 2) << static_cast<int>(c.v);
        // Taken out before the next case, as inkBox() measures everything in the frame and would
        // join the two labels.
        label->removeFromParent();
    }
}

TEST_F(LabelTest, OutlineIsDrawnUnderTheGlyphsInOneBatch)
{
    Label* label = Label::createWithTTF("Ab", kDejaVu, 20);
    ASSERT_NE(label, nullptr);
    const float plainHeight = label->getContentSize().height;
    label->setTextColor(Color4B(255, 255, 255, 255));
    label->enableOutline(Color4B(255, 0, 0, 255), 1);
    EXPECT_EQ(label->getOutlineSize(), 1);
    // The outline adds a pixel above and below every line.
    EXPECT_EQ(label->getContentSize().height, plainHeight + 2);
    show(label);

    const auto drawn = recordsOf(label);
    // One record for each layer, in drawing order, each with a quad for both letters. Swapping
    // them would paint the outline over the text.
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].texture, drawn[1].texture);
    EXPECT_EQ(drawn[0].quadCount, 2u);
    EXPECT_EQ(drawn[1].quadCount, 2u);
    EXPECT_EQ(drawn[0].quad.tl.colors, Color4B(255, 0, 0, 255)) << "outline first";
    EXPECT_EQ(drawn[1].quad.tl.colors, Color4B(255, 255, 255, 255));
    // Outline and glyph share their box.
    EXPECT_EQ(drawn[0].quad.tl.vertices, drawn[1].quad.tl.vertices);
    // Two records but a single draw: the layers use the same texture, so the renderer can merge
    // them. Keeping outline glyphs on a texture of their own would break this.
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 1u);

    label->disableEffect();
    frame();
    EXPECT_EQ(recordsOf(label).size(), 1u);
    EXPECT_EQ(label->getContentSize().height, plainHeight);
}

TEST_F(LabelTest, TextColourNodeColourAndOpacityMultiply)
{
    Label* label = Label::createWithTTF("x", kDejaVu, 20);
    ASSERT_NE(label, nullptr);
    // The three factors work out by channel: red 200 x 255/255 = 200, green 100 x 0/255 = 0, blue
    // 50 x 255/255 = 50, alpha 255 x 128/255 = 128. Premultiplying then gives 200 x 128/255 = 100
    // and 50 x 128/255 = 25, rounded down.
    label->setTextColor(Color4B(200, 100, 50, 255));
    label->setColor(Color3B(255, 0, 255));
    label->setOpacity(128);
    show(label);
    const auto drawn = recordsOf(label);
    ASSERT_EQ(drawn.size(), 1u);
    // (200, 0, 50) at alpha 128, premultiplied.
    EXPECT_EQ(drawn[0].quad.tl.colors, Color4B(100, 0, 25, 128));
    // The blend has to match the colours: they already carry the alpha, and a blend that
    // multiplied by it again would draw the text too dark.
    EXPECT_EQ(drawn[0].blendFunc, BlendFunc::ALPHA_PREMULTIPLIED);
}

TEST_F(LabelTest, LabelsOfOneFontShareOneAtlasTexture)
{
    // Each is added before the next frame drains the autorelease pool.
    Label* a = Label::createWithTTF("abc", kDejaVu, 16);
    show(a, 10, 10);
    Label* b = Label::createWithTTF("xyz", kDejaVu, 16);
    show(b, 10, 50);
    // Same letters and font file but one size up: the size is part of what picks an atlas, so this
    // label must get another texture.
    Label* c = Label::createWithTTF("abc", kDejaVu, 17);
    show(c, 10, 90);
    const auto ra = recordsOf(a), rb = recordsOf(b), rc = recordsOf(c);
    ASSERT_EQ(ra.size(), 1u);
    ASSERT_EQ(rb.size(), 1u);
    ASSERT_EQ(rc.size(), 1u);
    EXPECT_EQ(ra[0].texture, rb[0].texture);
    EXPECT_NE(ra[0].texture, rc[0].texture);
    // Premultiplied white: colour channels equal alpha everywhere.
    const auto& pixels = ra[0].texture->getPixels();
    ASSERT_FALSE(pixels.empty()) << "headless: the atlas keeps its pixels";
    bool inked = false;
    // Four bytes to a pixel, red first and alpha last. A mismatch stops the test at once instead
    // of reporting a failure for pixel after pixel.
    for (size_t i = 0; i < pixels.size(); i += 4) {
        ASSERT_EQ(pixels[i], pixels[i + 3]);
        // A blank page would pass the comparison above with zeros throughout, so at least one
        // fully covered pixel has to be seen as well.
        inked = inked || pixels[i + 3] == 255;
    }
    EXPECT_TRUE(inked);
}

TEST_F(LabelTest, GlyphsBeyondTheFirstPageGoOnAFullPage)
{
    // Sixty different common Chinese characters at 40 pixels do not fit the
    // low first page; the rest go on a second, full-size page, each drawn
    // (wrapped, so that every line is on the screen).
    const std::string text = "的一是不了人我在有他这为之大来以个中上们到说国和地也子时道出"
                             "而要于就下得可你年生自会那后能对着事其里所去行过家十用发天如";
    Label* label = Label::createWithTTF(text, kMicroHei, 40, Size(400, 0));
    ASSERT_NE(label, nullptr);
    show(label, 0, 100);
    EXPECT_EQ(quadCount(label), 60u);
    // Collects the different textures in the order the label first draws from them. The size
    // checks below depend on that order: the low page comes first.
    std::vector<Texture2D*> pages;
    for (const auto& r : recordsOf(label)) {
        if (std::find(pages.begin(), pages.end(), r.texture) == pages.end()) pages.push_back(r.texture);
    }
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0]->getContentSizeInPixels(), Size(FontAtlas::PAGE_SIZE, FontAtlas::FIRST_PAGE_HEIGHT));
    EXPECT_EQ(pages[1]->getContentSizeInPixels(), Size(FontAtlas::PAGE_SIZE, FontAtlas::PAGE_SIZE));
    for (Texture2D* page : pages) {
        const auto& pixels = page->getPixels();
        // A byte of 255 somewhere shows that glyph pixels were written to this page and not only
        // that it was allocated.
        EXPECT_NE(std::count(pixels.begin(), pixels.end(), 255), 0) << "glyphs reached the page";
    }
}

TEST_F(LabelTest, MissingFontFallsBackAndIsLoggedOncePerName)
{
    testsupport::LogCapture capture;
    Label* first = Label::create("abc", "fonts/missing-a.ttf", 20, Size::ZERO, TextHAlignment::LEFT,
                                 TextVAlignment::TOP);
    // The same missing name at another size and through another factory: it is the name that
    // decides whether a line is logged, so these three labels leave one line for each of the two
    // names.
    Label* second = Label::createWithTTF("abc", "fonts/missing-a.ttf", 24);
    Label* other = Label::createWithTTF("abc", "fonts/missing-b.ttf", 20);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(first->getUsedFontPath(), FontAtlasCache::getFallbackFontFile());
    // The config keeps the name that was asked for while getUsedFontPath() tells what was really
    // loaded; only the second shows the fallback.
    EXPECT_EQ(first->getTTFConfig().fontFilePath, "fonts/missing-a.ttf");
    EXPECT_GT(first->getContentSize().width, 0.0f);
    int a = 0, b = 0;
    for (const std::string& line : capture.lines()) {
        if (line.find("missing-a.ttf") != std::string::npos) ++a;
        if (line.find("missing-b.ttf") != std::string::npos) ++b;
    }
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
}

TEST_F(LabelTest, BadFontSizeGivesNoLabel)
{
    testsupport::LogCapture capture;
    // Unlike a missing font file, which falls back, a size of zero or less has no substitute and
    // gives no label.
    EXPECT_EQ(Label::createWithTTF("abc", kDejaVu, 0), nullptr);
    EXPECT_EQ(Label::createWithTTF("abc", kDejaVu, -3), nullptr);
    EXPECT_TRUE(capture.contains("font size"));
    Label* label = Label::createWithTTF("abc", kDejaVu, 20);
    ASSERT_NE(label, nullptr);
    label->setSystemFontSize(0);
    EXPECT_EQ(label->getSystemFontSize(), 20.0f) << "a refused size leaves the label as it was";
}

TEST_F(LabelTest, FileThatIsNoFontFallsBackToo)
{
    testsupport::LogCapture capture;
    // The file exists but holds an image, so the failure comes when it is opened as a font rather
    // than when it is looked up. Both end in the fallback font and a log line.
    Label* label = Label::createWithTTF("abc", "digits.png", 20);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getUsedFontPath(), FontAtlasCache::getFallbackFontFile());
    EXPECT_TRUE(capture.contains("digits.png"));
}

TEST_F(LabelTest, DefaultFallbackIsTheChineseCapableFont)
{
    EXPECT_EQ(FontAtlasCache::getFallbackFontFile(), kMicroHei);
    Label* label = Label::create();
    ASSERT_NE(label, nullptr);
    // No font is named for this label, so a quad for each of the two characters shows that the
    // default can draw Chinese.
    label->setString("中文");
    show(label);
    EXPECT_EQ(quadCount(label), 2u);
}

// --- bitmap fonts ---------------------------------------------------------------------

TEST_F(LabelTest, BitmapLabelDrawsOneQuadPerGlyphFromThePage)
{
    Label* label = Label::createWithBMFont("digits.fnt", "-120");
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isBMFont());
    // Four glyphs that each advance 9 make 36, and 14 is the line height of the font.
    EXPECT_EQ(label->getContentSize(), Size(36, 14));
    show(label, 100, 100);
    const auto drawn = recordsOf(label);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].textureKey, widgettest::kData + "digits.png");
    EXPECT_EQ(drawn[0].quadCount, 4u);
    // "-" is the eleventh cell (x 80) of the 128 x 16 page; one pixel below the line top.
    const auto& q = drawn[0].quad;
    // The line's top is at 100 + 14 = 114. One pixel down gives 113, and the glyph's height of 12
    // puts its lower edge at 101.
    EXPECT_EQ(q.tl.vertices, Vec3(100, 113, 0));
    EXPECT_EQ(q.br.vertices, Vec3(108, 101, 0));
    EXPECT_FLOAT_EQ(q.tl.texCoords.u, 80.0f / 128.0f);
    // Texture v runs downwards from the top of the page, so the top of the glyph has v = 0 and its
    // bottom 12/16.
    EXPECT_FLOAT_EQ(q.tl.texCoords.v, 0.0f);
    EXPECT_FLOAT_EQ(q.br.texCoords.u, 88.0f / 128.0f);
    EXPECT_FLOAT_EQ(q.br.texCoords.v, 12.0f / 16.0f);
    EXPECT_EQ(drawn[0].position, Vec2(100, 101));
    // The record's size is that of the ink, not of the layout: the last glyph starts at 3 x 9 = 27
    // and is 8 wide, so the ink ends at 35, one short of the content width of 36.
    EXPECT_EQ(drawn[0].size, Size(35, 12));
}

TEST_F(LabelTest, BitmapLabelAppliesKerningAndSkipsUnknownCharacters)
{
    Label* label = Label::createWithBMFont("digits.fnt", "11");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getContentSize().width, 16.0f);  // 9 + 9 - 2
    label->setString("1x1");                         // no 'x' in the font
    // The unknown character takes no room, yet it still parts the two ones: no kerning applies
    // across it, so the width is 9 + 9 = 18 and not 16.
    EXPECT_EQ(label->getContentSize().width, 18.0f);
    show(label);
    EXPECT_EQ(quadCount(label), 2u);
    // Text colour and outline are TTF features; the node colour applies.
    label->setColor(Color3B(255, 0, 0));
    label->enableOutline(Color4B::BLACK, 1);
    frame();
    const auto drawn = recordsOf(label);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].quad.tl.colors, Color4B(255, 0, 0, 255));
}

TEST_F(LabelTest, MissingBitmapFontGivesNull)
{
    testsupport::LogCapture capture;
    // A bitmap font has no fallback as a TTF has, so callers must be ready for null.
    EXPECT_EQ(Label::createWithBMFont("fonts/nothere.fnt", "1"), nullptr);
    EXPECT_TRUE(capture.contains("fonts/nothere.fnt"));
}

TEST_F(LabelTest, AFontFoundInAFrameIsNotLookedUpAgainUntilTheFrameEndsOrThePathsChange)
{
    testsupport::TempFolder ahead("quenmar-font-ahead");
    testsupport::TempFolder behind("quenmar-font-behind");
    const std::string fnt = testsupport::readFile(widgettest::kData + "digits.fnt");
    ASSERT_FALSE(fnt.empty());
    for (const auto* folder : {&ahead, &behind}) {
        // The page image lies in both folders, so whichever n.fnt is found has its page beside it.
        testsupport::writeFile(*folder / "digits.png", testsupport::readFile(widgettest::kData + "digits.png"));
    }
    FileUtils* files = FileUtils::getInstance();
    files->setSearchPaths({ahead.path(), behind.path()});

    // Not found: asked again, so a font downloaded meanwhile is found at once.
    EXPECT_EQ(FontAtlasCache::resolveFontFile("n.fnt"), "");
    testsupport::writeFile(behind / "n.fnt", fnt);
    EXPECT_EQ(FontAtlasCache::resolveFontFile("n.fnt"), behind / "n.fnt");

    // Found: kept for the frame, looked up again in the next one.
    testsupport::writeFile(ahead / "n.fnt", fnt);
    // The folder searched first now has the file too, so a new lookup would answer with that one.
    // Getting the old path shows that the answer was remembered.
    EXPECT_EQ(FontAtlasCache::resolveFontFile("n.fnt"), behind / "n.fnt");
    frame();
    EXPECT_EQ(FontAtlasCache::resolveFontFile("n.fnt"), ahead / "n.fnt");

    // A change of the search paths or the root counts at once.
    files->setSearchPaths({behind.path()});
    // No frame() comes between, so it must be the change of paths itself that drops the remembered
    // answer.
    EXPECT_EQ(FontAtlasCache::resolveFontFile("n.fnt"), behind / "n.fnt");
    // FileUtils is one shared instance, so the root is saved here and put back below; otherwise
    // later tests would look for their files in a temporary folder.
    const std::string root = files->getDefaultResourceRootPath();
    files->setSearchPaths({"fonts-here/"});
    testsupport::writeFile(ahead / "fonts-here/n.fnt", fnt);
    EXPECT_EQ(FontAtlasCache::resolveFontFile("n.fnt"), "");
    // Only the root changes here. The relative search path "fonts-here/" is joined to it, so the
    // same name now leads into the first folder.
    files->setDefaultResourceRootPath(ahead.path());
    EXPECT_EQ(FontAtlasCache::resolveFontFile("n.fnt"), ahead / "fonts-here/n.fnt");
    files->setDefaultResourceRootPath(root);

    // A font that goes away is missed from the next frame on.
    files->setSearchPaths({ahead.path(), behind.path()});
    EXPECT_NE(Label::createWithBMFont("n.fnt", "1"), nullptr);
    // Both copies have to go, or the second search path would still supply the font.
    std::filesystem::remove(ahead / "n.fnt");
    std::filesystem::remove(behind / "n.fnt");
    frame();
    EXPECT_EQ(Label::createWithBMFont("n.fnt", "1"), nullptr);
}

// --- the .fnt parser -------------------------------------------------------------------

const char* kCommon = "common lineHeight=20 base=16 scaleW=64 scaleH=32 pages=1\n";

TEST(FontFreeType, FacesOfOneFileAtTwoSizesKeepTheirOwnSize)
{
    // The faces share the opened file; each must draw and kern at its own
    // size whichever was made or used last.
    FontFreeType* small = FontFreeType::create(kDejaVu, 16, 0);
    ASSERT_NE(small, nullptr);
    const std::u32string chars = U"WgA%";
    std::vector<FontFreeType::Glyph> before(chars.size());
    // Taken before the larger face exists, as the reference for what the small one draws when
    // nothing has touched the shared file.
    for (size_t i = 0; i < chars.size(); ++i) ASSERT_TRUE(small->renderGlyph(chars[i], before[i]));
    const int kerningBefore = small->getKerning(U'A', U'V');

    FontFreeType* large = FontFreeType::create(kDejaVu, 40, 1);
    ASSERT_NE(large, nullptr);
    EXPECT_LT(small->getLineHeight(), large->getLineHeight());
    for (size_t i = 0; i < chars.size(); ++i) {
        SCOPED_TRACE(static_cast<int>(chars[i]));
        FontFreeType::Glyph big, again;
        ASSERT_TRUE(large->renderGlyph(chars[i], big));
        // The order matters: the large face has just been used, so the small one has to set its
        // own size again before it draws. A size left over from the other face would show in the
        // height, the advance or the pixels.
        ASSERT_TRUE(small->renderGlyph(chars[i], again));
        // The sizes are 16 and 40, a factor of 2.5, so twice the height leaves room for rounding.
        EXPECT_GT(big.height, before[i].height * 2);
        EXPECT_EQ(again.width, before[i].width);
        EXPECT_EQ(again.height, before[i].height);
        EXPECT_EQ(again.advance, before[i].advance);
        EXPECT_EQ(again.fill, before[i].fill);
    }
    // Kerning between A and V is negative, pulling them together, so more kerning means a smaller
    // number.
    EXPECT_LT(large->getKerning(U'A', U'V'), kerningBefore) << "wider kerning at the larger size";
    EXPECT_EQ(small->getKerning(U'A', U'V'), kerningBefore);
}

TEST(FontFNTParse, TextFormRefusesBadFiles)
{
    struct Case {
        const char* name;
        std::string content;
        bool parses;
    };
    // Each refused row has one defect beside the valid one. With pages=1 the only page id is 0, so
    // id 3 is out of range, and a page count without a matching page line is refused as well.
    const Case cases[] = {
        {"valid", std::string(kCommon) + "page id=0 file=\"p.png\"\nchar id=65 x=0 y=0 width=8 height=8\n", true},
        {"no common line", "page id=0 file=\"p.png\"\n", false},
        {"not a font at all", "\x89PNG\r\n garbage", false},
        {"page id out of range", std::string(kCommon) + "page id=3 file=\"p.png\"\n", false},
        {"page not named", kCommon, false},
        {"page outside the folder", std::string(kCommon) + "page id=0 file=\"../secret.png\"\n", false},
        {"absolute page path", std::string(kCommon) + "page id=0 file=\"/etc/p.png\"\n", false},
        {"zero pages", "common lineHeight=20 base=16 scaleW=64 scaleH=32 pages=0\n", false},
        {"forged page count", "common lineHeight=20 base=16 scaleW=64 scaleH=32 pages=99999999\n", false},
        {"bad number", "common lineHeight=2x0 base=16 scaleW=64 scaleH=32 pages=1\n", false},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so that a message from an earlier row can't stand in for a
        // missing one.
        testsupport::LogCapture capture;
        FontFNT* font = FontFNT::createWithData(c.content, "/fonts/test.fnt");
        EXPECT_EQ(font != nullptr, c.parses) << c.name;
        if (!c.parses) {
            EXPECT_FALSE(capture.lines().empty()) << c.name << ": refused silently";
        }
    }
}

TEST(FontFNTParse, TextFormReadsCharactersAndDropsBadOnes)
{
    const std::string content = std::string(kCommon) +
                                "page id=0 file=\"sub/p.png\"\r\n"
                                "char id=65 x=8 y=4 width=8 height=10 xoffset=-1 yoffset=2 xadvance=9 page=0\r\n"
                                "char id=66 x=60 y=0 width=8 height=8 page=0\r\n"   // past the page's right edge
                                "char id=67 x=0 y=0 width=8 height=8 page=1\r\n"    // no page 1
                                "char id=20320 x=16 y=0 width=16 height=16 xadvance=17\r\n"
                                "kerning first=65 second=20320 amount=-3\r\n";
    // The content comes from memory; the path gives the folder that page names are joined to,
    // which is how sub/p.png becomes /fonts/sub/p.png.
    FontFNT* font = FontFNT::createWithData(content, "/fonts/test.fnt");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->getLineHeight(), 20);
    EXPECT_EQ(font->getBase(), 16);
    ASSERT_EQ(font->getPages().size(), 1u);
    EXPECT_EQ(font->getPages()[0], "/fonts/sub/p.png");
    // Two of the four characters are left. A bad character is dropped by itself and the font still
    // loads, whereas a bad page refuses the whole file. B is dropped because 60 + 8 = 68 passes
    // the page width of 64.
    EXPECT_EQ(font->getChars().size(), 2u);
    const FontFNT::Char* a = font->getChar(U'A');
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->x, 8);
    EXPECT_EQ(a->y, 4);
    EXPECT_EQ(a->xOffset, -1);
    EXPECT_EQ(a->yOffset, 2);
    EXPECT_EQ(a->xAdvance, 9);
    EXPECT_EQ(font->getChar(U'B'), nullptr);
    EXPECT_EQ(font->getChar(U'C'), nullptr);
    // Character ids are code points: 20320 is U+4F60, the character asked for here.
    EXPECT_NE(font->getChar(U'你'), nullptr);
    EXPECT_EQ(font->getKerning(U'A', U'你'), -3);
    // Kerning belongs to an ordered pair, so the reverse order has none.
    EXPECT_EQ(font->getKerning(U'你', U'A'), 0);
}

// Low byte first: 18 becomes 12 00 in hex. Negative values are passed as their 16-bit pattern, so
// 0xFFFF stands for -1.
std::string le16(int v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string le32(uint32_t v) { return le16(static_cast<int>(v & 0xFFFF)) + le16(static_cast<int>(v >> 16)); }
// One type byte, a four-byte length and the body. The length counts the body alone, so a block
// takes five bytes more than it says.
std::string block(int type, const std::string& body) { return std::string(1, static_cast<char>(type)) + le32(static_cast<uint32_t>(body.size())) + body; }

// Builds a small but complete binary font of 100 bytes: the 4-byte signature, then blocks 1 to 5
// with bodies of 20, 15, 6, 20 and 10 bytes. The truncation test picks its cuts from this layout,
// so a change here moves what they hit.
std::string binaryFont()
{
    const std::string common = le16(18) + le16(14) + le16(64) + le16(32) + le16(1) + std::string(5, '\0');
    // The closing zero is added by hand because building a string from a literal leaves its
    // terminator out, and page names in this block are zero-terminated.
    const std::string pages = std::string("p.png") + '\0';
    const std::string ch = le32(U'7') + le16(4) + le16(2) + le16(6) + le16(9) + le16(0xFFFF) + le16(1) + le16(7) +
                           std::string(1, '\0') + std::string(1, '\x0f');
    return std::string("BMF\x03", 4) + block(1, std::string(20, '\0')) + block(2, common) + block(3, pages) +
           block(4, ch) + block(5, le32(U'7') + le32(U'7') + le16(0xFFFE));
}

TEST(FontFNTParse, BinaryFormIsReadAndCheckedForTruncation)
{
    const std::string content = binaryFont();
    FontFNT* font = FontFNT::createWithData(content, "/fonts/bin.fnt");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->getLineHeight(), 18);
    EXPECT_EQ(font->getBase(), 14);
    EXPECT_EQ(font->getPages(), std::vector<std::string>{"/fonts/p.png"});
    const FontFNT::Char* seven = font->getChar(U'7');
    ASSERT_NE(seven, nullptr);
    EXPECT_EQ(seven->x, 4);
    EXPECT_EQ(seven->height, 9);
    // Stored as 0xFFFF, so this passes only if offsets are read as signed; the kerning of -2
    // below, stored as 0xFFFE, tests the same.
    EXPECT_EQ(seven->xOffset, -1);
    EXPECT_EQ(seven->xAdvance, 7);
    EXPECT_EQ(font->getKerning(U'7', U'7'), -2);

    testsupport::LogCapture capture;
    // The cuts end in three different places: 5 leaves the first block's type without its length,
    // 20 ends inside that block's body, and size - 3 leaves 7 of the 10 bytes of the kerning
    // record.
    for (size_t cut : {size_t(5), size_t(20), content.size() - 3}) {
        EXPECT_EQ(FontFNT::createWithData(content.substr(0, cut), "/fonts/bin.fnt"), nullptr) << cut;
    }
    std::string version2 = content;
    // The fourth byte is the format version. The rest stays whole, so the version alone must cause
    // the refusal.
    version2[3] = 2;
    EXPECT_EQ(FontFNT::createWithData(version2, "/fonts/bin.fnt"), nullptr);
}

// A later common line or block would shrink the page under characters
// already checked against it: such a file is refused.
TEST(FontFNTParse, ASecondCommonLineOrBlockIsRefused)
{
    testsupport::LogCapture capture;
    // The character at (40, 40) fits the 64 x 64 page of the first line but lies far outside the 4
    // x 4 page of the second.
    const std::string text = "common lineHeight=20 base=16 scaleW=64 scaleH=64 pages=1\n"
                             "page id=0 file=\"p.png\"\n"
                             "char id=65 x=40 y=40 width=8 height=8 page=0\n"
                             "common lineHeight=20 base=16 scaleW=4 scaleH=4 pages=1\n";
    EXPECT_EQ(FontFNT::createWithData(text, "/fonts/twice.fnt"), nullptr);
    // The message is checked along with the null, so that a refusal for some other reason doesn't
    // pass.
    EXPECT_TRUE(capture.contains("FontFNT: /fonts/twice.fnt: a second common line"));

    const std::string common = le16(18) + le16(14) + le16(4) + le16(4) + le16(1) + std::string(5, '\0');
    // The extra block goes after all the others, when the character at (4, 2) has already been
    // accepted against a page of 64 x 32.
    const std::string binary = binaryFont() + block(2, common);
    EXPECT_EQ(FontFNT::createWithData(binary, "/fonts/twice.fnt"), nullptr);
    EXPECT_TRUE(capture.contains("FontFNT: /fonts/twice.fnt: a second common block"));
}

} // namespace

TEST_F(LabelTest, AFullyTransparentLabelIsLeftOutOnlyWhereItWouldChangeNoPixel)
{
    // Records only: the pixels of a transparent quad under these blends are
    // the frame as it was; under (ONE, ONE) or a program of its own they are not.
    GLProgram* own = GLProgram::createWithFragmentSource("#version 120\nvarying vec2 v_texCoord;\nvoid main() { "
                                                         "gl_FragColor = vec4(cc_texel(v_texCoord).rgb, 1.0); }\n");
    ASSERT_NE(own, nullptr);
    // The program is autoreleased and the frames in the loop drain the pool, so the test holds it
    // until the last case is done.
    own->retain();
    GLProgram* grey = GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_GRAYSCALE);
    struct Case {
        const char* what;
        bool bitmap;
        GLubyte opacity;
        BlendFunc blend;
        GLProgram* program;
        bool drawn;
    };
    // A label is left out only if three things hold: opacity exactly 0, a blend in which zero
    // alpha leaves the frame unchanged, and a program known to keep alpha at zero. The last two
    // rows each break one of these at opacity 0, and the second row breaks the opacity alone.
    const Case cases[] = {
        {"TTF at opacity 0", false, 0, BlendFunc::ALPHA_PREMULTIPLIED, nullptr, false},
        {"TTF at opacity 1", false, 1, BlendFunc::ALPHA_PREMULTIPLIED, nullptr, true},
        {"bitmap at opacity 0", true, 0, BlendFunc::ALPHA_PREMULTIPLIED, nullptr, false},
        {"non-premultiplied blend", true, 0, BlendFunc::ALPHA_NON_PREMULTIPLIED, nullptr, false},
        {"additive blend", false, 0, BlendFunc::ADDITIVE, nullptr, false},
        {"grey program", false, 0, BlendFunc::ALPHA_PREMULTIPLIED, grey, false},
        {"(ONE, ONE) adds the colour", true, 0, BlendFunc{blend::ONE, blend::ONE}, nullptr, true},
        {"a program of its own", false, 0, BlendFunc::ALPHA_PREMULTIPLIED, own, true},
    };
    for (const Case& c : cases) {
        // Takes the previous case's label out of the scene so that each case draws alone.
        scene->removeAllChildren();
        Label* label =
            c.bitmap ? Label::createWithBMFont("digits.fnt", "120") : Label::createWithTTF("Player7", kDejaVu, 14);
        ASSERT_NE(label, nullptr) << c.what;
        label->setBlendFunc(c.blend);
        // A null program in the table means that the label keeps the one it was made with.
        if (c.program) label->setGLProgram(c.program);
        label->setOpacity(c.opacity);
        show(label);
        EXPECT_EQ(!recordsOf(label).empty(), c.drawn) << c.what;
        // Faded in again, it is drawn with the colours of its opacity.
        label->setOpacity(255);
        frame();
        const auto drawn = recordsOf(label);
        // Leaving a label out must not last: once its opacity is back, the next frame has to draw
        // it. The alpha of 255 shows that its quads were given new colours and don't still carry
        // those of the faded state.
        ASSERT_FALSE(drawn.empty()) << c.what;
        EXPECT_EQ(drawn[0].quad.tl.colors.a, 255) << c.what;
    }
    own->release();
}
