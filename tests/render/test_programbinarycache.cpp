// Linked programs kept on disk: a later context links every program of the
// engine from the entries the first one wrote and draws the same pixels; a
// damaged or foreign entry is compiled again and written anew.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cocos2d.h"
#include "glscenetest.h"
#include "renderer/programbinarycache.h"
#include "scratchpath.h"

using namespace cocos2d;

namespace {

// Checks that linked programs survive on disk from one GL context to the next. The constructor
// points the cache at an emptied scratch folder before SetUp runs, drawScene() makes the engine
// link its programs and returns the pixels, and restart() swaps the window while the folder stays.
// Each test then compares pixels with the first drawing and takes differences of
// ProgramBinaryCache::counts() around a restart, since those counts run on across contexts. The
// entries on disk are the state that ties the steps together, so the order draw, restart, draw
// matters.
class ProgramBinaryCacheTest : public rendertest::GLSceneTest {
protected:
    ProgramBinaryCacheTest() : GLSceneTest("program cache test")
    {
        // Entries left by an earlier run would be loaded where the first drawing is meant to
        // compile. A folder that does not exist is no error here.
        std::filesystem::remove_all(_folder);
        ProgramBinaryCache::setFolder(_folder);
    }

    ~ProgramBinaryCacheTest() override
    {
        // The folder setting is static and outlives the fixture, so it is changed before the
        // folder goes.
        ProgramBinaryCache::setFolder("");
        std::filesystem::remove_all(_folder);
    }

    // A textured sprite, a grey one and a colour layer: every program form.
    std::vector<unsigned char> drawScene()
    {
        std::vector<unsigned char> pixels(16 * 16 * 4);
        // A fixed pattern, the same at each call, so two drawings can be compared byte for byte.
        // It does not repeat by row: pixel 63 has i = 252, which gives red 1 and blue 202.
        for (size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = static_cast<unsigned char>(i % 251);
            pixels[i + 1] = 90;
            pixels[i + 2] = static_cast<unsigned char>(255 - i % 199);
            pixels[i + 3] = 255;
        }
        auto* texture = new Texture2D();
        texture->initWithData(pixels.data(), static_cast<ssize_t>(pixels.size()), Texture2D::PixelFormat::RGBA8888, 16,
                              16, Size(16, 16), true);
        texture->autorelease();
        auto* layer = LayerColor::create(Color4B(30, 200, 40, 160), 300, 200);
        layer->setPosition(Vec2(100, 100));
        scene->addChild(layer);
        auto* sprite = Sprite::createWithTexture(texture);
        sprite->setScale(8.0f);
        // The sprite is 128 pixels wide at this scale and lies over the colour layer, so blending
        // order shows in the pixels too.
        sprite->setPosition(Vec2(200, 200));
        scene->addChild(sprite);
        auto* grey = Sprite::createWithTexture(texture);
        grey->setGLProgram(GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_GRAYSCALE));
        grey->setScale(6.0f);
        grey->setPosition(Vec2(500, 300));
        scene->addChild(grey);
        // The bytes are copied out because they must outlast the restart that follows. A failed
        // grab gives an empty vector.
        Image* image = drawAndGrab();
        if (!image) return {};
        return std::vector<unsigned char>(image->getData(), image->getData() + image->getDataLen());
    }

    // A new window and context, as at the next start; false when they
    // could not be made.
    bool restart()
    {
        // Calling these by hand stays balanced: the framework's own SetUp came before and its
        // TearDown still follows.
        GLSceneTest::TearDown();
        GLSceneTest::SetUp();
        return view != nullptr && scene != nullptr;
    }

    std::vector<std::filesystem::path> entries() const
    {
        // The paths are gathered first, so a caller may rewrite the files while walking the list.
        // Their order is unspecified.
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(_folder)) files.push_back(entry.path());
        return files;
    }

    const std::string _folder = rendertest::scratchPath("programs");
};

TEST_F(ProgramBinaryCacheTest, ALaterContextLinksFromTheEntriesAndDrawsTheSamePixels)
{
    if (!ProgramBinaryCache::isSupported()) GTEST_SKIP() << "the driver keeps no program binaries";
    const std::vector<unsigned char> compiled = drawScene();
    const int programs = static_cast<int>(entries().size());
    ASSERT_GE(programs, 3) << "textured, grey and colour programs";

    // Taken after the first drawing, so the differences below leave out its compiling and storing.
    const ProgramBinaryCache::Counts before = ProgramBinaryCache::counts();
    ASSERT_TRUE(restart());
    const std::vector<unsigned char> loaded = drawScene();
    const ProgramBinaryCache::Counts after = ProgramBinaryCache::counts();
    EXPECT_EQ(programs, after.loaded - before.loaded);
    EXPECT_EQ(0, after.stored - before.stored);
    EXPECT_EQ(0, after.refused - before.refused);
    EXPECT_TRUE(compiled == loaded) << "a program from the cache draws other pixels";
}

TEST_F(ProgramBinaryCacheTest, DamagedOrForeignEntriesAreCompiledAgainAndWrittenAnew)
{
    if (!ProgramBinaryCache::isSupported()) GTEST_SKIP() << "the driver keeps no program binaries";
    const std::vector<unsigned char> reference = drawScene();
    const int programs = static_cast<int>(entries().size());

    const struct {
        const char* damage;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*apply)(std::vector<char>&);
    } table[] = {
        {"cut in half", [](std::vector<char>& bytes) { bytes.resize(bytes.size() / 2); }},
        {"binary bytes changed",
         [](std::vector<char>& bytes) {
             // Needs an entry of at least 64 bytes: the subtraction is unsigned and would wrap on
             // a shorter one.
             for (size_t i = bytes.size() - 64; i < bytes.size(); ++i) bytes[i] = static_cast<char>(~bytes[i]);
         }},
        {"key of another driver", [](std::vector<char>& bytes) { bytes[8] = static_cast<char>(bytes[8] ^ 1); }},
        {"not an entry", [](std::vector<char>& bytes) { bytes.assign(3, 'x'); }},
    };
    // Each row starts from whole entries, because the row before ended with them written anew.
    for (const auto& row : table) {
        for (const std::filesystem::path& file : entries()) {
            std::ifstream in(file, std::ios::binary);
            std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            in.close();
            row.apply(bytes);
            // The temporary stream closes at the end of this statement, so the damage is on disk
            // before the restart.
            std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
        }
        const ProgramBinaryCache::Counts before = ProgramBinaryCache::counts();
        ASSERT_TRUE(restart());
        EXPECT_TRUE(reference == drawScene()) << row.damage;
        const ProgramBinaryCache::Counts after = ProgramBinaryCache::counts();
        EXPECT_EQ(programs, after.refused - before.refused) << row.damage;
        EXPECT_EQ(programs, after.stored - before.stored) << row.damage;

        // Written anew: the next start loads them all.
        ASSERT_TRUE(restart());
        EXPECT_TRUE(reference == drawScene()) << row.damage;
        // Measured from after, which already includes the repairing run, so only the second
        // restart's loads count.
        EXPECT_EQ(programs, ProgramBinaryCache::counts().loaded - after.loaded) << row.damage;
    }
}

} // namespace
