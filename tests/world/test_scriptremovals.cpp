// Script code that the world calls from the middle of its own operations
// (script events, functions called by name) removing the ghost in question,
// every ghost or the map, in the game scene: the world's operation stops
// cleanly, the frames go on, nothing of what was removed is drawn and no
// script error is logged. Under the sanitizer build nothing freed is touched.
// Then the records that world objects read: they live as long as the objects.

#include <functional>
#include <string>
#include <tuple>

#include "bindings/manual/lua_animatesprite.h"
#include "gamescenefixture.h"
#include "logcapture.h"
#include "netmessagefixture.h"
#include "world/pixeseffect.h"

using namespace worldtest;

namespace {

// Crosses each point where the world calls a script with four kinds of removal. A row sets up its
// object, bindRemover then puts the removing Lua function behind a script event or a global
// function name, and the trigger or the played frames make the world call it. The Lua global
// removals proves that the handler ran, and the base fixture checks what is left. The order of
// set-up, binding and trigger decides which call does the removing, because the handler acts on
// its first call.
constexpr int OBJECT = RemovalSceneTest::OBJECT;
constexpr int ICON = 123;
constexpr int SOUNDING_EFFECT = 71;

class ScriptRemovalTest;

struct Row {
    // Joined with the removal's name to form the test name, so it must be unique and free of
    // spaces and punctuation.
    const char* name;
    // The script event whose handler removes, or -1 for the function called by name.
    int event;
    // Must be set when event is -1, as bindRemover builds the Lua definition from it; rows with an
    // event leave it null.
    const char* function;
    // What the removing handler answers.
    int answer;
    // The ghost in question: OBJECT or the own role.
    int object;
    // Makes the world before the handler is in place; empty when the
    // trigger itself makes the object (the handler is then in place first).
    std::function<void(ScriptRemovalTest&)> setUp;
    // Gets the removal as well, for rows whose expected result depends on what is taken away, such
    // as the pixel touch test.
    std::function<void(ScriptRemovalTest&, Removal)> trigger;
    // Played after the trigger.
    float seconds;
};

std::vector<Row> rows();

class ScriptRemovalTest : public RemovalSceneTest, public ::testing::WithParamInterface<std::tuple<size_t, Removal>> {
public:
    void SetUp() override
    {
        RemovalSceneTest::SetUp();
        // Comes after the base set-up, which provides L. It gives scripts the AnimateSprite
        // methods, which the body part row uses to set its listener.
        register_client_AnimateSprite(L);
    }

    void TearDown() override
    {
        // Listeners are registered through static functions, outside this fixture, so one left
        // behind could call remove_it in a later test.
        for (int id : boundEvents) LuaEventListener::remLuaEventListener(id);
        RemovalSceneTest::TearDown();
    }

    // The removing handler: on its first call it runs the removal's code.
    void bindRemover(const Row& row, Removal removal)
    {
        // Defines the Lua function remove_it, to which both branches below lead, so it has to come
        // first.
        defineRemover(removal, row.object, row.answer);
        if (row.event >= 0) {
            LuaEventListener::addLuaEventListener(row.event, "remove_it");
            boundEvents.push_back(row.event);
        } else {
            // For show_ghost_vesk_hp this gives: function show_ghost_vesk_hp(...) return
            // remove_it(...) end. The handler's answer goes back to the native caller, which
            // matters for rows that answer 1. An earlier global of that name is replaced.
            run(std::string("function ") + row.function + "(...) return remove_it(...) end");
        }
    }

    PixesAvatar* avatar() const { return GhostManager::getInstance()->getPixesAvatarByID(OBJECT); }
    void script(const std::string& code) { run(code); }

    using GameSceneTest::addPicture;
    void addItem() { GameSceneTest::addItem(OBJECT, ICON); }

    // The point in the middle of the object's body, in world coordinates.
    cocos2d::Vec2 bodyCentre() const
    {
        // The avatar must still exist here, so the point has to be worked out before the removal
        // runs.
        AnimateSprite* body = avatar()->getDressSprite(PixesAvatar::PART_BODY);
        const cocos2d::Size size = body->getContentSize();
        // The point is in the body's own space, so a body of 40 x 60 gives (20, 30) before it is
        // converted.
        return body->convertToWorldSpace(cocos2d::Vec2(size.width / 2, size.height / 2));
    }

    // Hands the message straight to the client's handler without a connection, so the script runs,
    // and the removal happens, before this returns. It is static so that lambdas that ignore the
    // fixture can use it.
    static void dispatch(Msg& msg) { NetClient::getInstance()->handleNetMsg(msg.read()); }

    // An effect of the object's whose sound the scripts play on its first frame.
    void addSoundingEffect()
    {
        EffectFiles::addEffect(SOUNDING_EFFECT, 6, sequence(6), "hit.wav", 0);
        // Bound to OBJECT, so the row adds the monster first. The manager takes the effect over at
        // release().
        auto effect = std::make_unique<PixesEffect>(SOUNDING_EFFECT, OBJECT, 4, 5);
        GhostManager::getInstance()->addEffect(effect.release());
        ASSERT_EQ(1u, GhostManager::getInstance()->effectCount());
    }

private:
    // Ids bound by bindRemover, kept for TearDown; it stays empty for rows that use a function
    // name. The base fixture's own list is private and not filled here.
    std::vector<int> boundEvents;
};

std::vector<Row> rows()
{
    using T = ScriptRemovalTest;
    const auto monster = [](T& t) { t.addObjectAvatar(GHOST_TYPE_MONSTER); };
    const auto player = [](T& t) { t.addObjectAvatar(GHOST_TYPE_PLAYER); };
    const auto own = [](T& t) { t.addOwnRole(); };
    // For rows where ordinary frames lead to the script call: the timers, the rendering or the end
    // of a frame.
    const auto nothing = [](T&, Removal) {};
    // The server announces a monster at (6, 5): the client files it and attaches its avatar.
    const auto announceMonster = [](T&, Removal) {
        // The fields carry no names, so their order and widths have to match what the client
        // reads; a changed width would shift all the fields after it.
        Msg msg(0x7F01);
        msg.u32(OBJECT).u16(GHOST_TYPE_MONSTER).str("Slime").str("");
        for (int look : {10, 0, 0, 0, 0}) msg.i32(look);
        msg.u16(6).u16(5).u8(2).i64(100).i64(100).u8(0).u8(0).i32(0).i32(0).u8(0);
        for (int i = 0; i < 14; ++i) msg.i32(0);
        msg.f32(1.0f);
        T::dispatch(msg);
    };
    const int OWN_ID = T::OWN_ROLE;
    return {
        {"event20InDoAction", 20, nullptr, 0, OBJECT, monster,
         [](T& t, Removal) { t.avatar()->handleNotifyWalk(2, 7, 5); }, 1.0f},
        {"event20InForceAction", 20, nullptr, 0, OBJECT, monster,
         [](T& t, Removal) { t.avatar()->handleNotifyForceMove(2, 7, 5); }, 1.0f},
        {"event20InHandleNotifyRelive", 20, nullptr, 0, OBJECT, monster,
         [](T& t, Removal) { t.avatar()->handleNotifyRelive(); }, 1.0f},
        {"event20InHandleNotifyInjury", 20, nullptr, 0, OBJECT, monster,
         [](T& t, Removal) { t.avatar()->handleNotifyInjury(0, -5, 0, 0, 0); }, 1.0f},
        {"event20InThePointsMessageReviving", 20, nullptr, 0, OBJECT,
         [](T& t) {
             // Starts dead with 0 HP, so that the 50 in the message below brings it back to life.
             t.addObjectAvatar(GHOST_TYPE_MONSTER,
                               {{NetGhost::ATTR_DEAD, cocos2d::Value(true)}, {NetGhost::ATTR_HP, cocos2d::Value(0)}});
         },
         [](T&, Removal) {
             Msg msg(0x7F11);
             msg.u32(OBJECT).i64(50).u32(0).i64(100).u32(0).i64(5).i32(0);
             T::dispatch(msg);
         },
         1.0f},
        {"event6InAPlayersWalk", 6, nullptr, 0, OBJECT, player,
         [](T& t, Removal) { t.avatar()->handleNotifyWalk(2, 7, 5); }, 1.0f},
        {"event34InAnAttack", 34, nullptr, 0, OBJECT, monster,
         [](T& t, Removal) { t.avatar()->handleNotifyUseSkill(1, 7, 5, 0, 100, 0, 2); }, 1.0f},
        {"event34InHandleNotifyMapBye", 34, nullptr, 0, OBJECT, monster,
         [](T& t, Removal) { t.avatar()->handleNotifyMapBye(); }, 1.0f},
        {"event31InTheDelayDieStep", 31, nullptr, 0, OBJECT, monster,
         [](T& t, Removal) { t.avatar()->handleNotifyDie(0); }, 1.0f},
        {"event31InHandleNotifyMapBye", 31, nullptr, 0, OBJECT, player,
         [](T& t, Removal) { t.avatar()->handleNotifyMapBye(); }, 1.0f},
        {"event16AtTheOwnInjury", 16, nullptr, 0, OWN_ID, own,
         [](T&, Removal) { T::own()->handleNotifyInjury(0, -5, 0, 77, 0); }, 1.0f},
        {"showGhostVeskHpInShowBloodBar", -1, "show_ghost_vesk_hp", 0, OBJECT, monster,
         [](T& t, Removal) { t.avatar()->showBloodBar(); }, 1.0f},
        {"showGhostVeskHpFromTheNameTimer", -1, "show_ghost_vesk_hp", 0, OBJECT, monster, nothing, 1.0f},
        {"setBloodPosInShowBloodBar", -1, "set_blood_pos", 0, OBJECT,
         [](T& t) {
             t.addPicture("picicon/blood_normal_bg.png");
             t.addObjectAvatar(GHOST_TYPE_MONSTER);
         },
         [](T& t, Removal) { t.avatar()->showBloodBar(); }, 1.0f},
        {"event5FromTheNameTimer", 5, nullptr, 0, OBJECT, player, nothing, 1.0f},
        {"setReliveTimeInTheCountDown", -1, "set_relive_time", 0, OBJECT, monster,
         [](T& t, Removal) { t.avatar()->showReliveTime(); }, 2.5f},
        {"showPlayerTitleWhileTheNameIsRebuilt", -1, "show_player_title", 0, OBJECT, player, nothing, 1.0f},
        {"showGhostNameWhileTheNameIsRebuilt", -1, "show_ghost_name", 0, OBJECT, monster, nothing, 1.0f},
        {"showNpcFlagsWhileTheNameIsRebuilt", -1, "show_npc_flags", 0, OBJECT,
         [](T& t) {
             t.addObjectAvatar(GHOST_TYPE_NPC, {{NetGhost::ATTR_NAME, cocos2d::Value("Elder")}});
         },
         nothing, 1.0f},
        {"checkTouchPosWhileAttaching", -1, "check_touch_pos", 1, OBJECT, nullptr,
         [](T& t, Removal) { t.addObjectAvatar(GHOST_TYPE_MONSTER); }, 1.0f},
        {"showMonsterTitleWhileAttaching", -1, "show_monster_title", 0, OBJECT, nullptr,
         [](T& t, Removal) { t.addObjectAvatar(GHOST_TYPE_MONSTER); }, 1.0f},
        {"checkTouchPosWhileAnnounced", -1, "check_touch_pos", 1, OBJECT, nullptr, announceMonster, 1.0f},
        {"event20AtTheIdleActionOfTheAttach", 20, nullptr, 0, OBJECT, nullptr,
         [](T& t, Removal) { t.addObjectAvatar(GHOST_TYPE_MONSTER); }, 1.0f},
        {"event20AtTheIdleActionOfAnAnnouncedMonster", 20, nullptr, 0, OBJECT, nullptr, announceMonster, 1.0f},
        {"event20AtTheIdleActionOfTheOwnAttach", 20, nullptr, 0, OWN_ID, nullptr, [](T& t, Removal) { t.addOwnRole(); },
         1.0f},
        {"setItemNameWhileAnItemWithACachedIconAttaches", -1, "set_item_name", 0, OBJECT, nullptr,
         [](T& t, Removal) { t.addItem(); }, 1.0f},
        {"event23WhileTheOwnAvatarAttaches", 23, nullptr, 0, OWN_ID, nullptr, [](T& t, Removal) { t.addOwnRole(); },
         1.0f},
        {"theScriptsPixelTouchTest", -1, "handleTouchPixels", 1, OBJECT,
         [](T& t) {
             t.addObjectAvatar(GHOST_TYPE_MONSTER, {{NetGhost::ATTR_TOUCH_BY_PIXELS, cocos2d::Value(true)}});
             t.play(0.1f);
         },
         [](T& t, Removal removal) {
             // The point is computed as an argument, before isTouchGhost starts, so bodyCentre()
             // still finds the avatar although the script may remove it during the call.
             const int hit = GhostManager::getInstance()->isTouchGhost(t.bodyCentre(), 0);
             // Removing the object or all ghosts must turn the hit into 0; after the Map and
             // Client removals the test still expects OBJECT.
             const bool gone = removal == Removal::Object || removal == Removal::AllGhosts;
             EXPECT_EQ(gone ? 0 : OBJECT, hit) << "a ghost removed by the test is no hit";
         },
         1.0f},
        {"playEffectSoundWhileEffectsRender", -1, "play_effect_sound", 0, OBJECT,
         [](T& t) {
             t.addObjectAvatar(GHOST_TYPE_MONSTER);
             t.addSoundingEffect();
         },
         nothing, 1.0f},
        {"aListenerTheScriptsSetOnABodyPart", -1, "part_listener", 0, OBJECT,
         [](T& t) {
             t.addObjectAvatar(GHOST_TYPE_MONSTER);
             // The closure looks part_listener up when it is called, so it can be installed here
             // although bindRemover defines that function later.
             t.script("gm:getPixesAvatarByID(" + std::to_string(OBJECT) +
                      "):getDressSprite(0):addEventListener(function(...) return part_listener(...) end)");
         },
         [](T& t, Removal) { t.avatar()->handleNotifyWalk(2, 7, 5); }, 1.0f},
        {"showMonsterTitleInTheMonsterTitleMessage", -1, "show_monster_title", 0, OBJECT, monster,
         [](T&, Removal) {
             Msg msg(0x7F41);
             msg.u32(OBJECT).u16(3);
             for (int i = 0; i < 5; ++i) msg.i32(0);
             T::dispatch(msg);
         },
         1.0f},
        {"event15WhileSelecting", 15, nullptr, 0, OBJECT, monster,
         [](T&, Removal) { GhostManager::getInstance()->selectSomeOne(OBJECT); }, 1.0f},
        {"foreachGhostsFunction", -1, "visit_ghost", 0, OBJECT, monster,
         [](T&, Removal) { GhostManager::getInstance()->foreachGhosts("visit_ghost", 0); }, 1.0f},
        {"event24WhileTheOwnAvatarDetaches", 24, nullptr, 0, OWN_ID, own,
         [](T& t, Removal) {
             // The handler runs within detach(). Attaching again puts the manager back on the
             // game's ghost layer, so the frames played next have a world to draw.
             GhostManager::getInstance()->detach();
             GhostManager::getInstance()->attach(t.game->getGhostLayer());
         },
         1.0f},
        {"event25InTheGameScenesRender", 25, nullptr, 0, OWN_ID, own, nothing, 1.0f},
        {"event14AtTheEndOfTheGameScenesFrame", 14, nullptr, 0, OBJECT, monster, nothing, 1.0f},
        {"event27AfterTheOwnStep", 27, nullptr, 0, OWN_ID, own, [](T&, Removal) { T::own()->actionWalk(2); }, 2.0f},
        {"event28AfterTheOwnStep", 28, nullptr, 0, OWN_ID, own, [](T&, Removal) { T::own()->actionWalk(2); }, 2.0f},
        {"event21WhenAPathIsFound", 21, nullptr, 0, OWN_ID, own,
         [](T&, Removal) { T::own()->startAutoMoveToPos(10, 5, 0); }, 2.0f},
        {"event22WhenTheTargetIsReached", 22, nullptr, 0, OWN_ID, own,
         [](T&, Removal) { T::own()->startAutoMoveToPos(5, 5, 0); }, 1.0f},
        {"event33WhenAutoMoveStarts", 33, nullptr, 0, OWN_ID, own,
         [](T&, Removal) { T::own()->startAutoMoveToPos(10, 5, 0); }, 2.0f},
        {"event33WhenAMapIsEntered", 33, nullptr, 0, OWN_ID,
         [](T& t) {
             // The auto move starts here, before the handler is bound, so the event 33 of its
             // start does not use up the removal and the one from entering the map does.
             t.addOwnRole();
             T::own()->startAutoMoveToPos(10, 5, 0);
         },
         [](T&, Removal) { NetClient::getInstance()->enterMap("m", "m", "no such map!", 6, 5, 2, 0, 0); }, 1.0f},
    };
}

TEST_P(ScriptRemovalTest, StopsCleanlyAndTheFramesGoOn)
{
    // A copy, since the table returned by rows() is gone at the end of the statement.
    const Row row = rows()[std::get<0>(GetParam())];
    const Removal removal = std::get<1>(GetParam());
    // A null setUp in the table makes an empty std::function, and calling that would throw.
    if (row.setUp) row.setUp(*this);
    // Bound after the set-up, so script calls made while the world is built do not trigger the
    // removal. Rows without a set-up make their object in the trigger, where the handler is meant
    // to catch the attach.
    bindRemover(row, removal);
    // Begins after the set-up and the binding, so errors logged during those two do not count
    // here.
    testsupport::LogCapture log;
    row.trigger(*this, removal);
    play(row.seconds);

    // A handler that was not called would leave the world whole and say nothing about removal, so
    // at least one removal has to be counted.
    EXPECT_LE(1.0, globalNumber("removals")) << "the removing script code ran";
    for (const std::string& line : log.lines()) EXPECT_EQ(std::string::npos, line.find("[LUA ERROR]")) << line;
    // Needs the row's object, because some rows remove the own role and others the monster,
    // player, item or NPC.
    expectRemovedAndFramesGoOn(removal, row.object);
}

// Combines each row index with the four removals, so a new row adds four tests and its trigger has
// to work with all of them.
INSTANTIATE_TEST_SUITE_P(Rows, ScriptRemovalTest,
                         ::testing::Combine(::testing::Range(size_t(0), rows().size()),
                                            ::testing::Values(Removal::Object, Removal::AllGhosts, Removal::Map,
                                                              Removal::Client)),
                         [](const ::testing::TestParamInfo<ScriptRemovalTest::ParamType>& info) {
                             // The std::string makes the + operators join text; two plain
                             // character pointers could not be added. A resulting name starts
                             // with, for example, event20InDoAction_.
                             return std::string(rows()[std::get<0>(info.param)].name) + "_" +
                                    removalName(std::get<1>(info.param));
                         });

} // namespace
