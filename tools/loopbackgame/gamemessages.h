#pragma once
// The game messages the loopback server speaks, from the protocol's field
// tables: the 39 server-to-client messages the client decodes natively, and
// the walk (0x7030) and run (0x7040) requests it sends. Each field of a
// server message is listed with its wire kind and, where the client stores
// it, the ghost attribute it lands in, so tests can encode any message and
// check what the client made of it.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "loopbackgame/wirecodec.h"

namespace loopback {

enum class FieldKind { I8, U8, I16, U16, I32, U32, I64, F32, F64, Str };

struct Field {
    FieldKind kind = FieldKind::I32;
    // The ghost attribute the client stores the field in; -1 for none.
    int attr = -1;
    // The field names the ghost the message is about.
    bool ghostId = false;
};

// A message's fields; a list message repeats entry after them.
struct MessageLayout {
    std::vector<Field> fields;
    std::vector<Field> entry;
};

// One field's value: a number for the numeric kinds, a text for Str.
struct FieldValue {
    FieldValue(double n) : number(n) {}
    FieldValue(int n) : number(n) {}
    FieldValue(int64_t n) : number(double(n)) {}
    FieldValue(const char* t) : text(t) {}
    FieldValue(std::string t) : text(std::move(t)) {}
    double number = 0.0;
    std::string text;
};

// A walk or run request as the client sent it.
struct MoveRequest {
    int16_t code = 0;
    int32_t sequence = 0;
    int32_t dir = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t skipTime = 0;
};

class GameMessages {
public:
    static constexpr int16_t WALK = 0x7030;
    static constexpr int16_t WALK_ACK = 0x7031;
    static constexpr int16_t RUN = 0x7040;
    static constexpr int16_t RUN_ACK = 0x7041;

    // The server-to-client codes the client decodes, in ascending order.
    static const std::vector<int16_t>& codes();
    // Null for a code not listed.
    static const MessageLayout* layout(int16_t code);

    // The message with the given values in field order, then whole entries
    // for the rest; values past the last whole one are left out, and so is
    // every field without a value (a message cut short). The end tag
    // 0x0303 follows when asked.
    static Bytes encode(int16_t code, const std::vector<FieldValue>& values, bool endTag = true);
    // The whole message (no entries) with the values given by field index;
    // every other field zero or empty.
    static Bytes encodeGiven(int16_t code, const std::map<size_t, FieldValue>& given, bool endTag = true);

    // Reads a walk or run request from a frame's payload; false for another
    // code or a payload of the wrong size.
    static bool parseMoveRequest(const Bytes& payload, MoveRequest& out);
    // The acknowledgement of a request, accepting its cell and direction.
    static Bytes acknowledge(const MoveRequest& request, bool endTag = true);
};

} // namespace loopback
