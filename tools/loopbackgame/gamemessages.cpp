/*
 * Encodes game messages from a table that lists, for each code, the kinds of its fields in wire
 * order and, for some, a group that repeats. Values are matched to fields purely by position,
 * either as a full list or as a map from position to value with the gaps filled in. Move requests
 * take the other way: they are parsed by hand from a fixed size, and their acknowledgement goes
 * back through the table.
 */
#include "loopbackgame/gamemessages.h"

#include <map>

#include "loopbackgame/messagewriter.h"

namespace loopback {

namespace {

using K = FieldKind;

// The last member sets id fields apart from plain ones. An attribute of -1 stands for a field
// without one.
Field id(K kind = K::U32, int attr = -1) { return Field{kind, attr, true}; }
Field f(K kind, int attr = -1) { return Field{kind, attr, false}; }

// Fields of one kind, one per attribute in order.
std::vector<Field> ints(std::initializer_list<int> attrs, K kind = K::I32)
{
    std::vector<Field> out;
    for (const int attr : attrs) out.push_back(f(kind, attr));
    return out;
}

// Joins runs of fields in the order given, so rows can mix single fields with the runs from ints.
std::vector<Field> cat(std::initializer_list<std::vector<Field>> parts)
{
    std::vector<Field> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Each row holds the fixed fields first and the repeating group second; the group is empty except
// for 0x7FB7 and 0x7FF2. The order is the wire order, and callers address fields by their position
// in it. In 0x7F01, for example, 0 is the id, 2 the first string, and 9 and 10 the two U16 values
// with attributes 7 and 8. A field inserted in the middle shifts the numbers of those after it.
const std::map<int16_t, MessageLayout>& table()
{
    static const std::map<int16_t, MessageLayout> layouts = {
        {0x7003,
         {cat({{f(K::Str, 33), f(K::Str, 35), id(K::U32, 0)},
               ints({7, 8, 9, 2, 3, 5, 60, 59, 61, 62, 63, 64, 65, 4}),
               {f(K::F64, 6), f(K::I32, 22), f(K::I64, 12), f(K::I64, 13)},
               ints({14, 15, 16, 24, 25}),
               {f(K::Str, 34)},
               ints({19, 20, 21, 27})}),
          {}}},
        {0x7031, {{f(K::I32), f(K::U8, 9), f(K::U16, 8), f(K::U16, 7)}, {}}},
        {0x7032, {{f(K::U16, 7), f(K::U8, 9), id(), f(K::U16, 8)}, {}}},
        {0x7041, {{f(K::U16, 7), f(K::I32), f(K::U8, 9), f(K::U16, 8)}, {}}},
        {0x7042, {{f(K::U16, 7), id(), f(K::U16, 8), f(K::U8, 9)}, {}}},
        {0x7046, {{id(), f(K::F64), f(K::I32), f(K::U16), f(K::U16)}, {}}},
        {0x7062, {{id(), f(K::U8, 9)}, {}}},
        {0x70C2, {{id(), f(K::U16), f(K::U16), f(K::U16), f(K::U32), f(K::I32), f(K::U8), f(K::I8)}, {}}},
        {0x7F00,
         {{f(K::Str), f(K::I32, 7), f(K::I32, 8), f(K::I32, 9), f(K::I32), f(K::Str), f(K::Str), f(K::I32), f(K::I32),
           f(K::I32)},
          {}}},
        {0x7F01,
         {cat({{id(K::U32, 0), f(K::U16, 1), f(K::Str, 33), f(K::Str, 35)},
               ints({2, 3, 5, 59, 4}),
               {f(K::U16, 7), f(K::U16, 8), f(K::U8, 9), f(K::I64, 12), f(K::I64, 13), f(K::U8, 17), f(K::I8, 18)},
               ints({19, 20}),
               {f(K::U8, 23)},
               ints({44, 27, 50, 54, 55, 56, 57, 58, 60, 61, 62, 63, 64, 65}),
               {f(K::F32, 11)}}),
          {}}},
        {0x7F03, {{id()}, {}}},
        {0x7F04, {{id(), f(K::I64, 12), f(K::I32, 48), f(K::I64), f(K::I32), f(K::U32), f(K::I32), f(K::I32)}, {}}},
        {0x7F05, {{id(), f(K::I32)}, {}}},
        {0x7F07,
         {cat({{id()},
               ints({2, 3, 4}),
               {f(K::Str, 33), f(K::Str, 35)},
               ints({5, 59, 19, 20, 23, 50}),
               {f(K::I8, 53)},
               ints({55, 56, 57, 58, 60, 61, 62, 63, 64, 65})}),
          {}}},
        {0x7F11, {{id(), f(K::I64, 12), f(K::U32, 14), f(K::I64, 13), f(K::U32, 15), f(K::I64), f(K::I32)}, {}}},
        {0x7F15, {{id(), f(K::U16, 7), f(K::U16, 8), f(K::U8, 9)}, {}}},
        {0x7F18, {{f(K::Str, 37), f(K::I32, 38), f(K::Str, 39)}, {}}},
        {0x7F19, {{id(), f(K::Str, 37), f(K::I32, 38), f(K::Str, 39)}, {}}},
        {0x7F22, {{id(), f(K::I32)}, {}}},
        {0x7F28, {{f(K::Str), f(K::Str), f(K::Str), f(K::I32), f(K::I32), f(K::I32), f(K::I32), f(K::I32)}, {}}},
        {0x7F29, {{f(K::Str), f(K::I32), f(K::I32), f(K::I32)}, {}}},
        {0x7F30, {{id(), f(K::I32, 18)}, {}}},
        {0x7F39, {{id(K::I32), f(K::I32, 42), f(K::I32, 43)}, {}}},
        {0x7F40, {{id(), f(K::U32, 29), f(K::U32, 28)}, {}}},
        {0x7F41, {cat({{id(), f(K::U16, 22)}, ints({31, 45, 47, 32, 42})}), {}}},
        {0x7F42, {{id(), f(K::U16), f(K::F64), f(K::I32), f(K::I32)}, {}}},
        {0x7F44,
         {{id(), f(K::U16, 22), f(K::U8, 24), f(K::U8, 25), f(K::I64, 13), f(K::I64, 12), f(K::I32, 15), f(K::I32, 14),
           f(K::I8, 53)},
          {}}},
        {0x7F47, {{f(K::U32), f(K::I32), f(K::U16), f(K::U16), f(K::U32), f(K::U32), f(K::I32)}, {}}},
        {0x7F54, {cat({{f(K::Str)}, ints({-1, -1, -1, -1, -1, -1, -1}, K::I8)}), {}}},
        {0x7F57, {{id(), f(K::Str, 40), f(K::Str, 41)}, {}}},
        {0x7F64, {{f(K::Str), f(K::Str), f(K::Str), f(K::I32), f(K::I32), f(K::I32), f(K::I32), f(K::I32)}, {}}},
        {0x7F66, {{id(), f(K::I32, 27), f(K::Str, 36)}, {}}},
        {0x7FA2, {{id(K::I32)}, {}}},
        {0x7FA5, {{id(), f(K::F32, 10), f(K::F32, 11)}, {}}},
        {0x7FAD, {{id(K::I32), f(K::I32, 48), f(K::I32, 49)}, {}}},
        {0x7FB1,
         {cat({{f(K::I32), f(K::Str), f(K::Str)}, ints({-1, -1, -1, -1, -1}), {f(K::Str)}, ints({-1, -1, -1, -1, -1})}),
          {}}},
        {0x7FB2, {{f(K::I32), f(K::I32), f(K::I32), f(K::F64)}, {}}},
        {0x7FB7, {{f(K::I32), f(K::I32)}, {f(K::I32), f(K::F64)}}},
        {0x7FF2, {{id(), f(K::I32)}, {f(K::I32), f(K::I32), f(K::I32), f(K::I32)}}},
    };
    return layouts;
}

// Numbers arrive as double and pass through int64_t before they are narrowed, because converting a
// double straight to a type too small for it is undefined. A -1 written as U16 thus becomes 65535.
// Whole numbers beyond 2^53 may lose their last digits. Text fields use only the value's text.
void put(MessageWriter& out, const Field& field, const FieldValue& value)
{
    const double n = value.number;
    switch (field.kind) {
    case K::I8:
        out.i8(int8_t(int64_t(n)));
        break;
    case K::U8:
        out.u8(uint8_t(int64_t(n)));
        break;
    case K::I16:
        out.i16(int16_t(int64_t(n)));
        break;
    case K::U16:
        out.u16(uint16_t(int64_t(n)));
        break;
    case K::I32:
        out.i32(int32_t(int64_t(n)));
        break;
    case K::U32:
        out.u32(uint32_t(int64_t(n)));
        break;
    case K::I64:
        out.i64(int64_t(n));
        break;
    case K::F32:
        out.f32(float(n));
        break;
    case K::F64:
        out.f64(n);
        break;
    case K::Str:
        out.str(value.text);
        break;
    }
}

// Reads four bytes, lowest first. The shifts are done unsigned so that a high top byte does not
// overflow a signed int. The caller has to make sure that at + 3 is inside the buffer.
int32_t readI32(const Bytes& bytes, size_t at)
{
    return int32_t(uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
                   uint32_t(bytes[at + 3]) << 24);
}

} // namespace

// Collected once from the table; since that is an ordered map, the codes come out ascending.
const std::vector<int16_t>& GameMessages::codes()
{
    static const std::vector<int16_t> all = [] {
        std::vector<int16_t> out;
        for (const auto& entry : table()) out.push_back(entry.first);
        return out;
    }();
    return all;
}

// Returns null for a code without a row. Otherwise the pointer stays valid, as the table is static
// and does not change after it is built.
const MessageLayout* GameMessages::layout(int16_t code)
{
    const auto it = table().find(code);
    return it == table().end() ? nullptr : &it->second;
}

// Too few values cut the message short at the first field without one. Values left over after the
// fixed fields fill the repeating group, but only in whole groups: 0x7FB7 has 2 fixed fields and a
// group of 2, so 7 values give two groups and the last value is dropped. A code without a layout
// gets no fields.
Bytes GameMessages::encode(int16_t code, const std::vector<FieldValue>& values, bool endTag)
{
    MessageWriter out(code);
    const MessageLayout* message = layout(code);
    if (message) {
        size_t next = 0;
        for (const Field& field : message->fields) {
            if (next == values.size()) break;
            put(out, field, values[next++]);
        }
        // Without the check for an empty group the size test would hold for ever and the loop
        // would not end.
        while (!message->entry.empty() && values.size() - next >= message->entry.size()) {
            for (const Field& field : message->entry) put(out, field, values[next++]);
        }
    }
    return out.bytes(endTag);
}

// Writes all the fixed fields, with 0 or empty text where nothing was given, so callers name only
// what matters to them. Positions past the last fixed field are ignored, and repeating groups
// cannot be filled this way.
Bytes GameMessages::encodeGiven(int16_t code, const std::map<size_t, FieldValue>& given, bool endTag)
{
    std::vector<FieldValue> values;
    if (const MessageLayout* message = layout(code)) {
        for (size_t i = 0; i < message->fields.size(); ++i) {
            const auto it = given.find(i);
            values.push_back(it != given.end()                           ? it->second
                             : message->fields[i].kind == FieldKind::Str ? FieldValue("")
                                                                         : FieldValue(0));
        }
    }
    return encode(code, values, endTag);
}

bool GameMessages::parseMoveRequest(const Bytes& payload, MoveRequest& out)
{
    // Two bytes of code and five 4-byte numbers make 22. The exact size check is also what keeps
    // the reads below inside the buffer.
    if (payload.size() != 22) return false;
    out.code = int16_t(payload[0] | payload[1] << 8);
    int32_t v[5];
    for (int i = 0; i < 5; ++i) v[i] = readI32(payload, 2 + 4 * size_t(i));
    // Walk and run carry the same five values in different orders, so the code has to be known
    // before they are assigned. For any other code the result is false, with only out.code set.
    if (out.code == WALK) {
        out.y = v[0];
        out.x = v[1];
        out.skipTime = v[2];
        out.dir = v[3];
        out.sequence = v[4];
        return true;
    }
    if (out.code == RUN) {
        out.sequence = v[0];
        out.dir = v[1];
        out.y = v[2];
        out.x = v[3];
        out.skipTime = v[4];
        return true;
    }
    return false;
}

// The two acknowledgements also differ in order, and each list has to match the row of its code in
// the table. The request's skipTime is not sent back. Any code other than RUN is answered as a
// walk.
Bytes GameMessages::acknowledge(const MoveRequest& request, bool endTag)
{
    if (request.code == RUN) {
        return encode(RUN_ACK, {request.x, request.sequence, request.dir, request.y}, endTag);
    }
    return encode(WALK_ACK, {request.sequence, request.dir, request.y, request.x}, endTag);
}

} // namespace loopback
