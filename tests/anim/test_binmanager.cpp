// Animation data files: binary frame tables, offset files, the text tables
// under biz/, the plist fallback, and what hostile copies of them load.

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "animfixture.h"
#include "logcapture.h"
#include "tempfolder.h"

using animtest::fixtureDir;
using animtest::loadBytes;
using animtest::readBytes;
using animtest::readManifest;
using cocos2d::Rect;
using cocos2d::Size;
using cocos2d::Vec2;

namespace {

class BinManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = cocos2d::FileUtils::getInstance()->getSearchPaths();
        cocos2d::FileUtils::getInstance()->setSearchPaths({fixtureDir() + "/"});
    }
    void TearDown() override { cocos2d::FileUtils::getInstance()->setSearchPaths(saved); }

    BinManager bins;
    std::vector<std::string> saved;
};

void expectFrame(BizFrame* f, Rect rect, bool rotated, Vec2 offset, Size source, const char* what)
{
    ASSERT_NE(f, nullptr) << what;
    EXPECT_EQ(f->rect, rect) << what;
    EXPECT_EQ(f->rotated, rotated) << what;
    EXPECT_FLOAT_EQ(f->offset.x, offset.x) << what;
    EXPECT_FLOAT_EQ(f->offset.y, offset.y) << what;
    EXPECT_EQ(f->sourceSize, source) << what;
}

// Bytes of one frame-table entry from the layout (for tables too large to
// keep as fixtures): id, spare1, spare2, recordCount, dirs, framesPerDir.
void appendEntryHead(std::string& out, int32_t id, int16_t records, int16_t dirs, uint16_t frames)
{
    auto put = [&out](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) out.push_back(char((v >> (8 * i)) & 0xff));
    };
    put(uint32_t(id), 4);
    put(0, 2);
    put(0, 2);
    put(uint16_t(records), 2);
    put(uint16_t(dirs), 2);
    put(frames, 2);
}

} // namespace

TEST_F(BinManagerTest, FrameTableRecordsHoldTheirLiteralValues)
{
    testsupport::LogCapture log;
    bins.loadBiz(0, "biz/frames0.bin");

    FrameData* a = bins.getFrameData(0, 1200);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->FileID(), 1200);
    EXPECT_EQ(a->DirCount(), 2);  // low byte of 0x0702
    EXPECT_EQ(a->FrameCount(), 3);
    // w 40, h 60, offX -10, offY -70 and no offset line: (-14, 56).
    expectFrame(a->GetInfo(0, 0), Rect(0, 0, 40, 60), false, Vec2(-14, 56), Size(48, 64), "1200 (0,0)");
    expectFrame(a->GetInfo(1, 2), Rect(40, 0, 20, 30), true, Vec2(-9, 21), Size(24, 32), "1200 (1,2)");
    expectFrame(a->GetInfo(0, 1), Rect(60, 0, 10, 10), false, Vec2(-19, 11), Size(10, 10), "1200 (0,1)");
    EXPECT_EQ(a->GetInfo(1, 0), nullptr);
    EXPECT_EQ(a->GetInfo(-1, 0), nullptr);
    EXPECT_EQ(a->GetInfo(0, 3), nullptr);
    EXPECT_EQ(a->GetInfo(2, 0), nullptr);
    EXPECT_EQ(a->GetInfo(0, -1), nullptr);

    // The entry with id -5 takes 4 bytes; 1300 right after it reads whole.
    FrameData* b = bins.getFrameData(0, 1300);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->DirCount(), 8);
    EXPECT_EQ(b->FrameCount(), 6);
    expectFrame(b->GetInfo(3, 2), Rect(1, 2, 3, 4), false, Vec2(-24 + 1.5f, 16 - 2), Size(3, 4), "1300 (3,2)");
    expectFrame(b->GetInfo(7, 5), Rect(5, 6, 7, 8), false, Vec2(-28 + 3.5f, 16 + 8 - 4), Size(7, 8), "1300 (7,5)");

    // The second table of 1200 is discarded; 1500 and the empty 1700 follow:
    // a count of 65536 + 6 means six entries.
    ASSERT_NE(bins.getFrameData(0, 1500), nullptr);
    EXPECT_EQ(bins.getFrameData(0, 1500)->GetInfo(4, 4)->rect, Rect(64, 0, 16, 16));
    ASSERT_NE(bins.getFrameData(0, 1700), nullptr);
    EXPECT_EQ(bins.getFrameData(0, 1700)->FrameCount(), 0);
    EXPECT_TRUE(log.lines().empty());

    // 65535 in the count is -1 in its low half: no entries.
    bins.loadBiz(5, "biz/negcount.bin");
    EXPECT_EQ(bins.getFrameData(5, 3001), nullptr);
}

TEST_F(BinManagerTest, OffsetLinesReachOnlyTablesLoadedAfterThem)
{
    BinManager after;
    after.loadBiz(0, "biz/frames0.bin");
    after.loadDiff(0, "biz/diff0.txt");
    EXPECT_EQ(after.getFrameData(0, 1200)->GetInfo(0, 0)->offset, Vec2(-14, 56));

    bins.loadDiff(0, "biz/diff0.txt");
    bins.loadBiz(0, "biz/frames0.bin");
    EXPECT_EQ(bins.getFrameData(0, 1200)->GetInfo(0, 0)->offset, Vec2(-11, 52));  // moved by (3, -4)
    // "1300,7": a line of two fields has y 0.
    EXPECT_EQ(bins.getChangeOffset(0, 1300), Vec2(7, 0));
    EXPECT_FLOAT_EQ(bins.getFrameData(0, 1300)->GetInfo(3, 2)->offset.x, -22.5f + 7);
    // "#a,5,6" is read with id 0; the offsets belong to type 0 only.
    EXPECT_EQ(bins.getChangeOffset(0, 0), Vec2(5, 6));
    EXPECT_EQ(bins.getChangeOffset(1, 1200), Vec2(0, 0));
}

TEST_F(BinManagerTest, OffsetKeysAreSixtyFourBitAndCheckTheirType)
{
    bins.loadDiffText(0, "#,1,1\n");
    EXPECT_EQ(bins.getChangeOffset(0, 0), Vec2(0, 0));  // a lone # is a comment
    // id 5 of type 100 shares the key 600 with id 6 of type 0.
    bins.loadDiffText(100, "5,1,1\n");
    EXPECT_EQ(bins.getChangeOffset(100, 5), Vec2(1, 1));
    EXPECT_EQ(bins.getChangeOffset(0, 6), Vec2(0, 0));
    // id * 100 does not overflow.
    bins.loadDiffText(3, "2147483647,1,2\n-2147483648,70000,-3\n");
    EXPECT_EQ(bins.getChangeOffset(3, INT_MAX), Vec2(1, 2));
    EXPECT_EQ(bins.getChangeOffset(3, INT_MIN), Vec2(4464, -3));  // x kept as int16
    EXPECT_EQ(bins.getChangeOffset(3, INT_MAX - 1), Vec2(0, 0));
    // Ids 2^30 apart of one type have the same id * 100 + type in 32 bits.
    bins.loadDiffText(2, "5,1,1\n1073741829,9,9\n");
    EXPECT_EQ(bins.getChangeOffset(2, 5), Vec2(1, 1));
    EXPECT_EQ(bins.getChangeOffset(2, 1073741829), Vec2(9, 9));
}

TEST_F(BinManagerTest, TextTablesFollowTheirTypeAndKeepTheirLiteralValues)
{
    bins.loadBiz(0, "biz/frames0.bin");
    EXPECT_TRUE(bins.isNoDir(42));  // "  42xyz" also reads 42
    EXPECT_TRUE(bins.isNoDir(77));  // "77\r"
    EXPECT_FALSE(bins.isNoDir(0));
    EXPECT_EQ(bins.noDirSet().size(), 2u);
    EXPECT_TRUE(bins.isSimpleFile(12305));
    EXPECT_FALSE(bins.isDoubleIdle(1001));
    EXPECT_EQ(bins.getEffectInfo(500), nullptr);

    // 12345 is looked up as 12305 because 12305 is a simple file.
    EffectInfo* reduced = bins.getActionInfo(12345);
    ASSERT_NE(reduced, nullptr);
    EXPECT_EQ(reduced->id, 12305);
    EXPECT_EQ(reduced->param, 1);
    EXPECT_EQ(reduced->stepCount, 4);
    EXPECT_EQ(reduced->frameSteps, (std::vector<int16_t>{0, 1, 2, 3}));
    // 12399 reduces to 12309, not simple: its own line of two fields.
    ASSERT_NE(bins.getActionInfo(12399), nullptr);
    EXPECT_EQ(bins.getActionInfo(12399)->stepCount, 0);
    EXPECT_TRUE(bins.getActionInfo(12399)->frameSteps.empty());
    EXPECT_EQ(bins.getActionInfo(12400)->frameSteps, (std::vector<int16_t>{3}));
    EXPECT_EQ(bins.getActionInfo(7), nullptr);  // a line of one field

    bins.loadBiz(1, "biz/frames0.bin");
    EXPECT_TRUE(bins.isDoubleIdle(1001));
    EXPECT_TRUE(bins.isDoubleIdle(1002));
    EXPECT_TRUE(bins.isDoublePrepare(2001));

    bins.loadBiz(4, "biz/frames0.bin");
    EffectInfo* hit = bins.getEffectInfo(500);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->stepCount, 6);
    EXPECT_EQ(hit->frameSteps, (std::vector<int16_t>{0, 1, -1, 2}));
    EXPECT_EQ(hit->soundName, "hit.mp3");
    EXPECT_EQ(hit->soundStep, 2);
    // "501,boom.mp3": a missing step reads 0.
    EXPECT_EQ(bins.getEffectInfo(501)->soundName, "boom.mp3");
    EXPECT_EQ(bins.getEffectInfo(501)->soundStep, 0);
    EXPECT_EQ(bins.getEffectInfo(502)->soundName, "");
    EXPECT_EQ(bins.getEffectInfo(999), nullptr);  // a sound line alone makes no record
}

TEST_F(BinManagerTest, TextLinesEdgeCases)
{
    bins.loadEffectText("1,70000,-70000,65535\n2\n\n3,4,5,6,\n", false);
    EXPECT_EQ(bins.getEffectInfo(1)->param, 4464);
    EXPECT_EQ(bins.getEffectInfo(1)->stepCount, -4464);
    EXPECT_EQ(bins.getEffectInfo(1)->frameSteps, (std::vector<int16_t>{-1}));
    EXPECT_EQ(bins.getEffectInfo(2), nullptr);
    EXPECT_EQ(bins.getEffectInfo(3)->frameSteps, (std::vector<int16_t>{6, 0}));  // the empty last field
    // A later line replaces the record of its id.
    bins.loadEffectText("1,2,3\n", false);
    EXPECT_EQ(bins.getEffectInfo(1)->stepCount, 3);
    EXPECT_TRUE(bins.getEffectInfo(1)->frameSteps.empty());

    bins.loadSoundText("1\n1,a\n");
    EXPECT_EQ(bins.getEffectInfo(1)->soundName, "a");

    std::unordered_map<int, int> set;
    bins.loadIdSetText("0\nletters\n  42abc\n-7\n99999999999\n", set);
    EXPECT_EQ(set.size(), 3u);
    EXPECT_EQ(set.count(42), 1u);
    EXPECT_EQ(set.count(-7), 1u);
    EXPECT_EQ(set.count(INT_MAX), 1u);
}

// A file the scripts asked for and did not get is named in the log (an
// empty frame table on screen is just an invisible part); empty data says nothing.
TEST_F(BinManagerTest, MissingFilesLoadNothingAndAreNamedInTheLog)
{
    testsupport::LogCapture log;
    bins.loadBiz(4, "biz/missing.bin");
    bins.loadDiff(0, "biz/missing.txt");
    EXPECT_EQ(bins.getEffectInfo(500), nullptr); // a missing table skips its text tables
    EXPECT_EQ(bins.getFrameData(7, 1), nullptr);
    EXPECT_EQ(bins.getChangeOffset(0, 1200), Vec2(0, 0));
    ASSERT_EQ(2u, log.lines().size()) << testing::PrintToString(log.lines());
    EXPECT_TRUE(log.contains("BinManager::loadBiz biz/missing.bin: not found in the search paths"));
    EXPECT_TRUE(log.contains("BinManager::loadDiff biz/missing.txt: not found in the search paths"));

    log.clear();
    loadBytes(bins, 0, "");
    EXPECT_EQ(bins.getFrameData(0, 1), nullptr);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(BinManagerTest, ACopyCutAnywhereLoadsWhatIsWholeAndNothingElse)
{
    const std::string bytes = readBytes("biz/frames0.bin");
    const animtest::Manifest manifest = readManifest("biz/frames0.bin");
    ASSERT_FALSE(bytes.empty());
    ASSERT_EQ(manifest.fields.back(), bytes.size());
    ASSERT_EQ(manifest.tables.size(), 4u);

    // Every byte offset, which includes every field boundary.
    for (size_t cut = 0; cut <= bytes.size(); ++cut) {
        testsupport::LogCapture log;
        BinManager cutBins;
        loadBytes(cutBins, 6, bytes.substr(0, cut));
        for (const auto& table : manifest.tables) {
            FrameData* data = cutBins.getFrameData(6, table.first);
            EXPECT_EQ(data != nullptr, table.second <= cut) << "table " << table.first << " cut at " << cut;
        }
        for (const auto& r : manifest.records) {
            FrameData* data = cutBins.getFrameData(6, r.id);
            if (!data) continue;
            BizFrame* f = data->GetInfo(int8_t(r.key / 10000), int16_t(r.key % 10000));
            EXPECT_EQ(f != nullptr, r.end <= cut) << "record " << r.id << "/" << r.key << " cut at " << cut;
        }
        // A cut past the count field inside an entry says where the data ended.
        const bool whole = cut == bytes.size();
        if (!whole && cut >= 4) {
            EXPECT_TRUE(log.contains("the data ends inside entry")) << cut;
        }
    }
}

TEST_F(BinManagerTest, CorruptedFieldsNeverCrashAndStayWithinTheCaps)
{
    const std::string bytes = readBytes("biz/frames0.bin");
    const animtest::Manifest manifest = readManifest("biz/frames0.bin");
    const std::vector<std::pair<unsigned char, unsigned char>> patterns = {
        {0x00, 0x00}, {0xff, 0xff}, {0xff, 0x7f}, {0x00, 0x80}, {0x10, 0x27}};
    testsupport::LogCapture log;
    for (size_t field : manifest.fields) {
        if (field + 2 > bytes.size()) continue;
        for (auto pattern : patterns) {
            std::string copy = bytes;
            copy[field] = char(pattern.first);
            copy[field + 1] = char(pattern.second);
            BinManager corrupt;
            loadBytes(corrupt, 0, copy);
            for (int id : {1200, 1300, 1500, 1700, -5, 0}) {
                FrameData* data = corrupt.getFrameData(0, id);
                if (!data) continue;
                EXPECT_LE(data->FrameCount(), FrameData::kMaxFrameCount);
                EXPECT_LE(int(data->DirCount()) * data->FrameCount(), FrameData::kMaxSlots);
                for (int d = 0; d < data->DirCount(); ++d) {
                    for (int f = 0; f < data->FrameCount(); ++f) {
                        if (BizFrame* frame = data->at(d, f)) {
                            EXPECT_EQ(frame->key, d * 10000 + f);
                        }
                    }
                }
            }
        }
    }
}

TEST_F(BinManagerTest, HostileRecordsAndTablesAreRefusedAndTheRestStaysAligned)
{
    testsupport::LogCapture log;
    bins.loadBiz(3, "biz/hostile.bin");

    FrameData* keys = bins.getFrameData(3, 2001);
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->recordCount(), 1);
    EXPECT_EQ(keys->GetInfo(1, 1)->rect, Rect(4, 4, 4, 4));
    EXPECT_EQ(keys->GetInfo(0, 0), nullptr);  // key -1 did not land before the table
    EXPECT_TRUE(log.contains("BinManager::loadBiz biz/hostile.bin: 3 frame record(s) with a key outside their table skipped"));

    EXPECT_EQ(bins.getFrameData(3, 2002), nullptr);  // 10001 frames per direction
    EXPECT_EQ(bins.getFrameData(3, 2003), nullptr);  // 255 x 300 slots
    EXPECT_TRUE(log.contains("BinManager::loadBiz biz/hostile.bin: 2 frame table(s) refused as too large (first: file 2002)"));
    ASSERT_NE(bins.getFrameData(3, 2004), nullptr);
    EXPECT_EQ(bins.getFrameData(3, 2004)->GetInfo(0, 0)->rect, Rect(7, 7, 7, 7));

    // Three records announced, two present: no zero record overwrites (0, 0).
    FrameData* cut = bins.getFrameData(3, 2005);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->recordCount(), 2);
    EXPECT_EQ(cut->GetInfo(0, 0)->rect, Rect(8, 8, 8, 8));
    EXPECT_TRUE(log.contains("BinManager::loadBiz biz/hostile.bin: the data ends inside entry 4 of 5"));
}

TEST_F(BinManagerTest, AFileMayNotAskForMoreThanSixteenMillionSlots)
{
    // 257 tables of 255 x 257 = 65,535 slots each: the 257th passes the limit.
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes.push_back(i == 0 ? char(1) : char(0));
    bytes[0] = char(257 & 0xff);
    bytes[1] = char(257 >> 8);
    for (int id = 1; id <= 257; ++id) appendEntryHead(bytes, id, 0, 255, 257);
    testsupport::LogCapture log;
    loadBytes(bins, 2, bytes, "big");
    EXPECT_NE(bins.getFrameData(2, 256), nullptr);
    EXPECT_EQ(bins.getFrameData(2, 257), nullptr);
    EXPECT_TRUE(log.contains("BinManager::loadBiz big: 1 frame table(s) refused as too large (first: file 257)"));
}

TEST_F(BinManagerTest, PlistFramesWithBadNamesOrOversizedKeysAreSkippedAndTheFirstOfAKeyWins)
{
    testsupport::TempFolder folder("quenmar-binplist");
    const auto frame = [](const std::string& name, int x) {
        return "<key>" + name + "</key><dict><key>frame</key><string>{{" + std::to_string(x) +
               ",0},{4,4}}</string><key>offset</key><string>{0,0}</string><key>sourceSize</key><string>{4,4}</string>"
               "</dict>\n";
    };
    // In file order: key 10001 four times (the first, at x 1, wins whatever
    // the hash or name order), names that are no number, keys no table can
    // hold, and key 0 last.
    const std::string frames = frame("10001", 1) + frame("walk", 2) + frame("10001.png", 3) + frame("run", 4) +
                               frame("010001", 5) + frame("2549999", 6) + frame("0010001", 7) + frame("1e5", 8) +
                               frame("99999999999", 9) + frame("0", 10);
    testsupport::writeFile(folder / "cloth/1700.plist",
                           "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>frames</key><dict>\n" + frames +
                               "</dict><key>metadata</key><dict><key>format</key><integer>1</integer></dict></dict>"
                               "</plist>");
    cocos2d::FileUtils::getInstance()->setSearchPaths({folder.path()});
    testsupport::LogCapture log;
    bins.loadPlist(0, "cloth/1700");
    FrameData* table = bins.getFrameData(0, 1700);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->DirCount(), 2);
    EXPECT_EQ(table->FrameCount(), 2);
    EXPECT_EQ(table->recordCount(), 2);
    ASSERT_NE(table->GetInfo(1, 1), nullptr);
    EXPECT_EQ(table->GetInfo(1, 1)->rect, Rect(1, 0, 4, 4));
    ASSERT_NE(table->GetInfo(0, 0), nullptr);
    EXPECT_EQ(table->GetInfo(0, 0)->rect, Rect(10, 0, 4, 4));
    EXPECT_TRUE(log.contains("BinManager::loadPlist cloth/1700.plist: 4 frame(s) whose name is not a number skipped"));
    EXPECT_TRUE(log.contains("BinManager::loadPlist cloth/1700.plist: 1 frame(s) with a key that is not direction * "
                             "10000 + frame, or that would make the table too large, skipped"));
    EXPECT_TRUE(log.contains("BinManager::loadPlist cloth/1700.plist: 3 frame(s) repeating the key of an earlier "
                             "frame skipped"));
}

TEST_F(BinManagerTest, PlistFallbackPlacesEachFrameByItsKey)
{
    testsupport::LogCapture log;
    // Format 0 from cloth/1600.plist: keys 0, 40001 and 10002.
    FrameData* cloth = bins.getFrameData(0, 1600);
    ASSERT_NE(cloth, nullptr);
    EXPECT_EQ(cloth->FileID(), 1600);
    EXPECT_EQ(cloth->DirCount(), 5);
    EXPECT_EQ(cloth->FrameCount(), 3);
    expectFrame(cloth->GetInfo(0, 0), Rect(0, 0, 10, 12), false, Vec2(1.5f, -2), Size(12, 14), "cloth 0");
    expectFrame(cloth->GetInfo(4, 1), Rect(10, 0, 8, 8), false, Vec2(0, 0), Size(20, 22), "cloth 40001");
    expectFrame(cloth->GetInfo(1, 2), Rect(18, 0, 6, 6), false, Vec2(0, 0), Size(0, 6), "cloth 10002");
    EXPECT_EQ(cloth->recordCount(), 3);
    EXPECT_TRUE(log.contains("BinManager::loadPlist : cocos2d: WARNING: originalWidth/Height not found on the "
                             "SpriteFrame. AnchorPoint won't work as expected. Regenrate the .plist"));

    FrameData* weapon = bins.getFrameData(1, 1601);  // format 1
    ASSERT_NE(weapon, nullptr);
    expectFrame(weapon->GetInfo(0, 0), Rect(0, 0, 16, 16), false, Vec2(1, -2), Size(20, 20), "weapon 0");
    expectFrame(weapon->GetInfo(2, 3), Rect(16, 0, 8, 16), false, Vec2(0, 0), Size(8, 16), "weapon 20003");

    FrameData* mount = bins.getFrameData(2, 1602);  // format 2; names -3 and 2560000 fit no table
    ASSERT_NE(mount, nullptr);
    EXPECT_EQ(mount->DirCount(), 1);
    EXPECT_EQ(mount->FrameCount(), 2);
    expectFrame(mount->GetInfo(0, 1), Rect(16, 0, 16, 8), true, Vec2(2, 3), Size(18, 18), "mount 1");
    EXPECT_TRUE(log.contains("BinManager::loadPlist mount/1602.plist: 1 frame(s) whose name is not a number skipped"));
    EXPECT_TRUE(log.contains("BinManager::loadPlist mount/1602.plist: 1 frame(s) with a key"));

    EXPECT_EQ(bins.getFrameData(3, 1603), nullptr); // format 3 gives no frame
    EXPECT_EQ(bins.getFrameData(4, 1604), nullptr); // format 7
    EXPECT_TRUE(log.contains("BinManager::loadPlist : format is not supported for SpriteFrameCache "
                             "addSpriteFramesWithDictionary:textureFilename:"));
    // Key 2549999 would ask for 255 directions x 10000 frames: that frame is
    // skipped, the table keeps frame 0.
    FrameData* douli = bins.getFrameData(5, 1605);
    ASSERT_NE(douli, nullptr);
    EXPECT_EQ(douli->DirCount(), 1);
    EXPECT_EQ(douli->FrameCount(), 1);
    EXPECT_EQ(douli->recordCount(), 1);
    EXPECT_TRUE(log.contains("BinManager::loadPlist douli/1605.plist: 1 frame(s) with a key that is not direction * "
                             "10000 + frame, or that would make the table too large, skipped"));
    EXPECT_EQ(bins.getFrameData(6, 1600), nullptr);  // no fallback past type 5

    // ".plist" is added only when missing.
    BinManager other;
    other.loadPlist(0, "cloth/1600");
    EXPECT_NE(other.getFrameData(0, 1600), nullptr);
}
