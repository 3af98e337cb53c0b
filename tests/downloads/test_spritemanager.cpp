// The sprite-sheet manager: sheets fetched from the loopback HTTP server or
// found locally, textures loaded asynchronously through the frames, frames
// registered under their names, and script event 2 for every request.
#include <string>
#include <vector>

#include "assets/cachemanager.h"
#include "assets/resourcefetcher.h"
#include "assets/spritemanager.h"
#include "downloadsfixture.h"
#include "logcapture.h"
#include "loopbackhttp/hostilehttp.h"
#include "loopbackhttp/plainpng.h"
#include "patientdownloads.h"

using cocos2d::Rect;
using cocos2d::Size;
using cocos2d::SpriteFrame;
using cocos2d::SpriteFrameCache;
using cocos2d::Vec2;
using downloadstest::pathExists;
using downloadstest::readFile;
using downloadstest::writeFile;
using loopback::HttpReply;

namespace {

// Reads the real picture from the test data folder, which the build passes in as
// QUENMAR_TEST_DATA, because the textures have to decode.
std::string sheetImage() { return readFile(std::string(QUENMAR_TEST_DATA) + "/sheet.png"); }

// A property list with the given frame dictionaries; format < 0 leaves out "metadata".
std::string plist(int format, const std::string& frames)
{
    std::string text = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>frames</key><dict>)" +
                       frames + "</dict>";
    if (format >= 0) {
        // The texture name points to an image that no test provides. Frames therefore get a
        // texture only if the manager uses the sheet's own image and ignores this entry.
        text += "<key>metadata</key><dict><key>format</key><integer>" + std::to_string(format) +
                "</integer><key>textureFileName</key><string>other.png</string></dict>";
    }
    return text + "</dict></plist>";
}

std::string textFrame(const std::string& name, const std::string& rect, const std::string& extra = "")
{
    // Offset {1,-1} and source size {20,10} are the same for every frame, so tests can compare
    // against fixed values. The extra text goes inside the frame's dictionary and can add keys
    // such as "rotated".
    return "<key>" + name + "</key><dict><key>frame</key><string>" + rect +
           "</string><key>offset</key><string>{1,-1}</string><key>sourceSize</key><string>{20,10}</string>" + extra +
           "</dict>";
}

// Runs the sprite manager with the fetcher pointed at /res/ on the loopback server. A test
// provides a sheet as a .png and .plist pair, on the server or in the resource folder, requests it
// by its name without extension, and steps frames until event 2 for that name arrives. It then
// looks at the registered frames, the cached textures and the files on disk. The singletons
// outlive a test, which is why TearDown empties or destroys them.
class SpriteManagerTest : public downloadstest::DownloadsTest {
protected:
    void SetUp() override
    {
        DownloadsTest::SetUp();
        // A new fetcher for each test, so no request or result from an earlier test remains before
        // the address and timeout are set.
        ResourceFetcher::destroyInstance();
        ResourceFetcher::setBaseUrl(server.url("/res/"));
        ResourceFetcher::setTimeoutSeconds(testsupport::kPatientDownloadSeconds);
        // Fetched files are stored under writable/nds/, so that folder has to be searched for a
        // downloaded sheet to be found afterwards.
        cocos2d::FileUtils::getInstance()->setSearchPaths({scratch / "writable/nds/"});
        sprites = SpriteManager::getInstance();
    }

    void TearDown() override
    {
        // The manager and the engine's frame cache each hold references to the frames, so both are
        // emptied before the textures are released. The fetcher goes before the base TearDown
        // stops the server it talks to.
        sprites->removeAllFrames();
        SpriteFrameCache::getInstance()->removeSpriteFrames();
        CacheManager::getInstance()->releaseAll();
        ResourceFetcher::destroyInstance();
        ResourceFetcher::setBaseUrl("");
        ResourceFetcher::setTimeoutSeconds(ResourceFetcher::DEFAULT_TIMEOUT_SECONDS);
        DownloadsTest::TearDown();
    }

    // A sheet in the resource folder.
    void localSheet(const std::string& name, const std::string& plistText)
    {
        writeFile(scratch / "res/" + name + ".png", sheetImage());
        writeFile(scratch / "res/" + name + ".plist", plistText);
    }

    bool ended(const std::string& name, int times = 1)
    {
        // The added spaces let the search match whole events only: " 2(a) " is not found inside
        // "2(ab)" or "12(a)", and the first and last events match as well.
        const std::string all = " " + events() + " ";
        const std::string one = " 2(" + name + ") ";
        int found = 0;
        // Moves on by one character because neighbouring events share the space between them. In "
        // 2(a) 2(a) " the matches start at 0 and 5; skipping the whole match would miss the
        // second.
        for (size_t at = all.find(one); at != std::string::npos; at = all.find(one, at + 1)) ++found;
        return found >= times;
    }

    SpriteFrame* frame(const std::string& name)
    {
        // Asks whether the name is registered first, so a missing frame gives null. The pointer is
        // borrowed from the cache and must not be used after the sheet has been removed.
        return SpriteFrameCache::getInstance()->hasSpriteFrame(name)
                   ? SpriteFrameCache::getInstance()->getSpriteFrameByName(name)
                   : nullptr;
    }

    SpriteManager* sprites = nullptr;
};

TEST_F(SpriteManagerTest, AFetchedSheetRegistersItsFramesUntilItIsRemoved)
{
    server.route("/res/ui/sheet.png", HttpReply::text(sheetImage(), "image/png"));
    server.route("/res/ui/sheet.plist",
                 HttpReply::text(plist(2, textFrame("btn_on", "{{0,0},{32,16}}", "<key>rotated</key><true/>") +
                                              textFrame("btn_off", "{{32,0},{32,16}}"))));

    sprites->asyncLoadSpriteFrames("ui/sheet");
    // A first request returns before the sheet is ready. Its event comes only from later frames,
    // so scripts cannot rely on the frames right after the call.
    EXPECT_EQ("", events());
    ASSERT_TRUE(stepUntil([&] { return ended("ui/sheet"); }));
    EXPECT_EQ("2(ui/sheet)", events());
    EXPECT_TRUE(pathExists(scratch / "writable/nds/ui/sheet.png"));
    EXPECT_TRUE(pathExists(scratch / "writable/nds/ui/sheet.plist"));
    EXPECT_TRUE(sprites->isFramesLoaded("ui/sheet"));

    SpriteFrame* on = frame("btn_on");
    SpriteFrame* off = frame("btn_off");
    ASSERT_NE(on, nullptr);
    ASSERT_NE(off, nullptr);
    EXPECT_EQ(Rect(0, 0, 32, 16), on->getRect());
    EXPECT_TRUE(on->isRotated());
    EXPECT_FALSE(off->isRotated());
    EXPECT_EQ(Vec2(1, -1), on->getOffset());
    EXPECT_EQ(Size(20, 10), on->getOriginalSize());
    // The sheet's own image, whatever the plist names.
    cocos2d::Texture2D* texture = CacheManager::getInstance()->getTexture("ui/sheet.png");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture, on->getTexture());
    // Held by the engine's cache and by the manager.
    EXPECT_EQ(2u, on->getReferenceCount());

    // Gives up the manager's entry and the cached frames, so "on" and "off" must not be used from
    // here on; the checks below look the names up again.
    sprites->removeFramesByFile("ui/sheet");
    EXPECT_FALSE(sprites->isFramesLoaded("ui/sheet"));
    EXPECT_EQ(nullptr, frame("btn_on"));
    EXPECT_EQ(nullptr, frame("btn_off"));
    sprites->removeFramesByFile("ui/sheet"); // unknown now: ignored
}

TEST_F(SpriteManagerTest, FormatsZeroToTwoAreReadAndOthersFailTheRequest)
{
    // Format 0 spells out each number under its own key. "wide" has a negative original width,
    // which must come out as 64. "flat" leaves out its position and offset and has an original
    // width of 0, which is kept and causes the warning.
    const std::string format0 =
        "<key>wide</key><dict><key>x</key><real>1</real><key>y</key><real>2</real><key>width</key><real>30</real>"
        "<key>height</key><real>40</real><key>offsetX</key><real>1.5</real><key>offsetY</key><real>-2</real>"
        "<key>originalWidth</key><integer>-64</integer><key>originalHeight</key><integer>48</integer></dict>"
        "<key>flat</key><dict><key>width</key><real>4</real><key>height</key><real>4</real>"
        "<key>originalWidth</key><integer>0</integer><key>originalHeight</key><integer>8</integer></dict>";
    const char* warning = "SpriteManager::readXmlWithTexture : cocos2d: WARNING: originalWidth/Height not found on the "
                          "SpriteFrame. AnchorPoint won't work as expected. Regenrate the .plist";
    const char* refused =
        "Assert failed: format is not supported for SpriteFrameCache addSpriteFramesWithDictionary:textureFilename:";
    struct Case {
        const char* sheet;
        std::string plist;
        const char* logged;
        std::function<void()> check;
    };
    // A list without metadata is read like format 0. "rotated" is ignored in format 1 and honoured
    // in format 2, although both cases use the same frame text. Formats 3 and 7 are refused with a
    // log line.
    const std::vector<Case> cases = {
        {"fmt0", plist(0, format0), warning,
         [&] {
             ASSERT_NE(frame("wide"), nullptr);
             EXPECT_EQ(Rect(1, 2, 30, 40), frame("wide")->getRect());
             EXPECT_EQ(Vec2(1.5f, -2), frame("wide")->getOffset());
             EXPECT_EQ(Size(64, 48), frame("wide")->getOriginalSize());
             EXPECT_FALSE(frame("wide")->isRotated());
             ASSERT_NE(frame("flat"), nullptr);
             EXPECT_EQ(Size(0, 8), frame("flat")->getOriginalSize());
         }},
        {"nometa", plist(-1, format0), warning, [&] { EXPECT_NE(frame("wide"), nullptr); }},
        {"fmt1", plist(1, textFrame("f1", "{{2,4},{16,8}}", "<key>rotated</key><true/>")), nullptr,
         [&] {
             ASSERT_NE(frame("f1"), nullptr);
             EXPECT_EQ(Rect(2, 4, 16, 8), frame("f1")->getRect());
             EXPECT_FALSE(frame("f1")->isRotated());
         }},
        {"fmt2", plist(2, textFrame("f2", "{{2,4},{16,8}}", "<key>rotated</key><true/>")), nullptr,
         [&] {
             ASSERT_NE(frame("f2"), nullptr);
             EXPECT_TRUE(frame("f2")->isRotated());
         }},
        {"fmt3", plist(3, textFrame("f3", "{{2,4},{16,8}}")), refused, [&] { EXPECT_EQ(nullptr, frame("f3")); }},
        {"fmt7", plist(7, textFrame("f7", "{{2,4},{16,8}}")), refused, [&] { EXPECT_EQ(nullptr, frame("f7")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sheet);
        localSheet(c.sheet, c.plist);
        testsupport::LogCapture log;
        const size_t framesBefore = SpriteFrameCache::getInstance()->getSpriteFrameCount();
        sprites->asyncLoadSpriteFrames(c.sheet);
        ASSERT_TRUE(stepUntil([&] { return ended(c.sheet); }));
        // Holds for the refused formats too: the request ends with its event and the sheet counts
        // as loaded, only without frames.
        EXPECT_TRUE(sprites->isFramesLoaded(c.sheet));
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged));
        }
        // Compares pointers, not text. This works because the refused cases were filled from this
        // same variable.
        if (c.logged == refused) {
            EXPECT_EQ(framesBefore, SpriteFrameCache::getInstance()->getSpriteFrameCount());
        }
        c.check();
        // Takes the sheet out again so that the frame count and names of one case cannot influence
        // the next.
        sprites->removeFramesByFile(c.sheet);
    }
    // Nothing was downloaded: every file was found locally.
    EXPECT_EQ(0u, server.requestCount());
}

TEST_F(SpriteManagerTest, ARepeatedRequestEndsInsideTheCall)
{
    localSheet("again", plist(1, textFrame("again_1", "{{0,0},{8,8}}")));

    sprites->asyncLoadSpriteFrames("again");
    EXPECT_EQ("", events());
    // The sheet is already known from the first request, so this call raises the event at once and
    // starts no second load. The event does not promise that the frames exist, as the null frame
    // below shows.
    sprites->asyncLoadSpriteFrames("again");
    EXPECT_EQ("2(again)", events()); // raised before the call returned, while the first still runs
    EXPECT_EQ(nullptr, frame("again_1"));

    // Needs two events, because the first was raised by the repeated call. The second is the one
    // that the original load raises when its frames are registered.
    ASSERT_TRUE(stepUntil([&] { return ended("again", 2); }));
    EXPECT_NE(frame("again_1"), nullptr);
    sprites->asyncLoadSpriteFrames("again");
    EXPECT_EQ("2(again) 2(again) 2(again)", events());
}

TEST_F(SpriteManagerTest, ALaterSheetReplacesFramesOfTheSameName)
{
    // "shared" is in both sheets with different rectangles, which tells whose version is
    // registered. "only_first" shows what removing the first sheet does take away.
    localSheet("first", plist(1, textFrame("shared", "{{0,0},{8,8}}") + textFrame("only_first", "{{8,0},{8,8}}")));
    localSheet("second", plist(1, textFrame("shared", "{{16,16},{4,4}}")));

    sprites->asyncLoadSpriteFrames("first");
    ASSERT_TRUE(stepUntil([&] { return ended("first"); }));
    sprites->asyncLoadSpriteFrames("second");
    ASSERT_TRUE(stepUntil([&] { return ended("second"); }));

    ASSERT_NE(frame("shared"), nullptr);
    EXPECT_EQ(Rect(16, 16, 4, 4), frame("shared")->getRect());
    EXPECT_EQ(CacheManager::getInstance()->getTexture("second.png"), frame("shared")->getTexture());

    // Removing the first sheet removes the frames on its texture only.
    sprites->removeFramesByFile("first");
    // Removal goes by texture and not by the names in the plist. "shared" was listed in the first
    // sheet too, but it now lies on second.png and survives.
    EXPECT_EQ(nullptr, frame("only_first"));
    EXPECT_NE(frame("shared"), nullptr);
}

TEST_F(SpriteManagerTest, ADownloadedImageThatDoesNotDecodeIsFetchedAfreshByTheNextRequest)
{
    // The answer succeeds and claims to be a PNG but carries a page of text, so the fault only
    // shows when the image is decoded.
    server.route("/res/ui/broken.png", HttpReply::text("<html>busy</html>", "image/png"));
    server.route("/res/ui/broken.plist", HttpReply::text(plist(1, textFrame("broken_1", "{{0,0},{8,8}}"))));
    sprites->asyncLoadSpriteFrames("ui/broken");
    ASSERT_TRUE(stepUntil([&] { return ended("ui/broken"); }));
    EXPECT_EQ(nullptr, frame("broken_1"));
    // Both the stored file and the manager's entry have to go. A file left there would be found
    // locally next time, and a remaining entry would end the next request at once without loading.
    EXPECT_FALSE(pathExists(scratch / "writable/nds/ui/broken.png"));
    EXPECT_FALSE(sprites->isFramesLoaded("ui/broken"));

    server.route("/res/ui/broken.png", HttpReply::text(sheetImage(), "image/png"));
    sprites->asyncLoadSpriteFrames("ui/broken");
    ASSERT_TRUE(stepUntil([&] { return ended("ui/broken", 2); }));
    EXPECT_NE(nullptr, frame("broken_1"));
    // One request for the bad answer and one for the good one, which shows that the second load
    // did not come from a local copy.
    EXPECT_EQ(2u, server.requestCount("/res/ui/broken.png"));

    // A packaged image that does not decode is the game's own: left in place.
    writeFile(scratch / "res/packed.png", "not an image");
    writeFile(scratch / "res/packed.plist", plist(1, textFrame("packed_1", "{{0,0},{8,8}}")));
    sprites->asyncLoadSpriteFrames("packed");
    ASSERT_TRUE(stepUntil([&] { return ended("packed"); }));
    EXPECT_EQ("not an image", readFile(scratch / "res/packed.png"));
    // Unlike the downloaded sheet, a packaged one keeps its entry after a failed decode, so asking
    // again would not load it again.
    EXPECT_TRUE(sprites->isFramesLoaded("packed"));
}

TEST_F(SpriteManagerTest, MissingFilesEndTheRequestWithoutFrames)
{
    server.route("/res/lost.png", HttpReply::withStatus(404));
    writeFile(scratch / "res/noplist.png", sheetImage());
    server.route("/res/noplist.plist", HttpReply::withStatus(404));

    // No image: no entry, and asking again answers at once (the fetch failed for good).
    sprites->asyncLoadSpriteFrames("lost");
    ASSERT_TRUE(stepUntil([&] { return ended("lost"); }));
    EXPECT_FALSE(sprites->isFramesLoaded("lost"));
    sprites->asyncLoadSpriteFrames("lost");
    // No frame is stepped between the call and this check, so the second event must have been
    // raised inside the call. The server count below confirms that nothing was fetched again.
    EXPECT_TRUE(ended("lost", 2));
    EXPECT_EQ(1u, server.requestCount("/res/lost.png"));

    // No plist: the sheet stays requested, without frames.
    const size_t framesBefore = SpriteFrameCache::getInstance()->getSpriteFrameCount();
    sprites->asyncLoadSpriteFrames("noplist");
    ASSERT_TRUE(stepUntil([&] { return ended("noplist"); }));
    EXPECT_TRUE(sprites->isFramesLoaded("noplist"));
    EXPECT_EQ(framesBefore, SpriteFrameCache::getInstance()->getSpriteFrameCount());

    // An image that does not decode: the request ends all the same.
    writeFile(scratch / "res/garbled.png", "not an image");
    writeFile(scratch / "res/garbled.plist", plist(1, textFrame("garbled_1", "{{0,0},{8,8}}")));
    sprites->asyncLoadSpriteFrames("garbled");
    ASSERT_TRUE(stepUntil([&] { return ended("garbled"); }));
    EXPECT_EQ(nullptr, frame("garbled_1"));

    // Never requested: nothing is read.
    localSheet("unasked", plist(1, textFrame("unasked_1", "{{0,0},{8,8}}")));
    // Takes a texture that did load, so the refusal below can only be due to "unasked" never
    // having been requested, even though its files are there.
    cocos2d::Texture2D* texture = CacheManager::getInstance()->getTexture("noplist.png");
    ASSERT_NE(texture, nullptr);
    EXPECT_FALSE(sprites->readXmlWithTexture("unasked", texture));
    EXPECT_EQ(nullptr, frame("unasked_1"));
}

TEST_F(SpriteManagerTest, ASheetOverTheArtworkCapIsRefusedFromItsHeaderOnceAndKeepsNoFrames)
{
    struct Case {
        std::string name;
        bool downloaded;
        uint32_t width, height;
    };
    // Sides within any GL maximum; the area over 4096 x 4096.
    const Case cases[] = {{"ui/vast", true, 4097, 4096}, {"packed_vast", false, 8192, 4096}};
    // One capture serves both cases. The lines are told apart by file name and size, so those of
    // the first sheet are not counted for the second.
    testsupport::LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string frames = plist(1, textFrame(c.name + "_1", "{{0,0},{8,8}}"));
        if (c.downloaded) {
            server.route("/res/" + c.name + ".png", loopback::HostileHttp::picture(c.width, c.height));
            server.route("/res/" + c.name + ".plist", HttpReply::text(frames));
        } else {
            writeFile(scratch / "res/" + c.name + ".png", loopback::PlainPng::make(c.width, c.height));
            writeFile(scratch / "res/" + c.name + ".plist", frames);
        }
        sprites->asyncLoadSpriteFrames(c.name);
        ASSERT_TRUE(stepUntil([&] { return ended(c.name); }));
        EXPECT_EQ(nullptr, frame(c.name + "_1"));
        const std::string size = ": " + std::to_string(c.width) + " x " + std::to_string(c.height) + " is over";
        size_t lines = 0;
        for (const std::string& line : log.lines())
            lines += line.find(c.name + ".png") != std::string::npos && line.find(size) != std::string::npos;
        // Exactly one line per sheet: none would mean the picture was not refused for its size,
        // and more would mean it was examined and refused again. The captured log is printed if
        // the count is wrong.
        EXPECT_EQ(1u, lines) << testing::PrintToString(log.lines());
    }
    // The download never took its name, nor did its plist come; the
    // packaged picture is the game's own and stays.
    EXPECT_FALSE(pathExists(scratch / "writable/nds/ui/vast.png"));
    // The name with ".part" is checked as well, so that the refused download leaves no partial
    // file behind either.
    EXPECT_FALSE(pathExists(scratch / "writable/nds/ui/vast.png.part"));
    EXPECT_FALSE(sprites->isFramesLoaded("ui/vast"));
    // The image comes first, and its refusal ends the request, so the plist is not even asked for.
    EXPECT_EQ(0u, server.requestCount("/res/ui/vast.plist"));
    EXPECT_TRUE(pathExists(scratch / "res/packed_vast.png"));
}

} // namespace
