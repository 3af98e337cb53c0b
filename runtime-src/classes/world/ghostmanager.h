#pragma once
// The one owner of everything drawn on the map that is not the map itself:
// the ghosts (one PixesGhost per NetGhost, by id) and the running skill-effect
// sequencers with the effects they play. The network client adds and removes ghosts through it, the game
// scene attaches it to its ghost layer and drives its update and render, the
// map asks it to rebuild the ghost-block grid before a walkability test, and
// the scripts reach every public operation.
//
// Ghosts are walked in ascending id order, so results and script events come
// in a stable order. A walk that calls into a ghost or a script works on the
// ids present when it began, so a ghost removed meanwhile is skipped, never
// reached freed.
//
// Removing a ghost takes it out of the table, marks it removed (isRemoved)
// and detaches it at once, then hands it to DeferredDelete: removed from
// inside a script (a script event or function the world raised from the
// middle of one of its own operations), it is freed when the frame ends, so
// the operation still on the stack finds it removed and stops; removed by
// native code outside any script, it is freed at once. Effects go the same
// way (an effect's sound script may remove effects while they render).
// Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cocos2d.h"
#include "core/retainedref.h"
#include "world/effectskill.h"
#include "world/pixesghost.h"

class NetGhost;
class PixesAvatar;
class PixesEffect;
class PixesMainAvatar;

class GhostManager {
public:
    static constexpr int EVENT_SELECT = 15;
    static constexpr int EVENT_CAST_SKILL = 34;

    // Makes the ghost object for a record of the given type.
    using GhostFactory = std::function<std::unique_ptr<PixesGhost>(int16_t type, NetGhost* ghost)>;
    // Makes the sequencer of a cast; null when the kind has none.
    using SkillFactory = std::function<std::unique_ptr<EffectSkill>(int ownerId, int16_t kind, int effectId,
                                                                    int targetOrTime, int dir, int x, int y,
                                                                    int extra)>;

    static GhostManager* getInstance();

    // Registers the frame-start listener that marks the ghost-block grid stale.
    GhostManager();
    ~GhostManager();
    GhostManager(const GhostManager&) = delete;
    GhostManager& operator=(const GhostManager&) = delete;

    // 503 PixesItem, 509 PixesTrap, 999 PixesMainAvatar, others PixesAvatar.
    static std::unique_ptr<PixesGhost> makeGhost(int16_t type, NetGhost* ghost);
    // Replaces the classes made by addPixesGhost (tests install doubles); an
    // empty function restores makeGhost. A 999 object must be a PixesMainAvatar.
    void setGhostFactory(GhostFactory factory);
    // Replaces EffectSkill::create for later casts; empty restores it.
    void setSkillFactory(SkillFactory factory);

    // Null is ignored; otherwise every ghost is attached and given the hide flags.
    void attach(cocos2d::Node* layer);
    void detach();
    cocos2d::Node* getLayer() const { return layer; }

    // Nothing for a present id, a null record, or a second own-player record.
    void addPixesGhost(int id, NetGhost* ghost);
    // Whether addPixesGhost would make a ghost for the record under id.
    bool wouldKeep(int id, NetGhost* ghost) const;
    void remPixesGhost(int id);
    void remAllPixesGhost();
    PixesGhost* getPixesGhostByID(int id) const;
    PixesAvatar* getPixesAvatarByID(int id) const;
    PixesMainAvatar* getMainAvatar() const { return mainAvatar; }

    void onUpdate(float dt);
    // Nothing without a layer. full: ghost renders; always: one step of
    // every sequencer, ended ones deleted; full: the listed effects render.
    void onRender(bool full, float dt);

    // Nothing without a layer or while effects are hidden; otherwise keeps the
    // kind's sequencer (if it has one) and raises script event 34. start says
    // where a kind-5 start time comes from (a test's skill factory ignores it).
    void castSkill(int ownerId, uint16_t kind, int effectId, int targetOrTime, int dir, int x, int y, int extra,
                   EffectSkill::StartTime start = EffectSkill::StartTime::Given);
    void remAllSkill();
    size_t skillCount() const { return skills.size(); }
    EffectSkill* getSkill(size_t index) const { return index < skills.size() ? skills[index].get() : nullptr; }

    // With a layer: attaches the effect and owns it from then on. Without
    // one nothing happens and the caller keeps it.
    void addEffect(PixesEffect* effect);
    // Deletes a listed effect; anything else is left alone. A sequencer
    // holding the effect forgets it and finishes.
    void remEffect(PixesEffect* effect);
    // The index in the effect list, -1 when absent.
    int findEffect(const PixesEffect* effect) const;
    void remAllEffect();
    size_t effectCount() const { return effects.size(); }
    PixesEffect* getEffect(size_t index) const { return index < effects.size() ? effects[index].get() : nullptr; }

    // point in world coordinates; type 0 means any. The id of the first ghost
    // hit (0 for none), or the ids of all hits.
    int isTouchGhost(const cocos2d::Vec2& point, int type);
    cocos2d::ValueVector isTouchGhosts(const cocos2d::Vec2& point, int type);

    // Every ghost is told whether it is the one under id, and each raises
    // script event 15 (1 or 0, the ghost).
    void selectSomeOne(int id);
    // Calls the script function with (type, ghost, "") for every ghost of the
    // type (0: all).
    void foreachGhosts(const std::string& funcName, int type);

    // Rebuilds the current map's ghost-block grid, at most once a frame.
    void updateGhostBlock();
    void updatePlayerName(bool show);
    // Walks the ghosts and changes nothing.
    void switchEveryName(bool flag, int value);

    void setHideAllPlayer(bool hide);
    void setHideGuildPlayer(bool hide);
    // For one avatar: hidden with the stored flag when it is a player of the
    // own avatar's guild.
    void setHideGuildPlayer(PixesAvatar* avatar);
    void setHideMonster(bool hide);
    void setHideSlave(bool hide);
    void setHideWing(bool hide);
    void setHideShadow(bool hide);
    void setHideEffect(bool hide);
    // Store nothing: their getters stay false.
    void setHidePlayerName(bool hide);
    void setHidePlayerTitle(bool hide);

    bool HideAllPLayer() const { return hideAllPlayer; }
    bool HidePlayerName() const { return hidePlayerName; }
    bool HidePlayerTitle() const { return hidePlayerTitle; }
    bool HideGuildPlayer() const { return hideGuildPlayer; }
    bool HideShadow() const { return hideShadow; }
    bool HideMonster() const { return hideMonster; }
    bool HideSlave() const { return hideSlave; }
    bool HideWing() const { return hideWing; }
    bool HideEffect() const { return hideEffect; }

private:
    // Registers the frame-start listener with the current director's
    // dispatcher, moving it when the director was replaced (tests do that).
    void listenForFrameStart();
    // Calls fn for each ghost present when the walk began and still present;
    // with prefetchRender, asks the ghosts ahead for what their render reads.
    void forEachGhost(const std::function<void(int id, PixesGhost* ghost)>& fn, bool prefetchRender = false);
    // Whether ghost `id` was added during a running walk after the change
    // count was `changes`.
    bool addedSince(int id, uint64_t changes) const;
    void forEachAvatar(const std::function<void(PixesAvatar* avatar)>& fn);
    void applyHideFlags(PixesGhost* ghost);
    bool sameGuildAsMain(PixesAvatar* avatar) const;
    // The touch passes; stops at the first hit when firstOnly.
    cocos2d::ValueVector touchedIds(const cocos2d::Vec2& point, int type, bool firstOnly);

    using GhostEntry = std::pair<int, std::unique_ptr<PixesGhost>>;
    using GhostTable = std::vector<GhostEntry>;
    // The first entry whose id is not below (lower) or above (upper) id.
    GhostTable::const_iterator lowerBound(int id) const;
    GhostTable::const_iterator upperBound(int id) const;

    // The own avatar's entry in ghosts, which owns it; cleared when it is
    // taken out of the table.
    PixesMainAvatar* mainAvatar = nullptr;
    // Sorted by id: a crowd's look-ups and walks stay in a few cache lines
    // instead of following tree nodes all over the heap.
    GhostTable ghosts;
    // Counts additions and removals of ghosts, so a walk knows when its
    // iterator may be stale.
    uint64_t ghostChanges = 0;
    // Walks running (a walk's call may start another), and the ghosts added
    // while any runs, each with the change count after its addition.
    int walks = 0;
    std::vector<std::pair<int, uint64_t>> addedDuringWalks;
    // Held while attached: a script may take the layer out of the scene.
    RetainedRef<cocos2d::Node> layer;
    std::vector<std::unique_ptr<PixesEffect>> effects;
    std::vector<std::unique_ptr<EffectSkill>> skills;
    bool ghostBlocksFresh = false;
    bool hideAllPlayer = false;
    bool hidePlayerName = false;
    bool hidePlayerTitle = false;
    bool hideGuildPlayer = false;
    bool hideShadow = false;
    bool hideMonster = false;
    bool hideSlave = false;
    bool hideWing = false;
    bool hideEffect = false;

    GhostFactory ghostFactory;
    SkillFactory skillFactory;
    // Retained, so the listener can be removed even after a director purge.
    cocos2d::EventDispatcher* dispatcher = nullptr;
    cocos2d::EventListenerCustom* frameStartListener = nullptr;
};
