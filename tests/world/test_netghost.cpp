// The ghost record: which ids are kept, how kinds replace each other, and how
// a missing attribute reads.

#include <gtest/gtest.h>

#include "net/netghost.h"

using cocos2d::Value;

namespace {

TEST(NetGhostTest, OnlyIds0To65AreStoredThroughEitherSetter)
{
    const struct {
        int id;
        bool kept;
    } cases[] = {{-1, false}, {0, true}, {65, true}, {66, false}, {65535, false}};
    for (const auto& c : cases) {
        NetGhost viaAttr;
        // The cast turns -1 into 65535, so the first and the last case reach the setters as the
        // same id. The reader takes int16_t, where both arrive as -1.
        viaAttr.setNetAttr(uint16_t(c.id), 7);
        NetGhost viaValue;
        viaValue.setNetValue(uint16_t(c.id), Value(7));
        const auto id = int16_t(c.id);
        EXPECT_EQ(c.kept ? Value(7) : Value(false), viaAttr.NetAttr(id)) << c.id;
        EXPECT_EQ(c.kept ? Value(7) : Value(false), viaValue.NetAttr(id)) << c.id;
    }
}

TEST(NetGhostTest, AMissingOrEmptyAttributeReadsFalseWhateverTheReader)
{
    NetGhost ghost;
    // An empty Value written to a valid id must read like an id that was never written. So 5 is
    // tested beside the unwritten 0, and beside -3 and 66, which are never stored.
    ghost.setNetValue(5, Value());
    for (int16_t id : {int16_t(0), int16_t(5), int16_t(-3), int16_t(66)}) {
        const Value v = ghost.NetAttr(id);
        EXPECT_EQ(Value(false), v) << id;
        EXPECT_EQ(0, v.asInt());
        EXPECT_EQ(0, v.asInt64());
        EXPECT_FALSE(v.asBool());
        EXPECT_EQ("", v.asString());
    }
}

TEST(NetGhostTest, AWriteOfAnotherKindReplacesTheValueWhole)
{
    NetGhost ghost;
    ghost.setNetAttr(33, 12);
    ghost.setNetAttr(33, std::string("Aster"));
    EXPECT_EQ(Value("Aster"), ghost.NetAttr(33));
    // In overload resolution a literal converts to bool more readily than to std::string, so the
    // type is checked to prove that text stayed text.
    ghost.setNetAttr(33, "Brin");
    EXPECT_EQ(Value::Type::STRING, ghost.NetAttr(33).getType());
    ghost.setNetAttr(33, true);
    EXPECT_EQ(Value(true), ghost.NetAttr(33));
    ghost.setNetAttr(33, 2.5);
    EXPECT_EQ(Value(2.5), ghost.NetAttr(33));
    ghost.setNetAttr(33, 1.5f);
    EXPECT_EQ(Value(1.5f), ghost.NetAttr(33));
    ghost.setNetValue(33, Value());
    EXPECT_EQ(Value(false), ghost.NetAttr(33));
}

TEST(NetGhostTest, AReadReturnsACopy)
{
    NetGhost ghost;
    ghost.setNetAttr(12, 100.0);
    Value hp = ghost.NetAttr(12);
    // Overwrites only the local copy; the record must still hold 100.0.
    hp = 5;
    EXPECT_EQ(Value(100.0), ghost.NetAttr(12));
}

} // namespace
