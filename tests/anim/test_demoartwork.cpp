// The demo's artwork as the client reads it: every body look and effect has
// a frame table of eight directions whose frames lie inside its sheet, the
// effects have their step sequences, the bitmap fonts hold the glyphs of the
// numbers they show, every picture the world classes name decodes, and the
// served map, tiles and minimap are all there.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "2d/fontfnt.h"
#include "assets/binmanager.h"
#include "assets/effectinfo.h"
#include "assets/framedata.h"
#include "base/autoreleasepool.h"
#include "demoids.h"
#include "demomap.h"
#include "platform/fileutils.h"
#include "platform/image.h"

namespace {

// Checks the demo's generated resources through the engine's own loaders rather than by parsing
// them separately. The fixture points the search paths at the demo's two resource roots and loads
// the body and effect frame tables into the shared BinManager; the tests then query that instance
// and decode the matching pictures with pictureSize. Relative names resolve only while those paths
// are set, so the paths come before the table loads. TearDown restores the paths, but the loaded
// tables stay in the singleton from one test to the next.
const std::string kDemo = std::string(QUENMAR_BINARY_DIR) + "/demo";

// Width and height of a picture the engine decodes; (0, 0) when it does not.
std::pair<int, int> pictureSize(const std::string& path)
{
    auto image = std::make_unique<cocos2d::Image>();
    // A relative name is resolved against the current search paths, so this gives a size only
    // after SetUp has run. Callers test the width against 0 to detect a failed decode.
    if (!image->initWithImageFile(cocos2d::FileUtils::getInstance()->fullPathForFilename(path))) return {0, 0};
    return {image->getWidth(), image->getHeight()};
}

class DemoArtworkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedPaths = cocos2d::FileUtils::getInstance()->getSearchPaths();
        // The res root is searched before the http root. This has to happen before loadBiz, whose
        // table names are relative.
        cocos2d::FileUtils::getInstance()->setSearchPaths({kDemo + "/res/", kDemo + "/http/"});
        // The first load of a file id wins; the demo's ids are its own.
        BinManager::getInstance()->loadBiz(0, demo::CLOTH_TABLE);
        // Loading type 4 also brings in the effect text tables, which getEffectInfo depends on.
        BinManager::getInstance()->loadBiz(4, demo::EFFECT_TABLE);
    }
    void TearDown() override
    {
        // These tests run no frame loop to drain the pool, so autoreleased objects such as the
        // fonts are released here.
        cocos2d::PoolManager::getInstance()->getCurrentPool()->clear();
        cocos2d::FileUtils::getInstance()->setSearchPaths(savedPaths);
    }

    // Every slot of the table is filled and lies inside the picture.
    static void expectTableFitsSheet(FrameData* table, const std::string& sheet)
    {
        // A failed ASSERT leaves only this helper, not the test that called it, so a caller that
        // goes on to use the table must check it again.
        ASSERT_NE(nullptr, table) << sheet;
        EXPECT_EQ(8, table->DirCount()) << sheet;
        const auto [w, h] = pictureSize(sheet);
        ASSERT_GT(w, 0) << sheet << " does not decode";
        for (int dir = 0; dir < table->DirCount(); ++dir) {
            for (int frame = 0; frame < table->FrameCount(); ++frame) {
                const BizFrame* f = table->GetInfo(int8_t(dir), int16_t(frame));
                ASSERT_NE(nullptr, f) << sheet << " direction " << dir << " frame " << frame;
                // The far edges may equal the sheet size: a 32 wide frame at x 96 ends at 128 and
                // still fits a sheet 128 wide.
                EXPECT_TRUE(f->rect.getMinX() >= 0 && f->rect.getMaxX() <= w && f->rect.getMinY() >= 0 &&
                            f->rect.getMaxY() <= h)
                    << sheet << " direction " << dir << " frame " << frame;
            }
        }
    }

private:
    std::vector<std::string> savedPaths;
};

TEST_F(DemoArtworkTest, EveryLookHasEveryStateInEightDirections)
{
    for (int look : {demo::LOOK_HERO, demo::LOOK_ELDER, demo::LOOK_SLIME, demo::LOOK_BEETLE, demo::LOOK_WISP}) {
        for (int state = 0; state < 8; ++state) {
            // Each look owns a block of a hundred file ids, with the state in the last digits:
            // look 12 in state 3 is file 1203, drawn from cloth/1203.png.
            const int id = look * 100 + state;
            expectTableFitsSheet(BinManager::getInstance()->getFrameData(0, id),
                                 "cloth/" + std::to_string(id) + ".png");
        }
    }
}

TEST_F(DemoArtworkTest, EveryEffectHasItsSheetTableAndSteps)
{
    struct Case {
        int id;
        const char* form; // the picture's extension: ".jpg" plays additively
        const char* sound;
    };
    const Case cases[] = {
        {demo::EFFECT_FIREBALL, ".png", ""},
        {demo::EFFECT_FIREBALL + 1, ".jpg", ""},
        {demo::EFFECT_FIREBALL + 2, ".jpg", demo::HIT_SOUND},
        {demo::EFFECT_FROST, ".png", ""},
        {demo::EFFECT_FROST + 1, ".png", demo::HIT_SOUND},
        {demo::EFFECT_DEATH, ".png", ""},
        {demo::EFFECT_LIGHT_COLUMN, ".png", ""},
        {demo::EFFECT_TRAP, ".png", ""},
        {demo::EFFECT_WARD, ".png", ""},
    };
    cocos2d::FileUtils* files = cocos2d::FileUtils::getInstance();
    for (const Case& c : cases) {
        // The picture and the frame table use the effect id times 100, while the step record uses
        // the plain id: effect 7 has table 700 and record 7.
        const std::string base = "effect/" + std::to_string(c.id * 100);
        const std::string other = std::string(c.form) == ".png" ? ".jpg" : ".png";
        EXPECT_FALSE(files->isFileExist(base + other)) << base << other << " would shadow the intended form";
        FrameData* table = BinManager::getInstance()->getFrameData(4, c.id * 100);
        expectTableFitsSheet(table, base + c.form);
        const EffectInfo* info = BinManager::getInstance()->getEffectInfo(c.id);
        ASSERT_NE(nullptr, info) << c.id;
        // Repeated because the helper's own null check does not stop this test, and the next line
        // dereferences the table.
        ASSERT_NE(nullptr, table);
        EXPECT_EQ(table->FrameCount(), info->stepCount) << c.id;
        // The step count is a field of its own in the effect line, not derived from the list, so
        // both are compared: one step per frame of the table, and one list entry per step.
        EXPECT_EQ(size_t(info->stepCount), info->frameSteps.size()) << c.id;
        EXPECT_EQ(c.sound, info->soundName) << c.id;
        if (*c.sound) {
            EXPECT_TRUE(files->isFileExist(std::string("sound/") + c.sound));
        }
    }
}

TEST_F(DemoArtworkTest, BitmapFontsHoldTheGlyphsOfTheirNumbers)
{
    struct Case {
        const char* file;
        const char* glyphs;
    };
    for (const Case& c : {Case{"fonts/reduce.fnt", "-0123456789"}, Case{"fonts/add.fnt", "+0123456789"},
                          Case{"fonts/baoji.fnt", "0123456789"}}) {
        cocos2d::FontFNT* font = cocos2d::FontFNT::create(c.file);
        ASSERT_NE(nullptr, font) << c.file;
        for (const char* g = c.glyphs; *g; ++g) EXPECT_NE(nullptr, font->getChar(char32_t(*g))) << c.file << " " << *g;
        // Exactly one page is required, and the assertion also guards the index on the next line.
        ASSERT_EQ(1u, font->getPages().size());
        EXPECT_GT(pictureSize(font->getPages()[0]).first, 0) << c.file;
    }
    // The critical number shows only when this picture loads.
    EXPECT_GT(pictureSize("fonts/baoji.png").first, 0);
    EXPECT_GT(pictureSize("fonts/miss.png").first, 0);
}

TEST_F(DemoArtworkTest, EveryPictureTheWorldNamesDecodes)
{
    char icon[2][32];
    // Icon names pad the id to five digits, so id 123 gives picicon/00123.png.
    std::snprintf(icon[0], sizeof icon[0], "picicon/%05d.png", demo::ICON_POTION);
    std::snprintf(icon[1], sizeof icon[1], "picicon/%05d.png", demo::ICON_SWORD);
    const std::vector<std::string> names = {"picicon/blood_normal_bg.png",
                                            "picicon/blood_me.png",
                                            "picicon/blood_other.png",
                                            "picicon/blood_normal.png",
                                            "picicon/shadow.png",
                                            "picicon/cloth_loading.png",
                                            "picicon/cloth_loading2.png",
                                            "picicon/none_player.png",
                                            "picicon/none_boss.png",
                                            "picicon/none_npc.png",
                                            "picicon/safearea_point.png",
                                            icon[0],
                                            icon[1]};
    for (const std::string& name : names) {
        EXPECT_GT(pictureSize(name).first, 0) << name;
    }
    // One of the two fonts is enough. The second is an absolute path, so it does not depend on the
    // search paths.
    EXPECT_TRUE(cocos2d::FileUtils::getInstance()->isFileExist("DFYuan.ttf") ||
                cocos2d::FileUtils::getInstance()->isFileExist("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
}

TEST_F(DemoArtworkTest, TheServedMapHasItsFileEveryTileAndTheMinimap)
{
    const cocos2d::Data map =
        cocos2d::FileUtils::getInstance()->getDataFromFile(kDemo + "/http/map/" + demo::MAP_FILE + ".mapo");
    // Stops on a missing or short file before the header bytes up to index 9 are read.
    ASSERT_GE(map.getSize(), 15);
    const unsigned char* b = map.getBytes();
    // Header fields are 16-bit with the low byte first, and the shift binds tighter than the or:
    // bytes 4, 0 read as 4.
    EXPECT_EQ(4, b[0] | b[1] << 8);
    EXPECT_EQ(DemoMap::WIDTH, b[6] | b[7] << 8);
    EXPECT_EQ(DemoMap::HEIGHT, b[8] | b[9] << 8);
    // Rounds up so that a partly covered last column still counts. For example, 100 cells of 48
    // pixels are 4800, and with tiles 512 wide (4800 + 511) / 512 gives 10, where plain division
    // would give 9.
    const int columns = (DemoMap::WIDTH * 48 + demo::TILE_WIDTH - 1) / demo::TILE_WIDTH;
    const int rows = (DemoMap::HEIGHT * 32 + demo::TILE_HEIGHT - 1) / demo::TILE_HEIGHT;
    for (int r = 1; r <= rows; ++r) {
        for (int c = 1; c <= columns; ++c) {
            char name[96];
            // Tile names count from 1, with the row before the column.
            std::snprintf(name, sizeof name, "map/%s/%s_r%d_c%d.jpg", demo::MAP_FILE, demo::MAP_FILE, r, c);
            // Tiles on the right and bottom edges must have the full size too, even where the map
            // ends inside them.
            EXPECT_EQ(std::make_pair(demo::TILE_WIDTH, demo::TILE_HEIGHT), pictureSize(name)) << name;
        }
    }
    char minimap[32];
    std::snprintf(minimap, sizeof minimap, "minimap/%05d.png", demo::MINIMAP_ID);
    EXPECT_GT(pictureSize(minimap).first, 0);
    // The served part is not among the local artwork: the client must fetch it.
    EXPECT_FALSE(cocos2d::FileUtils::getInstance()->isFileExist(kDemo + "/res/map/" + demo::MAP_FILE + ".mapo"));
}

} // namespace
