// Items and traps on the ghost layer: icons, light column and name, effects by
// direction, placement and depth, touch tests, detach and refusals.
#include <climits>

#include "assets/animmanager.h"
#include "assets/binmanager.h"
#include "assets/cachemanager.h"
#include "framestepping.h"
#include "logcapture.h"
#include "mapfilewriter.h"
#include "tempfolder.h"
#include "tilepicturewriter.h"
#include "world/pixesitem.h"
#include "world/pixestrap.h"
#include "worldfixture.h"

using namespace worldtest;

namespace {

// A frame table plist of eight directions of two 4 x 4 frames; the frames of
// direction d lie in row d of the sheet, so the shown rectangle tells the
// direction.
std::string effectPlist()
{
    // Frame keys are direction * 10000 + frame. Direction 3, frame 1 has key 30001 and lies at x
    // 4, y 12, so the whole sheet is 8 x 32 pixels.
    std::string frames;
    for (int d = 0; d < 8; ++d) {
        for (int f = 0; f < 2; ++f) {
            auto integer = [](const char* key, int v) {
                return "<key>" + std::string(key) + "</key><integer>" + std::to_string(v) + "</integer>";
            };
            frames += "<key>" + std::to_string(d * 10000 + f) + "</key><dict>" + integer("x", f * 4) +
                      integer("y", d * 4) + integer("width", 4) + integer("height", 4) + integer("offsetX", 0) +
                      integer("offsetY", 0) + integer("originalWidth", 4) + integer("originalHeight", 4) + "</dict>";
        }
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>frames</key><dict>" + frames +
           "</dict><key>metadata</key><dict><key>format</key><integer>0</integer></dict></dict></plist>";
}

class GroundGhostTest : public WorldTest
{
protected:
    // The redirect comes before the effect tables because they are written to the temporary folder
    // and loaded through the redirected paths.
    void SetUp() override
    {
        WorldTest::SetUp();
        paths.redirect(files.path(), files.path());
        // The light column 40001 and the trap effect 7001 (file ids id * 100).
        for (int effect : {40001, 7001}) addEffectTable(effect);
        map = installMap(20, 20); // 960 x 640 pixels
        ground = cocos2d::Layer::create();
        // The offset makes layer and world coordinates differ, so a touch test that forgets to
        // convert between them fails.
        ground->setPosition(-50.0f, 20.0f);
        scene->addChild(ground);
        map->attach(ground);
        recordCalls("set_item_name");
    }

    // Animations, the map, cached files and textures live in shared managers and would otherwise
    // carry over into the next test. The base class goes last because the lines before it still
    // use the director.
    void TearDown() override
    {
        AnimManager::getInstance()->remAllAnimate();
        NetClient::getInstance()->changeMap(nullptr);
        CacheManager::getInstance()->releaseAll();
        director->getTextureCache()->removeAllTextures();
        paths.restore();
        WorldTest::TearDown();
    }

    void addEffectTable(int effect)
    {
        // Effect 40001 becomes effect/4000100, used for both the table and its picture.
        const std::string stem = "effect/" + std::to_string(effect * 100);
        testsupport::writeFile(files / (stem + ".plist"), effectPlist());
        // JPEG data under a .png name: cocos2d-x picks the decoder from the content, not from the
        // extension.
        ASSERT_TRUE(TilePictureWriter::writeJpeg(files / (stem + ".png"), 8, 32, 200, 100, 50));
        BinManager::getInstance()->loadPlist(4, stem);
        ASSERT_NE(nullptr, BinManager::getInstance()->getFrameData(4, effect * 100));
        // Cached, so an effect starts inside the call that asks for it.
        ASSERT_NE(nullptr, CacheManager::getInstance()->loadImage(stem + ".png"));
    }

    // An icon picture present and cached.
    void cacheIcon(const std::string& path)
    {
        // The size 6 x 4 is what the icon's texture rectangle is compared with later. A failed
        // ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(TilePictureWriter::writeJpeg(files / path, 6, 4, 10, 20, 30));
        ASSERT_NE(nullptr, CacheManager::getInstance()->loadImage(path));
    }

    // Attribute 2 selects the icon, so look 123 leads to picicon/00123.png. The caller owns the
    // record. The tests declare it before the item, so it is destroyed after it.
    static std::unique_ptr<NetGhost> itemRecord(int look, int x = 2, int y = 3)
    {
        auto record = makeRecord(5, GHOST_TYPE_ITEM, x, y);
        record->setNetAttr(2, look);
        return record;
    }

    // The world position of the cell's top-left corner on the ground layer.
    cocos2d::Vec2 cellCorner(unsigned x, unsigned y) const
    {
        // Cell (4, 5) starts at (192, 480) on the layer, since 4 * 48 = 192 and 640 - 5 * 32 =
        // 480; the layer's offset is then added. Y grows upward, so points inside the cell have a
        // negative y relative to this corner.
        return ground->convertToWorldSpace(NetClient::getInstance()->logicPosToPixesPos(x, y));
    }

    testsupport::TempFolder files{"quenmar-ground"};
    testsupport::FilePathsRedirect paths;
    PixesMap* map = nullptr;
    cocos2d::Layer* ground = nullptr;
};

} // namespace

// With icon and effect both cached, nothing has to wait for a later frame, so the test checks
// placement, light column and name directly after attach. Attribute 54 holds the effect of the
// light column, and a nonzero 43 asks the scripts for the name.
TEST_F(GroundGhostTest, ACachedIconPlacesTheItemWithItsLightColumnAndNameBeforeAttachReturns)
{
    cacheIcon("picicon/00123.png");
    auto record = itemRecord(123);
    record->setNetAttr(54, 40001);
    record->setNetAttr(43, 1);
    PixesItem item(record.get());
    item.attach(layer);

    cocos2d::Sprite* root = item.getSprite();
    ASSERT_NE(nullptr, root);
    EXPECT_EQ(layer, root->getParent());
    EXPECT_FLOAT_EQ(0.8f, root->getScale());
    // Cell (2, 3): (96, 640 - 96), drawn over what stands higher on the map.
    EXPECT_EQ(cocos2d::Vec2(96.0f, 544.0f), root->getPosition());
    // The depth is the row times the cell height, 3 * 32 = 96, so items on lower rows cover those
    // above them.
    EXPECT_EQ(96, root->getLocalZOrder());
    auto* icon = static_cast<cocos2d::Sprite*>(root->getChildByName("icon"));
    ASSERT_NE(nullptr, icon);
    EXPECT_NE(std::string::npos, icon->getTexture()->getPath().find("picicon/00123.png"));
    EXPECT_EQ(cocos2d::Rect(0, 0, 6, 4), icon->getTextureRect());
    // Half a cell of 48 x 32 to the right and down from the root, which stands on the cell's
    // top-left corner.
    EXPECT_EQ(cocos2d::Vec2(24.0f, -16.0f), icon->getPosition());

    ASSERT_TRUE(item.isEffect("guangzhu"));
    EXPECT_EQ(cocos2d::Vec2(24.0f, 10.0f), root->getChildByName("name")->getPosition());
    const std::vector<ScriptCall> calls = callsTo("set_item_name");
    ASSERT_EQ(1u, calls.size());
    // The script receives the item's id and the name node, so it can fill in the text itself.
    EXPECT_EQ(5.0, calls[0].args.at(0).number);
    EXPECT_EQ(root->getChildByName("name"), calls[0].args.at(1).object);

    // Behind the icon, at (-6, 24); the same name again adds nothing.
    const size_t children = root->getChildrenCount();
    item.addEffect("guangzhu", 40001, -5, cocos2d::Vec2::ZERO, 4, 0, 4, false);
    EXPECT_EQ(children, root->getChildrenCount());
    item.remEffect("guangzhu");
    EXPECT_FALSE(item.isEffect("guangzhu"));
    EXPECT_EQ(children - 1, root->getChildrenCount());
}

// INT_MAX * 32 does not fit into an int. The depth has to stop at INT_MAX; a wrapped value could
// put the item behind everything.
TEST_F(GroundGhostTest, AnItemOnARowFarBelowTheMapIsDrawnInFrontOfAll)
{
    cacheIcon("picicon/00123.png");
    auto record = itemRecord(123, 2, INT_MAX);
    PixesItem item(record.get());
    item.attach(layer);
    EXPECT_EQ(INT_MAX, item.getSprite()->getLocalZOrder());
    item.detach();
}

// %05d pads 123 to 00123 but leaves the six digits of 123456 whole. Cutting to five digits would
// load another item's icon.
TEST_F(GroundGhostTest, IconNamesAreFiveDigitsAtLeastAndNeverCut)
{
    for (int look : {123, 123456}) {
        char name[32];
        std::snprintf(name, sizeof name, "picicon/%05d.png", look);
        SCOPED_TRACE(name);
        cacheIcon(name);
        auto record = itemRecord(look);
        PixesItem item(record.get());
        item.attach(layer);
        auto* icon = static_cast<cocos2d::Sprite*>(item.getSprite()->getChildByName("icon"));
        ASSERT_NE(nullptr, icon->getTexture());
        EXPECT_NE(std::string::npos, icon->getTexture()->getPath().find(name));
        item.detach();
    }
}

// The column needs both an effect in attribute 54 and G_HideGUANGZHU not set; here the effect is
// present and the switch alone suppresses it.
TEST_F(GroundGhostTest, TheLightColumnAndTheNameFollowTheirSwitches)
{
    cacheIcon("picicon/00050.png");
    run("G_HideGUANGZHU = 1");
    auto record = itemRecord(50);
    record->setNetAttr(54, 40001);
    PixesItem item(record.get());
    item.attach(layer);
    EXPECT_FALSE(item.isEffect("guangzhu"));
    // Attribute 43 is 0: the scripts are not asked for the name.
    EXPECT_TRUE(callsTo("set_item_name").empty());
    // Without a look no icon is asked for: the item stays unplaced.
    auto bare = itemRecord(0);
    PixesItem unplaced(bare.get());
    unplaced.attach(layer);
    // A placed item in this cell would stand at (96, 544), so a zero position shows that placement
    // never took place.
    EXPECT_EQ(cocos2d::Vec2::ZERO, unplaced.getSprite()->getPosition());
}

// The touch area is the cell, not the 6 x 4 icon: (47, -31) is still inside, while (10, -33) is
// one pixel too low and (49, -10) one too far right.
TEST_F(GroundGhostTest, AnItemIsTouchedInsideItsCellOnlyWhileAttached)
{
    cacheIcon("picicon/00123.png");
    auto record = itemRecord(123, 4, 5);
    PixesItem item(record.get());
    const cocos2d::Vec2 corner = cellCorner(4, 5);
    EXPECT_FALSE(item.handleTouch(corner + cocos2d::Vec2(10.0f, -10.0f)));
    item.attach(layer);
    EXPECT_TRUE(item.handleTouch(corner + cocos2d::Vec2(10.0f, -10.0f)));
    EXPECT_TRUE(item.handleTouch(corner + cocos2d::Vec2(47.0f, -31.0f)));
    EXPECT_FALSE(item.handleTouch(corner + cocos2d::Vec2(10.0f, -33.0f)));
    EXPECT_FALSE(item.handleTouch(corner + cocos2d::Vec2(49.0f, -10.0f)));
    // The own cell is not reported: the item does not block it.
    EXPECT_EQ(0u, item.getLogicX());
    EXPECT_EQ(0u, item.getLogicY());
    NetClient::getInstance()->changeMap(nullptr);
    // Without a current map a point cannot be matched to a cell, so even an attached item refuses
    // the touch.
    EXPECT_FALSE(item.handleTouch(corner + cocos2d::Vec2(10.0f, -10.0f)));
}

// A refused attach without a parent does no harm, and the next one succeeds. After detach the
// refusal is final, even with a valid parent.
TEST_F(GroundGhostTest, DetachReleasesTheRootOnceAndLaterAttachesAreRefused)
{
    testsupport::LogCapture log;
    cacheIcon("picicon/00123.png");
    auto record = itemRecord(123);
    record->setNetAttr(54, 40001);
    auto item = std::make_unique<PixesItem>(record.get());
    item->attach(nullptr);
    EXPECT_TRUE(log.contains("PixesItem::attach refused: no parent"));
    item->attach(layer);
    cocos2d::Sprite* root = item->getSprite();
    // This extra reference keeps the root alive after detach, so its count and parent can still be
    // inspected.
    root->retain();
    const unsigned held = root->getReferenceCount();
    item->detach();
    // Exactly two references go: the one held by the parent and the item's own. No frame runs in
    // between, so nothing else changes the count.
    EXPECT_EQ(held - 2, root->getReferenceCount());
    EXPECT_EQ(nullptr, root->getParent());
    EXPECT_EQ(nullptr, item->getSprite());
    EXPECT_FALSE(item->isEffect("guangzhu"));
    EXPECT_FALSE(item->isAttached());
    item->attach(layer);
    EXPECT_TRUE(log.contains("PixesItem::attach refused: the item was detached"));
    // Deleting the item releases nothing more.
    item.reset();
    // An unchanged count shows that the destructor does not release the root a second time after
    // detach.
    EXPECT_EQ(held - 2, root->getReferenceCount());
    root->release();
}

// Neither icon is cached, so attach returns with both items still at zero. The bad item stands in
// cell (6, 6), whose position is not zero, so remaining at zero proves that it was never placed.
TEST_F(GroundGhostTest, AnIconArrivingLaterPlacesTheItemAndAnUndecodableOneLeavesItUnplaced)
{
    ASSERT_TRUE(TilePictureWriter::writeJpeg(files / "picicon/00321.png", 6, 4, 10, 20, 30));
    testsupport::writeFile(files / "picicon/00666.png", "not a picture");
    auto goodRecord = itemRecord(321);
    auto badRecord = itemRecord(666, 6, 6);
    PixesItem good(goodRecord.get());
    PixesItem bad(badRecord.get());
    good.attach(layer);
    bad.attach(layer);
    EXPECT_EQ(cocos2d::Vec2::ZERO, good.getSprite()->getPosition());
    // Frames are run until both outcomes are in: the good item has moved and the cache reports
    // NONE for the bad picture. Waiting for the good one alone could end before the bad one was
    // dealt with.
    ASSERT_TRUE(testsupport::stepUntil([this] { frame(); },
                                       [&] {
                                           return good.getSprite()->getPosition() != cocos2d::Vec2::ZERO &&
                                                  CacheManager::getInstance()->getCache("picicon/00666.png") ==
                                                      CacheManager::NONE;
                                       },
                                       std::chrono::seconds(30)));
    EXPECT_EQ(cocos2d::Vec2(96.0f, 544.0f), good.getSprite()->getPosition());
    EXPECT_EQ(cocos2d::Vec2::ZERO, bad.getSprite()->getPosition());
    // A few more frames give a late placement the chance to appear.
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(cocos2d::Vec2::ZERO, bad.getSprite()->getPosition());
}

// Cell (3, 4) gives 3 * 48 = 144 and 640 - 4 * 32 = 512. Unlike the item, the trap takes its
// effect directly from attribute 2 and has no icon.
TEST_F(GroundGhostTest, ATrapPlaysItsEffectInItsDirectionUnderItsName)
{
    auto record = makeRecord(9, GHOST_TYPE_TRAP, 3, 4);
    record->setNetAttr(2, 7001);
    record->setNetAttr(NetGhost::ATTR_DIR, 3);
    record->setNetAttr(NetGhost::ATTR_NAME, "Spikes");
    PixesTrap trap(record.get());
    trap.attach(layer);

    cocos2d::Sprite* root = trap.getSprite();
    EXPECT_EQ(cocos2d::Vec2(144.0f, 512.0f), root->getPosition());
    ASSERT_TRUE(trap.isEffect("trap"));
    cocos2d::Node* effect = nullptr;
    // The effect node carries no node name; "trap" is only the key for isEffect. The label is
    // named "name", so the unnamed child is the effect.
    for (cocos2d::Node* child : root->getChildren()) {
        if (child->getName().empty()) effect = child;
    }
    ASSERT_NE(nullptr, effect);
    EXPECT_EQ(cocos2d::Vec2(24.0f, -16.0f), effect->getPosition());
    // Negative, so the effect is drawn beneath the label.
    EXPECT_EQ(-5, effect->getLocalZOrder());
    // One frame lets the animation step before the shown rectangle is read.
    frame();
    // Row 3 of the sheet: direction 3.
    EXPECT_FLOAT_EQ(12.0f, static_cast<cocos2d::Sprite*>(effect)->getTextureRect().origin.y);

    auto* label = static_cast<cocos2d::Label*>(root->getChildByName("name"));
    ASSERT_NE(nullptr, label);
    EXPECT_EQ("Spikes", label->getString());
    EXPECT_EQ(cocos2d::Vec2(24.0f, 50.0f), label->getPosition());

    // Never a touch target of the manager, but its own test ignores attachment.
    const cocos2d::Vec2 inside = cellCorner(3, 4) + cocos2d::Vec2(10.0f, -10.0f);
    EXPECT_TRUE(trap.handleTouch(inside));
    trap.detach();
    EXPECT_TRUE(trap.handleTouch(inside));
    EXPECT_FALSE(trap.isEffect("trap"));
}

// The trap's own test accepts the point, yet the manager returns 0, both with type 0 and when
// traps are asked for by type. So it is the manager that leaves traps out.
TEST_F(GroundGhostTest, ATrapWithoutANameHasNoLabelAndTheManagerNeverTouchesTraps)
{
    GhostManager* ghosts = GhostManager::getInstance();
    ghosts->attach(ground);
    auto record = makeRecord(9, GHOST_TYPE_TRAP, 3, 4);
    record->setNetAttr(2, 7001);
    // release() hands the record over to the client. Adding it also makes the manager create and
    // attach the trap, which is why the test calls no attach of its own before this point.
    NetClient::getInstance()->addNetGhost(record.release(), 9);
    PixesGhost* trap = ghosts->getPixesGhostByID(9);
    ASSERT_NE(nullptr, trap);
    EXPECT_EQ(nullptr, trap->getSprite()->getChildByName("name"));
    const cocos2d::Vec2 inside = cellCorner(3, 4) + cocos2d::Vec2(10.0f, -10.0f);
    EXPECT_TRUE(trap->handleTouch(inside));
    EXPECT_EQ(0, ghosts->isTouchGhost(inside, 0));
    EXPECT_EQ(0, ghosts->isTouchGhost(inside, GHOST_TYPE_TRAP));

    testsupport::LogCapture log;
    trap->attach(nullptr);
    EXPECT_TRUE(log.contains("PixesTrap::attach refused: no parent"));
}
