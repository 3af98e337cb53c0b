/*
 * Checks that DataBase64 encodes to standard padded Base64 and decodes leniently. Known pairs and
 * binary data go through EncodeData and DecodeData in both directions; hand-written texts then
 * show that decoding stops at the first character it cannot use and keeps the bytes completed so
 * far.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/database64.h"

namespace {

TEST(DataBase64Test, EncodesTheRfc4648Vectors)
{
    const std::vector<std::pair<std::string, std::string>> vectors = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& v : vectors) {
        EXPECT_EQ(DataBase64::EncodeData(v.first), v.second) << v.first;
        EXPECT_EQ(DataBase64::DecodeData(v.second), v.first) << v.second;
    }
}

TEST(DataBase64Test, BinaryDataRoundTrips)
{
    std::string all;
    for (int i = 0; i < 256; ++i) all += char(i);
    // n runs from 0 to 222, so the data lengths of n + 5 leave every remainder modulo 3 and use
    // each form of padding.
    for (size_t n = 0; n <= all.size(); n += 37) {
        const std::string data = std::string(3, '\0') + all.substr(0, n) + std::string(2, '\0');
        EXPECT_EQ(DataBase64::DecodeData(DataBase64::EncodeData(data)), data) << n;
    }
    EXPECT_EQ(DataBase64::EncodeData(std::string("\0\0\0", 3)), "AAAA");
    // FB FF splits into the 6-bit values 62, 63 and 60, covering both '+' and '/'.
    EXPECT_EQ(DataBase64::EncodeData("\xFB\xFF"), "+/8=");
}

TEST(DataBase64Test, LenientDecoding)
{
    struct Case {
        const char* what;
        std::string text;
        std::string bytes;
    };
    // Each character carries 6 bits: two give one byte, three give two, and a single leftover
    // gives none.
    const std::vector<Case> cases = {
        {"padding left out", "Zm9vYmE", "fooba"},
        {"two characters give one byte", "Zg", "f"},
        {"a lone final character adds nothing", "Zm9vY", "foo"},
        {"stops at a blank", "Zm9v YmFy", "foo"},
        {"stops at a line break", "Zm9v\nYmFy", "foo"},
        {"stops at the first =", "Zg==Zm9v", "f"},
        {"= in the middle of a group", "Zm9=YmFy", "fo"},
        {"first character outside the alphabet", "*Zm9v", ""},
        {"a NUL ends the text", std::string("Zm9v\0YmFy", 9), "foo"},
        {"URL-safe letters are outside the alphabet", "Zm-_", "f"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DataBase64::DecodeData(c.text), c.bytes) << c.what;
    }
}

} // namespace
