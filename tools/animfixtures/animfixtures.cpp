// Writes the animation fixture set into the folder given as the only argument:
// frame-table files and their manifests, an offset file, the seven text tables
// under biz/, one plist per sprite-sheet format, a sprite sheet and the
// avatar set (AvatarSheetWriter). Every byte
// follows the published file layouts; nothing here uses the client's loaders.
//
// A manifest (<table>.manifest) lists, one per line:
//   field <offset>                 the start of every field, and the file end
//   table <id> <headerEnd>         the first table of each id (the one kept)
//   record <id> <key> <end>        each record of those tables
// so tests can cut a copy at every field boundary and know what stays whole.

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "avatarsheetwriter.h"
#include "pngwriter.h"

namespace {

std::string g_root;

bool makeDirs(const std::string& path)
{
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at == path.size() || path[at] == '/') {
            const std::string part = path.substr(0, at);
            if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
        }
    }
    return true;
}

bool writeFile(const std::string& name, const std::string& bytes)
{
    const std::string path = g_root + "/" + name;
    const size_t slash = path.rfind('/');
    if (!makeDirs(path.substr(0, slash))) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

// Little-endian writer that notes where every field starts.
class TableWriter {
public:
    void i32(int32_t v) { field(&v, 4); }
    void i16(int16_t v) { field(&v, 2); }
    void u16(uint16_t v) { field(&v, 2); }

    size_t size() const { return bytes.size(); }
    std::string bytes;
    std::vector<size_t> fields;
    std::string manifest;

private:
    void field(const void* v, size_t n)
    {
        fields.push_back(bytes.size());
        const auto* p = static_cast<const unsigned char*>(v);
        // The host is little-endian like the files; write byte by byte anyway.
        uint32_t value = 0;
        for (size_t i = 0; i < n; ++i) value |= uint32_t(p[i]) << (8 * i);
        for (size_t i = 0; i < n; ++i) bytes.push_back(char((value >> (8 * i)) & 0xff));
    }
};

struct Record {
    int32_t key;
    int16_t x, y, w, h, offX, offY, srcW, srcH, rot;
};

struct Entry {
    int32_t id;
    int16_t spare1 = 0, spare2 = 0;
    int16_t recordCount = 0;  // written as given (may disagree with records.size())
    int16_t dirs = 0;
    uint16_t framesPerDir = 0;
    std::vector<Record> records;
    bool listed = true;  // kept by a loader (first table of its id)
};

void writeEntry(TableWriter& t, const Entry& e)
{
    t.i32(e.id);
    if (e.id <= 0) return;
    t.i16(e.spare1);
    t.i16(e.spare2);
    t.i16(e.recordCount);
    t.i16(e.dirs);
    t.u16(e.framesPerDir);
    const size_t headerEnd = t.size();
    if (e.listed) t.manifest += "table " + std::to_string(e.id) + " " + std::to_string(headerEnd) + "\n";
    for (const Record& r : e.records) {
        t.i32(r.key);
        for (int16_t v : {r.x, r.y, r.w, r.h, r.offX, r.offY, r.srcW, r.srcH, r.rot}) t.i16(v);
        if (e.listed) {
            t.manifest += "record " + std::to_string(e.id) + " " + std::to_string(r.key) + " " +
                          std::to_string(t.size()) + "\n";
        }
    }
}

bool writeTable(const std::string& name, int32_t count, const std::vector<Entry>& entries)
{
    TableWriter t;
    t.i32(count);
    for (const Entry& e : entries) writeEntry(t, e);
    std::string manifest;
    for (size_t f : t.fields) manifest += "field " + std::to_string(f) + "\n";
    manifest += "field " + std::to_string(t.size()) + "\n";
    manifest += t.manifest;
    return writeFile(name, t.bytes) && writeFile(name + ".manifest", manifest);
}

Entry entry(int32_t id, int16_t dirs, uint16_t frames, std::vector<Record> records)
{
    Entry e;
    e.id = id;
    e.dirs = dirs;
    e.framesPerDir = frames;
    e.recordCount = int16_t(records.size());
    e.records = std::move(records);
    return e;
}

// The main frame table of type 0.
bool writeFrames0()
{
    std::vector<Entry> entries;
    // 1200: two directions (the high byte of the field is noise), three frames.
    Entry a = entry(1200, int16_t(0x0702), 3,
                    {{0, 0, 0, 40, 60, -10, -70, 48, 64, 0},
                     {10002, 40, 0, 20, 30, 5, -20, 24, 32, 1},
                     {1, 60, 0, 10, 10, 0, 0, 10, 10, -1}});
    a.spare1 = 7;
    a.spare2 = 9;
    entries.push_back(a);
    entries.push_back(entry(-5, 0, 0, {}));
    // 1300: eight directions of six frames, two records.
    entries.push_back(entry(1300, 8, 6,
                            {{30002, 1, 2, 3, 4, 0, 0, 3, 4, 0}, {70005, 5, 6, 7, 8, -4, -8, 7, 8, 0}}));
    // A second 1200: discarded by a loader, the first stays.
    Entry dup = entry(1200, 1, 1, {{0, 99, 99, 2, 2, 0, 0, 2, 2, 0}});
    dup.listed = false;
    entries.push_back(dup);
    // 1500: the sprite sheet anim/1500.png, five frames of 16 x 16 in direction 4.
    std::vector<Record> sheet;
    for (int16_t f = 0; f < 5; ++f) sheet.push_back({40000 + f, int16_t(16 * f), 0, 16, 16, -8, -16, 16, 16, 0});
    entries.push_back(entry(1500, 5, 5, sheet));
    // An entry without records still makes an (empty) table.
    entries.push_back(entry(1700, 0, 0, {}));
    // Only the low 16 bits count: 65536 + 6 entries.
    return writeTable("biz/frames0.bin", 65536 + int32_t(entries.size()), entries);
}

// Records and tables a hostile server could send; each is followed by a sound
// entry so the tests see that alignment survives the refusal.
bool writeHostile()
{
    std::vector<Entry> entries;
    entries.push_back(entry(2001, 2, 2,
                            {{-1, 1, 1, 1, 1, 0, 0, 1, 1, 0},     // negative key
                             {20000, 2, 2, 2, 2, 0, 0, 2, 2, 0},  // direction 2 of 2
                             {2, 3, 3, 3, 3, 0, 0, 3, 3, 0},      // frame 2 of 2
                             {10001, 4, 4, 4, 4, 0, 0, 4, 4, 0}}));  // the one good record
    // Too many frames per direction (cap 10000), then too many slots (cap 65536).
    Entry wide = entry(2002, 1, 10001, {{0, 5, 5, 5, 5, 0, 0, 5, 5, 0}});
    wide.listed = false;
    entries.push_back(wide);
    Entry big = entry(2003, 255, 300, {{0, 6, 6, 6, 6, 0, 0, 6, 6, 0}, {1, 6, 6, 6, 6, 0, 0, 6, 6, 0}});
    big.listed = false;
    entries.push_back(big);
    entries.push_back(entry(2004, 1, 1, {{0, 7, 7, 7, 7, 0, 0, 7, 7, 0}}));
    // recordCount larger than the records present: the file ends inside it.
    Entry cut = entry(2005, 1, 4, {{0, 8, 8, 8, 8, 0, 0, 8, 8, 0}, {1, 9, 9, 9, 9, 0, 0, 9, 9, 0}});
    cut.recordCount = 3;
    entries.push_back(cut);
    return writeTable("biz/hostile.bin", int32_t(entries.size()), entries);
}

// A count of 65535 is -1 in its low half: no entries.
bool writeNegativeCount()
{
    return writeTable("biz/negcount.bin", 65535, {entry(3001, 1, 1, {{0, 1, 1, 1, 1, 0, 0, 1, 1, 0}})});
}

bool writeTexts()
{
    struct Text {
        const char* name;
        const char* body;
    };
    const Text texts[] = {
        // Offsets of type 0: id 1200 moves by (3, -4); "#" lines are comments
        // only when the field is exactly "#"; a line of two fields has y 0.
        {"biz/diff0.txt", "1200,3,4\n#,1,1\n#a,5,6\n1300,7\n\n"},
        {"biz/action.diz", "12305,1,4,0,1,2,3\n12345,2,5,0,1\n7\n12399,3\n12400,1,2,3\r\n"},
        {"biz/effect.diz", "500,1,6,0,1,-1,2\n501,2,3,4,5,6\n502,9\n70000,1,2,3\n"},
        {"biz/sound.diz", "500,hit.mp3,2\n999,none.mp3,1\n501,boom.mp3\n"},
        {"biz/nodir.diz", "42\n0\nabc\n  42xyz\n77\r\n"},
        {"biz/simple.diz", "12305\n"},
        {"biz/idle.diz", "1001\n1002\n"},
        {"biz/prepare.diz", "2001\n"},
    };
    for (const Text& t : texts) {
        if (!writeFile(t.name, t.body)) return false;
    }
    return true;
}

std::string plist(const std::string& frames, const std::string& metadata)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n<key>frames</key>\n<dict>\n" +
           frames + "</dict>\n" + metadata + "</dict>\n</plist>\n";
}

std::string metadata(int format)
{
    return "<key>metadata</key>\n<dict>\n<key>format</key>\n<integer>" + std::to_string(format) +
           "</integer>\n<key>textureFileName</key>\n<string>sheet.png</string>\n</dict>\n";
}

std::string format0Frame(const std::string& name, int x, int y, int w, int h, float ox, float oy, int ow, int oh)
{
    auto real = [](const char* k, float v) {
        char text[96];
        std::snprintf(text, sizeof text, "<key>%s</key>\n<real>%g</real>\n", k, double(v));
        return std::string(text);
    };
    auto integer = [](const char* k, int v) {
        return "<key>" + std::string(k) + "</key>\n<integer>" + std::to_string(v) + "</integer>\n";
    };
    return "<key>" + name + "</key>\n<dict>\n" + real("x", float(x)) + real("y", float(y)) +
           real("width", float(w)) + real("height", float(h)) + real("offsetX", ox) + real("offsetY", oy) +
           integer("originalWidth", ow) + integer("originalHeight", oh) + "</dict>\n";
}

std::string textFrame(const std::string& name, const std::string& frame, const std::string& offset,
                      const std::string& sourceSize, int rotated)
{
    std::string out = "<key>" + name + "</key>\n<dict>\n<key>frame</key>\n<string>" + frame +
                      "</string>\n<key>offset</key>\n<string>" + offset +
                      "</string>\n<key>sourceSize</key>\n<string>" + sourceSize + "</string>\n";
    if (rotated >= 0) out += "<key>rotated</key>\n" + std::string(rotated ? "<true/>" : "<false/>") + "\n";
    return out + "</dict>\n";
}

bool writePlists()
{
    // Format 0, no metadata: key 40001 is direction 4, frame 1.
    const std::string cloth = plist(format0Frame("0", 0, 0, 10, 12, 1.5f, -2.0f, 12, 14) +
                                        format0Frame("40001", 10, 0, 8, 8, 0.0f, 0.0f, -20, 22) +
                                        format0Frame("10002", 18, 0, 6, 6, 0.0f, 0.0f, 0, 6),
                                    "");
    const std::string weapon =
        plist(textFrame("0", "{{0,0},{16,16}}", "{1,-2}", "{20,20}", -1) +
                  textFrame("20003", "{{16,0},{8,16}}", "{0,0}", "{8,16}", -1),
              metadata(1));
    const std::string mount =
        plist(textFrame("0", "{{0,0},{16,16}}", "{0,0}", "{16,16}", 0) +
                  textFrame("1", "{{16,0},{16,8}}", "{2,3}", "{18,18}", 1) +
                  // Not direction * 10000 + frame: skipped.
                  textFrame("-3", "{{0,0},{1,1}}", "{0,0}", "{1,1}", 0) +
                  textFrame("2560000", "{{0,0},{1,1}}", "{0,0}", "{1,1}", 0),
              metadata(2));
    const std::string wing = plist(textFrame("0", "{{0,0},{4,4}}", "{0,0}", "{4,4}", -1), metadata(3));
    const std::string effect = plist(textFrame("0", "{{0,0},{4,4}}", "{0,0}", "{4,4}", -1), metadata(7));
    // Asks for 255 directions of 10000 frames: over the slot cap.
    const std::string douli = plist(textFrame("2549999", "{{0,0},{4,4}}", "{0,0}", "{4,4}", -1) +
                                        textFrame("0", "{{0,0},{4,4}}", "{0,0}", "{4,4}", -1),
                                    metadata(2));
    return writeFile("cloth/1600.plist", cloth) && writeFile("weapon/1601.plist", weapon) &&
           writeFile("mount/1602.plist", mount) && writeFile("wing/1603.plist", wing) &&
           writeFile("effect/1604.plist", effect) && writeFile("douli/1605.plist", douli);
}

// 80 x 16 RGBA: five 16 x 16 cells, each its own colour.
bool writeSheet()
{
    if (!makeDirs(g_root + "/anim")) return false;
    return PngWriter::write(g_root + "/anim/1500.png", 80, 16, [](int x, int) {
        const int cell = x / 16;
        return std::array<uint8_t, 4>{uint8_t(40 * cell), uint8_t(255 - 40 * cell), 128, 255};
    });
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: animfixtures <output folder>\n");
        return 2;
    }
    g_root = argv[1];
    if (!makeDirs(g_root)) {
        std::fprintf(stderr, "animfixtures: cannot create %s\n", g_root.c_str());
        return 1;
    }
    const bool ok = writeFrames0() && writeHostile() && writeNegativeCount() && writeTexts() && writePlists() &&
                    writeSheet() && AvatarSheetWriter::write(g_root);
    if (!ok) {
        std::fprintf(stderr, "animfixtures: writing into %s failed\n", g_root.c_str());
        return 1;
    }
    return 0;
}
