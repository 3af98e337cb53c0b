// The map, status and buff messages and the enter-map load.
#include "netmessagefixture.h"

using namespace worldtest;

namespace {

using Values = std::vector<std::string>;

// Builds a status message for one ghost. Of the two trailing ints, the 3 shows up again as the
// last field of the reported call "status 16 0.000000 3".
Msg status(uint32_t id, int statusId, double dura)
{
    Msg msg(0x7F42);
    msg.u32(id).u16(statusId).f64(dura).i32(3).i32(4);
    return msg;
}

TEST_F(NetMessageTest, StatusSixteenRemovesOnlyAnotherGhostWithAPositiveDuration)
{
    struct Case {
        uint32_t id;
        double dura;
        bool kept;
    };
    addGhost(9, GHOST_TYPE_MAIN_PLAYER);
    client()->mainId = 9;
    client()->mainGhost = client()->getGhostByID(9);
    // Ghost 5 stays because its duration is 0, ghost 6 goes because 1.0 is positive, and ghost 9
    // stays despite 2.0 because it is the main player.
    for (const Case& c : {Case{5, 0.0, true}, Case{6, 1.0, false}, Case{9, 2.0, true}}) {
        SCOPED_TRACE(c.id);
        // Ghost 9 already exists as the main player, so that case adds a spare ghost 90 and leaves
        // mainGhost alone.
        addGhost(c.id == 9 ? 90 : c.id, GHOST_TYPE_MONSTER);
        Msg msg = status(c.id, 16, c.dura);
        EXPECT_EQ(msg.length(), dispatch(msg));
        EXPECT_EQ(c.kept, client()->getGhostByID(c.id) != nullptr);
        // A removed ghost loses its stored statuses too, so the count is 1 for a kept ghost and 0
        // for ghost 6.
        EXPECT_EQ(c.kept, client()->getNetStatuses(int(c.id)).count(16) == 1);
    }
    EXPECT_EQ(Values{"6 0 0"}, eventArgs("event30"));
    EXPECT_EQ(Values{"status 16 0.000000 3"}, callsOf(5));
    const auto stored = client()->getNetStatuses(5).at(16);
    EXPECT_EQ(cocos2d::Value::Type::DOUBLE, stored.at("dura").getType());
    // START_MICROS is in microseconds, while the stored start time is in milliseconds.
    EXPECT_DOUBLE_EQ(double(START_MICROS) / 1000.0, stored.at("starttime").asDouble());
}

TEST_F(NetMessageTest, AStatusListStoresAndReportsEveryEntryBeforeRemovingTheGhost)
{
    addGhost(5, GHOST_TYPE_MONSTER);
    Msg msg(0x7FF2);
    msg.u32(5).i32(3);
    // Status 16 stands in the middle on purpose: 7 must still be reported after it, and the detach
    // must come last.
    for (int statusId : {2, 16, 7}) msg.i32(statusId).i32(statusId * 10).i32(1).i32(0);
    EXPECT_EQ(msg.length(), dispatch(msg));
    EXPECT_EQ((Values{"status 2 20.000000 1", "status 16 160.000000 1", "status 7 70.000000 1", "detach"}), callsOf(5));
    EXPECT_EQ(nullptr, client()->getGhostByID(5));
    EXPECT_TRUE(client()->getNetStatuses(5).empty());
    EXPECT_EQ(Values{"5 0 0"}, eventArgs("event30"));
}

TEST_F(NetMessageTest, ListCountsFromTheWireStopAtTheEndOfTheMessage)
{
    addGhost(5, GHOST_TYPE_PLAYER);
    Msg statuses(0x7FF2);
    // The count claims far more entries than follow. Two whole entries of four ints are read; the
    // lone 99 cannot fill a third, so its 4 bytes stay unread.
    statuses.u32(5).i32(0x7FFFFFFF).i32(1).i32(1).i32(1).i32(1).i32(2).i32(1).i32(1).i32(1).i32(99);
    EXPECT_EQ(statuses.length() - 4, dispatch(statuses));
    EXPECT_EQ(2u, client()->getNetStatuses(5).size());

    client()->buffDefs[8]["timemax"] = cocos2d::Value(0);
    Msg buffs(0x7FB7);
    // An entry here is an int and a double, so the final 77 is the unread remainder. Buff 8 comes
    // twice and raises event39 twice.
    buffs.i32(5).i32(0x7FFFFFFF).i32(8).f64(1.0).i32(8).f64(2.0).i32(77);
    EXPECT_EQ(buffs.length() - 4, dispatch(buffs));
    EXPECT_EQ((Values{"5 8 0", "5 8 0"}), eventArgs("event39"));
}

// The time limit is the third int after the second text; the closing 10 is read back as
// effect_play_num.
Msg definition(int buffId, int timemax)
{
    Msg msg(0x7FB1);
    msg.i32(buffId).str("Haste").str("icon1");
    for (int v : {1, 2, 3, 4, 5}) msg.i32(v);
    msg.str("fast");
    for (int v : {6, 7, timemax, 9, 10}) msg.i32(v);
    return msg;
}

Msg change(int source, int buffId, int opcode, double remain)
{
    Msg msg(0x7FB2);
    msg.i32(source).i32(buffId).i32(opcode).f64(remain);
    return msg;
}

TEST_F(NetMessageTest, BuffChangesStampTheSharedDefinitionAndDropUndefinedBuffs)
{
    addGhost(5, GHOST_TYPE_PLAYER);
    addGhost(6, GHOST_TYPE_PLAYER);
    Msg def = definition(30, 5000);
    EXPECT_EQ(def.length(), dispatch(def));
    Msg zero = definition(31, 0);
    dispatch(zero);
    EXPECT_EQ("Haste", client()->getBuffDef(30).at("name").asString());
    EXPECT_EQ(10, client()->getBuffDef(30).at("effect_play_num").asInt());

    const double now = double(START_MICROS) / 1000.0;
    struct Case {
        int source, buffId, opcode;
        double remain;
        cocos2d::Value::Type kind;
        double starttime;
    };
    // The start time is now - (timemax - remain): with a limit of 5000, 4000 left gives now - 1000
    // and 3000 left gives now - 2000. Opcode 0, or a limit of 0, gives integer 0 instead.
    const Case cases[] = {
        {5, 30, 1, 4000.0, cocos2d::Value::Type::DOUBLE, now - 1000.0},
        {6, 30, 2, 3000.0, cocos2d::Value::Type::DOUBLE, now - 2000.0}, // shared: the later one wins
        {5, 30, 0, 3000.0, cocos2d::Value::Type::INTEGER, 0.0},
        {5, 31, 1, 3000.0, cocos2d::Value::Type::INTEGER, 0.0},
    };
    for (const auto& c : cases) {
        Msg msg = change(c.source, c.buffId, c.opcode, c.remain);
        EXPECT_EQ(msg.length(), dispatch(msg));
        const auto starttime = client()->getBuffDef(c.buffId).at("starttime");
        // The type is checked as well because an integer 0 and a double 0.0 both read as 0.0
        // through asDouble.
        EXPECT_EQ(c.kind, starttime.getType());
        EXPECT_DOUBLE_EQ(c.starttime, starttime.asDouble());
    }
    // Opcode 0 keeps the buff's entry with that opcode, yet isNetBuff no longer counts it.
    EXPECT_EQ(0, client()->getNetBuffs(5).at(30).at("opcode").asInt());
    EXPECT_FALSE(client()->isNetBuff(5, 30));
    Msg undefined = change(5, 99, 1, 1.0);
    dispatch(undefined);
    EXPECT_EQ(0u, client()->getNetBuffs(5).count(99));
    EXPECT_EQ((Values{"5 30 0", "6 30 0", "5 30 0", "5 31 0"}), eventArgs("event39"));
    EXPECT_EQ((Values{"buff 30", "buff 30", "buff 31"}), callsOf(5));
}

TEST_F(NetMessageTest, MapMessagesActOnlyForTheCurrentMapsId)
{
    PixesMap* map = installMap(10, 10);
    // The map id is what InitMap stored: none for a map read directly.
    Msg area(0x7F29);
    area.str("other").i32(1).i32(2).i32(3);
    EXPECT_EQ(area.length(), dispatch(area));
    EXPECT_EQ(0, map->safeArea.range);
    Msg same(0x7F29);
    same.str("").i32(1).i32(2).i32(3);
    dispatch(same);
    EXPECT_EQ(3, map->safeArea.range);

    Msg switches(0x7F54);
    // The seven flags fill switches 2 to 8 in order, and any nonzero value turns one on: -1 in
    // third place sets switch 4, 2 in seventh place sets switch 8.
    switches.str("").i8(1).i8(0).i8(-1).i8(0).i8(0).i8(0).i8(2);
    EXPECT_EQ(switches.length(), dispatch(switches));
    EXPECT_TRUE(map->getSwitch(2));
    EXPECT_FALSE(map->getSwitch(3));
    EXPECT_TRUE(map->getSwitch(4));
    EXPECT_TRUE(map->getSwitch(8));

    Msg record(0x7F28);
    record.str("a").str("b").str("c").i32(1).i32(2).i32(3).i32(4).i32(5);
    EXPECT_EQ(record.length(), dispatch(record));
    // Sending the record twice must leave a single "b", since the records under a key form a set.
    dispatch(record);
    EXPECT_EQ(std::set<std::string>{"b"}, client()->mapRecords.at("a"));

    Msg cell(0x7F64);
    cell.str("").str("").str("").i32(2).i32(3).i32(0).i32(1).i32(0);
    EXPECT_EQ(cell.length(), dispatch(cell));
    EXPECT_EQ(1u, map->getCellRecords().size());
    // The 2 and 3 sent after the texts are the cell's coordinates, and the message also blocks
    // that cell.
    EXPECT_TRUE(map->getLogicBlock(2, 3));
}

} // namespace
