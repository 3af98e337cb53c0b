// The ghost registry: which classes it makes, attach and the hide flags, skill
// casts and sequencer steps, selection and iteration through the scripts,
// touch tests and the ghost-block grid.

#include "ghostdoubles.h"
#include "logcapture.h"
#include "world/pixesmap.h"
#include "worldfixture.h"

using cocos2d::Vec2;
using namespace worldtest;

namespace {

using Lines = std::vector<std::string>;

// Runs the registry with ghost doubles that write their calls to a shared list, read back per
// ghost id through callsOf. Ghosts are mostly added as records through the client, so the path
// from record to ghost is tested as well.
class GhostManagerTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        // Installed after the base setup and before any ghost is added, since the factory in place
        // when a ghost is made decides its class.
        installGhostDoubles(manager);
    }

    // Both members point at process-wide singletons and are set before SetUp runs, so SetUp can
    // already use the manager.
    GhostManager* manager = GhostManager::getInstance();
    NetClient* client = NetClient::getInstance();
};

TEST_F(GhostManagerTest, TheFactoryMakesEachClassByType)
{
    // A null factory takes the doubles out again, so that the manager's own choice of class is
    // tested.
    manager->setGhostFactory(nullptr);
    // The own player counts as an avatar too, and type 0, which has no class of its own, falls
    // back to a plain avatar.
    const struct {
        int type;
        bool avatar;
        bool item;
        bool trap;
        bool main;
    } cases[] = {{GHOST_TYPE_ITEM, false, true, false, false},   {GHOST_TYPE_TRAP, false, false, true, false},
                 {GHOST_TYPE_MAIN_PLAYER, true, false, false, true}, {GHOST_TYPE_PLAYER, true, false, false, false},
                 {GHOST_TYPE_MONSTER, true, false, false, false}, {GHOST_TYPE_NPC, true, false, false, false},
                 {GHOST_TYPE_SLAVE, true, false, false, false},   {0, true, false, false, false}};
    // Ids run from 1 in table order, so the own player in the third row has id 3, which the checks
    // after the loop rely on.
    uint32_t id = 0;
    for (const auto& c : cases) {
        addGhost(++id, c.type);
        PixesGhost* ghost = manager->getPixesGhostByID(int(id));
        ASSERT_NE(nullptr, ghost) << c.type;
        EXPECT_EQ(c.type, ghost->getType());
        EXPECT_EQ(c.avatar, manager->getPixesAvatarByID(int(id)) != nullptr) << c.type;
        EXPECT_EQ(c.item, dynamic_cast<PixesItem*>(ghost) != nullptr) << c.type;
        EXPECT_EQ(c.trap, dynamic_cast<PixesTrap*>(ghost) != nullptr) << c.type;
        EXPECT_EQ(c.main, dynamic_cast<PixesMainAvatar*>(ghost) != nullptr) << c.type;
        // The right side is null unless the client holds the record too, so this line ties the two
        // registries together.
        EXPECT_EQ(ghost, client->getGhostByID(id) ? manager->getPixesGhostByID(int(id)) : nullptr);
    }
    EXPECT_EQ(GHOST_TYPE_MAIN_PLAYER, manager->getMainAvatar()->getType());
    EXPECT_EQ(3, manager->getPixesAvatarByID(3)->PAttr(PixesAvatar::PATTR_ID));
    EXPECT_EQ(GHOST_TYPE_MAIN_PLAYER, manager->getPixesAvatarByID(3)->PAttr(PixesAvatar::PATTR_TYPE));
}

TEST_F(GhostManagerTest, OnlyTheFirstOwnPlayerIsStoredAndRemovingItClearsTheMainAvatar)
{
    addGhost(1, GHOST_TYPE_MAIN_PLAYER);
    PixesMainAvatar* first = manager->getMainAvatar();
    ASSERT_NE(nullptr, first);
    addGhost(2, GHOST_TYPE_MAIN_PLAYER);
    // The second own player keeps its record in the client but gets no ghost, so the two
    // registries may differ here.
    EXPECT_EQ(nullptr, manager->getPixesGhostByID(2));
    EXPECT_NE(nullptr, client->getGhostByID(2));
    EXPECT_EQ(first, manager->getMainAvatar());

    // The main avatar pointer has to be cleared together with the ghost. Otherwise it would
    // dangle, and the next own player would be turned away as a second one.
    manager->remPixesGhost(1);
    EXPECT_EQ(nullptr, manager->getMainAvatar());
    EXPECT_EQ((Lines{"detach"}), callsOf(1));
    // A later own-player record is taken again.
    auto again = makeRecord(3, GHOST_TYPE_MAIN_PLAYER);
    manager->addPixesGhost(3, again.get());
    EXPECT_NE(nullptr, manager->getMainAvatar());
    // The test owns this record and frees it on leaving, so the ghost that refers to it has to go
    // first.
    manager->remAllPixesGhost();
    EXPECT_EQ(nullptr, manager->getMainAvatar());
    EXPECT_EQ(nullptr, manager->getPixesGhostByID(3));
}

TEST_F(GhostManagerTest, ADuplicateIdOrANullRecordAddsNothing)
{
    addGhost(4, GHOST_TYPE_MONSTER);
    auto other = makeRecord(4, GHOST_TYPE_ITEM);
    manager->addPixesGhost(4, other.get());
    // The first ghost keeps the id: it is still a monster, not the item offered second.
    EXPECT_EQ(GHOST_TYPE_MONSTER, manager->getPixesGhostByID(4)->getType());

    testsupport::LogCapture log;
    manager->addPixesGhost(5, nullptr);
    EXPECT_EQ(nullptr, manager->getPixesGhostByID(5));
    EXPECT_TRUE(log.contains("GhostManager::addPixesGhost"));
}

TEST_F(GhostManagerTest, AGhostAddedDetachedIsAttachedWithTheHideFlagsLater)
{
    // The flag is set before the ghost exists, which shows that adding a ghost applies the current
    // flags even without a layer.
    manager->setHideMonster(true);
    addGhost(6, GHOST_TYPE_MONSTER);
    EXPECT_EQ((Lines{"setVisible 0"}), callsOf(6));
    ghostCalls().lines.clear();

    // Attaching to null is ignored: no layer is stored and no ghost is called.
    manager->attach(nullptr);
    EXPECT_EQ(nullptr, manager->getLayer());
    EXPECT_TRUE(callsOf(6).empty());
    manager->attach(layer);
    // The flags are applied again after attach, in this order, so what was hidden while detached
    // stays hidden on the layer.
    EXPECT_EQ((Lines{"attach", "setVisible 0"}), callsOf(6));

    // Added while attached: attached at once.
    addGhost(7, GHOST_TYPE_ITEM);
    EXPECT_EQ((Lines{"attach"}), callsOf(7));
    manager->detach();
    EXPECT_EQ(nullptr, manager->getLayer());
    EXPECT_EQ("detach", callsOf(7).back());
}

TEST_F(GhostManagerTest, TheHideChainStopsAtItsFirstMatchAndTheShadowRuleStandsApart)
{
    manager->setHideWing(true);
    manager->setHideAllPlayer(true);
    manager->setHideShadow(true);
    addGhost(10, GHOST_TYPE_PLAYER);
    // Both the wing flag and the all-players flag fit this ghost, but the wing flag comes first
    // and ends the chain, so setHideAvatar is missing. The shadow call still follows.
    EXPECT_EQ((Lines{"setHideWing 1", "handleAvatarChange", "setHideShadow 1"}), callsOf(10));
    // The flag was already true, yet the setter calls the ghosts again. It acts directly on the
    // players and does not go through the chain used when a ghost is added.
    manager->setHideAllPlayer(true);
    EXPECT_EQ("setHideAvatar 1", callsOf(10).back());

    // With the wing flag off the chain reaches the later rules: the slave is made invisible, and
    // the player now meets the all-players rule.
    manager->setHideWing(false);
    manager->setHideSlave(true);
    addGhost(11, GHOST_TYPE_SLAVE);
    addGhost(12, GHOST_TYPE_PLAYER);
    addGhost(13, GHOST_TYPE_ITEM);
    EXPECT_EQ((Lines{"setVisible 0", "setHideShadow 1"}), callsOf(11));
    EXPECT_EQ((Lines{"setHideAvatar 1", "setHideShadow 1"}), callsOf(12));
    EXPECT_TRUE(callsOf(13).empty());
}

TEST_F(GhostManagerTest, GuildHidingComparesGuildNamesWithTheOwnAvatar)
{
    // Without an own avatar only the flag is stored.
    addGhost(20, GHOST_TYPE_PLAYER);
    manager->setHideGuildPlayer(true);
    EXPECT_TRUE(manager->HideGuildPlayer());
    EXPECT_TRUE(callsOf(20).empty());

    addGhost(1, GHOST_TYPE_MAIN_PLAYER);  // no guild name
    auto raven = makeRecord(21, GHOST_TYPE_PLAYER);
    raven->setNetAttr(NetGhost::ATTR_GUILD, "Ravens");
    // release hands the record over to the client, so the test must not free it.
    client->addNetGhost(raven.release(), 21);
    addGhost(22, GHOST_TYPE_PLAYER);
    addGhost(23, GHOST_TYPE_MONSTER);
    // The own avatar has no guild name. Ghost 21 belongs to "Ravens" and so differs, while ghost
    // 22 has no name either and counts as the same guild.
    EXPECT_TRUE(callsOf(21).empty());
    EXPECT_EQ((Lines{"setHideAvatar 1"}), callsOf(22));
    manager->setHideGuildPlayer(false);
    // Ghost 20 was not hidden before, since there was no own avatar to compare with. Clearing the
    // flag still calls it, because it now matches.
    EXPECT_EQ((Lines{"setHideAvatar 0"}), callsOf(20));
    EXPECT_TRUE(callsOf(21).empty());
    EXPECT_EQ("setHideAvatar 0", callsOf(22).back());
    EXPECT_TRUE(callsOf(23).empty());
    // The one-avatar form with nothing to act on.
    manager->setHideGuildPlayer(static_cast<PixesAvatar*>(nullptr));
}

TEST_F(GhostManagerTest, HideSettersActOnTheirTypesOnly)
{
    for (uint32_t id : {1u, 2u, 3u, 4u, 5u, 6u}) {
        const int types[] = {GHOST_TYPE_MAIN_PLAYER, GHOST_TYPE_PLAYER, GHOST_TYPE_MONSTER, GHOST_TYPE_SLAVE,
                             GHOST_TYPE_ITEM, GHOST_TYPE_NPC};
        // Ids start at 1 and the table at 0, so id 1 is the own player and id 6 the NPC.
        addGhost(id, types[id - 1]);
    }
    manager->setHideMonster(true);
    manager->setHideSlave(false);
    manager->setHideWing(true);
    manager->updatePlayerName(false);
    manager->setHideShadow(true);
    manager->setHidePlayerName(true);
    manager->setHidePlayerTitle(true);
    // The own player takes the wing, name and shadow changes just as other players do.
    EXPECT_EQ((Lines{"setHideWing 1", "handleAvatarChange", "updateName 0", "setHideShadow 1"}), callsOf(1));
    EXPECT_EQ((Lines{"setHideWing 1", "handleAvatarChange", "updateName 0", "setHideShadow 1"}), callsOf(2));
    EXPECT_EQ((Lines{"setVisible 0", "setHideShadow 1"}), callsOf(3));
    // Setting a flag to the value false still calls the slave, which is told to be visible.
    EXPECT_EQ((Lines{"setVisible 1", "setHideShadow 1"}), callsOf(4));
    EXPECT_TRUE(callsOf(5).empty());
    EXPECT_EQ((Lines{"setHideShadow 1"}), callsOf(6));
    // Both setters were given true, but the getters stay false and no ghost received a call from
    // them.
    EXPECT_FALSE(manager->HidePlayerName());
    EXPECT_FALSE(manager->HidePlayerTitle());
    EXPECT_TRUE(manager->HideMonster());
    EXPECT_TRUE(manager->HideWing());
    EXPECT_TRUE(manager->HideShadow());

    // switchEveryName has nothing to switch: no ghost is called, no flag moves.
    std::vector<Lines> before;
    // The call lists are copied first, so that the six combinations of flag and value below can be
    // compared with the state before them.
    for (int id = 1; id <= 6; ++id) before.push_back(callsOf(id));
    for (const bool flag : {true, false}) {
        for (const int value : {0, 3, -1}) manager->switchEveryName(flag, value);
    }
    for (int id = 1; id <= 6; ++id) EXPECT_EQ(before[size_t(id - 1)], callsOf(id)) << id;
    EXPECT_FALSE(manager->HidePlayerName());
    EXPECT_FALSE(manager->HidePlayerTitle());
    EXPECT_TRUE(manager->HideMonster());
    EXPECT_FALSE(manager->HideSlave());
    EXPECT_TRUE(manager->HideWing());
    EXPECT_TRUE(manager->HideShadow());
}

TEST_F(GhostManagerTest, CastSkillRaisesEvent34OnlyWithALayerAndEffectsShown)
{
    const std::string handler = recordEvent(GhostManager::EVENT_CAST_SKILL);
    // Nothing is attached yet, so the cast stops before the event.
    manager->castSkill(7, 12, 5000, 0, 0, 0, 0, 0);
    EXPECT_TRUE(callsTo(handler).empty());

    manager->attach(layer);
    manager->setHideEffect(true);
    // Now there is a layer but effects are hidden; either condition alone is enough to suppress
    // the event.
    manager->castSkill(7, 12, 5000, 0, 0, 0, 0, 0);
    EXPECT_TRUE(callsTo(handler).empty());

    manager->setHideEffect(false);
    manager->castSkill(7, 65535, 5001, 0, 0, 0, 0, 0);
    manager->castSkill(8, 99, 5002, 0, 0, 0, 0, 0);
    const auto calls = callsTo(handler);
    ASSERT_EQ(2u, calls.size());
    ASSERT_EQ(3u, calls[0].args.size());
    EXPECT_EQ(7, calls[0].args[0].number);
    // The script gets the kind unsigned, as 65535, although the skill factory receives the same
    // bits as -1.
    EXPECT_EQ(65535, calls[0].args[1].number);
    EXPECT_EQ(5001, calls[0].args[2].number);
    EXPECT_EQ(8, calls[1].args[0].number);
    // Neither kind has a sequencer: nothing is kept.
    EXPECT_EQ(0u, manager->skillCount());
}

TEST_F(GhostManagerTest, SequencersAreSteppedOnceAFrameAndDeletedWhenTheyEnd)
{
    Lines log;
    // Indexed by owner id: owner 0 ends on its first step, owner 1 on its third and owner 2 on its
    // second.
    std::vector<int> lengths = {1, 3, 2};
    // The factory refers to the local list, which outlives the sequencers because remAllSkill
    // deletes the last one before the test ends.
    manager->setSkillFactory([&](int ownerId, int16_t kind, int, int, int, int, int, int) {
        EXPECT_EQ(-1, kind);  // handed on as a signed 16-bit kind
        return std::make_unique<CountingSkill>(ownerId, lengths[size_t(ownerId)], log);
    });
    manager->attach(layer);
    for (int owner : {0, 1, 2}) manager->castSkill(owner, 65535, 1, 0, 0, 0, 0, 0);
    ASSERT_EQ(3u, manager->skillCount());

    manager->onRender(false, 0.0f);
    // Owner 0 ends and is deleted before owner 1 is stepped. Removing an entry in the middle of
    // the pass must not make it skip the next one.
    EXPECT_EQ((Lines{"step 0", "delete 0", "step 1", "step 2"}), log);
    log.clear();
    addGhost(40, GHOST_TYPE_MONSTER);
    ghostCalls().lines.clear();
    manager->onRender(true, 0.0f);
    EXPECT_EQ((Lines{"step 1", "step 2", "delete 2"}), log);
    EXPECT_EQ((Lines{"onRender"}), callsOf(40));
    // Owner 1 has had two of its three steps and is the one left.
    EXPECT_EQ(1u, manager->skillCount());

    // Without a layer nothing is stepped or rendered.
    manager->detach();
    log.clear();
    ghostCalls().lines.clear();
    manager->onRender(true, 0.0f);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(callsOf(40).empty());
    // Updates do not depend on the layer, unlike rendering and sequencer steps: the ghost still
    // gets its call while detached.
    manager->onUpdate(0.5f);
    EXPECT_EQ((Lines{"onUpdate"}), callsOf(40));
    manager->remAllSkill();
    // Owner 1 is deleted unfinished, without another step.
    EXPECT_EQ((Lines{"delete 1"}), log);
    EXPECT_EQ(0u, manager->skillCount());
}

TEST_F(GhostManagerTest, SelectionRaisesEvent15OncePerGhost)
{
    const std::string handler = recordEvent(GhostManager::EVENT_SELECT);
    // Added as 3, 1, 2 but expected as 1, 2, 3: the registry is walked in id order, not in the
    // order of adding.
    addGhost(3, GHOST_TYPE_MONSTER);
    addGhost(1, GHOST_TYPE_PLAYER);
    addGhost(2, GHOST_TYPE_ITEM);
    manager->selectSomeOne(2);
    const auto calls = callsTo(handler);
    ASSERT_EQ(3u, calls.size());
    const int order[] = {1, 2, 3};
    for (size_t i = 0; i < 3; ++i) {
        const int id = order[i];
        ASSERT_EQ(2u, calls[i].args.size()) << id;
        // Ghosts that are not selected are told so as well, with 0, so a script can clear an
        // earlier selection from these events alone.
        EXPECT_EQ(id == 2 ? 1 : 0, calls[i].args[0].number) << id;
        EXPECT_EQ(manager->getPixesGhostByID(id), calls[i].args[1].object);
        // The event names the base class for each ghost here, unlike foreachGhosts, which passes
        // the concrete class name.
        EXPECT_EQ("PixesGhost", calls[i].args[1].text);
        EXPECT_EQ((Lines{id == 2 ? "toBeSelected 1" : "toBeSelected 0"}), callsOf(id));
    }
}

TEST_F(GhostManagerTest, AScriptKeepingARemovedGhostHoldsNoObject)
{
    recordEvent(GhostManager::EVENT_SELECT);
    // This redefines the event's handler so that it keeps the selected ghost in a global instead
    // of recording the call.
    run("kept = nil\n"
        "function event15(selected, ghost) if selected == 1 then kept = ghost end end");
    addGhost(8, GHOST_TYPE_MONSTER);
    manager->selectSomeOne(8);
    run("record_script_call('before', kept)");
    // Only the client is told. The ghost goes with its record, and the script's reference must be
    // cleared on that path too.
    client->remNetGhostByID(8);
    run("record_script_call('after', kept)");
    ASSERT_EQ(1u, callsTo("before").size());
    EXPECT_NE(nullptr, callsTo("before")[0].args[0].object);
    ASSERT_EQ(1u, callsTo("after").size());
    // The Lua variable still exists and can be passed on, but the object behind it reads as null
    // instead of pointing at freed memory.
    EXPECT_EQ(nullptr, callsTo("after")[0].args[0].object);
}

TEST_F(GhostManagerTest, ForeachGhostsPassesTheAskedTypeAndTheClassName)
{
    recordCalls("visit");
    addGhost(1, GHOST_TYPE_PLAYER);
    addGhost(2, GHOST_TYPE_ITEM);
    addGhost(3, GHOST_TYPE_TRAP);
    addGhost(4, GHOST_TYPE_ITEM);
    manager->foreachGhosts("visit", 0);
    auto calls = callsTo("visit");
    ASSERT_EQ(4u, calls.size());
    const char* names[] = {"PixesAvatar", "PixesItem", "PixesTrap", "PixesItem"};
    for (size_t i = 0; i < 4; ++i) {
        ASSERT_EQ(2u, calls[i].args.size());
        // The first argument is the type asked for, not the ghost's own, so a walk over everything
        // passes 0 for each ghost.
        EXPECT_EQ(0, calls[i].args[0].number);
        EXPECT_EQ(names[i], calls[i].args[1].text);
        EXPECT_EQ(manager->getPixesGhostByID(int(i) + 1), calls[i].args[1].object);
    }

    scriptRecord().calls.clear();
    manager->foreachGhosts("visit", GHOST_TYPE_ITEM);
    calls = callsTo("visit");
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(GHOST_TYPE_ITEM, calls[0].args[0].number);
    EXPECT_EQ(manager->getPixesGhostByID(2), calls[0].args[1].object);
    EXPECT_EQ(manager->getPixesGhostByID(4), calls[1].args[1].object);

    // No registration is tested: a missing function is the bridge's to report.
    testsupport::LogCapture log;
    manager->foreachGhosts("no_such_function", GHOST_TYPE_TRAP);
    EXPECT_TRUE(log.contains("no_such_function"));
}

TEST_F(GhostManagerTest, AScriptRemovingGhostsDuringAWalkIsSafe)
{
    for (uint32_t id : {1u, 2u, 3u}) addGhost(id, GHOST_TYPE_MONSTER);
    // cc_remove_all is registered only after this line. That works because Lua looks up a global
    // when the call runs, not when the function is defined.
    run("function remove_all(type, ghost) cc_remove_all() end");
    lua_register(L, "cc_remove_all", [](lua_State*) -> int {
        NetClient::getInstance()->remAllNetGhost();
        return 0;
    });
    // The first visit deletes all three ghosts, including the one being visited, so the walk may
    // not touch any of them once the script returns.
    manager->foreachGhosts("remove_all", 0);
    EXPECT_EQ(nullptr, manager->getPixesGhostByID(2));
    EXPECT_EQ(nullptr, client->getGhostByID(3));
}

// A walk visits the ghosts present when it began, in id order, each once:
// not one removed before its turn, nor one added during the walk, before or
// after the ghost being visited, nor (in a walk started inside the walk)
// twice.
TEST_F(GhostManagerTest, AWalkThatAddsAndRemovesGhostsVisitsThoseItBeganWith)
{
    for (uint32_t id : {2u, 4u, 6u, 8u}) addGhost(id, GHOST_TYPE_MONSTER);
    // Runs on each visit but changes the world on the first one alone, while ghost 2 is being
    // visited. The counter is static because a Lua C function cannot capture anything.
    lua_register(L, "cc_change", [](lua_State*) -> int {
        static int calls = 0;
        if (++calls > 1) return 0;
        // Ghost 4 goes before its turn; 1 is added behind the current ghost, 5 between the
        // remaining ones and 9 at the end, so each position is covered.
        NetClient::getInstance()->remNetGhostByID(4);
        addGhost(1, GHOST_TYPE_MONSTER);
        addGhost(5, GHOST_TYPE_MONSTER);
        addGhost(9, GHOST_TYPE_MONSTER);
        // The inner walk starts after the changes, so its own starting set already holds 1, 5 and
        // 9 and lacks 4.
        GhostManager::getInstance()->foreachGhosts("inner", 0);
        return 0;
    });
    recordCalls("change");
    recordCalls("inner");
    // Wraps the recording function: the change happens first, and then the visit is recorded with
    // its original arguments.
    run("local record = change function change(...) cc_change() return record(...) end");
    manager->foreachGhosts("change", 0);
    const auto visited = [](const char* name) {
        std::vector<PixesGhost*> ghosts;
        for (const auto& call : callsTo(name)) ghosts.push_back(static_cast<PixesGhost*>(call.args[1].object));
        return ghosts;
    };
    // Looks the ids up after the walk, so the comparison is by object and not just by id.
    const auto byIds = [this](std::initializer_list<int> ids) {
        std::vector<PixesGhost*> ghosts;
        for (int id : ids) ghosts.push_back(manager->getPixesGhostByID(id));
        return ghosts;
    };
    EXPECT_EQ(visited("change"), byIds({2, 6, 8}));
    EXPECT_EQ(visited("inner"), byIds({1, 2, 5, 6, 8, 9}));

    scriptRecord().calls.clear();
    manager->foreachGhosts("inner", 0);
    EXPECT_EQ(visited("inner"), byIds({1, 2, 5, 6, 8, 9})) << "a later walk sees the added ghosts";
}

TEST_F(GhostManagerTest, TouchTestsSkipDeadMonstersAndTrapsAndPreferBoxesToPixels)
{
    addGhost(1, GHOST_TYPE_MONSTER)->setNetAttr(NetGhost::ATTR_DEAD, true);
    addGhost(2, GHOST_TYPE_TRAP);
    addGhost(3, GHOST_TYPE_PLAYER)->setNetAttr(NetGhost::ATTR_TOUCH_BY_PIXELS, true);
    addGhost(4, GHOST_TYPE_MONSTER);
    addGhost(5, GHOST_TYPE_ITEM);
    // Every ghost would report a hit if asked, so a missing result means that the manager skipped
    // it.
    for (int id : {1, 2, 3, 4, 5}) {
        ghostCalls().touchHits[id] = true;
        ghostCalls().pixelHits[id] = true;
    }
    const Vec2 point(10.0f, 10.0f);
    // Without a layer nothing can be touched, whatever the ghosts would answer.
    EXPECT_EQ(0, manager->isTouchGhost(point, 0));
    EXPECT_TRUE(manager->isTouchGhosts(point, 0).empty());

    manager->attach(layer);
    ghostCalls().lines.clear();
    // Ghost 4 is the first one tested by its box that hits, and the search ends there, which is
    // why item 5 was not asked. Ghost 3 wants a pixel test and is put off.
    EXPECT_EQ(4, manager->isTouchGhost(point, 0));
    EXPECT_TRUE(callsOf(1).empty());
    EXPECT_TRUE(callsOf(2).empty());
    EXPECT_TRUE(callsOf(3).empty());
    EXPECT_TRUE(callsOf(5).empty());

    const auto all = manager->isTouchGhosts(point, 0);
    // This form collects all box hits, so the item appears as well. Ghost 3 is still left out,
    // since its pixels are not needed once a box is hit.
    ASSERT_EQ(2u, all.size());
    EXPECT_EQ(4, all[0].asInt());
    EXPECT_EQ(5, all[1].asInt());

    // The pixel pass runs only when no box was hit.
    ghostCalls().touchHits[4] = false;
    ghostCalls().touchHits[5] = false;
    ghostCalls().lines.clear();
    EXPECT_EQ(3, manager->isTouchGhost(point, 0));
    // Only the pixel method was called on ghost 3; its box hit is ignored even though it is set to
    // true.
    EXPECT_EQ((Lines{"handleTouchPixels"}), callsOf(3));
    EXPECT_EQ(3, manager->isTouchGhost(point, GHOST_TYPE_PLAYER));
    // Asking for traps by type does not lift their exclusion.
    EXPECT_EQ(0, manager->isTouchGhost(point, GHOST_TYPE_TRAP));
    // Ghost 1 is dead. Ghost 4 has a pixel hit set but lacks the attribute that asks for a pixel
    // test, so its missed box settles it.
    EXPECT_EQ(0, manager->isTouchGhost(point, GHOST_TYPE_MONSTER));
}

// Checks which cells ghosts block through the map's own query. The grid is filled once a frame, so
// tests place their ghosts first and then call frame.
class GhostBlockTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        map = installMap(10, 10);
    }

    // Adds a ghost and sets its destination attributes as well, because the avatar's logic cell is
    // read from them and not from the record. The type must be one that yields an avatar, since
    // the result is used without a null check.
    PixesAvatar* avatarAt(uint32_t id, int type, unsigned x, unsigned y)
    {
        addGhost(id, type, int(x), int(y));
        PixesAvatar* avatar = GhostManager::getInstance()->getPixesAvatarByID(int(id));
        avatar->setPAttr(PixesAvatar::PATTR_DEST_X, int(x));
        avatar->setPAttr(PixesAvatar::PATTR_DEST_Y, int(y));
        return avatar;
    }

    PixesMap* map = nullptr;
};

TEST_F(GhostBlockTest, LiveGhostsBlockTheirCellsButTheOwnPlayerAndTheDeadDoNot)
{
    avatarAt(1, GHOST_TYPE_PLAYER, 2, 2);
    avatarAt(2, GHOST_TYPE_MONSTER, 3, 3);
    avatarAt(3, GHOST_TYPE_MONSTER, 4, 4);
    // Marked dead before the frame, so the rebuild already leaves cell (4, 4) open.
    NetClient::getInstance()->getGhostByID(3)->setNetAttr(NetGhost::ATTR_DEAD, true);
    avatarAt(4, GHOST_TYPE_MAIN_PLAYER, 5, 5);
    addGhost(5, GHOST_TYPE_ITEM, 6, 6);
    addGhost(6, GHOST_TYPE_TRAP, 7, 7);
    avatarAt(7, GHOST_TYPE_PLAYER, 9, 9);
    NetClient::getInstance()->getGhostByID(7)->setNetAttr(NetGhost::ATTR_DEAD, true);
    frame();

    const struct {
        unsigned x, y;
        bool blocked;
    } cells[] = {{2, 2, true}, {3, 3, true}, {4, 4, false}, {5, 5, false},
                 {6, 6, false}, {7, 7, false}, {9, 9, false}, {0, 0, true}};
    for (const auto& c : cells) EXPECT_EQ(c.blocked, map->getLogicBlock(c.x, c.y)) << c.x << ", " << c.y;
    // Items and traps report cell (0, 0): their own cells stay walkable and
    // (0, 0) carries their mark.

    // Switch 0 waives players, switch 1 every other ghost.
    map->setSwitch(0, true);
    // The switches are applied when a cell is queried, so the change shows without another frame.
    EXPECT_FALSE(map->getLogicBlock(2, 2));
    EXPECT_TRUE(map->getLogicBlock(3, 3));
    map->setSwitch(0, false);
    map->setSwitch(1, true);
    EXPECT_TRUE(map->getLogicBlock(2, 2));
    EXPECT_FALSE(map->getLogicBlock(3, 3));
    // The mark that items and traps leave on (0, 0) belongs to the group of switch 1, so it is
    // waived along with the monster's.
    EXPECT_FALSE(map->getLogicBlock(0, 0));
}

TEST_F(GhostBlockTest, TheGridIsRebuiltOnceAFrame)
{
    PixesAvatar* monster = avatarAt(1, GHOST_TYPE_MONSTER, 3, 3);
    frame();
    EXPECT_TRUE(map->getLogicBlock(3, 3));
    // Moved within the frame: the second test still sees the first cell.
    monster->setPAttr(PixesAvatar::PATTR_DEST_X, 6);
    // The destination is now (6, 3), but the grid built earlier in this frame still answers, so
    // both cells keep their old state.
    EXPECT_TRUE(map->getLogicBlock(3, 3));
    EXPECT_FALSE(map->getLogicBlock(6, 3));
    frame();
    EXPECT_FALSE(map->getLogicBlock(3, 3));
    // The rebuild clears the old mark as well as setting the new one; otherwise a walking ghost
    // would leave a trail of blocked cells.
    EXPECT_TRUE(map->getLogicBlock(6, 3));
    // updateGhostBlock from a script within the frame changes nothing either.
    monster->setPAttr(PixesAvatar::PATTR_DEST_X, 8);
    GhostManager::getInstance()->updateGhostBlock();
    EXPECT_TRUE(map->getLogicBlock(6, 3));
}

TEST_F(GhostBlockTest, WithoutAMapTheGridIsOnlyMarkedFresh)
{
    NetClient::getInstance()->changeMap(nullptr);
    avatarAt(1, GHOST_TYPE_MONSTER, 3, 3);
    frame();
    // There is no grid to fill, but the frame still counts as done, so a map that comes in later
    // in the frame starts without ghost marks.
    GhostManager::getInstance()->updateGhostBlock();
    // A map installed later in the same frame is not rebuilt until the next frame.
    PixesMap* later = installMap(10, 10);
    EXPECT_FALSE(later->getLogicBlock(3, 3));
    frame();
    EXPECT_TRUE(later->getLogicBlock(3, 3));
}

} // namespace
