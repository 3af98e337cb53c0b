// Avatar sheets that load off the main thread: what a part shows while its
// sheet loads, the frame in which it switches to the arrived sheet, and
// avatars that change or leave before their sheets arrive.

#include <algorithm>
#include <chrono>
#include <utility>

#include "avatarfixture.h"
#include "framestepping.h"

using namespace worldtest;

namespace {

// Holds every texture load until the test hands the texture over.
class HeldTextureLoader : public SyncAnimResourceLoader {
public:
    bool loadTexture(const std::string& fullPath, const TextureReady& ready) override
    {
        held.emplace_back(fullPath, ready);
        return true;
    }

    // Delivers the held loads of files whose path ends in suffix, as the
    // engine does between frames; the number delivered.
    int deliver(const std::string& suffix)
    {
        int delivered = 0;
        for (auto it = held.begin(); it != held.end();) {
            const std::string& path = it->first;
            if (path.size() < suffix.size() || path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0) {
                ++it;
                continue;
            }
            const std::pair<std::string, TextureReady> load = std::move(*it);
            it = held.erase(it);
            load.second(cocos2d::Director::getInstance()->getTextureCache()->addImage(load.first));
            ++delivered;
        }
        return delivered;
    }

    std::vector<std::pair<std::string, TextureReady>> held;
};

// The engine's own loading: decoded on its loader thread, delivered by its
// per-frame update.
class EngineTextureLoader : public SyncAnimResourceLoader {
public:
    bool loadTexture(const std::string& fullPath, const TextureReady& ready) override
    {
        return AnimResourceLoader::loadTexture(fullPath, ready);
    }
};

} // namespace

class AvatarSheetsTest : public AvatarTest {
protected:
    void SetUp() override
    {
        AvatarTest::SetUp();
        AnimResourceLoader::setCurrent(&held);
        // Records an earlier test's objects held until now would be found
        // without a load.
        cocos2d::PoolManager::getInstance()->getCurrentPool()->clear();
        AnimateInfoCache::getInstance()->releaseUnused(false);
    }

    void TearDown() override
    {
        held.held.clear();
        AvatarTest::TearDown();
    }

    // The shadow sprite's picture, "" when it shows none.
    static std::string shadowPicture(PixesAvatar* avatar)
    {
        cocos2d::Texture2D* texture = avatar->getShadowSprite()->getTexture();
        return texture ? texture->getPath() : "";
    }

    static bool endsWith(const std::string& text, const std::string& suffix)
    {
        return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
    }

    HeldTextureLoader held;
};

TEST_F(AvatarSheetsTest, APartShowsItsLoadingLookUntilTheFrameAfterItsSheetArrives)
{
    struct Case {
        int type;
        int body;                   // a look of its own: a texture once loaded stays cached
        const char* loadingPicture; // under the body while its sheet loads
        const char* loadedPicture;  // once it has arrived ("" none)
    };
    const Case cases[] = {
        {501, 10, "picicon/none_player.png", ""},
        {502, 30000, "picicon/none_boss.png", ""},
        {500, 20000, "picicon/none_npc.png", "picicon/shadow.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        PixesAvatar* avatar = addAvatar(7, c.type, 5, 5, Looks{c.body});
        const std::string bodySheet = "cloth/" + std::to_string(c.body * 100) + ".png";
        frame();
        EXPECT_EQ("", keyOf(avatar, 0));
        EXPECT_TRUE(drawnParts(avatar).empty());
        EXPECT_TRUE(endsWith(shadowPicture(avatar), c.loadingPicture)) << shadowPicture(avatar);

        // Delivered between frames: nothing changes before the next frame,
        // which shows the whole sheet and drops the loading picture with it.
        // Every look refresh asked again; the engine merges them into one load.
        ASSERT_GT(held.deliver(bodySheet), 0);
        EXPECT_EQ("", keyOf(avatar, 0));
        frame();
        EXPECT_EQ(bodySheet, keyOf(avatar, 0));
        AnimateSprite* bodySprite = avatar->getDressSprite(0);
        EXPECT_EQ(avatar->getPartInfo(0), bodySprite->getAnimateInfo());
        EXPECT_TRUE(bodySprite->isStart());
        EXPECT_EQ(avatar->getFrameInterval(), bodySprite->getFrameInterval());
        // The fixture renders the ghosts after the frame is drawn.
        frame();
        const cocos2d::Renderer::Record* drawn = recordOf(bodySprite);
        ASSERT_NE(nullptr, drawn);
        EXPECT_TRUE(endsWith(drawn->textureKey, bodySheet)) << drawn->textureKey;
        if (*c.loadedPicture) {
            EXPECT_TRUE(endsWith(shadowPicture(avatar), c.loadedPicture)) << shadowPicture(avatar);
        } else {
            EXPECT_EQ("", shadowPicture(avatar));
            EXPECT_EQ(nullptr, recordOf(avatar->getShadowSprite()));
        }

        NetClient::getInstance()->remNetGhostByID(7);
        held.held.clear();
        AnimateInfoCache::getInstance()->releaseUnused(false);
    }
}

TEST_F(AvatarSheetsTest, APartArrivingLaterJoinsTheRunningBodyInStep)
{
    PixesAvatar* avatar = addAvatar(7, 501, 5, 5, Looks{10, 20});
    ASSERT_GT(held.deliver("cloth/1000.png"), 0);
    runFor(0.5f, 1.0f / 60.0f);
    AnimateSprite* body = avatar->getDressSprite(0);
    ASSERT_TRUE(body->isStart());
    EXPECT_EQ("", keyOf(avatar, 1));
    EXPECT_EQ((std::vector<int>{0}), drawnParts(avatar));

    ASSERT_GT(held.deliver("weapon/2000.png"), 0);
    frame();
    EXPECT_EQ("weapon/2000.png", keyOf(avatar, 1));
    AnimateSprite* weapon = avatar->getDressSprite(1);
    EXPECT_FLOAT_EQ(body->getElapsed(), weapon->getElapsed());
    EXPECT_EQ(body->getFrameInterval(), weapon->getFrameInterval());
    frame();
    EXPECT_EQ(body->getCurrFrame(), weapon->getCurrFrame());
    EXPECT_EQ(2u, drawnParts(avatar).size());
}

TEST_F(AvatarSheetsTest, ASheetArrivingAfterTheLookMovedOnIsNotShown)
{
    PixesAvatar* avatar = addAvatar(7, 501, 5, 5);
    frame();
    // The walk asks for its own sheet while the stand sheet still loads.
    avatar->handleNotifyWalk(2, 6, 5);
    ASSERT_GT(held.deliver("cloth/1000.png"), 0);
    frame();
    EXPECT_EQ("", keyOf(avatar, 0));
    EXPECT_TRUE(drawnParts(avatar).empty());
    ASSERT_GT(held.deliver("cloth/1001.png"), 0);
    frame();
    EXPECT_EQ("cloth/1001.png", keyOf(avatar, 0));
}

TEST_F(AvatarSheetsTest, AnAvatarGoneBeforeItsSheetsArriveLeavesNothingBehind)
{
    addAvatar(7, 501, 5, 5, ninePartLooks());
    addAvatar(8, 502, 7, 5, Looks{30000});
    frame();
    ASSERT_FALSE(held.held.empty());
    NetClient::getInstance()->remNetGhostByID(7);
    NetClient::getInstance()->remNetGhostByID(8);
    frame();
    EXPECT_GT(held.deliver(".png"), 0);
    runFor(0.2f, 1.0f / 60.0f);
    // The records built for nobody go with the cache's timed clean-up.
    EXPECT_TRUE(AnimateInfoCache::getInstance()->contains("cloth/1000.png"));
    runFor(AnimateInfoCache::getInstance()->getReleaseDelay() + 0.1f, 0.5f);
    AnimateInfoCache::getInstance()->releaseUnused(true);
    EXPECT_FALSE(AnimateInfoCache::getInstance()->contains("cloth/1000.png"));
    EXPECT_FALSE(AnimateInfoCache::getInstance()->contains("cloth/3000000.png"));
}

TEST_F(AvatarSheetsTest, TheEnginesLoaderDecodesTheSheetOffTheMainThreadAndFramesBringItIn)
{
    EngineTextureLoader engine;
    AnimResourceLoader::setCurrent(&engine);
    PixesAvatar* avatar = addAvatar(7, 501, 5, 5, Looks{10, 20});
    EXPECT_EQ("", keyOf(avatar, 0));
    EXPECT_GT(director->getTextureCache()->getPendingAsyncCount(), 0u);
    ASSERT_TRUE(testsupport::stepUntil([this] { frame(); },
                                       [avatar] { return !keyOf(avatar, 0).empty() && !keyOf(avatar, 1).empty(); },
                                       std::chrono::seconds(20)));
    frame();
    std::vector<int> drawn = drawnParts(avatar);
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ((std::vector<int>{0, 1}), drawn);
    EXPECT_EQ("", shadowPicture(avatar));

    // A second avatar of the same look finds the textures and binds at once.
    PixesAvatar* other = addAvatar(8, 501, 7, 5, Looks{10, 20});
    EXPECT_EQ("cloth/1000.png", keyOf(other, 0));
    EXPECT_EQ("weapon/2000.png", keyOf(other, 1));
    AnimResourceLoader::setCurrent(&held);
}
