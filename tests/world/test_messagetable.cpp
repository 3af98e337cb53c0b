// Every message the client decodes, encoded by the loopback server from the
// protocol's field tables: what lands in the records, of which kind, and
// where the cursor ends, whole and cut short.
#include <algorithm>

#include "loopbackgame/gamemessages.h"
#include "netmessagefixture.h"

using namespace worldtest;
using loopback::FieldKind;
using loopback::FieldValue;
using loopback::GameMessages;

namespace {

// freshWorld adds records for PLAYER and OWN but none for NEW_GHOST, so a record found under
// NEW_GHOST after a dispatch was made by that message.
constexpr uint32_t PLAYER = 5;
constexpr uint32_t OWN = 9;
constexpr uint32_t NEW_GHOST = 6;

// The codes the client applies itself.
const std::vector<int16_t>& decodedCodes() { return GameMessages::codes(); }

// A distinct value for field i: directions 0..7, the ghost type a player's,
// the id that of a present player (or of a new ghost for the announcements).
FieldValue valueFor(int16_t code, const loopback::Field& field, size_t i)
{
    // The order of these tests matters: an id field returns before its attr or kind is looked at,
    // and attrs 9 and 1 return before the switch, so a generated number can't replace a value that
    // has to be in range.
    if (field.ghostId) return int((code == 0x7003 || code == 0x7F01) ? NEW_GHOST : PLAYER);
    if (field.attr == 9) return 5;
    if (field.attr == 1) return int(GHOST_TYPE_PLAYER);
    switch (field.kind) {
    case FieldKind::Str:
        return "t" + std::to_string(i);
    case FieldKind::I64:
        // Above the 32-bit range, so a decoder that cut the value to 32 bits would fail the
        // comparison; field 2 gives 5000000002, which a double still holds exactly.
        return int64_t(5000000000) + int64_t(i);
    case FieldKind::F32:
        // Halves here and quarters below are exact in binary, so the trip through float or double
        // loses nothing: field 3 gives 3.5 or 3.25.
        return double(i) + 0.5;
    case FieldKind::F64:
        return double(i) + 0.25;
    default:
        // Starting at 10 keeps field 0 from being zero, which a field left unread could match.
        return int(10 + i);
    }
}

// Values come in layout order, one for each field, so values[i] belongs to fields[i]; the tests
// rely on that when they compare and when they cut the list.
std::vector<FieldValue> valuesFor(int16_t code)
{
    std::vector<FieldValue> out;
    const auto& fields = GameMessages::layout(code)->fields;
    for (size_t i = 0; i < fields.size(); ++i) out.push_back(valueFor(code, fields[i], i));
    return out;
}

// I64 and F64 both end as DOUBLE, so the type alone can't tell these two apart and the value has
// to be compared as well.
cocos2d::Value::Type kindOf(FieldKind kind)
{
    switch (kind) {
    case FieldKind::Str:
        return cocos2d::Value::Type::STRING;
    case FieldKind::I64:
    case FieldKind::F64:
        return cocos2d::Value::Type::DOUBLE;
    case FieldKind::F32:
        return cocos2d::Value::Type::FLOAT;
    default:
        return cocos2d::Value::Type::INTEGER;
    }
}

class MessageTableTest : public NetMessageTest {
protected:
    void freshWorld()
    {
        resetWorld();
        installNoticeDoubles(GhostManager::getInstance());
        addGhost(PLAYER, GHOST_TYPE_PLAYER);
        addGhost(OWN, GHOST_TYPE_MAIN_PLAYER);
        client()->mainId = OWN;
        client()->mainGhost = client()->getGhostByID(OWN);
        // Cleared last, so script calls recorded during the setup don't count in the checks after
        // a dispatch.
        scriptRecord().calls.clear();
    }

    // Dispatches the bytes (code first); the cursor afterwards.
    int dispatchBytes(const loopback::Bytes& bytes)
    {
        auto buffer = ByteArray::buildFromBytes(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()), false);
        NetClient::getInstance()->handleNetMsg(buffer.get());
        return buffer->getPos();
    }
};

TEST_F(MessageTableTest, EveryCodeStoresItsFieldsWithTheirKindsAndEndsAtItsLastField)
{
    const auto codes = decodedCodes();
    // Pins the size of the table, so the loop can't pass by covering fewer codes.
    EXPECT_EQ(39u, codes.size());
    for (int16_t code : codes) {
        SCOPED_TRACE(std::to_string(code));
        // Some messages add or remove records, so each code starts from a world of its own.
        freshWorld();
        const auto values = valuesFor(code);
        const loopback::Bytes bytes = GameMessages::encode(code, values, true);
        // Encoded with true, the bytes run two past the last field. A decoder that stops after its
        // fields leaves the cursor at size minus 2, while one that reads on would end later.
        EXPECT_EQ(int(bytes.size()) - 2, dispatchBytes(bytes));
        EXPECT_TRUE(callsTo("event4").empty());

        const auto& fields = GameMessages::layout(code)->fields;
        const bool hasId = std::any_of(fields.begin(), fields.end(), [](const auto& f) { return f.ghostId; });
        // A message without an id field is about the own role; the two announcements are about the
        // new ghost, the others about the present player.
        const uint32_t id = !hasId ? OWN : (code == 0x7003 || code == 0x7F01) ? NEW_GHOST : PLAYER;
        NetGhost* record = client()->getGhostByID(id);
        // A ghost that left has no record left to look at.
        if (code == 0x7F03) {
            EXPECT_EQ(nullptr, record);
            continue;
        }
        ASSERT_NE(nullptr, record);
        for (size_t i = 0; i < fields.size(); ++i) {
            const int attr = fields[i].attr;
            // A negative attr names no record attribute, so there is nothing to compare.
            if (attr < 0) continue;
            const cocos2d::Value stored = record->NetAttr(int16_t(attr));
            SCOPED_TRACE("attribute " + std::to_string(attr));
            // The own role's type is the client's own constant.
            if (code == 0x7003 && attr == 1) continue;
            // asDouble below would let an integer pass for a float, so the kind is checked on its
            // own.
            EXPECT_EQ(kindOf(fields[i].kind), stored.getType());
            if (fields[i].kind == FieldKind::Str) {
                EXPECT_EQ(values[i].text, stored.asString());
            } else {
                EXPECT_DOUBLE_EQ(values[i].number, stored.asDouble());
            }
        }
    }
}

TEST_F(MessageTableTest, ABodyCutAtAnyFieldAppliesZerosAndGoesToTheScriptsOnlyWhenEmpty)
{
    for (int16_t code : decodedCodes()) {
        const auto values = valuesFor(code);
        // kept stops one short of the full list: a message of three fields is sent with 0, 1 and 2
        // of them.
        for (size_t kept = 0; kept < values.size(); ++kept) {
            SCOPED_TRACE(std::to_string(code) + " cut after " + std::to_string(kept));
            freshWorld();
            const std::vector<FieldValue> cut(values.begin(), values.begin() + long(kept));
            const loopback::Bytes bytes = GameMessages::encode(code, cut, false);
            EXPECT_EQ(int(bytes.size()), dispatchBytes(bytes));
            EXPECT_EQ(kept == 0 ? 1u : 0u, callsTo("event4").size());
        }
    }
}

TEST_F(MessageTableTest, ListsEncodeWholeEntriesAfterTheirFields)
{
    // The code takes 2 bytes, the id and the count 2 take 8, and the values 1 to 8 make two
    // entries of 16 bytes each. The trailing 9 starts an entry it can't fill, so it isn't encoded.
    const loopback::Bytes bytes = GameMessages::encode(0x7FF2, {int(PLAYER), 2, 1, 2, 3, 4, 5, 6, 7, 8, 9}, false);
    EXPECT_EQ(2u + 8u + 32u, bytes.size());
    freshWorld();
    dispatchBytes(bytes);
    EXPECT_EQ(2u, client()->getNetStatuses(int(PLAYER)).size());
}

} // namespace
