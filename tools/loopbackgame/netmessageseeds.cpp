// netmessageseeds: writes the seed inputs of the fuzz_netmessages target into
// the folder given as the only argument, encoded by the loopback server's own
// writer from its field tables: every server message the client decodes, one
// file per ghost of the target's world for messages about a ghost.
//
// An input is the byte 0xFF, the code (low byte first) and the message body,
// the form in which the target takes any code. The values match the world the
// target builds: own role 9, player 5, monster 6, item 7, trap 8 (and 40,
// which it does not hold), status 16 on the monster, buff 30 on the player.

#include <sys/stat.h>

#include <cerrno>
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

// Values by field position that carry a meaning; every other number is its
// position + 1 and every other text "t<position>".
const std::map<int16_t, std::map<size_t, FieldValue>>& meaningful()
{
    static const std::map<int16_t, std::map<size_t, FieldValue>> values = {
        {0x7003, {{2, 9}, {3, 2}, {4, 3}, {6, 10}, {19, 100}, {20, 100}}},
        {0x7F00, {{0, "m1"}, {1, 2}, {2, 3}, {3, 4}, {5, "field"}, {7, 3}}},
        {0x7F01, {{1, 502}, {9, 2}, {10, 3}, {12, 100}}},
        {0x7F04, {{1, 50}}},
        {0x7F11, {{1, 80}, {3, 20}}},
        {0x7F47, {{1, 12}, {2, 2}, {3, 3}, {4, 9}, {5, 6}, {6, 600}}},
        {0x7FB1, {{0, 30}, {11, 1000}}},
        {0x7FB2, {{0, 5}, {1, 30}, {2, 1}, {3, 50.0}}},
    };
    return values;
}

// The ghost ids a message about a ghost is written for: each of the world's,
// and one it does not hold.
const std::vector<int> kGhosts = {9, 5, 6, 7, 8, 40};

std::vector<FieldValue> valuesFor(int16_t code, int ghost)
{
    const loopback::MessageLayout* layout = GameMessages::layout(code);
    const auto special = meaningful().find(code);
    std::vector<FieldValue> out;
    for (size_t i = 0; i < layout->fields.size(); ++i) {
        const loopback::Field& field = layout->fields[i];
        if (special != meaningful().end() && special->second.count(i)) {
            out.push_back(special->second.at(i));
        } else if (field.ghostId) {
            out.push_back(ghost);
        } else if (field.kind == FieldKind::Str) {
            out.push_back("t" + std::to_string(i));
        } else {
            out.push_back(int(i) + 1);
        }
    }
    // A list: its count (the last field) says two entries, status 16 and
    // buff 30 first.
    if (!layout->entry.empty()) {
        out.back() = 2;
        for (int entry = 0; entry < 2; ++entry) {
            for (size_t i = 0; i < layout->entry.size(); ++i) {
                out.push_back(i == 0 ? FieldValue(code == 0x7FF2 ? 16 + entry : 30 + entry) : FieldValue(int(i) + 1));
            }
        }
    }
    return out;
}

bool writeSeed(const std::string& path, int16_t code, const Bytes& message)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "netmessageseeds: cannot write %s\n", path.c_str());
        return false;
    }
    const uint16_t raw = uint16_t(code);
    const unsigned char head[] = {0xFF, uint8_t(raw & 0xFF), uint8_t(raw >> 8)};
    // The message starts with its own code: the body follows it.
    bool ok = std::fwrite(head, 1, sizeof head, file) == sizeof head &&
              std::fwrite(message.data() + 2, 1, message.size() - 2, file) == message.size() - 2;
    ok = std::fclose(file) == 0 && ok;
    if (!ok) std::fprintf(stderr, "netmessageseeds: cannot write %s\n", path.c_str());
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: netmessageseeds FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "netmessageseeds: cannot make %s\n", folder.c_str());
        return 1;
    }
    for (const int16_t code : GameMessages::codes()) {
        const auto& fields = GameMessages::layout(code)->fields;
        const auto special = meaningful().find(code);
        bool aboutAGhost = false;
        for (size_t i = 0; i < fields.size(); ++i) {
            const bool fixed = special != meaningful().end() && special->second.count(i);
            aboutAGhost = aboutAGhost || (fields[i].ghostId && !fixed);
        }
        char name[16];
        std::snprintf(name, sizeof name, "%04x", unsigned(uint16_t(code)));
        for (const int ghost : aboutAGhost ? kGhosts : std::vector<int>{0}) {
            const std::string file = folder + "/" + name + (aboutAGhost ? "_" + std::to_string(ghost) : "");
            if (!writeSeed(file, code, GameMessages::encode(code, valuesFor(code, ghost), false))) return 1;
        }
    }
    return 0;
}
