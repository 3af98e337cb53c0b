/*
 * Checks UTF-8 character counting, conversions between the Unicode encodings, printf-style
 * formatting and the parsing of rect, point and size texts. Valid input is compared with exact
 * results. Refused input has to give a false result or a zero value, and log captures show that
 * the refusal was also reported. A capture covers the scope it is declared in, so it must exist
 * before the calls whose messages are checked.
 */
#include <gtest/gtest.h>

#include "base/oncelog.h"
#include "cocos2d.h"
#include "logcapture.h"

using namespace cocos2d;

TEST(StringUtils, CharacterCount)
{
    const struct {
        std::string text;
        long count;
    } table[] = {
        {"", 0},
        {"abc", 3},
        {"\xE4\xBD\xA0\xE5\xA5\xBD", 2},             // two CJK characters
        {"a\xF0\x9F\x98\x80z", 3},                   // four-byte character
        {"\xE4\xBD", 2},                             // truncated sequence: each byte counts
        {"\xC0\xAF", 2},                             // overlong form: each byte counts
        {"\x80x", 2},                                // stray continuation byte
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(StringUtils::getCharacterCountInUTF8String(row.text), row.count);
    }
}

TEST(StringUtils, UnicodeRoundTrips)
{
    const std::string text = "A\xC3\xA9\xE4\xBD\xA0\xF0\x9F\x98\x80";  // A, e-acute, CJK, emoji
    std::u32string utf32;
    ASSERT_TRUE(StringUtils::UTF8ToUTF32(text, utf32));
    // The text's 1 + 2 + 3 + 4 bytes become four code points. In UTF-16 the last one, above
    // 0xFFFF, needs two units, which gives 5.
    EXPECT_EQ(utf32, (std::u32string{U'A', 0xE9, 0x4F60, 0x1F600}));
    std::string back;
    ASSERT_TRUE(StringUtils::UTF32ToUTF8(utf32, back));
    EXPECT_EQ(back, text);

    std::u16string utf16;
    ASSERT_TRUE(StringUtils::UTF8ToUTF16(text, utf16));
    EXPECT_EQ(utf16.size(), 5u);  // the emoji takes a surrogate pair
    ASSERT_TRUE(StringUtils::UTF16ToUTF8(utf16, back));
    EXPECT_EQ(back, text);
}

TEST(StringUtils, IllFormedUnicodeIsRefused)
{
    testsupport::LogCapture logs;
    // Starts non-empty so that the check below shows a failed conversion clears its output,
    // including the valid start "ok".
    std::u32string utf32 = U"old";
    EXPECT_FALSE(StringUtils::UTF8ToUTF32("ok\xE4\xBD", utf32));
    EXPECT_TRUE(utf32.empty());
    EXPECT_TRUE(logs.contains("StringUtils::UTF8ToUTF32"));

    std::u16string utf16;
    // These three bytes would decode to 0xD800, which is reserved for surrogates and is not a
    // character.
    EXPECT_FALSE(StringUtils::UTF8ToUTF16("\xED\xA0\x80", utf16));  // encoded surrogate

    std::string out = "old";
    // One past 0x10FFFF, the last Unicode code point.
    EXPECT_FALSE(StringUtils::UTF32ToUTF8(std::u32string{0x110000}, out));
    EXPECT_TRUE(out.empty());
    // 0xD800 opens a surrogate pair, but the text ends before the second half.
    EXPECT_FALSE(StringUtils::UTF16ToUTF8(std::u16string{u'a', static_cast<char16_t>(0xD800)}, out));
}

TEST(StringUtils, Format)
{
    EXPECT_EQ(StringUtils::format("%d-%s", 7, "x"), "7-x");
    std::string longText(2000, 'q');
    EXPECT_EQ(StringUtils::format("%s!", longText.c_str()), longText + "!");
}

// format, log and OnceLog share one formatter: texts up to, at and past its
// stack buffer come out whole and alike.
TEST(StringUtils, FormatLogAndOnceLogKeepEveryLength)
{
    // With the terminating zero, 1023 characters fill 1024 bytes exactly, so the three middle
    // lengths lie just below, at and just above that size.
    for (size_t length : {size_t(0), size_t(1), size_t(1022), size_t(1023), size_t(1024), size_t(5000)}) {
        const std::string text(length, 'w');
        // Made anew in every pass, so lines holds just this pass's two messages, from log and then
        // OnceLog. format itself must add none.
        testsupport::LogCapture capture;
        EXPECT_EQ(StringUtils::format("%s", text.c_str()), text) << length;
        log("%s", text.c_str());
        // The length is part of the key, so each pass uses a new key and can expect its own line.
        OnceLog::log("format length " + std::to_string(length), "%s", text.c_str());
        const std::vector<std::string> lines = capture.lines();
        ASSERT_EQ(lines.size(), 2u) << length;
        EXPECT_EQ(lines[0], text) << length;
        EXPECT_EQ(lines[1], text) << length;
    }
}

TEST(StringUtils, GeometryTexts)
{
    EXPECT_EQ(RectFromString("{{2,4},{30,40}}"), Rect(2, 4, 30, 40));
    // Blanks between tokens, exponents (2e1 is 20) and an explicit plus sign are accepted.
    EXPECT_EQ(RectFromString(" { { -1.5 , 2e1 } , { 3 , +4 } } "), Rect(-1.5f, 20, 3, 4));
    EXPECT_EQ(PointFromString("{-1,2.25}"), Vec2(-1, 2.25f));
    EXPECT_EQ(SizeFromString("{64,32}"), Size(64, 32));
}

TEST(StringUtils, MalformedGeometryTextsGiveZero)
{
    testsupport::LogCapture logs;
    // Missing numbers, a missing brace and trailing text void the whole rect; no part of it is
    // kept. The last entry is a valid point but not a rect.
    for (const char* text : {"", "{", "{{1,2},{3}}", "{{1,2},{3,4}", "{{1,2},{3,4}}x", "{{a,2},{3,4}}",
                             "{1,2}"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(RectFromString(text), Rect::ZERO);
    }
    // strtod would read inf and 0x10 as numbers, so these entries pin the parser to plain decimal
    // notation.
    for (const char* text : {"", "{1}", "{1,2", "1,2", "{1,,2}", "{inf,2}", "{0x10,2}", "{1,2}}"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(PointFromString(text), Vec2::ZERO);
        EXPECT_EQ(SizeFromString(text), Size::ZERO);
    }
    EXPECT_TRUE(logs.contains("RectFromString"));
    EXPECT_TRUE(logs.contains("PointFromString"));
    EXPECT_TRUE(logs.contains("SizeFromString"));
}
