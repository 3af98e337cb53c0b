/*
 * Checks how Value converts its content to other types, and how it copies, moves, compares, hands
 * out containers and prints itself. The conversion table pairs one stored value with the expected
 * result of several reading calls, so a change to one rule shows up in the row that names it.
 * Later tests cover narrowing to smaller types, access to containers that the value does not hold,
 * and nested content.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "cocos2d.h"
#include "logcapture.h"

using namespace cocos2d;

namespace {

// One table row: a label for failure messages, the stored value and what each reading must return.
struct Reading {
    const char* what;
    Value value;
    int asInt;
    int64_t asInt64;
    double asDouble;
    bool asBool;
    std::string asString;
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

TEST(Value, ConversionRules)
{
    // Texts are read from their leading decimal number, and the integer and double readings stop
    // at different places: "  -7.5e1x" gives -7 because the integer ends at the point, but -75.0
    // as a double. Doubles lose their fraction towards zero, so -2.5 reads as -2. Results outside
    // the target range stop at its limit: 99999999999 gives INT_MAX as int yet fits int64. As
    // bool, the texts "", "0" and "false" are false, while "abc" is true although its number is 0.
    const Reading table[] = {
        {"null", Value(), 0, 0, 0.0, false, ""},
        {"false", Value(false), 0, 0, 0.0, false, ""},
        {"true", Value(true), 1, 1, 1.0, true, "true"},
        {"text 0", Value("0"), 0, 0, 0.0, false, "0"},
        {"text false", Value("false"), 0, 0, 0.0, false, "false"},
        {"empty text", Value(""), 0, 0, 0.0, false, ""},
        {"text true", Value("true"), 0, 0, 0.0, true, "true"},
        {"leading number", Value("12abc"), 12, 12, 12.0, true, "12abc"},
        {"blank, sign, fraction, exponent", Value("  -7.5e1x"), -7, -7, -75.0, true, "  -7.5e1x"},
        {"no number", Value("abc"), 0, 0, 0.0, true, "abc"},
        {"hexadecimal is not decimal", Value("0x1A"), 0, 0, 0.0, true, "0x1A"},
        {"nan is not decimal", Value("nan"), 0, 0, 0.0, true, "nan"},
        {"text beyond int", Value("99999999999"), INT_MAX, 99999999999LL, 99999999999.0, true, "99999999999"},
        {"text beyond int64", Value("-99999999999999999999"), INT_MIN, INT64_MIN, -99999999999999999999.0, true,
         "-99999999999999999999"},
        {"whole double", Value(1500.0), 1500, 1500, 1500.0, true, "1500"},
        {"double with fraction", Value(-2.5), -2, -2, -2.5, true, "-2.5"},
        {"float with fraction", Value(0.1f), 0, 0, static_cast<double>(0.1f), true, "0.1"},
        {"negative zero", Value(-0.0), 0, 0, 0.0, false, "0"},
        {"NaN", Value(kNaN), 0, 0, kNaN, true, "nan"},
        {"largest exact whole double", Value(9007199254740991.0), INT_MAX, 9007199254740991LL, 9007199254740991.0,
         true, "9007199254740991"},
        {"huge double", Value(1e300), INT_MAX, INT64_MAX, 1e300, true, "1e+300"},
        {"huge negative double", Value(-1e300), INT_MIN, INT64_MIN, -1e300, true, "-1e+300"},
        {"int64 beyond int", Value(int64_t(5000000000LL)), INT_MAX, 5000000000LL, 5000000000.0, true, "5000000000"},
        {"int", Value(-42), -42, -42, -42.0, true, "-42"},
        {"byte", Value(static_cast<unsigned char>(65)), 65, 65, 65.0, true, "65"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.value.asInt(), row.asInt);
        EXPECT_EQ(row.value.asInt64(), row.asInt64);
        // NaN is unequal to itself, so an equality check would fail even on the right result.
        if (std::isnan(row.asDouble)) {
            EXPECT_TRUE(std::isnan(row.value.asDouble()));
        } else {
            EXPECT_DOUBLE_EQ(row.value.asDouble(), row.asDouble);
        }
        EXPECT_EQ(row.value.asBool(), row.asBool);
        EXPECT_EQ(row.value.asString(), row.asString);
    }
}

TEST(Value, NarrowReadingsSaturateOrKeepBits)
{
    // Same-width integers keep their bits (colours stored as int or unsigned).
    EXPECT_EQ(Value(-1).asUnsignedInt(), 0xFFFFFFFFu);
    // Read as int this is -16777216: the 32 bits stay and only their meaning changes.
    EXPECT_EQ(Value(0xFF000000u).asInt(), static_cast<int>(0xFF000000u));
    EXPECT_EQ(Value(0x1FF).asByte(), 0xFF);
    // Doubles and texts saturate at the target range.
    EXPECT_EQ(Value(-3.0).asUnsignedInt(), 0u);
    EXPECT_EQ(Value(1e12).asUnsignedInt(), UINT_MAX);
    // Clamped to 255; keeping the low eight bits would give 44.
    EXPECT_EQ(Value(300.0).asByte(), 255);
    EXPECT_EQ(Value("300").asByte(), 255);
    EXPECT_EQ(Value(kNaN).asByte(), 0);
    // A 64-bit integer is wider than the target, so it clamps to 0, unlike the int -1 above, which
    // keeps its bits.
    EXPECT_EQ(Value(int64_t(-5)).asUnsignedInt(), 0u);
    EXPECT_FLOAT_EQ(Value("2.5").asFloat(), 2.5f);
}

TEST(Value, CopyMoveAndEquality)
{
    ValueMap inner{{"hp", Value(int64_t(100))}, {"name", Value("bob")}};
    Value original(ValueVector{Value(1), Value(inner), Value("x")});
    Value copy(original);
    EXPECT_EQ(copy, original);
    // The accessors return references, so this writes into the nested map of copy. The original
    // must keep its 100, which shows that copying reaches nested containers.
    copy.asValueVector()[1].asValueMap()["hp"] = Value(int64_t(1));
    EXPECT_NE(copy, original);
    EXPECT_EQ(original.asValueVector()[1].asValueMap().at("hp").asInt64(), 100);

    Value moved(std::move(copy));
    // A moved-from value is null, not merely unspecified, so it may still be queried.
    EXPECT_TRUE(copy.isNull());
    EXPECT_EQ(moved.getType(), Value::Type::VECTOR);

    // Assigning a value its own element must not read freed storage.
    moved = moved.asValueVector()[2];
    EXPECT_EQ(moved, Value("x"));

    EXPECT_NE(Value(1), Value(1.0));    // types differ
    EXPECT_NE(Value(1), Value(true));
    EXPECT_EQ(Value(), Value::Null);
    EXPECT_NE(Value(kNaN), Value(kNaN));
}

TEST(Value, ContainerAccessOnOtherTypes)
{
    Value missing;
    // Asking a null value for a map through non-const access turns it into one, so entries can be
    // written without creating the map first.
    missing.asValueMap()["frames"] = Value(3);
    EXPECT_EQ(missing.getType(), Value::Type::MAP);

    testsupport::LogCapture logs;
    Value scalar(5);
    // A scalar is not an empty slot to fill: the caller gets an empty container and a log message.
    EXPECT_TRUE(scalar.asValueVector().empty());
    EXPECT_TRUE(logs.contains("Value::asValueVector"));

    const Value constant(5);
    // Const access cannot change the value, so it yields empty containers and the type stays
    // INTEGER.
    EXPECT_TRUE(constant.asValueMap().empty());
    EXPECT_TRUE(constant.asIntKeyMap().empty());
    EXPECT_EQ(constant.getType(), Value::Type::INTEGER);
    // Containers read as false and 0 even when they hold elements.
    EXPECT_FALSE(Value(ValueVector{Value(1)}).asBool());
    EXPECT_EQ(Value(ValueVector{Value(1)}).asInt(), 0);
}

TEST(Value, Description)
{
    // Both maps are given with their keys out of order; the expected text lists them sorted, so
    // the output does not depend on insertion order.
    ValueMapIntKey byId{{2, Value(false)}, {1, Value(2.5)}};
    Value v(ValueMap{{"b", Value(ValueVector{Value(1), Value()})}, {"a", Value(byId)}});
    // Each nesting level adds one tab. false is spelled out here, whereas asString gives an empty
    // text for it.
    EXPECT_EQ(v.getDescription(), "{\n\ta: {\n\t\t1: 2.5\n\t\t2: false\n\t}\n\tb: [\n\t\t1\n\t\tnull\n\t]\n}");
}
