// fuzzseeds: writes the seed inputs of fuzz_world and fuzz_socketpump into
// the two folders given as arguments. Messages are encoded by the loopback
// server's writer from its field tables, so they follow the protocol.
//
// fuzz_world takes records: a message as a 15-bit length (high byte first)
// and its bytes, or one byte with the top bit set for frames (low four bits:
// count - 1, next three: the frame time). The sessions give the own role, the
// map, ghosts of every kind with the looks of the avatar set, their moves,
// fights and departures, every decoded code, and extreme values.
// fuzz_socketpump takes one byte of milliseconds per message, then frames as
// a 16-bit length (low byte first) and a payload of messages as its script
// handler reads them: code, a count byte, that many bytes, and the end tag.

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "loopbackgame/gamemessages.h"

using loopback::Bytes;
using loopback::FieldKind;
using loopback::FieldValue;
using loopback::GameMessages;

namespace {

// Frame records of fuzz_world: one frame of 1/60 s, ten of 0.1 s, ten of 1 s.
constexpr uint8_t kOneFrame = 0x80;
constexpr uint8_t kTenTenths = 0xB9;
constexpr uint8_t kTenSeconds = 0xE9;

class Session {
public:
    Session& send(const Bytes& message)
    {
        out.push_back(uint8_t(message.size() >> 8));
        out.push_back(uint8_t(message.size()));
        out.insert(out.end(), message.begin(), message.end());
        return *this;
    }
    Session& send(int16_t code, const std::map<size_t, FieldValue>& given)
    {
        return send(GameMessages::encodeGiven(code, given, false));
    }
    Session& frames(uint8_t record)
    {
        out.push_back(record);
        return *this;
    }
    Bytes out;
};

// 0x7F01 for a ghost of the type at (x, y), alive, with the body look.
Bytes announce(int id, int type, int x, int y, int body, const std::string& name = "")
{
    return GameMessages::encodeGiven(0x7F01,
                                     {{0, id},
                                      {1, type},
                                      {2, name.empty() ? "g" + std::to_string(id) : name},
                                      {4, body},
                                      {9, x},
                                      {10, y},
                                      {11, 4},
                                      {12, 100},
                                      {13, 100}},
                                     false);
}

Session opening()
{
    Session s;
    s.send(0x7003, {{0, "Me"}, {2, 9}, {3, 2}, {4, 3}, {6, 10}, {19, 100}, {20, 100}})
        .send(0x7F00, {{0, "m1"}, {1, 2}, {2, 3}, {3, 4}, {5, "field"}})
        .frames(kOneFrame)
        .frames(kTenTenths);
    return s;
}

// Every field of a decoded code: ghost ids the given one, numbers their
// position + 1, texts "t<position>"; a list gets two entries.
std::vector<FieldValue> valuesFor(int16_t code, int ghost)
{
    const loopback::MessageLayout* layout = GameMessages::layout(code);
    std::vector<FieldValue> values;
    for (size_t i = 0; i < layout->fields.size(); ++i) {
        const loopback::Field& field = layout->fields[i];
        if (field.ghostId)
            values.emplace_back(ghost);
        else if (field.kind == FieldKind::Str)
            values.emplace_back("t" + std::to_string(i));
        else
            values.emplace_back(int(i) + 1);
    }
    if (!layout->entry.empty()) {
        values.back() = 2;
        for (int entry = 0; entry < 2; ++entry) {
            for (size_t i = 0; i < layout->entry.size(); ++i) values.emplace_back(int(i) + 30 + entry);
        }
    }
    return values;
}

std::map<std::string, Bytes> worldSeeds()
{
    std::map<std::string, Bytes> seeds;

    Session walk = opening();
    walk.send(announce(501, 502, 5, 5, 30001))
        .send(announce(503, 501, 4, 4, 10))
        .send(announce(504, 503, 6, 6, 0))
        .send(announce(505, 509, 7, 7, 0))
        .send(announce(506, 500, 8, 3, 10))
        .frames(kTenTenths)
        .send(0x7032, {{0, 6}, {1, 3}, {2, 501}, {3, 5}})
        .send(0x7042, {{0, 7}, {1, 503}, {2, 5}, {3, 2}})
        .frames(kTenTenths)
        .send(0x7F15, {{0, 503}, {1, 1}, {2, 1}, {3, 7}})
        .send(0x7F03, {{0, 504}})
        .frames(kTenTenths)
        .send(0x7F03, {{0, 501}})
        .frames(kOneFrame);
    seeds["session_walk"] = walk.out;

    Session fight = opening();
    fight.send(announce(501, 502, 5, 5, 30001))
        .send(announce(503, 501, 4, 4, 10))
        .frames(kOneFrame)
        .send(0x7F11, {{0, 501}, {1, 40}, {2, 100}, {3, 60}, {4, 100}})
        .send(0x7F04, {{0, 501}, {1, 0}})
        .send(0x7F47, {{0, 503}, {1, 12}, {2, 2}, {3, 3}, {4, 501}, {5, 6}, {6, 600}})
        .send(0x7FB1, {{0, 40}, {11, 1000}})
        .send(0x7FB2, {{0, 503}, {1, 40}, {2, 1}, {3, 50.0}})
        .frames(kTenTenths)
        .send(0x7F05, {{0, 501}, {1, 1}})
        .frames(kTenSeconds);
    seeds["session_fight"] = fight.out;

    Session every = opening();
    for (int id : {501, 503, 504, 505}) {
        every.send(announce(id, id == 501 ? 502 : id == 503 ? 501 : id == 504 ? 503 : 509, id % 10, 4, 10));
    }
    every.frames(kOneFrame);
    for (int16_t code : GameMessages::codes()) {
        if (code == 0x7F00 || code == 0x7003) continue;
        every.send(GameMessages::encode(code, valuesFor(code, 503), false)).frames(kOneFrame);
    }
    seeds["session_every_code"] = every.out;

    Session extreme = opening();
    extreme.send(announce(501, 502, 65535, 65535, 30001, std::string(200, 'x')))
        .send(announce(502, 501, 31, 15, 59997))
        .send(announce(-1, 503, 0, 0, 0))
        .frames(kOneFrame)
        .send(0x7032, {{0, 65535}, {1, 255}, {2, 502}, {3, 65535}})
        .send(0x7F00, {{0, "m2"}, {1, 2147483647}, {2, -2147483647}, {3, 9}, {5, "field"}})
        .frames(kTenTenths);
    seeds["session_extreme"] = extreme.out;
    return seeds;
}

// One message as the pump target's script handler reads it.
void pumpMessage(Bytes& payload, uint16_t code, const Bytes& body, bool endTag = true)
{
    payload.push_back(uint8_t(code));
    payload.push_back(uint8_t(code >> 8));
    payload.push_back(uint8_t(body.size()));
    payload.insert(payload.end(), body.begin(), body.end());
    if (endTag) {
        payload.push_back(0x03);
        payload.push_back(0x03);
    }
}

void pumpFrame(Bytes& input, const Bytes& payload)
{
    input.push_back(uint8_t(payload.size()));
    input.push_back(uint8_t(payload.size() >> 8));
    input.insert(input.end(), payload.begin(), payload.end());
}

std::map<std::string, Bytes> pumpSeeds()
{
    std::map<std::string, Bytes> seeds;

    Bytes several{0};
    Bytes payload;
    for (uint16_t i = 0; i < 5; ++i) pumpMessage(payload, uint16_t(0x6100 + i), Bytes(i, uint8_t(i)));
    pumpFrame(several, payload);
    payload.clear();
    pumpMessage(payload, 0x6200, {1, 2, 3}, false);
    pumpFrame(several, payload);
    seeds["several_messages"] = several;

    Bytes stray{3};
    payload.clear();
    pumpMessage(payload, 0x6300, {9}, false);
    payload.insert(payload.end(), {0x11, 0x22, 0x03, 0x03});
    pumpMessage(payload, 0x6301, {}, false);
    payload.insert(payload.end(), {0x44, 0x03, 0x03, 0x03});
    pumpMessage(payload, 0x6302, {7, 7});
    payload.push_back(0x55);
    pumpFrame(stray, payload);
    seeds["stray_values"] = stray;

    Bytes budget{7};
    payload.clear();
    for (uint16_t i = 0; i < 40; ++i) pumpMessage(payload, uint16_t(0x6400 + i), Bytes(3, uint8_t(i)));
    pumpFrame(budget, payload);
    pumpFrame(budget, Bytes{0x01, 0x65});
    pumpFrame(budget, Bytes{});
    pumpFrame(budget, Bytes{0x02, 0x65, 0x00});
    seeds["budget_spans_frames"] = budget;
    return seeds;
}

bool writeAll(const std::string& folder, const std::map<std::string, Bytes>& seeds)
{
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "fuzzseeds: cannot make %s\n", folder.c_str());
        return false;
    }
    for (const auto& seed : seeds) {
        const std::string path = folder + "/" + seed.first;
        std::FILE* file = std::fopen(path.c_str(), "wb");
        bool ok = file && std::fwrite(seed.second.data(), 1, seed.second.size(), file) == seed.second.size();
        if (file) ok = std::fclose(file) == 0 && ok;
        if (!ok) {
            std::fprintf(stderr, "fuzzseeds: cannot write %s\n", path.c_str());
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzzseeds WORLD_FOLDER PUMP_FOLDER\n");
        return 2;
    }
    return writeAll(argv[1], worldSeeds()) && writeAll(argv[2], pumpSeeds()) ? 0 : 1;
}
