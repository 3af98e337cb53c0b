// Dispatch of received messages and the ghost messages, with noting avatars.
#include <algorithm>
#include <functional>

#include "logcapture.h"
#include "netmessagefixture.h"

using namespace worldtest;

namespace {

using Values = std::vector<std::string>;

// For a code with no handler, dispatch returns 2, the size of the 16-bit code, although four body
// bytes follow. The script gets the code as a signed 16-bit value, so -5 stays -5 and 0x7001
// arrives as 28673, with the cursor at 0, so that it can read the code and the body itself.
TEST_F(NetMessageTest, UnknownAndNegativeCodesReachEventFourWithTheCursorOnTheCode)
{
    for (int code : {0x7001, 0x7F02, -5, 0x7033}) {
        SCOPED_TRACE(code);
        scriptRecord().calls.clear();
        // Redefining event4 makes the script record where the cursor stood on entry, which cannot
        // be seen from outside once dispatch has returned.
        run("function event4(code, msg, text) record_script_call('event4', code, cursor_of(msg), text) end");
        Msg msg(code);
        msg.i32(7);
        EXPECT_EQ(2, dispatch(msg));
        ASSERT_EQ(1u, callsTo("event4").size());
        EXPECT_EQ(Values{std::to_string(int16_t(code)) + " 0 "}, eventArgs("event4"));
    }
}

// A code marked with setNetMsgListen goes both to its handler and to event4. The handler ends at 2
// + 5 = 7. A script that skips 2 bytes from cursor 0 stays behind that, so the result is 7; one
// that skips 9 is further on, so the result is 9.
TEST_F(NetMessageTest, AListenedCodeIsAppliedFirstAndTheScriptCursorWinsOnlyWhenFurther)
{
    addGhost(5, GHOST_TYPE_PLAYER);
    client()->setNetMsgListen(0x7062, true);
    // The turn body is 5 bytes: the script reads 2, then 9 bytes past the code.
    for (int skipped : {2, 9}) {
        SCOPED_TRACE(skipped);
        run("function event4(code, msg, text) record_script_call('event4', code, cursor_of(msg)) skip_bytes(msg, " +
            std::to_string(skipped) + ") end");
        Msg msg(0x7062);
        // The last four bytes lie outside the turn body. They give the script room to move to 9
        // within the 11-byte message.
        msg.u32(5).u8(3).u32(0xDEADBEEF);
        EXPECT_EQ(std::max(7, skipped), dispatch(msg));
        EXPECT_EQ(3, client()->getGhostByID(5)->NetAttr(NetGhost::ATTR_DIR).asInt());
    }
    // 28770 is 0x7062. The recorded calls are not cleared between the two passes, so both entries
    // are present, and each shows the script starting at cursor 0 rather than behind the body.
    EXPECT_EQ((Values{"28770 0", "28770 0"}), eventArgs("event4"));
    // Listening is switched on by code number in the client, so it is switched off again before
    // the test ends.
    client()->setNetMsgListen(0x7062, false);
}

// Two kinds of missing data are told apart. With nothing after the code the handler does not run
// and event4 is raised; with at least part of a body the handler runs and fields past the end read
// as 0.
TEST_F(NetMessageTest, AHandledCodeWithNoBodyGoesToTheScriptsAndAShortBodyAppliesZeros)
{
    // The ghost starts at 3, 4, so a y of 0 can only come from the cut message.
    addGhost(5, GHOST_TYPE_PLAYER, 3, 4);
    Msg empty(0x7032);
    EXPECT_EQ(2, dispatch(empty));
    EXPECT_EQ(1u, callsTo("event4").size());

    // x, dir and id only: y reads 0 and nothing goes to the scripts.
    Msg cut(0x7032);
    cut.u16(9).u8(2).u32(5);
    // The cut message is 2 + 2 + 1 + 4 = 9 bytes. Reading the absent y must not move the cursor
    // beyond that length.
    EXPECT_EQ(cut.length(), dispatch(cut));
    EXPECT_EQ(1u, callsTo("event4").size());
    EXPECT_EQ(0, client()->getGhostByID(5)->NetAttr(NetGhost::ATTR_Y).asInt());
    EXPECT_EQ(Values{"walk 2 9 0"}, callsOf(5));
}

// One message for a present player (id 5) or monster (6), what its avatar
// hears and which attributes it leaves.
struct HandlerCase {
    const char* name;
    // Appends the fields that follow the code; the loop in the test creates the message and adds
    // the trailing bytes.
    std::function<void(Msg&)> body;
    int code;
    // The complete list of calls in order, so an empty list demands that the avatar hears nothing.
    Values calls5;
    // Attribute number to the text made by shown(). Attributes not listed here are not compared.
    std::map<int, std::string> attrs5;
};

// Turns a value into text with its type in front, so a number stored with the wrong type fails the
// comparison: 5000000000 held as a double gives "d5000000000", while an int 7 gives "7". An
// attribute nobody wrote shows as "false" in these tests, which is how the injury test below
// recognises one.
std::string shown(const cocos2d::Value& v)
{
    switch (v.getType()) {
    case cocos2d::Value::Type::DOUBLE:
        // The fraction is cut off, so 70.9 would also show as "d70". Where the fraction matters,
        // the tests compare asDouble() directly.
        return "d" + std::to_string(int64_t(v.asDouble()));
    case cocos2d::Value::Type::FLOAT:
        return "f" + std::to_string(v.asFloat());
    case cocos2d::Value::Type::STRING:
        return "s" + v.asString();
    case cocos2d::Value::Type::BOOLEAN:
        return v.asBool() ? "true" : "false";
    default:
        return std::to_string(v.asInt());
    }
}

TEST_F(NetMessageTest, EachHandlerReadsExactlyItsFieldsAndTellsTheAvatar)
{
    // Values within a case differ so that swapped fields show up. Field order varies between
    // messages: walk sends x, direction, id, y, but run sends x, id, y, direction. Some values sit
    // at the edge of a conversion: -12.9 is cut to -12, the unsigned 65535 and 200 stay positive,
    // 5000000000 needs a double, and 4000000000 wraps to -294967296 as an int.
    const std::vector<HandlerCase> cases = {
        {"walk",
         [](Msg& m) { m.u16(11).u8(6).u32(5).u16(12); },
         0x7032,
         {"walk 6 11 12"},
         {{7, "11"}, {8, "12"}, {9, "6"}}},
        {"run",
         [](Msg& m) { m.u16(11).u32(5).u16(12).u8(1); },
         0x7042,
         {"run 1 11 12 0"},
         {{7, "11"}, {8, "12"}, {9, "1"}}},
        {"position", [](Msg& m) { m.u32(5).f64(-12.9).i32(3).u16(4).u16(8); }, 0x7046, {"position -12 3 4 8"}, {}},
        {"turn", [](Msg& m) { m.u32(5).u8(7); }, 0x7062, {}, {{9, "7"}}},
        {"skill",
         [](Msg& m) { m.u32(5).u16(22).u16(3).u16(4).u32(6).i32(901).u8(1).i8(-1); },
         0x70C2,
         {"useSkill 22 3 4 6 901 1 -1"},
         {}},
        {"die", [](Msg& m) { m.u32(5).i32(300); }, 0x7F05, {"die 300"}, {}},
        {"forced",
         [](Msg& m) { m.u32(5).u16(20).u16(21).u8(2); },
         0x7F15,
         {"forceMove 2 20 21"},
         {{7, "20"}, {8, "21"}, {9, "2"}}},
        {"guild",
         [](Msg& m) { m.u32(5).str("Oaks").i32(3).str("x"); },
         0x7F19,
         {"updateName 1"},
         {{37, "sOaks"}, {38, "3"}, {39, "sx"}}},
        {"revive", [](Msg& m) { m.u32(5).i32(1); }, 0x7F22, {"relive"}, {{26, "false"}}},
        {"npc flags", [](Msg& m) { m.u32(5).i32(-3); }, 0x7F30, {"updateName 1"}, {{18, "-3"}}},
        {"29 and 28",
         [](Msg& m) { m.u32(5).u32(4000000000u).u32(8); },
         0x7F40,
         {"updateName 1"},
         {{29, std::to_string(int(4000000000u))}, {28, "8"}}},
        {"monster title",
         [](Msg& m) { m.u32(5).u16(65535).i32(1).i32(2).i32(3).i32(4).i32(5); },
         0x7F41,
         {},
         {{22, "65535"}, {31, "1"}, {45, "2"}, {47, "3"}, {32, "4"}, {42, "5"}}},
        {"points",
         [](Msg& m) { m.u32(5).u16(9).u8(200).u8(201).i64(5000000000).i64(-1).i32(7).i32(6).i8(-2); },
         0x7F44,
         {},
         {{22, "9"}, {24, "200"}, {25, "201"}, {13, "d5000000000"}, {12, "d-1"}, {15, "7"}, {14, "6"}, {53, "-2"}}},
        {"titles", [](Msg& m) { m.u32(5).str("First").str("Second"); }, 0x7F57, {}, {{40, "sFirst"}, {41, "sSecond"}}},
        {"27 and 36", [](Msg& m) { m.u32(5).i32(-9).str("t"); }, 0x7F66, {}, {{27, "-9"}, {36, "st"}}},
        {"miss", [](Msg& m) { m.i32(5); }, 0x7FA2, {"miss"}, {}},
        {"speeds", [](Msg& m) { m.u32(5).f32(1.5f).f32(0.25f); }, 0x7FA5, {}, {{10, "f1.500000"}, {11, "f0.250000"}}},
        {"48 and 49", [](Msg& m) { m.i32(5).i32(480).i32(490); }, 0x7FAD, {}, {{48, "480"}, {49, "490"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty world, so attributes and calls left by the case before
        // cannot satisfy this one.
        resetWorld();
        installNoticeDoubles(GhostManager::getInstance());
        GhostManager::getInstance()->attach(layer);
        addGhost(5, GHOST_TYPE_PLAYER);
        addGhost(6, GHOST_TYPE_MONSTER);
        // Cleared after both ghosts exist, so calls made while adding them do not count as effects
        // of the message.
        ghostCalls().lines.clear();
        scriptRecord().calls.clear();
        Msg msg(c.code);
        c.body(msg);
        msg.u32(0x03030303); // what follows the message is not read
        // The four extra bytes make reading too much visible. For turn the message is 2 + 4 + 1 +
        // 4 = 11 bytes and dispatch must return 7; a handler reading one field too many would
        // return more.
        EXPECT_EQ(msg.length() - 4, dispatch(msg));
        EXPECT_TRUE(callsTo("event4").empty());
        EXPECT_EQ(c.calls5, callsOf(5));
        for (const auto& attr : c.attrs5) {
            EXPECT_EQ(attr.second, shown(client()->getGhostByID(5)->NetAttr(int16_t(attr.first)))) << attr.first;
        }
    }
}

// Directions run from 0 to 7. The values 200, 8 and 9 come from three different messages and each
// becomes 4. The limit is only upward: the skill case in the table above passes -1 through
// unchanged.
TEST_F(NetMessageTest, DirectionsAboveSevenFaceFourWithOneLogLine)
{
    testsupport::LogCapture log;
    addGhost(5, GHOST_TYPE_PLAYER);
    Msg walk(0x7032);
    walk.u16(1).u8(200).u32(5).u16(2);
    dispatch(walk);
    Msg run(0x7042);
    run.u16(1).u32(5).u16(2).u8(8);
    dispatch(run);
    Msg skill(0x70C2);
    skill.u32(5).u16(1).u16(0).u16(0).u32(0).i32(0).u8(0).i8(9);
    dispatch(skill);
    EXPECT_EQ((Values{"walk 4 1 2", "run 4 1 2 0", "useSkill 1 0 0 0 0 0 4"}), callsOf(5));
    const auto lines = log.lines();
    // At most one line for three bad directions. Zero is accepted too, so the test does not depend
    // on whether the line was already written before the capture began.
    EXPECT_LE(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.find("out of range") != std::string::npos; }),
              1);
}

// The message for the own role clears the ghosts already known, then creates the main ghost from
// the body. Strings, ints, a double and 64-bit values alternate, so one field read with the wrong
// width shifts what comes after it.
TEST_F(NetMessageTest, OwnRoleReplacesEveryGhostAndReadsItsFieldsInOrder)
{
    addGhost(5, GHOST_TYPE_PLAYER);
    Msg msg(0x7003);
    msg.str("Me").str("second").u32(77);
    // After x 10, y 11 and direction 3, each value is 1000 plus the number of its attribute, which
    // exposes a wrong order: 1060 comes before 1059, and 1004 comes last.
    for (int v : {10, 11, 3, 1002, 1003, 1005, 1060, 1059, 1061, 1062, 1063, 1064, 1065, 1004}) msg.i32(v);
    // The first 64-bit value goes to attribute 12 and the second to 13. The points message 0x7F44
    // sends these two the other way round.
    msg.f64(1234567.875).i32(22).i64(9000000000).i64(9000000001);
    for (int v : {14, 15, 16, 24, 25}) msg.i32(v);
    msg.str("third");
    for (int v : {19, 20, 21, 27}) msg.i32(v);
    EXPECT_EQ(msg.length(), dispatch(msg));
    EXPECT_EQ(nullptr, client()->getGhostByID(5));
    NetGhost* own = client()->getMainGhost();
    ASSERT_NE(nullptr, own);
    EXPECT_EQ(77u, client()->mainId);
    EXPECT_EQ(own, client()->getGhostByID(77));
    // Attribute 1 is 999 although no field carries that value, so the handler sets it itself. The
    // list is a selection of the fields, not the complete record.
    const std::map<int, std::string> expected = {
        {0, "77"},    {1, "999"},     {33, "sMe"}, {35, "ssecond"},     {7, "10"},           {8, "11"},
        {9, "3"},     {2, "1002"},    {3, "1003"}, {5, "1005"},         {60, "1060"},        {59, "1059"},
        {65, "1065"}, {4, "1004"},    {22, "22"},  {12, "d9000000000"}, {13, "d9000000001"}, {14, "14"},
        {25, "25"},   {34, "sthird"}, {19, "19"},  {27, "27"}};
    for (const auto& attr : expected) EXPECT_EQ(attr.second, shown(own->NetAttr(int16_t(attr.first)))) << attr.first;
    // Checked apart from the table because shown() would cut off the .875.
    EXPECT_EQ(cocos2d::Value::Type::DOUBLE, own->NetAttr(6).getType());
    EXPECT_DOUBLE_EQ(1234567.875, own->NetAttr(6).asDouble());
    EXPECT_NE(nullptr, GhostManager::getInstance()->getMainAvatar());
}

// Builds a complete 0x7F01 body. The parameter byteAfter17 is read according to the type: for a
// monster 200 goes unsigned into attribute 46, while for a player or NPC it goes signed into
// attribute 18 as 200 - 256 = -56.
Msg announcement(uint32_t id, int type, int64_t hp, int byteAfter17)
{
    Msg msg(0x7F01);
    msg.u32(id).u16(type).str("Name").str("n2");
    for (int v : {2, 3, 5, 59, 4}) msg.i32(v);
    msg.u16(30).u16(40).u8(6).i64(hp).i64(100).u8(17).u8(byteAfter17).i32(19).i32(20).u8(23);
    for (int v : {44, 27, 50, 54, 55, 56, 57, 58, 60, 61, 62, 63, 64, 65}) msg.i32(v);
    // The closing int 65 and the float 1.25 must land in attributes 65 and 11. They come last, so
    // they also show that the fields before them were read with the right widths.
    msg.f32(1.25f);
    return msg;
}

// The dead flag follows from the hit points: 0 and -1 give dead, 5 gives alive. The ids count up
// from 11, so the monster is 11, the player 12 and the NPC 13.
TEST_F(NetMessageTest, AnnouncementsMakeEachClassAndKeepThePresentRecordOfADuplicate)
{
    struct Case {
        int type;
        int64_t hp;
        std::string attr46, attr18, dead;
    };
    const std::vector<Case> cases = {{GHOST_TYPE_MONSTER, 0, "200", "false", "true"},
                                     {GHOST_TYPE_PLAYER, 5, "false", "-56", "false"},
                                     {GHOST_TYPE_NPC, -1, "false", "-56", "true"}};
    uint32_t id = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        Msg msg = announcement(++id, c.type, c.hp, 200);
        EXPECT_EQ(msg.length(), dispatch(msg));
        NetGhost* record = client()->getGhostByID(id);
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(c.attr46, shown(record->NetAttr(46)));
        EXPECT_EQ(c.attr18, shown(record->NetAttr(18)));
        EXPECT_EQ(c.dead, shown(record->NetAttr(NetGhost::ATTR_DEAD)));
        EXPECT_EQ("f1.250000", shown(record->NetAttr(11)));
        EXPECT_EQ("65", shown(record->NetAttr(65)));
        EXPECT_EQ("6", shown(record->NetAttr(9)));
        EXPECT_NE(nullptr, GhostManager::getInstance()->getPixesAvatarByID(int(id)));
    }
    Msg item = announcement(20, GHOST_TYPE_ITEM, 1, 0);
    dispatch(item);
    // The cast checks the class of the created ghost, which the record alone would not show.
    EXPECT_NE(nullptr, dynamic_cast<PixesItem*>(GhostManager::getInstance()->getPixesGhostByID(20)));
    Msg trap = announcement(21, GHOST_TYPE_TRAP, 1, 0);
    dispatch(trap);
    EXPECT_NE(nullptr, dynamic_cast<PixesTrap*>(GhostManager::getInstance()->getPixesGhostByID(21)));

    // Id 11 is the monster announced with 0 hit points. The second announcement calls it a player
    // with 9, yet the pointer stays the same and the dead flag stays true: a duplicate neither
    // replaces nor revives the present record.
    NetGhost* before = client()->getGhostByID(11);
    Msg again = announcement(11, GHOST_TYPE_PLAYER, 9, 0);
    dispatch(again);
    EXPECT_EQ(before, client()->getGhostByID(11));
    EXPECT_EQ("true", shown(before->NetAttr(NetGhost::ATTR_DEAD)));
}

// Id 5 has a record and id 8 has none. Status and buff entries are keyed by id alone, so they must
// go in both cases, and event30 is raised for both.
TEST_F(NetMessageTest, LeavingErasesStatusesAndBuffsAndRaisesThirtyAlsoWithoutARecord)
{
    addGhost(5, GHOST_TYPE_MONSTER);
    for (uint32_t id : {5u, 8u}) {
        client()->statusInfo[int(id)][1]["id"] = cocos2d::Value(1);
        client()->buffInfo[int(id)][2]["buffid"] = cocos2d::Value(2);
        Msg msg(0x7F03);
        msg.u32(id);
        dispatch(msg);
        // count() is used because operator[] would create the entry it is looking for.
        EXPECT_EQ(0u, client()->statusInfo.count(int(id)));
        EXPECT_EQ(0u, client()->buffInfo.count(int(id)));
        EXPECT_EQ(nullptr, client()->getGhostByID(id));
    }
    // The avatar gets mapBye first and is detached after it.
    EXPECT_EQ((Values{"mapBye", "detach"}), callsOf(5));
    EXPECT_EQ((Values{"5 0 0", "8 0 0"}), eventArgs("event30"));
}

// The player and the item get the same message, and both times it is read to its end. Only the
// player has an avatar that takes injuries; the item's record stays unwritten although it exists.
TEST_F(NetMessageTest, InjuryWritesTheAvatarsRecordWithADoubleTimeAndNothingWithoutAnAvatar)
{
    addGhost(5, GHOST_TYPE_PLAYER);
    NetGhost* item = addGhost(6, GHOST_TYPE_ITEM);
    for (uint32_t id : {5u, 6u}) {
        Msg msg(0x7F04);
        msg.u32(id).i64(70).i32(48).i64(-25).i32(500).u32(9).i32(2).i32(-7);
        EXPECT_EQ(msg.length(), dispatch(msg));
    }
    NetGhost* player = client()->getGhostByID(5);
    EXPECT_EQ(Values{"injury 500 -25 2 9 -7"}, callsOf(5));
    EXPECT_EQ("d70", shown(player->NetAttr(NetGhost::ATTR_HP)));
    EXPECT_EQ("48", shown(player->NetAttr(48)));
    // asDouble() converts other number types as well, so the type is checked first. A float near
    // 1.7 billion moves in steps of 128 seconds and would lose the half second expected below.
    ASSERT_EQ(cocos2d::Value::Type::DOUBLE, player->NetAttr(51).getType());
    // Epoch seconds keep their milliseconds.
    EXPECT_DOUBLE_EQ(double(START_MICROS) / 1e6 + 0.5, player->NetAttr(51).asDouble());
    EXPECT_EQ("false", shown(item->NetAttr(NetGhost::ATTR_HP)));
    EXPECT_EQ("false", shown(item->NetAttr(51)));
}

// The record starts as "Ann". The first message repeats that name, so only handleAvatarChange
// follows; the second brings "Bea", and updateName comes before handleAvatarChange.
TEST_F(NetMessageTest, LookChangeRenamesOnlyWhenTheNameChanged)
{
    addGhost(5, GHOST_TYPE_PLAYER)->setNetAttr(NetGhost::ATTR_NAME, "Ann");
    for (const char* name : {"Ann", "Bea", ""}) {
        Msg msg(0x7F07);
        msg.u32(5).i32(2).i32(3).i32(4).str(name).str("n2");
        for (int v : {5, 59, 19, 20, 23, 50}) msg.i32(v);
        msg.i8(-53);
        for (int v : {55, 56, 57, 58, 60, 61, 62, 63, 64, 65}) msg.i32(v);
        EXPECT_EQ(msg.length(), dispatch(msg));
    }
    EXPECT_EQ(
        (Values{"handleAvatarChange", "updateName 1", "handleAvatarChange", "updateName 0", "handleAvatarChange"}),
        callsOf(5));
    NetGhost* record = client()->getGhostByID(5);
    EXPECT_EQ("-53", shown(record->NetAttr(53)));
    EXPECT_EQ("64", shown(record->NetAttr(64)));
}

// Four rules in one run: 0 hit points leave a dead ghost dead; 30 revive it, with relive before
// hpMp; a message whose two changes are both 0 makes no hpMp call; and a ghost already alive gets
// no second relive.
TEST_F(NetMessageTest, PointsReviveOnlyADeadGhostWithHitPoints)
{
    NetGhost* record = addGhost(5, GHOST_TYPE_MONSTER);
    record->setNetAttr(NetGhost::ATTR_DEAD, true);
    const auto points = [&](int64_t hp, int64_t hpChange, int mpChange) {
        Msg msg(0x7F11);
        msg.u32(5).i64(hp).u32(40).i64(100).u32(50).i64(hpChange).i32(mpChange);
        EXPECT_EQ(msg.length(), dispatch(msg));
    };
    points(0, 0, 0);
    EXPECT_TRUE(record->NetAttr(NetGhost::ATTR_DEAD).asBool());
    points(30, 30, 1);
    EXPECT_FALSE(record->NetAttr(NetGhost::ATTR_DEAD).asBool());
    points(31, 0, 0);
    // A change past the range of the shown int is clamped into it.
    points(31, int64_t(1) << 40, 0);
    // -(2^50) becomes -2147483648, and 2^40 in the call before becomes 2147483647. Only the
    // reported change is clamped; the stored hit points come from their own field and remain 31.
    points(31, -(int64_t(1) << 50), 2);
    EXPECT_EQ((Values{"relive", "hpMp 30 1 0 0 0", "hpMp 2147483647 0 0 0 0", "hpMp -2147483648 2 0 0 0"}), callsOf(5));
    EXPECT_EQ("d31", shown(record->NetAttr(NetGhost::ATTR_HP)));
    EXPECT_EQ("50", shown(record->NetAttr(15)));
}

// For id 9 the message carries x 90, y 9 and direction 9. The direction is replaced by 4 before it
// is used, so both the client attributes 2 to 4 and the avatar's forceMove show 4.
TEST_F(NetMessageTest, TheOwnForcedPositionAlsoSetsTheConfirmedCell)
{
    addGhost(5, GHOST_TYPE_PLAYER);
    addGhost(9, GHOST_TYPE_MAIN_PLAYER);
    for (uint32_t id : {5u, 9u}) {
        Msg msg(0x7F15);
        msg.u32(id).u16(int(id) * 10).u16(int(id)).u8(9);
        dispatch(msg);
    }
    EXPECT_EQ(90, client()->getClientAttr(2));
    EXPECT_EQ(9, client()->getClientAttr(3));
    EXPECT_EQ(4, client()->getClientAttr(4));
    EXPECT_EQ(Values{"forceMove 4 90 9"}, callsOf(9));
}

// No ghost is added here, so 44 and 45 have no record. The event must still be raised, with the id
// from the message.
TEST_F(NetMessageTest, TitleAndPointMessagesRaiseTwentyNineAlsoForUnknownIds)
{
    Msg title(0x7F41);
    title.u32(44).u16(1).i32(1).i32(2).i32(3).i32(4).i32(5);
    dispatch(title);
    Msg points(0x7F44);
    points.u32(45).u16(1).u8(1).u8(1).i64(1).i64(1).i32(1).i32(1).i8(1);
    dispatch(points);
    EXPECT_EQ((Values{"44 0 0", "45 0 0"}), eventArgs("event29"));
}

// Once the main ghost is removed, mainGhost and mainId must be cleared with it, or later messages
// for the own role would reach a deleted record.
TEST_F(NetMessageTest, AfterTheOwnRoleLeavesOwnGuildAndForcedPositionWriteNothingStale)
{
    addGhost(9, GHOST_TYPE_MAIN_PLAYER);
    client()->mainId = 9;
    client()->mainGhost = client()->getGhostByID(9);
    Msg leave(0x7F03);
    leave.u32(9);
    dispatch(leave);
    EXPECT_EQ(nullptr, client()->getMainGhost());
    EXPECT_EQ(0u, client()->mainId);
    // This guild message carries no id, unlike 0x7F19, so its target can only be the main ghost.
    // With none present the fields are still read to the end.
    Msg guild(0x7F18);
    guild.str("Oaks").i32(1).str("x");
    EXPECT_EQ(guild.length(), dispatch(guild));
    Msg forced(0x7F15);
    forced.u32(9).u16(1).u16(2).u8(3);
    EXPECT_EQ(forced.length(), dispatch(forced));
    // The forced position names id 9, which is gone, so x 1 must not reach the client attribute.
    EXPECT_EQ(0, client()->getClientAttr(2));
    EXPECT_EQ(nullptr, GhostManager::getInstance()->getMainAvatar());
}

} // namespace
