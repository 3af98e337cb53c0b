/*
 * Stores the numbered tables that the animation code looks up: frame tables, position offsets,
 * effect and action infos, and sets of ids. Frame tables come from a packed binary file through
 * loadBizData or from a plist through loadPlistData; the rest is parsed from text lines. Offsets
 * are added to the frames while the binary file is parsed, so loadDiff has to run before loadBiz
 * for the same type. getFrameData tries a plist on demand when a table is absent. The maps own the
 * records, and the record lookups hand out plain pointers into them.
 */
#include "assets/binmanager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "core/bytearray.h"
#include "core/systemutil.h"

using cocos2d::FileUtils;
using cocos2d::Value;
using cocos2d::ValueMap;
using cocos2d::Vec2;

namespace {

constexpr int kEntryHeadBytes = 10;  // spare1, spare2, recordCount, dirs, framesPerDir
// A 4-byte key and nine 2-byte fields, as read in loadBizData.
constexpr int kRecordBytes = 22;

// A missing trailing field reads as "", which is 0 as a number.
const std::string& field(const std::vector<std::string>& fields, size_t index)
{
    static const std::string empty;
    return index < fields.size() ? fields[index] : empty;
}

// Values outside 16 bits wrap: "40000" becomes -25536.
int16_t toShort(const std::string& text) { return static_cast<int16_t>(SystemUtil::stringToInt(text)); }

// Id 2 of type 4 gives 204. Type 104 with id 1 gives 204 too, which is why getChangeOffset also
// compares the stored type.
int64_t offsetKey(int type, int id) { return int64_t(id) * 100 + type; }

const Value* find(const ValueMap& map, const char* name)
{
    auto it = map.find(name);
    return it == map.end() ? nullptr : &it->second;
}

float floatOf(const ValueMap& map, const char* name)
{
    const Value* value = find(map, name);
    return value ? value->asFloat() : 0.0f;
}

int intOf(const ValueMap& map, const char* name)
{
    const Value* value = find(map, name);
    return value ? value->asInt() : 0;
}

std::string stringOf(const ValueMap& map, const char* name)
{
    const Value* value = find(map, name);
    return value ? value->asString() : std::string();
}

// The key a frame name gives: the decimal number it is made of, optionally
// followed by a file extension ("10002", "10002.png"); false for any other name.
bool frameKeyOf(const std::string& name, int& key)
{
    size_t digits = 0;
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
    // Nine digits make at most 999999999, which fits an int, so std::stoi below cannot throw.
    if (digits == 0 || digits > 9) return false;
    if (digits < name.size() && name[digits] != '.') return false;
    key = std::stoi(name.substr(0, digits));
    return true;
}

// The keys of the "frames" dictionary of a property-list text, in the order
// they are written. Only the nesting of dict elements is followed; the values
// themselves are read by the engine's parser.
std::vector<std::string> frameNamesInOrder(const std::string& text)
{
    std::vector<std::string> names;
    const std::string framesKey = "<key>frames</key>";
    size_t at = text.find(framesKey);
    if (at == std::string::npos) return names;
    at = text.find('<', at + framesKey.size());
    if (at == std::string::npos || text.compare(at, 6, "<dict>") != 0) return names;
    at += 6;
    // Depth 1 is inside the frames dictionary and depth 2 inside one frame's own, so a key counts
    // as a frame name at depth 1 alone. The scan ends when the frames dictionary closes, before
    // any metadata that follows.
    int depth = 1;
    while (depth > 0) {
        at = text.find('<', at);
        if (at == std::string::npos) break;
        if (text.compare(at, 6, "<dict>") == 0) {
            ++depth;
        } else if (text.compare(at, 7, "</dict>") == 0) {
            --depth;
        } else if (depth == 1 && text.compare(at, 5, "<key>") == 0) {
            const size_t close = text.find("</key>", at + 5);
            if (close == std::string::npos) break;
            names.push_back(text.substr(at + 5, close - at - 5));
        }
        ++at;
    }
    return names;
}

} // namespace

BinManager* BinManager::getInstance()
{
    static BinManager instance;
    return &instance;
}

void BinManager::loadTextFile(const std::string& path, std::string& text) const
{
    // Cleared first, so a missing file leaves an empty text, which the parsers take as nothing to
    // load.
    text.clear();
    FileUtils* files = FileUtils::getInstance();
    // A missing table is normal (not every client has every file): no log line.
    if (files->fullPathForFilename(path).empty()) return;
    text = files->getStringFromFile(path);
}

void BinManager::loadDiff(int type, const std::string& path)
{
    // The scripts asked for this table: its absence is worth a line.
    if (path.empty() || FileUtils::getInstance()->fullPathForFilename(path).empty()) {
        cocos2d::log("BinManager::loadDiff %s: not found in the search paths; no offsets of type %d are loaded",
                     path.c_str(), type);
        return;
    }
    std::string text;
    loadTextFile(path, text);
    loadDiffText(type, text);
}

// Reads lines of id, x, y, skipping those whose first field is "#". A missing y counts as 0, so
// "10100,5" stores (5, 0), and a later line for the same id replaces the earlier one. Frames
// already parsed keep the offset they were built with.
void BinManager::loadDiffText(int type, const std::string& text)
{
    if (text.empty()) return;
    for (const std::string& line : SystemUtil::stringSplit(text, '\n')) {
        const std::vector<std::string> fields = SystemUtil::stringSplit(line, ',');
        if (fields.size() < 2 || fields[0] == "#") continue;
        const int id = SystemUtil::stringToInt(fields[0]);
        auto record = std::make_unique<changeOffset>();
        record->key = offsetKey(type, id);
        record->type = type;
        record->offset = Vec2(toShort(fields[1]), toShort(field(fields, 2)));
        // Copied out because the move in the next statement may empty record before the index
        // expression is evaluated.
        const int64_t key = record->key;
        changeOffsets[key] = std::move(record);
    }
}

void BinManager::loadBiz(int type, const std::string& path)
{
    FileUtils* files = FileUtils::getInstance();
    // Without its frame tables every part of the type draws nothing, which is
    // easy to miss on screen: the scripts asked for the file, so say so.
    if (path.empty() || files->fullPathForFilename(path).empty()) {
        cocos2d::log("BinManager::loadBiz %s: not found in the search paths; no frame tables of type %d are loaded, "
                     "so its parts draw nothing",
                     path.c_str(), type);
        return;
    }
    cocos2d::Data data = files->getDataFromFile(path);
    if (data.isNull() || data.getSize() <= 0) {
        cocos2d::log("BinManager::loadBiz %s: the file is empty or unreadable; no frame tables of type %d are loaded",
                     path.c_str(), type);
        return;
    }
    loadBizData(type, data.getBytes(), size_t(data.getSize()), path);

    switch (type) {
    case 0:
        loadNoDir();
        loadSimpleFile();
        loadActionInfo();
        break;
    case 1:
        loadDoubleIdle();
        loadDoublePrepare();
        break;
    case 4:
        // Effects come first: loadSoundText fills in existing effect records and skips ids it
        // cannot find.
        loadEffectInfo();
        loadSoundInfo();
        break;
    default:
        break;
    }
}

// Each entry is a 4-byte id, a 10-byte head and recordCount records of 22 bytes, with no length
// field, so a path that goes on to the next entry must have consumed exactly this entry's bytes.
// Tables completed before a cut stay loaded, and an entry cut inside its records is stored with
// the records read so far, unless its id is already present.
void BinManager::loadBizData(int type, const unsigned char* data, size_t size, const std::string& source)
{
    if (!data || size == 0) return;
    if (size > size_t(INT32_MAX)) {
        cocos2d::log("BinManager::loadBiz %s: %zu bytes is too large, nothing loaded", source.c_str(), size);
        return;
    }
    std::unique_ptr<ByteArray> bytes =
        ByteArray::buildFromBytes(reinterpret_cast<const char*>(data), int(size), false);
    if (!bytes) return;

    // Only the low half of the count field counts, as a signed number.
    const int16_t entries = static_cast<int16_t>(bytes->readUInt() & 0xffffu);
    auto& tables = frameTables[type];
    int64_t slotsInFile = 0;
    int refusedTables = 0;
    int firstRefusedId = 0;
    int strayRecords = 0;
    int cutEntry = -1;

    // An entry count with its top bit set, such as 0xffff, is -1 here and skips the loop.
    for (int entry = 0; entry < entries && cutEntry < 0; ++entry) {
        if (bytes->getAvailable() < 4) {
            cutEntry = entry;
            break;
        }
        const int32_t id = bytes->readInt();
        // An id of 0 or below is an entry of its 4 bytes alone: the next id follows directly, with
        // no head or records to skip.
        if (id <= 0) continue;
        if (bytes->getAvailable() < kEntryHeadBytes) {
            cutEntry = entry;
            break;
        }
        bytes->readShort();
        bytes->readShort();
        const int16_t recordCount = bytes->readShort();
        const int dirs = bytes->readUShort() & 0xff;
        const int framesPerDir = bytes->readUShort();
        // A negative count is taken as 0, which keeps the skip distance below from going
        // backwards.
        const int records = recordCount > 0 ? recordCount : 0;

        auto table = std::make_unique<FrameData>();
        table->fileID = id;
        const int64_t slots = int64_t(dirs) * framesPerDir;
        // The cap covers the slots of all tables accepted from this file together, and it is
        // tested first so that resize is not called for a table that would exceed it.
        if (slotsInFile + slots > kMaxSlotsPerFile || !table->resize(dirs, framesPerDir)) {
            // Skip the refused entry's records so the next entry stays aligned.
            if (refusedTables++ == 0) firstRefusedId = id;
            // At most 32767 * 22 = 720874 bytes, so the cast to int below loses nothing.
            const int64_t skip = int64_t(records) * kRecordBytes;
            if (skip > bytes->getAvailable()) {
                cutEntry = entry;
                break;
            }
            bytes->setPos(bytes->getPos() + int(skip));
            continue;
        }
        slotsInFile += slots;

        const Vec2 correction = getChangeOffset(type, id);
        for (int r = 0; r < records; ++r) {
            if (bytes->getAvailable() < kRecordBytes) {
                // The break leaves the record loop alone; the outer loop then stops because
                // cutEntry is set.
                cutEntry = entry;
                break;
            }
            auto record = std::make_unique<BizFrame>();
            record->key = bytes->readInt();
            const int16_t x = bytes->readShort();
            const int16_t y = bytes->readShort();
            const int16_t w = bytes->readShort();
            const int16_t h = bytes->readShort();
            const int16_t offX = bytes->readShort();
            const int16_t offY = bytes->readShort();
            const int16_t srcW = bytes->readShort();
            const int16_t srcH = bytes->readShort();
            const int16_t rot = bytes->readShort();
            record->rect = cocos2d::Rect(x, y, w, h);
            record->rotated = rot > 0;
            record->sourceSize = cocos2d::Size(srcW, srcH);
            // Half the width and height shift the offset to the middle of the piece, and y changes
            // sign. With offX 10, w 40 and correction.x 3, ox is 10 - 24 + 20 + 3 = 9; with offY
            // 6, h 20 and correction.y 2, oy is 16 - 6 - 10 - 2 = -2.
            const double ox = double(offX) - 24.0 + double(w) * 0.5 + double(correction.x);
            const double oy = 16.0 - double(offY) - double(h) * 0.5 - double(correction.y);
            record->offset = Vec2(float(ox), float(oy));
            if (!table->place(std::move(record))) ++strayRecords;
        }
        // The first load of a (type, id) wins.
        if (tables.find(id) == tables.end()) tables[id] = std::move(table);
    }

    if (refusedTables > 0) {
        cocos2d::log("BinManager::loadBiz %s: %d frame table(s) refused as too large (first: file %d)",
                     source.c_str(), refusedTables, firstRefusedId);
    }
    if (strayRecords > 0) {
        cocos2d::log("BinManager::loadBiz %s: %d frame record(s) with a key outside their table skipped",
                     source.c_str(), strayRecords);
    }
    if (cutEntry >= 0) {
        cocos2d::log("BinManager::loadBiz %s: the data ends inside entry %d of %d; the rest is not loaded",
                     source.c_str(), cutEntry, int(entries));
    }
}

// Builds one frame table from a parsed plist, placing frames by the number in their name. It works
// on local records and touches frameTables in its last step, so a false return leaves an earlier
// table in place. The order argument gives the frame names as written in the file, since a
// ValueMap does not keep their order; it may be empty or incomplete.
bool BinManager::loadPlistData(int type, const ValueMap& plist, const std::string& path,
                               const std::vector<std::string>& order)
{
    const Value* framesValue = find(plist, "frames");
    if (!framesValue || framesValue->getType() != Value::Type::MAP) return false;
    int format = 0;
    if (const Value* metadata = find(plist, "metadata")) {
        if (metadata->getType() == Value::Type::MAP) format = intOf(metadata->asValueMap(), "format");
    }
    if (format < 0 || format > 3) {
        cocos2d::log("%s : %s", "BinManager::loadPlist",
                     "format is not supported for SpriteFrameCache addSpriteFramesWithDictionary:textureFilename:");
        return false;
    }
    if (format == 3) return false;

    const ValueMap& entries = framesValue->asValueMap();
    std::vector<const std::string*> names;
    names.reserve(entries.size());
    // File order first, so that of two names for one key the first wins;
    // names the order does not list follow in name order.
    std::unordered_map<std::string, bool> listed;
    for (const std::string& name : order) {
        // The count test runs first, so listed receives just the names that exist, each set to
        // true; the search for unlisted names below depends on this.
        if (entries.count(name) && !listed[name]) {
            listed[name] = true;
            names.push_back(&entries.find(name)->first);
        }
    }
    std::vector<const std::string*> rest;
    for (const auto& item : entries) {
        if (!listed.count(item.first)) rest.push_back(&item.first);
    }
    // The map has no fixed order, so sorting makes the winner among duplicate keys the same on
    // each run. The order is by text: "10002.png" comes before "2.png".
    std::sort(rest.begin(), rest.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
    names.insert(names.end(), rest.begin(), rest.end());

    std::vector<std::unique_ptr<BizFrame>> records;
    std::unordered_map<int, bool> taken;
    int maxDir = -1;
    int maxFrame = -1;
    int badNames = 0;
    int strayRecords = 0;
    int duplicates = 0;
    for (const std::string* name : names) {
        const Value& entry = entries.find(*name)->second;
        if (entry.getType() != Value::Type::MAP) continue;
        int key = 0;
        if (!frameKeyOf(*name, key)) {
            ++badNames;
            continue;
        }
        // Placed by key like frame-table records; a key no table within the
        // size caps can hold, beside the keys taken so far, is dropped.
        const int dir = key / 10000;
        // Key 30012 is direction 3, frame 12.
        const int index = key % 10000;
        // The size the table would need with this frame added to those accepted so far. A stray
        // key is thus dropped without enlarging the table, and which frames fit can depend on the
        // order of the names.
        const int dirs = std::max(maxDir, dir) + 1;
        const int frames = std::max(maxFrame, index) + 1;
        if (dirs > 255 || frames > FrameData::kMaxFrameCount || int64_t(dirs) * frames > FrameData::kMaxSlots) {
            ++strayRecords;
            continue;
        }
        if (taken[key]) {
            ++duplicates;
            continue;
        }
        taken[key] = true;
        const ValueMap& frame = entry.asValueMap();
        auto record = std::make_unique<BizFrame>();
        record->key = key;
        if (format == 0) {
            record->rect = cocos2d::Rect(floatOf(frame, "x"), floatOf(frame, "y"), floatOf(frame, "width"),
                                         floatOf(frame, "height"));
            record->offset = Vec2(floatOf(frame, "offsetX"), floatOf(frame, "offsetY"));
            int ow = intOf(frame, "originalWidth");
            int oh = intOf(frame, "originalHeight");
            if (ow == 0 || oh == 0) {
                cocos2d::log("%s : %s", "BinManager::loadPlist",
                             "cocos2d: WARNING: originalWidth/Height not found on the SpriteFrame. AnchorPoint won't "
                             "work as expected. Regenrate the .plist");
            }
            // std::abs of INT32_MIN overflows, so that value is mapped to INT32_MAX by hand.
            ow = ow == INT32_MIN ? INT32_MAX : std::abs(ow);
            oh = oh == INT32_MIN ? INT32_MAX : std::abs(oh);
            record->sourceSize = cocos2d::Size(float(ow), float(oh));
            record->rotated = false;
        } else {
            record->rect = cocos2d::RectFromString(stringOf(frame, "frame"));
            record->offset = cocos2d::PointFromString(stringOf(frame, "offset"));
            record->sourceSize = cocos2d::SizeFromString(stringOf(frame, "sourceSize"));
            const Value* rotated = find(frame, "rotated");
            // Format 1 frames are taken as unrotated even when they have the field.
            record->rotated = format == 2 && rotated && rotated->asBool();
        }
        // Updated for accepted frames only, so these end as the largest direction and frame index
        // in use, and the resize below makes room for every record.
        maxDir = std::max(maxDir, dir);
        maxFrame = std::max(maxFrame, index);
        records.push_back(std::move(record));
    }
    if (badNames > 0) {
        cocos2d::log("BinManager::loadPlist %s: %d frame(s) whose name is not a number skipped", path.c_str(),
                     badNames);
    }
    if (strayRecords > 0) {
        cocos2d::log("BinManager::loadPlist %s: %d frame(s) with a key that is not direction * 10000 + frame, or that "
                     "would make the table too large, skipped",
                     path.c_str(), strayRecords);
    }
    if (duplicates > 0) {
        cocos2d::log("BinManager::loadPlist %s: %d frame(s) repeating the key of an earlier frame skipped",
                     path.c_str(), duplicates);
    }
    if (records.empty()) return false;

    auto table = std::make_unique<FrameData>();
    if (!table->resize(maxDir + 1, maxFrame + 1)) {
        cocos2d::log("BinManager::loadPlist %s: %d directions x %d frames is too large, not loaded", path.c_str(),
                     maxDir + 1, maxFrame + 1);
        return false;
    }
    for (auto& record : records) table->place(std::move(record));

    // The file id is the number that starts the name after the first "/".
    const std::string stem = path.substr(0, path.rfind('.'));
    // For "effect/123400.plist" the stem is "effect/123400" and the id 123400.
    const size_t slash = stem.find('/');
    table->fileID = SystemUtil::stringToInt(slash == std::string::npos ? stem : stem.substr(slash + 1));
    const int fileID = table->fileID;
    // Replaces and frees a table already stored under this id, unlike loadBizData, which keeps the
    // first. A FrameData pointer obtained earlier for it is then invalid, so callers must look the
    // table up again after a load.
    frameTables[type][fileID] = std::move(table);
    return true;
}

void BinManager::loadPlist(int type, const std::string& path)
{
    static const std::string suffix = ".plist";
    std::string name = path;
    // The length test comes first, as the subtraction would wrap for a name shorter than the
    // suffix.
    if (name.size() < suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        name += suffix;
    }
    FileUtils* files = FileUtils::getInstance();
    const std::string fullPath = files->fullPathForFilename(name);
    if (fullPath.empty() || !files->isFileExist(fullPath)) return;
    const cocos2d::Data data = files->getDataFromFile(fullPath);
    // The raw text is read beside the parsed map for the sake of the order in which the frames are
    // written.
    const std::string text(reinterpret_cast<const char*>(data.getBytes()), size_t(data.getSize()));
    // The relative name is passed, not fullPath: the id is taken from after the first "/", which
    // in a full path can be another folder.
    loadPlistData(type, files->getValueMapFromFile(fullPath), name, frameNamesInOrder(text));
}

// Lines are id, param, stepCount and then any number of steps, stored in actionInfos or
// effectInfos. A repeated id replaces the whole record, and with it any sound loadSoundText had
// set, so sounds have to be loaded again after effects.
void BinManager::loadEffectText(const std::string& text, bool actions)
{
    if (text.empty()) return;
    auto& infos = actions ? actionInfos : effectInfos;
    for (const std::string& line : SystemUtil::stringSplit(text, '\n')) {
        const std::vector<std::string> fields = SystemUtil::stringSplit(line, ',');
        if (fields.size() < 2) continue;
        auto info = std::make_unique<EffectInfo>();
        info->id = SystemUtil::stringToInt(fields[0]);
        info->param = toShort(fields[1]);
        info->stepCount = toShort(field(fields, 2));
        for (size_t i = 3; i < fields.size(); ++i) info->frameSteps.push_back(toShort(fields[i]));
        const int id = info->id;
        infos[id] = std::move(info);
    }
}

void BinManager::loadSoundText(const std::string& text)
{
    if (text.empty()) return;
    for (const std::string& line : SystemUtil::stringSplit(text, '\n')) {
        const std::vector<std::string> fields = SystemUtil::stringSplit(line, ',');
        if (fields.size() < 2) continue;
        auto it = effectInfos.find(SystemUtil::stringToInt(fields[0]));
        if (it == effectInfos.end()) continue;
        it->second->soundName = fields[1];
        it->second->soundStep = toShort(field(fields, 2));
    }
}

void BinManager::loadIdSetText(const std::string& text, std::unordered_map<int, int>& set)
{
    if (text.empty()) return;
    for (const std::string& line : SystemUtil::stringSplit(text, '\n')) {
        const int id = SystemUtil::stringToInt(line);
        // 0 is also what an empty line reads as, so it cannot be a member. Ids are added to the
        // set without clearing it, and the lookups test presence, not the value 1.
        if (id != 0) set[id] = 1;
    }
}

void BinManager::loadActionInfo()
{
    std::string text;
    loadTextFile("biz/action.diz", text);
    loadEffectText(text, true);
}

void BinManager::loadEffectInfo()
{
    std::string text;
    loadTextFile("biz/effect.diz", text);
    loadEffectText(text, false);
}

void BinManager::loadSoundInfo()
{
    std::string text;
    loadTextFile("biz/sound.diz", text);
    loadSoundText(text);
}

void BinManager::loadNoDir()
{
    std::string text;
    loadTextFile("biz/nodir.diz", text);
    loadIdSetText(text, noDirIds);
}

void BinManager::loadSimpleFile()
{
    std::string text;
    loadTextFile("biz/simple.diz", text);
    loadIdSetText(text, simpleIds);
}

void BinManager::loadDoubleIdle()
{
    std::string text;
    loadTextFile("biz/idle.diz", text);
    loadIdSetText(text, doubleIdleIds);
}

void BinManager::loadDoublePrepare()
{
    std::string text;
    loadTextFile("biz/prepare.diz", text);
    loadIdSetText(text, doublePrepareIds);
}

// Returns the stored table or, for types 0 to 5, tries the plist named after the id, as in
// "effect/123400.plist". A failed load is not remembered, so each call for a missing table
// searches for the file again. The pointer stays owned by frameTables.
FrameData* BinManager::getFrameData(int type, int id)
{
    static const char* const folders[] = {"cloth", "weapon", "mount", "wing", "effect", "douli"};
    auto tableOf = [this](int t, int i) -> FrameData* {
        auto byType = frameTables.find(t);
        if (byType == frameTables.end()) return nullptr;
        auto byId = byType->second.find(i);
        return byId == byType->second.end() ? nullptr : byId->second.get();
    };
    FrameData* table = tableOf(type, id);
    // The range test also protects the index into folders; type 6 has no plist to fall back on.
    if (table || type < 0 || type > 5) return table;
    char name[64];
    std::snprintf(name, sizeof name, "%s/%d.plist", folders[type], id);
    loadPlist(type, name);
    return tableOf(type, id);
}

EffectInfo* BinManager::getActionInfo(unsigned id)
{
    // Drops the tens digit: 12345 becomes 12305. That id is used when it is in the simple-file
    // set, otherwise the full 12345 is.
    const unsigned reduced = (id / 100) * 100 + id % 10;
    const unsigned key = isSimpleFile(int(reduced)) ? reduced : id;
    auto it = actionInfos.find(int(key));
    return it == actionInfos.end() ? nullptr : it->second.get();
}

EffectInfo* BinManager::getEffectInfo(int id)
{
    auto it = effectInfos.find(id);
    return it == effectInfos.end() ? nullptr : it->second.get();
}

bool BinManager::isNoDir(int id) const { return noDirIds.count(id) != 0; }
bool BinManager::isSimpleFile(int id) const { return simpleIds.count(id) != 0; }
bool BinManager::isDoubleIdle(int id) const { return doubleIdleIds.count(id) != 0; }
bool BinManager::isDoublePrepare(int id) const { return doublePrepareIds.count(id) != 0; }

Vec2 BinManager::getChangeOffset(int type, int id) const
{
    auto it = changeOffsets.find(offsetKey(type, id));
    // Without a stored offset the result is (0, 0), which loadBizData can add unconditionally.
    if (it == changeOffsets.end() || it->second->type != type) return Vec2(0, 0);
    return it->second->offset;
}
