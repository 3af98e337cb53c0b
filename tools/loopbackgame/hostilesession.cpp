/*
 * Builds a repeatable sequence of damaged server traffic from a seed, and works out afterwards
 * what each connection was sent and how steadily the client answered. A generator draws every kind
 * of damage from one random engine and a fixed pool of ids and message codes; most kinds are
 * payloads the server frames, while floods, lying heads and the cut frame are finished bytes that
 * go out raw. The script is made in full before the server plays it, and each damage step carries
 * its kind as a tag. The counting relies on those tags and on the record of the steps a connection
 * played, so it must get the same script and codec the server used.
 */
#include "loopbackgame/hostilesession.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <random>

#include "loopbackgame/demosession.h"
#include "loopbackgame/gamemessages.h"
#include "loopbackgame/messagewriter.h"

namespace loopback {

namespace {

// The largest payload that still fits in a frame once the head is added; flood() fills it exactly
// and the other builders use it as their upper bound.
constexpr size_t kMaxPayload = size_t(WireCodec::MAX_FRAME - WireCodec::HEAD);
constexpr uint32_t kExtraGhosts = 16;
constexpr uint32_t kExtraGhostBase = 9000001;
// These two codes get the low weight in the Generator's constructor.
constexpr int16_t kEnterMap = 0x7F00;
constexpr int16_t kOwnRole = 0x7003;
constexpr int16_t kWalkNotice = 0x7032;
constexpr uint8_t kEndTag = 0x03;

// How often each kind is drawn for a damage step (the stall and the close have their places).
constexpr std::array<int, HostileSession::DAMAGE_KINDS> kWeights = {20, 14, 12, 10, 14, 6, 14, 2, 8, 0, 0};

// No entry holds a zero byte, so turning one into a std::string keeps all of it. Entries can be
// added freely: hostileName() takes the count from the array's size.
const char* const kHostileNames[] = {
    "../../../../../../etc/passwd",
    "..\\..\\..\\windows\\win.ini",
    "/etc/shadow",
    "C:\\boot.ini",
    "map/../../nds/x",
    "%s%s%s%s%n%n%x%x",
    "%99999999d",
    "\xff\xfe\xfd",
    "\xc0\x80\xc0\xaf",
    "\xe4\xb8",
    "\xf0\x9f\x98",
    "\x80\x80\x80",
    "\xed\xa0\x80\xed\xb0\x80",
    "\x01\x02\x1b[2J\x7f",
    "<font color='#zzzzzz' size=99999><img src='../../x' width=-1/>",
    "<a href='item:-1'><b><i>",
    "]]..os.exit()..[[",
    "'); DROP TABLE ghosts; --",
    "\xe6\x96\x87\xe5\xad\x97\xf0\x9f\x90\x89",
    "",
};

// Makes the bytes of each damage step. All draws come from one engine in call order, so adding,
// removing or moving a single draw changes everything that follows it for the same seed. The codec
// is held by reference and must outlive the generator.
class Generator {
public:
    Generator(uint32_t seed, const WireCodec& codec) : _rng(seed), _codec(codec)
    {
        // The id pool is filled once and does not grow afterwards, which keeps the number of
        // different ghosts in ordinary fields bounded.
        for (const auto& m : DemoSession::monsters()) _ghosts.push_back(m.id);
        for (uint32_t id : {DemoSession::OWN_ID, DemoSession::ELDER_ID, DemoSession::POTION_ID, DemoSession::SWORD_ID,
                            DemoSession::TRAP_ID}) {
            _ghosts.push_back(id);
        }
        for (uint32_t i = 0; i < kExtraGhosts; ++i) _ghosts.push_back(kExtraGhostBase + i);
        for (int16_t code : GameMessages::codes()) {
            // A new own role or map wipes the world: now and then, not every other step.
            const int weight = code == kEnterMap || code == kOwnRole ? 1 : 8;
            // The weight is the number of copies in the list, so a uniform draw from it is a
            // weighted one: an ordinary code comes up eight times as often as the map or own role
            // code.
            for (int i = 0; i < weight; ++i) _weightedCodes.push_back(code);
            const MessageLayout* layout = GameMessages::layout(code);
            const bool hasText = std::any_of(layout->fields.begin(), layout->fields.end(),
                                             [](const Field& f) { return f.kind == FieldKind::Str; });
            // Only the fixed fields are searched, not the list entries, because unterminated()
            // needs a text among the fixed fields to cut.
            if (hasText) _textCodes.push_back(code);
            if (!layout->entry.empty()) _listCodes.push_back(code);
        }
    }

    // A number from 0 to n - 1. For n == 0 it returns 0 without a draw, as the distribution would
    // otherwise get the range 0 to UINT32_MAX.
    uint32_t below(uint32_t n) { return n == 0 ? 0 : std::uniform_int_distribution<uint32_t>(0, n - 1)(_rng); }
    bool chance(uint32_t percent) { return below(100) < percent; }

    // Walks the weights and takes each off the roll until the roll falls inside one. They add up
    // to 100: a roll of 40 becomes 20 after the first, 6 after the second, and 6 is below 12, so
    // the kind is OVERLONG. A weight of 0 can't be hit, which keeps the stall and the close out of
    // the draw.
    int pickDamage()
    {
        int total = 0;
        for (int w : kWeights) total += w;
        int roll = int(below(uint32_t(total)));
        for (int kind = 0; kind < HostileSession::DAMAGE_KINDS; ++kind) {
            if (roll < kWeights[size_t(kind)]) return kind;
            roll -= kWeights[size_t(kind)];
        }
        // Not reached while the roll is below the total; it only gives the function a return on
        // every path.
        return HostileSession::RANDOM_PAYLOAD;
    }

    Bytes randomBytes(size_t count)
    {
        Bytes out(count);
        for (auto& b : out) b = uint8_t(below(256));
        return out;
    }

    // Returns a payload without a head, for the server to frame. FLOOD and LYING_HEAD don't belong
    // here, since script() sends them raw; a kind without a case gets a random payload.
    Bytes payload(int kind)
    {
        switch (kind) {
        case HostileSession::RANDOM_PAYLOAD:
            return randomPayload();
        case HostileSession::TRUNCATED:
            return truncated();
        case HostileSession::OVERLONG:
            return overlong();
        case HostileSession::UNTERMINATED:
            return unterminated();
        case HostileSession::EXTREME:
            return extreme();
        case HostileSession::HUGE_COUNT:
            return hugeCount();
        case HostileSession::HOSTILE_NAME:
            return hostileNames();
        default:
            return randomPayload();
        }
    }

    // Many frames of the largest size, back to back: packed valid messages or noise.
    Bytes flood()
    {
        Bytes out;
        // 20 to 119 frames.
        const uint32_t frames = 20 + below(100);
        for (uint32_t i = 0; i < frames; ++i) {
            Bytes body;
            if (chance(50)) {
                while (true) {
                    const Bytes message = walkNotice();
                    // The message that no longer fits is dropped, but its draws are already spent.
                    // The loop ends because every message adds bytes.
                    if (body.size() + message.size() > kMaxPayload) break;
                    body.insert(body.end(), message.begin(), message.end());
                }
                // Fills the gap after the last whole message, so that the frame has the full size
                // in this branch too.
                body.resize(kMaxPayload, kEndTag);
            } else {
                body = randomBytes(kMaxPayload);
            }
            const Bytes frame = _codec.frame(body);
            out.insert(out.end(), frame.begin(), frame.end());
        }
        return out;
    }

    // A head that does not tell the truth about what follows.
    Bytes lyingHead()
    {
        Bytes out;
        switch (below(5)) {
        case 0: // a length the bytes never fill: later frames are swallowed into it
            out = _codec.head(uint16_t(WireCodec::MAX_FRAME));
            break;
        case 1: // halves that are not complements
            out = randomBytes(4);
            break;
        case 2: // past the limit
            // The draw covers MAX_FRAME + 1 to 0xFFFF: the largest value of below() brings the sum
            // to exactly 0xFFFF, so the cast to 16 bits doesn't wrap.
            out = _codec.head(uint16_t(WireCodec::MAX_FRAME + 1 + below(0xFFFF - WireCodec::MAX_FRAME)));
            break;
        case 3: // shorter than a head
            out = _codec.head(uint16_t(below(WireCodec::HEAD)));
            break;
        default: { // shorter than the payload after it: the rest is read as heads
            const Bytes body = normal(pickCode());
            // The head admits to two payload bytes at most. This case returns at once, so the
            // bytes after the head are the message itself and not the random tail.
            out = _codec.head(uint16_t(WireCodec::HEAD + std::min<size_t>(body.size(), 2)));
            out.insert(out.end(), body.begin(), body.end());
            return out;
        }
        }
        // 0 to 199 bytes of noise; with none, the head stands alone until the next step's bytes
        // arrive.
        const Bytes tail = randomBytes(below(200));
        out.insert(out.end(), tail.begin(), tail.end());
        return out;
    }

    // The first half of an ordinary frame.
    Bytes cutFrame()
    {
        Bytes frame = _codec.frame(normal(pickCode()));
        // At least one byte stays, so the step is not empty. script() closes the connection right
        // after it, and the second half is not sent.
        frame.resize(std::max<size_t>(1, frame.size() / 2));
        return frame;
    }

private:
    int16_t pickCode() { return _weightedCodes[below(uint32_t(_weightedCodes.size()))]; }
    uint32_t ghost() { return _ghosts[below(uint32_t(_ghosts.size()))]; }

    Bytes walkNotice()
    {
        MessageWriter out(kWalkNotice);
        out.u16(uint16_t(20 + below(60))).u8(uint8_t(below(8))).u32(ghost()).u16(uint16_t(20 + below(40)));
        return out.bytes(true);
    }

    // Writes a plausible value, so that a damaged message still gets past its earlier fields and
    // the damage is met deeper in the client's parsing. Ghost ids come from the pool, in the
    // signed or unsigned form the field asks for.
    void normalField(MessageWriter& out, const Field& field)
    {
        if (field.ghostId) {
            if (field.kind == FieldKind::I32) {
                out.i32(int32_t(ghost()));
            } else {
                out.u32(ghost());
            }
            return;
        }
        switch (field.kind) {
        case FieldKind::I8:
            out.i8(int8_t(below(8)));
            break;
        case FieldKind::U8:
            out.u8(uint8_t(below(8)));
            break;
        case FieldKind::I16:
            out.i16(int16_t(below(100)));
            break;
        case FieldKind::U16:
            out.u16(uint16_t(below(100)));
            break;
        case FieldKind::I32:
            out.i32(int32_t(below(100)));
            break;
        case FieldKind::U32:
            out.u32(below(100));
            break;
        case FieldKind::I64:
            out.i64(int64_t(below(1000)));
            break;
        case FieldKind::F32:
            out.f32(float(below(100)) / 10.0f);
            break;
        case FieldKind::F64:
            out.f64(double(below(100)) / 10.0);
            break;
        case FieldKind::Str:
            out.str(below(2) ? "Slime" : "x");
            break;
        }
    }

    // Takes one of the values with a single draw. The list must not be empty.
    template <typename T>
    T pick(std::initializer_list<T> values)
    {
        return *(values.begin() + below(uint32_t(values.size())));
    }

    // Writes a value from the edge of the field's type. Ghost ids are not treated apart as in
    // normalField(), so they become extreme as well.
    void extremeField(MessageWriter& out, const Field& field)
    {
        const float nanF = std::numeric_limits<float>::quiet_NaN();
        const float infF = std::numeric_limits<float>::infinity();
        const double nanD = std::numeric_limits<double>::quiet_NaN();
        const double infD = std::numeric_limits<double>::infinity();
        switch (field.kind) {
        case FieldKind::I8:
            out.i8(pick<int8_t>({INT8_MIN, INT8_MAX, -1, 0}));
            break;
        case FieldKind::U8:
            // 8 is the first value past the 0 to 7 that normalField() writes.
            out.u8(pick<uint8_t>({0, UINT8_MAX, 8, 128}));
            break;
        case FieldKind::I16:
            out.i16(pick<int16_t>({INT16_MIN, INT16_MAX, -1, 0}));
            break;
        case FieldKind::U16:
            out.u16(pick<uint16_t>({0, UINT16_MAX, 0x8000, 0xFFFE}));
            break;
        case FieldKind::I32:
            out.i32(pick<int32_t>({INT32_MIN, INT32_MAX, -1, 0}));
            break;
        case FieldKind::U32:
            out.u32(pick<uint32_t>({0, UINT32_MAX, 0x80000000u}));
            break;
        case FieldKind::I64:
            out.i64(pick<int64_t>({INT64_MIN, INT64_MAX, -1, 0}));
            break;
        case FieldKind::F32:
            out.f32(pick<float>({nanF, infF, -infF, FLT_MAX, -FLT_MAX, FLT_TRUE_MIN}));
            break;
        case FieldKind::F64:
            out.f64(pick<double>({nanD, infD, -infD, DBL_MAX, -DBL_MAX, DBL_TRUE_MIN}));
            break;
        case FieldKind::Str:
            // Either no text at all or 1000 to 3999 letters.
            out.str(below(2) ? std::string() : std::string(1000 + below(3000), 'W'));
            break;
        }
    }

    std::string hostileName()
    {
        const size_t count = sizeof(kHostileNames) / sizeof(kHostileNames[0]);
        switch (below(4)) {
        case 0:
            // One time in four a single letter repeated 2000 to 7999 times; otherwise an entry of
            // the table.
            return std::string(2000 + below(6000), char('A' + below(26)));
        default:
            return kHostileNames[below(uint32_t(count))];
        }
    }

    // Writes the fixed fields and the end tag. The entries of a list layout are left out.
    Bytes normal(int16_t code)
    {
        MessageWriter out(code);
        for (const Field& field : GameMessages::layout(code)->fields) normalField(out, field);
        return out.bytes(true);
    }

    Bytes randomPayload()
    {
        // Half of the payloads have 0 to 64 bytes, four in ten up to 2048 and one in ten up to the
        // largest payload, so short ones dominate but each size can occur.
        size_t length = 0;
        const uint32_t size = below(10);
        if (size < 5) {
            length = below(65);
        } else if (size < 9) {
            length = below(2049);
        } else {
            length = below(uint32_t(kMaxPayload) + 1);
        }
        Bytes out = randomBytes(length);
        // Half of them reach a message handler with a random body.
        if (length >= 2 && chance(50)) {
            const int16_t code = pickCode();
            // The code goes out low byte first: 0x7032 becomes 0x32, 0x70.
            out[0] = uint8_t(code);
            out[1] = uint8_t(uint16_t(code) >> 8);
        }
        return out;
    }

    Bytes truncated()
    {
        const int16_t code = pickCode();
        const auto& fields = GameMessages::layout(code)->fields;
        // kept stays below the number of fields, so at least one is missing and fields[kept] is
        // there to be cut. This needs a layout with at least one field.
        const size_t kept = below(uint32_t(fields.size()));
        MessageWriter out(code);
        for (size_t i = 0; i < kept; ++i) normalField(out, fields[i]);
        Bytes bytes = out.bytes(false);
        // Part of the next field, perhaps: a number cut in its middle, a text without its end.
        if (chance(50)) {
            MessageWriter next(0);
            normalField(next, fields[kept]);
            const Bytes whole = next.bytes(false);
            // The writer puts its two-byte code first, so the field's own bytes start at offset 2.
            // The part is shorter than the field: a four-byte number gives 0 to 3 bytes.
            const size_t part = below(uint32_t(whole.size() - 2));
            bytes.insert(bytes.end(), whole.begin() + 2, whole.begin() + 2 + long(part));
        }
        // With the end tag the message looks finished although fields are missing; without it the
        // payload just stops.
        if (chance(50)) bytes.insert(bytes.end(), {kEndTag, kEndTag});
        return bytes;
    }

    Bytes overlong()
    {
        Bytes bytes = normal(pickCode());
        // Takes off the two-byte end tag that normal() wrote. Both tag choices are independent, so
        // the extra bytes may follow a tag, precede one, do both or do neither.
        if (chance(50)) bytes.resize(bytes.size() - 2); // the extra bytes stand between message and end tag
        const Bytes extra = randomBytes(1 + below(3000));
        bytes.insert(bytes.end(), extra.begin(), extra.end());
        if (chance(50)) bytes.insert(bytes.end(), {kEndTag, kEndTag});
        return bytes;
    }

    Bytes unterminated()
    {
        const int16_t code = _textCodes[below(uint32_t(_textCodes.size()))];
        const auto& fields = GameMessages::layout(code)->fields;
        std::vector<size_t> texts;
        for (size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].kind == FieldKind::Str) texts.push_back(i);
        }
        // The fields before this text are written normally; letters take its place, with neither a
        // terminator nor an end tag after them.
        const size_t cut = texts[below(uint32_t(texts.size()))];
        MessageWriter out(code);
        for (size_t i = 0; i < cut; ++i) normalField(out, fields[i]);
        Bytes bytes = out.bytes(false);
        // The long form starts at 1000 letters and ends one byte short of the largest payload,
        // counting what is already written. The subtraction is unsigned, so the fields before the
        // text must leave more than 1000 bytes free.
        const size_t length = chance(80) ? 1 + below(200) : 1000 + below(uint32_t(kMaxPayload - 1000 - bytes.size()));
        for (size_t i = 0; i < length; ++i) bytes.push_back(uint8_t('a' + below(26)));
        return bytes;
    }

    Bytes extreme()
    {
        const int16_t code = pickCode();
        const MessageLayout* layout = GameMessages::layout(code);
        MessageWriter out(code);
        for (const Field& field : layout->fields) extremeField(out, field);
        // 0 to 3 entries, whatever the count field claims, as that field was given an extreme
        // value too.
        const uint32_t entries = layout->entry.empty() ? 0 : below(4);
        for (uint32_t e = 0; e < entries; ++e) {
            for (const Field& field : layout->entry) extremeField(out, field);
        }
        return out.bytes(chance(70));
    }

    // A list message whose count field (the last one before the entries) is huge.
    Bytes hugeCount()
    {
        const int16_t code = _listCodes[below(uint32_t(_listCodes.size()))];
        const MessageLayout* layout = GameMessages::layout(code);
        MessageWriter out(code);
        // Stops before the last field, whose place the count takes. Writing i + 1 on the left
        // avoids a wrap for a layout without fields.
        for (size_t i = 0; i + 1 < layout->fields.size(); ++i) normalField(out, layout->fields[i]);
        // Written as 32 bits whatever the layout says, so a list layout must end its fixed fields
        // with a 32-bit count. At most five entries follow.
        out.i32(pick<int32_t>({INT32_MAX, -1, 1000000, 65536, INT32_MIN}));
        const uint32_t entries = below(6);
        for (uint32_t e = 0; e < entries; ++e) {
            for (const Field& field : layout->entry) normalField(out, field);
        }
        return out.bytes(chance(50));
    }

    Bytes hostileNames()
    {
        const int16_t code = _textCodes[below(uint32_t(_textCodes.size()))];
        MessageWriter out(code);
        for (const Field& field : GameMessages::layout(code)->fields) {
            if (field.kind == FieldKind::Str) {
                out.str(hostileName());
            } else {
                normalField(out, field);
            }
        }
        Bytes bytes = out.bytes(true);
        // A frame holds no more: the message is cut there.
        if (bytes.size() > kMaxPayload) bytes.resize(kMaxPayload);
        return bytes;
    }

    std::mt19937 _rng;
    const WireCodec& _codec;
    std::vector<uint32_t> _ghosts;
    std::vector<int16_t> _weightedCodes;
    std::vector<int16_t> _textCodes;
    std::vector<int16_t> _listCodes;
};

// Answers a walk or run request with one acknowledgement; a payload that doesn't parse as a move
// gets no answer.
std::vector<Bytes> acknowledgeMove(const Bytes& payload)
{
    MoveRequest request;
    if (!GameMessages::parseMoveRequest(payload, request)) return {};
    return {GameMessages::acknowledge(request)};
}

// The frames in the bytes of a step: whole frames counted while their heads
// hold; whatever is left counts as one more.
uint64_t framesIn(const SessionScript::Step& step, const WireCodec& codec)
{
    // A Frame step holds one payload that the server frames itself. Steps that are neither Frame
    // nor Raw, such as a stall, carry no frames.
    if (step.kind == SessionScript::Kind::Frame) return 1;
    if (step.kind != SessionScript::Kind::Raw) return 0;
    uint64_t frames = 0;
    size_t at = 0;
    while (step.bytes.size() - at >= size_t(WireCodec::HEAD)) {
        const uint16_t length = codec.readHead(step.bytes.data() + at);
        // A length below HEAD has to end the walk, since a length of 0 would not advance at all.
        // The second test keeps at within the bytes, so the unsigned subtractions don't wrap. The
        // cut frame ends here or before the loop and counts as one.
        if (length < WireCodec::HEAD || step.bytes.size() - at < length) break;
        ++frames;
        at += length;
    }
    return frames + (at < step.bytes.size() ? 1 : 0);
}

} // namespace

const char* HostileSession::name(int damage)
{
    // In the order of the Damage enum. A kind added there needs its text at the same place, or the
    // slot stays null.
    static const char* const names[DAMAGE_KINDS] = {
        "random payload",  "truncated fields", "overlong message", "unterminated text", "extreme fields",
        "huge list count", "hostile names",    "max-size flood",   "lying head",        "stall",
        "close mid-frame",
    };
    return damage >= 0 && damage < DAMAGE_KINDS ? names[damage] : "none";
}

SessionScript HostileSession::script(uint32_t seed, int damageMs, const WireCodec& codec)
{
    Generator gen(seed, codec);
    SessionScript script;
    for (const Bytes& payload : DemoSession::opening()) script.send(payload);
    // Marks the end of the opening: a client that reconnects gets the steps up to here again
    // before it goes on with the damage.
    script.resumeAfter(script.steps().size());
    // At least one step, even for a run shorter than STEP_MS. For 60000 ms there are 1500 steps,
    // with the stall at 500 and the close at 1000.
    const int steps = std::max(1, damageMs / STEP_MS);
    const int stallAt = steps / 3;
    const int closeAt = 2 * steps / 3;
    for (int i = 0; i < steps; ++i) {
        // The stall is an extra step; the same round goes on to its own damage.
        if (i == stallAt) script.stall(STALL_MS).tag(STALL);
        if (i == closeAt) {
            script.sendRaw(gen.cutFrame(), STEP_MS).tag(CLOSE_MID_FRAME);
            script.close(STEP_MS);
            // The close takes the place of this round's damage. The rounds after it are still
            // scripted, for the connection that follows.
            continue;
        }
        const int kind = gen.pickDamage();
        // These two bring their own heads, true or not, so they must go raw; send() would put a
        // correct head around them.
        if (kind == FLOOD) {
            script.sendRaw(gen.flood(), STEP_MS);
        } else if (kind == LYING_HEAD) {
            script.sendRaw(gen.lyingHead(), STEP_MS);
        } else {
            script.send(gen.payload(kind), STEP_MS);
        }
        script.tag(kind);
    }
    script.answerWith(GameMessages::WALK, acknowledgeMove)
        .answerWith(GameMessages::RUN, acknowledgeMove)
        .answer(GameServer::HEARTBEAT, {WireCodec::message(GameServer::HEARTBEAT)});
    return script;
}

// Adds to sent without clearing it, so one Sent can gather several connections.
void HostileSession::count(const SessionScript& script, const GameConnectionRecord& record, const WireCodec& codec,
                           Sent& sent)
{
    const auto& steps = script.steps();
    for (size_t i = 0; i < std::min(record.nextStep, steps.size()); ++i) {
        // The stretch skipped on resuming was not sent on this connection. With resumedFrom 10 and
        // resumedAt 50, steps 10 to 49 are left out, so they aren't counted twice across
        // connections.
        if (i >= record.resumedFrom && i < record.resumedAt) continue;
        const SessionScript::Step& step = steps[i];
        if (step.tag < 0 || step.tag >= DAMAGE_KINDS) continue;
        const size_t kind = size_t(step.tag);
        ++sent.steps[kind];
        sent.frames[kind] += framesIn(step, codec);
        const bool framed = step.kind == SessionScript::Kind::Frame;
        // A Frame step stores only its payload, so the head is added here; raw bytes already
        // contain theirs.
        sent.bytes[kind] += step.bytes.size() + (framed ? size_t(WireCodec::HEAD) : 0);
    }
}

HostileSession::Heartbeats HostileSession::heartbeats(const std::vector<GameConnectionRecord>& records, int64_t endMs,
                                                      int64_t limitMs)
{
    Heartbeats out;
    // Without a connection the result stays at its defaults, and keptComing is false.
    if (records.empty()) return out;
    std::vector<int64_t> beats;
    std::vector<std::pair<int64_t, int64_t>> stalls;
    int64_t start = records.front().openedMs;
    for (const auto& record : records) {
        start = std::min(start, record.openedMs);
        beats.insert(beats.end(), record.heartbeatMs.begin(), record.heartbeatMs.end());
        stalls.insert(stalls.end(), record.stallsMs.begin(), record.stallsMs.end());
    }
    // The beats were gathered connection by connection; the gaps only make sense in order of time.
    std::sort(beats.begin(), beats.end());
    // Taken before endMs joins the list, so the end is not counted as a heartbeat.
    out.count = beats.size();
    beats.push_back(endMs); // the stretch from the last heartbeat to the end counts too
    int64_t previous = start;
    for (const int64_t beat : beats) {
        int64_t stalled = 0;
        for (const auto& stall : stalls) {
            // The part of the stall that lies between the two beats, or 0 if they don't overlap.
            // With beats at 1000 and 4500 and a stall from 1500 to 4000, 2500 is taken off and a
            // gap of 1000 remains.
            stalled += std::max<int64_t>(0, std::min(stall.second, beat) - std::max(stall.first, previous));
        }
        const int64_t gap = beat - previous - stalled;
        // Strictly greater, so the earliest of equal gaps is reported. If endMs lies before the
        // last beat, the gap is negative and is passed over.
        if (gap > out.longestGapMs) {
            out.longestGapMs = gap;
            out.longestGapAtMs = previous;
        }
        previous = std::max(previous, beat);
    }
    // The count is tested too: a client that sent no heartbeat fails even if the whole run was
    // shorter than the limit.
    out.keptComing = out.count > 0 && out.longestGapMs <= limitMs;
    return out;
}

} // namespace loopback
