// One table per conversion word, through real rows: what a script value
// becomes on the native side.
#include <string>

#include "bindingsfixture.h"

namespace {

using ConversionTest = BindingsTest;

// A script expression and the text its result must have. The value is pasted into Lua source as it
// stands, so a string carries its own quotes.
struct Case {
    const char* value;
    const char* expected;
};

TEST_F(ConversionTest, NumberWords)
{
    // Each word written through its ByteArray writer and read back unchanged.
    struct Word {
        const char* write;
        const char* read;
        std::vector<Case> cases;
    };
    // writeInt cuts fractions toward zero and holds numbers beyond the int range at its ends,
    // while writeUInt wraps: 2^32 + 3 leaves 3. writeUShort holds first and cuts after: 2^40
    // becomes 2147483647, whose low 16 bits are 65535, where a plain wrap would give 0.
    const Word words[] = {
        {"writeInt",
         "readInt",
         {{"'12'", "12"},
          {"' 0x10 '", "16"},
          {"2.9", "2"},
          {"-2.9", "-2"},
          {"2^31", "2147483647"},
          {"-2^31 - 5", "-2147483648"},
          {"1/0", "2147483647"},
          {"-1/0", "-2147483648"},
          {"0/0", "0"}}},
        {"writeUInt", "readUInt", {{"-1", "4294967295"}, {"2^32 + 3", "3"}, {"'7'", "7"}, {"0/0", "0"}}},
        {"writeUShort", "readUShort", {{"70000", "4464"}, {"-1", "65535"}, {"2^40", "65535"}}},
        {"writeUByte", "readUByte", {{"257", "1"}, {"-1", "255"}, {"0/0", "0"}}},
        {"writeDouble", "readDouble", {{"'2.5'", "2.5"}, {"-0.25", "-0.25"}}},
        {"writeFloat", "readFloat", {{"0.1", "0.10000000149012"}, {"1e300", "inf"}, {"'0.5'", "0.5"}}},
    };
    for (const Word& w : words) {
        for (const Case& c : w.cases) {
            // The function called on the spot makes one expression of several statements. The
            // write moves the cursor, so it goes back to 0 before the read.
            EXPECT_EQ(c.expected, eval(std::string("(function() local ba = cc.ByteArray:build(); ba:") + w.write + "(" +
                                       c.value + "); ba:setPos(0); return ba:" + w.read + "() end)()"))
                << w.write << "(" << c.value << ")";
        }
    }
}

TEST_F(ConversionTest, StringWord)
{
    // A number becomes the text Lua prints for it, nil becomes an empty text, and a zero byte ends
    // the text, so 'a\0b' reads back as a.
    const Case cases[] = {{"12", "12"}, {"1e15", "1e+15"}, {"nil", ""}, {"'a\\0b'", "a"}, {"2.5", "2.5"}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, eval(std::string("(function() local ba = cc.ByteArray:build(); ba:writeString(") +
                                   c.value + "); ba:setPos(0); return ba:readString() end)()"))
            << c.value;
    }
    run("assert(cc.SystemUtil:clearNumStr(12) == '' and cc.SystemUtil:getUtf8StrLen(nil) == 0)");
}

TEST_F(ConversionTest, PointTableWord)
{
    // A missing field reads 0: from (0, 0) straight right is direction 2.
    const Case cases[] = {{"{y = 0}, {x = 1}", "2"}, {"{}, {x = 1, y = 0}", "2"}, {"{x = 0, y = 0}, {y = -1}", "0"}};
    // The last case leaves x out of the second table: (0, 0) to (0, -1) is straight up, direction
    // 0.
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, eval(std::string("cc.SystemUtil:getLogicDirection(") + c.value + ")")) << c.value;
    }
}

} // namespace
