/*
 * Compares SystemUtil's helpers with tables of fixed inputs and expected results, from text,
 * angles and colours to the clock, encodings and storage. Several helpers keep static state or go
 * through shared engine objects, so a test that changes the frame rate, clock, default font or
 * FileUtils paths puts it back, in a TearDown or in its last line. Checks on starting values, such
 * as 60 frames per second, depend on that. The search-path tests work on real files in a temporary
 * folder.
 */
#include <climits>
#include <cmath>
#include <gtest/gtest.h>

#include "cocos2d.h"
#include "core/systemutil.h"
#include "logcapture.h"
#include "platform/fileutils.h"
#include "tempdir.h"

using cocos2d::Color3B;
using cocos2d::Color4B;
using cocos2d::Vec2;
using testsupport::LogCapture;

namespace {

struct SplitCase {
    const char* text;
    char separator;
    std::vector<std::string> pieces;
};

TEST(SystemUtilText, SplitKeepsEveryPieceBetweenSeparators)
{
    // A text with n separators gives n + 1 pieces: "a,,b," has three commas and four pieces. By
    // the same rule an empty text gives one empty piece, not an empty list.
    const SplitCase cases[] = {
        {"a,,b,", ',', {"a", "", "b", ""}},
        {"", ',', {""}},
        {"abc", ',', {"abc"}},
        {",", ',', {"", ""}},
        {",,", ',', {"", "", ""}},
        {"1|2|3", '|', {"1", "2", "3"}},
        {"x,y", '|', {"x,y"}},
    };
    for (const SplitCase& c : cases) {
        EXPECT_EQ(SystemUtil::stringSplit(c.text, c.separator), c.pieces) << "text \"" << c.text << "\"";
    }
}

TEST(SystemUtilText, StringToIntReadsTheLeadingNumber)
{
    // Reading skips leading white space, takes one sign directly followed by digits and stops at
    // the first other character, so "0x1F" gives 0. Without digits the result is 0, and a number
    // outside the int range is clamped to the nearer limit.
    const std::pair<const char*, int> cases[] = {
        {"12abc", 12}, {"abc", 0},         {" 7", 7},           {"-5x", -5},
        {"+3", 3},     {"", 0},            {"0x1F", 0},         {"\t\n42", 42},
        {"- 4", 0},    {"99999999999", INT_MAX}, {"-99999999999", INT_MIN}, {"2147483647", INT_MAX},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(SystemUtil::stringToInt(text), value) << "text \"" << text << "\"";
}

TEST(SystemUtilText, MalformedTableLinesReadAsZerosAndEmptyPieces)
{
    // One line of a comma table with missing, blank and non-numeric fields.
    const std::vector<std::string> fields = SystemUtil::stringSplit("12,abc,, 7,3x,", ',');
    ASSERT_EQ(fields.size(), 6u);
    std::vector<int> numbers;
    for (const std::string& f : fields) numbers.push_back(SystemUtil::stringToInt(f));
    EXPECT_EQ(numbers, (std::vector<int>{12, 0, 0, 7, 3, 0}));
    // A line with bytes that are not text at all still splits and reads.
    const std::string binary("\x01\xff,\0,9", 6);
    const std::vector<std::string> pieces = SystemUtil::stringSplit(binary, ',');
    // The explicit length 6 above keeps the zero byte and what follows it; a string built from the
    // bare literal would end at that zero.
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[1], std::string("\0", 1));
    EXPECT_EQ(SystemUtil::stringToInt(pieces[0]), 0);
    EXPECT_EQ(SystemUtil::stringToInt(pieces[2]), 9);
}

TEST(SystemUtilText, NumbersTextsAndLengths)
{
    EXPECT_EQ(SystemUtil::intToString(-12), "-12");
    EXPECT_EQ(SystemUtil::intToString(INT_MIN), "-2147483648");
    EXPECT_EQ(SystemUtil::clearNumStr("lv12 abc3"), "lv abc");
    EXPECT_EQ(SystemUtil::clearNumStr("0123456789"), "");
    EXPECT_EQ(SystemUtil::getUtf8StrLen("ab\xe4\xb8\xad\xe6\x96\x87"), 4);
    EXPECT_EQ(SystemUtil::getUtf8StrLen(""), 0);
}

TEST(SystemUtilAngle, AnglesOfTheAxesAndDiagonals)
{
    // Angles run counter-clockwise from the positive x axis, in degrees. That axis itself gives
    // 360, not 0, so callers must not test for 0.
    const struct {
        Vec2 to;
        float degrees;
    } cases[] = {
        {{1, 0}, 360.0f}, {{0, 1}, 90.0f}, {{-1, 0}, 180.0f}, {{0, -1}, 270.0f}, {{1, 1}, 45.0f}, {{-1, -1}, 225.0f},
        {{-1, 1}, 135.0f}, {{1, -1}, 315.0f},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(SystemUtil::getAngle(Vec2(0, 0), c.to), c.degrees, 1e-4) << c.to.x << "," << c.to.y;
    }
    EXPECT_TRUE(std::isnan(SystemUtil::getAngle(Vec2(3, 3), Vec2(3, 3))));
}

TEST(SystemUtilDirection, EachStepOfTheTableGivesItsDirection)
{
    const Vec2 cell(5, 5);
    for (int d = 0; d < 8; ++d) {
        const Vec2 next(cell.x + SystemUtil::DIR_DX[d], cell.y + SystemUtil::DIR_DY[d]);
        EXPECT_EQ(SystemUtil::getLogicDirection(cell, next), d) << "direction " << d;
        // The same step with y growing upwards is the mirrored pixel direction.
        const Vec2 pixel(cell.x + SystemUtil::DIR_DX[d], cell.y - SystemUtil::DIR_DY[d]);
        EXPECT_EQ(SystemUtil::getPixesDirection(cell, pixel), d) << "direction " << d;
    }
    EXPECT_EQ(SystemUtil::getLogicDirection(Vec2(5, 5), Vec2(5, 6)), 4);
    EXPECT_EQ(SystemUtil::getPixesDirection(Vec2(5, 5), Vec2(5, 6)), 0);
    // Equal points still give a number, the same as a step towards negative y, so a caller cannot
    // detect "no move" from the result.
    EXPECT_EQ(SystemUtil::getLogicDirection(Vec2(2, 2), Vec2(2, 2)), 0);
    EXPECT_EQ(SystemUtil::getPixesDirection(Vec2(2, 2), Vec2(2, 2)), 4);
}

TEST(SystemUtilDirection, SectorsChangeAtTheHalfwayAngles)
{
    // Just inside each side of every sector bound (22.5 + 45k degrees).
    const int logicBySector[8] = {2, 3, 4, 5, 6, 7, 0, 1};
    // Flipping y reverses the turning sense, so the two numbers of a sector add up to 4 modulo 8:
    // sector 3 has 5 and 7, and 12 % 8 is 4.
    const int pixesBySector[8] = {2, 1, 0, 7, 6, 5, 4, 3};
    for (int k = 0; k < 8; ++k) {
        for (double offset : {-0.5, 0.5}) {
            const double degrees = 22.5 + 45.0 * k + offset;
            const double radians = degrees * M_PI / 180.0;
            const Vec2 to(static_cast<float>(100.0 * std::cos(radians)), static_cast<float>(100.0 * std::sin(radians)));
            // Sector k is centred on 45k degrees, so the angle below the bound lies in k and the
            // one above in k + 1. For k = 7 the upper angle, 338 degrees, wraps round to sector 0.
            const int sector = offset < 0 ? k : (k + 1) % 8;
            EXPECT_EQ(SystemUtil::getLogicDirection(Vec2(0, 0), to), logicBySector[sector]) << degrees;
            EXPECT_EQ(SystemUtil::getPixesDirection(Vec2(0, 0), to), pixesBySector[sector]) << degrees;
        }
    }
}

TEST(SystemUtilColour, IntegerColours)
{
    EXPECT_EQ(SystemUtil::getColor3(65280), Color3B(0, 255, 0));
    EXPECT_EQ(SystemUtil::getColor3(0x123456), Color3B(0x12, 0x34, 0x56));
    EXPECT_EQ(SystemUtil::getColor3(static_cast<int>(0xFF102030u)), Color3B(0x10, 0x20, 0x30));
    // getColor3 ignores the top byte, but getColor4 takes it as alpha, so a plain RGB number such
    // as 65280 (0x00FF00) comes out fully transparent.
    EXPECT_EQ(SystemUtil::getColor4(65280), Color4B(0, 255, 0, 0));
    EXPECT_EQ(SystemUtil::getColor4(0x7F000000 | 0xABCDEF), Color4B(0xAB, 0xCD, 0xEF, 127));
    EXPECT_EQ(SystemUtil::getColor4(-1), Color4B(255, 255, 255, 255));
}

TEST(SystemUtilColour, HexTexts)
{
    // White is the answer for a text that does not start with a lower-case "0x" or has fewer than
    // six characters after it. Characters past the sixth are ignored.
    const Color3B white(255, 255, 255);
    const std::pair<const char*, Color3B> cases[] = {
        {"0xFF8000", Color3B(255, 128, 0)},
        {"0xff8000", Color3B(255, 128, 0)},
        {"FF8000", white},
        {"0xFF80", white},
        {"0x", white},
        {"", white},
        {"0XFF8000", white},
        {"0x12345678", Color3B(0x12, 0x34, 0x56)},
        // Pairs that do not start with a hexadecimal digit read as 0; a pair
        // with one leading digit reads that digit.
        {"0xzz80-1", Color3B(0, 128, 0)},
        {"0x 1+1g1", Color3B(0, 0, 0)},
        {"0x1g2h3i", Color3B(1, 2, 3)},
        {"0xAg8000", Color3B(10, 128, 0)},
    };
    // In "0x 1+1g1" the pairs are " 1", "+1" and "g1". A parser that accepts leading blanks and
    // signs, as strtol does, would wrongly read 1 from the first two.
    for (const auto& [text, colour] : cases) {
        const Color3B got = SystemUtil::getColorByHex(text);
        EXPECT_EQ(got, colour) << "text \"" << text << "\" gave " << int(got.r) << "," << int(got.g) << "," << int(got.b);
    }
}

class SystemUtilFrame : public ::testing::Test {
protected:
    // The rate is static, and the first test of this fixture expects 60 at its start, whatever ran
    // before it.
    void TearDown() override { SystemUtil::setRenderFps(60.0f); }
};

TEST_F(SystemUtilFrame, SetRenderFpsSetsTheBudget)
{
    EXPECT_EQ(SystemUtil::renderFps, 60.0f);
    EXPECT_EQ(SystemUtil::frameTimeMs, 16);
    SystemUtil::setRenderFps(30.0f);
    EXPECT_EQ(SystemUtil::renderFps, 30.0f);
    EXPECT_EQ(SystemUtil::frameTimeMs, 33);
    SystemUtil::setRenderFps(0.5f);
    EXPECT_EQ(SystemUtil::frameTimeMs, 2000);
}

TEST_F(SystemUtilFrame, SetRenderFpsRefusesUnusableRates)
{
    // Starting from 30, not the default 60, shows that a refusal keeps the old values instead of
    // resetting them. The rate 1e-9 is positive and finite, but its frame would last 10^12
    // milliseconds, more than a 32-bit integer holds.
    SystemUtil::setRenderFps(30.0f);
    for (float bad : {0.0f, -0.0f, -30.0f, NAN, INFINITY, -INFINITY, 1e-9f}) {
        LogCapture log;
        SystemUtil::setRenderFps(bad);
        EXPECT_EQ(SystemUtil::renderFps, 30.0f) << bad;
        EXPECT_EQ(SystemUtil::frameTimeMs, 33) << bad;
        EXPECT_TRUE(log.contains("SystemUtil::setRenderFps refused")) << bad;
    }
}

TEST(SystemUtilClock, GetTimeReadsTheEngineClockInMilliseconds)
{
    cocos2d::Clock::setManual(1700000000123456LL);
    EXPECT_DOUBLE_EQ(SystemUtil::getTime(), 1700000000123.456);
    cocos2d::Clock::advanceMillis(250.5);
    EXPECT_DOUBLE_EQ(SystemUtil::getTime(), 1700000000373.956);
    // The manual clock is shared, so later tests would otherwise go on reading a stopped time.
    cocos2d::Clock::useRealClock();
}

TEST(SystemUtilFont, DefaultFontCanBeReplaced)
{
    EXPECT_EQ(SystemUtil::defaultFont, "DFYuan.ttf");
    SystemUtil::setDefaultFont("other.ttf");
    EXPECT_EQ(SystemUtil::defaultFont, "other.ttf");
    SystemUtil::setDefaultFont("DFYuan.ttf");
}

TEST(SystemUtilConsole, ChineseTextIsConvertedToGbk)
{
    EXPECT_EQ(SystemUtil::toGbk("\xe7\xbc\x93\xe5\xad\x98 ok"), "\xbb\xba\xb4\xe6 ok");
    // A broken UTF-8 byte and a character GBK lacks become "?".
    EXPECT_EQ(SystemUtil::toGbk("a\xff" "b"), "a?b");
    EXPECT_EQ(SystemUtil::toGbk("\xf0\x9f\x98\x80!"), "?!");
}

// Console text follows the console's locale: GBK only when its codeset asks.
TEST(SystemUtilConsole, ConsoleTextIsInTheLocalesEncoding)
{
    const std::string text = "\xe7\xbc\x93\xe5\xad\x98 ok";
    const std::string gbk = "\xbb\xba\xb4\xe6 ok";
    const struct {
        const char* locale;
        std::string expected;
    } cases[] = {
        {"C.UTF-8", text},      {"en_US.UTF-8", text},     {"zh_CN.utf8", text},         {"", text},
        {"C", text},            {"POSIX", text},           {"zh_CN.GBK", gbk},           {"zh_CN.gbk", gbk},
        {"zh_CN.GB2312", gbk},  {"zh_CN.GB18030", gbk},    {"zh_CN.gb18030@euro", gbk},  {"zh_CN.UTF-8@x", text},
    };
    // The codeset is the part after the dot, compared without regard to case and without a
    // modifier such as "@euro". GB2312 and GB18030 also select GBK; names without a codeset keep
    // the UTF-8 bytes.
    for (const auto& c : cases) EXPECT_EQ(c.expected, SystemUtil::toConsoleEncoding(text, c.locale)) << c.locale;
}

class SystemUtilPaths : public ::testing::Test {
protected:
    // FileUtils is one shared object, so its paths are saved here before the writable path is
    // replaced.
    void SetUp() override
    {
        _oldWritable = cocos2d::FileUtils::getInstance()->getWritablePath();
        _oldSearch = cocos2d::FileUtils::getInstance()->getSearchPaths();
        cocos2d::FileUtils::getInstance()->setWritablePath(_dir.path());
    }
    void TearDown() override
    {
        cocos2d::FileUtils::getInstance()->setWritablePath(_oldWritable);
        cocos2d::FileUtils::getInstance()->setSearchPaths(_oldSearch);
    }

    TempDir _dir;
    std::string _oldWritable;
    std::vector<std::string> _oldSearch;
};

TEST_F(SystemUtilPaths, SearchPathsAreReplacedByTheFiveEntries)
{
    cocos2d::FileUtils::getInstance()->setSearchPaths({"earlier/", "/elsewhere/"});
    EXPECT_TRUE(SystemUtil::initSearchPaths());
    const std::string w = _dir.path();
    // The earlier entries are dropped, and the doubled slashes are compared literally. Order
    // counts: cocos2d tries search paths front to back, so the update folders win over res/.
    EXPECT_EQ(cocos2d::FileUtils::getInstance()->getSearchPaths(),
              (std::vector<std::string>{w, w + "update/", w + "update//res/", w + "update//src/", "res/"}));
}

TEST_F(SystemUtilPaths, LeftoverTemporaryFolderIsEmptiedAndRemoved)
{
    TempDir::write(_dir / "temp/a.png.tmp", "partial");
    TempDir::write(_dir / "temp/sub/deeper/b.tmp", "x");
    TempDir::write(_dir / "temp/sub/c.tmp", "y");
    TempDir::write(_dir / "keep.txt", "kept");
    // A folder can be removed only once it is empty, so sub/deeper has to go before sub, and sub
    // before temp.
    EXPECT_TRUE(SystemUtil::initSearchPaths());
    EXPECT_FALSE(TempDir::exists(_dir / "temp"));
    EXPECT_EQ(TempDir::read(_dir / "keep.txt"), "kept");
    // Without a temporary folder there is nothing to do.
    EXPECT_TRUE(SystemUtil::initSearchPaths());
}

TEST(SystemUtilStorage, LocalStorageWrappers)
{
    // Storage is opened first and freed last. A missing key reads as an empty text, just like a
    // key stored with an empty value.
    SystemUtil::localStorageInit("");
    EXPECT_EQ(SystemUtil::localStorageGetItem("never"), "");
    SystemUtil::localStorageSetItem("a", "1");
    SystemUtil::localStorageSetItem("b", "2");
    EXPECT_EQ(SystemUtil::localStorageGetItem("a"), "1");
    SystemUtil::localStorageRemoveItem("a");
    EXPECT_EQ(SystemUtil::localStorageGetItem("a"), "");
    EXPECT_EQ(SystemUtil::localStorageGetItem("b"), "2");
    SystemUtil::localStorageClear();
    EXPECT_EQ(SystemUtil::localStorageGetItem("b"), "");
    SystemUtil::localStorageFree();
}

} // namespace
