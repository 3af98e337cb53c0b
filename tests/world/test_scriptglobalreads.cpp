// Script globals the world reads while it works go through the metatable of
// the global table, which games fill (strict checks, modules loaded on first
// use): a read runs script code. Here an __index removes every ghost or the
// map on the first read of one name, in the game scene: the world's
// operation stops cleanly, the frames go on, nothing of what was removed is
// drawn and the own avatar asks the server for nothing more.

#include <functional>
#include <string>
#include <tuple>

#include "feedbackart.h"
#include "gamescenefixture.h"
#include "logcapture.h"
#include "world/avatarlook.h"

using namespace worldtest;

namespace {

class GlobalReadTest;

struct ReadRow {
    const char* name;
    // The global whose first read removes.
    const char* global;
    // The ghost the read is made for: OBJECT or the own role.
    int object;
    // Makes the world before the __index is in place; empty when the
    // trigger itself makes the object.
    std::function<void(GlobalReadTest&)> setUp;
    std::function<void(GlobalReadTest&)> trigger;
};

class GlobalReadFixture : public RemovalSceneTest {
public:
    void TearDown() override
    {
        run("setmetatable(_G, nil)");
        RemovalSceneTest::TearDown();
    }

    // The removal runs at the first read of global, as a module loaded on first use would.
    void removeOnRead(const std::string& global, Removal removal, int object)
    {
        defineRemover(removal, object);
        run("setmetatable(_G, {__index = function(t, key) if key == '" + global +
            "' then remove_it() end return nil end})");
    }

    PixesAvatar* avatar() const { return GhostManager::getInstance()->getPixesAvatarByID(OBJECT); }

    // The damage numbers' font on the search path.
    void addDamageFont()
    {
        writeDigitFont(art / "fonts/reduce.fnt");
        ASSERT_TRUE(writeWhitePicture(art / "fonts/digits.png", 128, 16));
        cocos2d::FileUtils::getInstance()->addSearchPath(art.path(), true);
    }

private:
    testsupport::TempFolder art{"quenmar-read-art"};
};

class GlobalReadTest : public GlobalReadFixture, public ::testing::WithParamInterface<std::tuple<size_t, Removal>> {};

std::vector<ReadRow> readRows()
{
    using T = GlobalReadTest;
    using V = cocos2d::Value;
    const int OWN_ID = T::OWN_ROLE;
    return {
        {"theMonsterNameRebuild", "G_Nmameyc", T::OBJECT,
         [](T& t) {
             t.addObjectAvatar(GHOST_TYPE_MONSTER, {{NetGhost::ATTR_HP, V(100)}});
         },
         [](T&) {}},
        {"theOwnLookWhileAttaching", "G_RoleSimple", OWN_ID, nullptr, [](T& t) { t.addOwnRole(); }},
        {"aPlayersTransformedLookWhileAttaching", "G_show_BianShenRole", T::OBJECT, nullptr,
         [](T& t) {
             t.addObjectAvatar(GHOST_TYPE_PLAYER, {{3, V(AvatarLook::TRANSFORM_WEAPON)}});
         }},
        {"theMonsterLookWhileAttaching", "G_MonPerformanceModel", T::OBJECT, nullptr,
         [](T& t) { t.addObjectAvatar(GHOST_TYPE_MONSTER); }},
        {"aDamageNumber", "G_CloseQiegeTips", T::OBJECT,
         [](T& t) {
             t.addDamageFont();
             t.addObjectAvatar(GHOST_TYPE_MONSTER);
         },
         [](T& t) { t.avatar()->handleNotifyInjury(0, -5, 0, 0, 0); }},
    };
}

TEST_P(GlobalReadTest, StopsCleanlyAndTheFramesGoOn)
{
    const ReadRow row = readRows()[std::get<0>(GetParam())];
    const Removal removal = std::get<1>(GetParam());
    if (row.setUp) row.setUp(*this);
    removeOnRead(row.global, removal, row.object);
    testsupport::LogCapture log;
    row.trigger(*this);
    play(1.0f);

    EXPECT_LE(1.0, globalNumber("removals")) << "the read ran the removing script code";
    for (const std::string& line : log.lines()) EXPECT_EQ(std::string::npos, line.find("[LUA ERROR]")) << line;
    expectRemovedAndFramesGoOn(removal, row.object);
}

INSTANTIATE_TEST_SUITE_P(Reads, GlobalReadTest,
                         ::testing::Combine(::testing::Range(size_t(0), readRows().size()),
                                            ::testing::Values(Removal::AllGhosts, Removal::Map)),
                         [](const ::testing::TestParamInfo<GlobalReadTest::ParamType>& info) {
                             return std::string(readRows()[std::get<0>(info.param)].name) + "_" +
                                    removalName(std::get<1>(info.param));
                         });

// The own avatar following the pointer reads three globals before it steps.
class FollowReadTest : public GlobalReadFixture,
                       public ::testing::WithParamInterface<std::tuple<const char*, Removal>> {};

TEST_P(FollowReadTest, TheRemovedOwnAvatarRequestsNoStep)
{
    const char* global = std::get<0>(GetParam());
    const Removal removal = std::get<1>(GetParam());
    addOwnRole();
    removeOnRead(global, removal, OWN_ROLE);
    const int sent = clientAttr(NetClient::CLIENT_SENT_SEQUENCE);
    // The pointer four cells right of the avatar: a walk toward it.
    own()->findingTouchMove(cellPixel(9, 5) + cocos2d::Vec2(24, -16));
    play(1.0f);

    EXPECT_LE(1.0, globalNumber("removals"));
    EXPECT_EQ(sent, clientAttr(NetClient::CLIENT_SENT_SEQUENCE)) << "no step was asked of the server";
    expectRemovedAndFramesGoOn(removal, OWN_ROLE);
}

INSTANTIATE_TEST_SUITE_P(Reads, FollowReadTest,
                         ::testing::Combine(::testing::Values("G_zhuwang", "G_IsRun", "G_Mobile_mode"),
                                            ::testing::Values(Removal::AllGhosts, Removal::Map)),
                         [](const ::testing::TestParamInfo<std::tuple<const char*, Removal>>& info) {
                             return std::string(std::get<0>(info.param)) + "_" + removalName(std::get<1>(info.param));
                         });

} // namespace
