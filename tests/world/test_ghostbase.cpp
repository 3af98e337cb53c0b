// Actions and the ghost base classes: slot widths, the type read once as 16
// bits, avatar attributes and the unsigned logic position.

#include <gtest/gtest.h>

#include "net/netghost.h"
#include "world/actioninfo.h"
#include "world/pixesavatar.h"
#include "world/pixesghost.h"
#include "world/pixesitem.h"
#include "world/pixestrap.h"

namespace {

TEST(ActionInfoTest, TheDirectionIsZeroExtendedAndReadBackAsItsLow32Bits)
{
    // -1 is stored as 4294967295, its 32 bits with zeros above. Sign extension would fill the
    // upper half too, and getSlot would return 18446744073709551615.
    ActionInfo action(-1);
    EXPECT_EQ(-1, action.getInfo(ActionInfo::SLOT_DIR));
    EXPECT_EQ(4294967295u, action.getSlot(ActionInfo::SLOT_DIR));
    for (unsigned i = 0; i < ActionInfo::SLOT_COUNT; ++i) {
        if (i != ActionInfo::SLOT_DIR) {
            EXPECT_EQ(0u, action.getSlot(i)) << i;
        }
    }
    // The direction is the one slot the constructor fills, so reading 6 at index 1 fixes that
    // slot's number.
    EXPECT_EQ(6, ActionInfo(6).getInfo(1));
}

TEST(ActionInfoTest, SlotsKeep64BitsAndIndexesAbove9AreIgnored)
{
    ActionInfo action(2);
    // The value needs 37 bits. getInfo drops the leading 0x12, while getSlot returns it whole.
    action.setInfo(ActionInfo::SLOT_TIME, 0x1234567890ull);
    EXPECT_EQ(0x34567890, action.getInfo(ActionInfo::SLOT_TIME));
    EXPECT_EQ(0x1234567890ull, action.getSlot(ActionInfo::SLOT_TIME));
    action.setInfo(10, 5);
    EXPECT_EQ(0, action.getInfo(10));
    EXPECT_EQ(0u, action.getSlot(10));
    action.setInfo(ActionInfo::SLOT_STATE, 0xFFFFFFFFull);
    EXPECT_EQ(-1, action.getInfo(ActionInfo::SLOT_STATE));
}

// Overrides the two coordinates to show that getLogicPosition goes through the virtual getters and
// treats them as unsigned.
class CellGhost : public PixesGhost {
public:
    using PixesGhost::PixesGhost;
    unsigned getLogicX() const override { return 4294967295u; }
    unsigned getLogicY() const override { return 3u; }
};

TEST(PixesGhostTest, TheTypeIsReadOnceAs16BitsAndZeroWithoutARecord)
{
    EXPECT_EQ(0, PixesGhost(nullptr).getType());
    EXPECT_EQ(cocos2d::Value(false), PixesGhost(nullptr).NetAttr(0));

    NetGhost record;
    // Only the low 16 bits count, read as signed: 70000 - 65536 = 4464 and 40000 - 65536 = -25536.
    const struct {
        int stored;
        int16_t type;
    } cases[] = {{503, 503}, {70000, 4464}, {40000, -25536}, {-1, -1}};
    for (const auto& c : cases) {
        record.setNetAttr(NetGhost::ATTR_TYPE, c.stored);
        PixesGhost ghost(&record);
        EXPECT_EQ(c.type, ghost.getType()) << c.stored;
        // Changing the record afterwards must not change the ghost's type, which was copied at
        // construction.
        record.setNetAttr(NetGhost::ATTR_TYPE, 1);
        EXPECT_EQ(c.type, ghost.getType()) << "kept from construction";
    }
}

TEST(PixesGhostTest, NetAttrTakesItsIdAs16BitsOfTheRecord)
{
    NetGhost record;
    record.setNetAttr(33, "Ysolde");
    PixesGhost ghost(&record);
    EXPECT_EQ(cocos2d::Value("Ysolde"), ghost.NetAttr(33));
    EXPECT_EQ(cocos2d::Value(false), ghost.NetAttr(65535));
    EXPECT_EQ(&record, ghost.getNetGhost());
}

TEST(PixesGhostTest, TheLogicPositionConvertsFromUnsigned)
{
    CellGhost ghost(nullptr);
    // A float cannot hold 4294967295 and rounds it to 4294967296. A signed conversion would give
    // -1 instead.
    EXPECT_EQ(cocos2d::Vec2(4294967296.0f, 3.0f), ghost.getLogicPosition());
    EXPECT_EQ(cocos2d::Vec2::ZERO, PixesGhost(nullptr).getLogicPosition());
}

TEST(PixesAvatarTest, AttributesStartFromTheRecordAndIndexesAbove17AreIgnored)
{
    NetGhost record;
    record.setNetAttr(NetGhost::ATTR_ID, 4242);
    record.setNetAttr(NetGhost::ATTR_TYPE, 40000);
    PixesAvatar avatar(&record);
    EXPECT_EQ(4242, avatar.PAttr(PixesAvatar::PATTR_ID));
    EXPECT_EQ(-25536, avatar.PAttr(PixesAvatar::PATTR_TYPE));
    for (unsigned i = 2; i < PixesAvatar::PATTR_COUNT; ++i) EXPECT_EQ(0, avatar.PAttr(i)) << i;

    // 18 is the first index past the attributes, so the write is dropped and the read gives 0.
    avatar.setPAttr(18, 5);
    EXPECT_EQ(0, avatar.PAttr(18));
    // An avatar's logic cell comes from its destination attributes, not from the record; -1 comes
    // back as 4294967295.
    avatar.setPAttr(PixesAvatar::PATTR_DEST_X, -1);
    avatar.setPAttr(PixesAvatar::PATTR_DEST_Y, 12);
    EXPECT_EQ(4294967295u, avatar.getLogicX());
    EXPECT_EQ(12u, avatar.getLogicY());
}

TEST(PixesAvatarTest, ItemsAndTrapsReportCellZeroWhateverTheirRecordsCell)
{
    // The record names cell (14, 9), yet both classes report (0, 0). The ghost-block grid
    // therefore marks (0, 0) for them.
    NetGhost record;
    record.setNetAttr(NetGhost::ATTR_X, 14);
    record.setNetAttr(NetGhost::ATTR_Y, 9);
    PixesItem item(&record);
    PixesTrap trap(&record);
    EXPECT_EQ(cocos2d::Vec2::ZERO, item.getLogicPosition());
    EXPECT_EQ(cocos2d::Vec2::ZERO, trap.getLogicPosition());
    EXPECT_EQ(0u, PixesItem(nullptr).getLogicX());
}

} // namespace
