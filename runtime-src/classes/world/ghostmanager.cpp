/*
 * Keeps the ghosts, skill sequencers and effects and drives them each frame: onUpdate moves the
 * ghosts on, and onRender renders them, steps the sequencers, then renders the effects. castSkill
 * feeds the sequencer list, and sequencers and effects refer to each other, so remEffect and
 * remAllEffect tell the sequencers before an effect is disposed of. Removal takes an object out of
 * its container first, because detaching it may call back into the manager. forEachGhost relies on
 * ghostChanges being raised with each change to the table. Most hide flags are both applied at
 * once and kept for ghosts added later.
 */
#include "world/ghostmanager.h"

#include <algorithm>

#include "core/deferreddelete.h"
#include "core/luaeventlistener.h"
#include "net/netclient.h"
#include "net/netghost.h"
#include "world/pixesavatar.h"
#include "world/pixeseffect.h"
#include "world/pixesitem.h"
#include "world/pixesmainavatar.h"
#include "world/pixesmap.h"
#include "world/pixestrap.h"

using cocos2d::Value;
using cocos2d::ValueVector;

namespace {

bool isDead(const PixesGhost* ghost) { return ghost->NetAttr(NetGhost::ATTR_DEAD).asBool(); }

std::string guildOf(const PixesGhost* ghost) { return ghost->NetAttr(NetGhost::ATTR_GUILD).asString(); }

int16_t typeOfRecord(NetGhost* ghost) { return static_cast<int16_t>(ghost->NetAttr(NetGhost::ATTR_TYPE).asInt()); }

} // namespace

GhostManager* GhostManager::getInstance()
{
    static const std::unique_ptr<GhostManager> instance = std::make_unique<GhostManager>();
    return instance.get();
}

GhostManager::GhostManager() { listenForFrameStart(); }

GhostManager::~GhostManager()
{
    // Out of the list before they are deleted, as when they end: their
    // listed effects go through remEffect, which walks the list.
    remAllSkill();
    // The listener's lambda captures this manager, so it has to leave the dispatcher before the
    // manager is gone.
    dispatcher->removeEventListener(frameStartListener);
    frameStartListener->release();
    dispatcher->release();
}

void GhostManager::listenForFrameStart()
{
    cocos2d::EventDispatcher* current = cocos2d::Director::getInstance()->getEventDispatcher();
    // The usual case when called again from updateGhostBlock: the director is the same and the
    // listener stays as it is.
    if (current == dispatcher) return;
    if (dispatcher) {
        dispatcher->removeEventListener(frameStartListener);
        frameStartListener->release();
        dispatcher->release();
    }
    dispatcher = current;
    dispatcher->retain();
    frameStartListener = cocos2d::EventListenerCustom::create(cocos2d::Director::EVENT_BEFORE_UPDATE,
                                                              [this](cocos2d::EventCustom*) { ghostBlocksFresh = false; });
    // create returns an autoreleased object, so this reference keeps the pointer usable for the
    // later removal. The release calls above and in the destructor balance it.
    frameStartListener->retain();
    // cocos2d-x reserves priority 0 for scene graph listeners and calls lower numbers first, so -1
    // runs ahead of listeners with positive priorities.
    dispatcher->addEventListenerWithFixedPriority(frameStartListener, -1);
    // Frames of another director never cleared the mark.
    ghostBlocksFresh = false;
}

std::unique_ptr<PixesGhost> GhostManager::makeGhost(int16_t type, NetGhost* ghost)
{
    switch (type) {
    case GHOST_TYPE_ITEM:
        return std::make_unique<PixesItem>(ghost);
    case GHOST_TYPE_TRAP:
        return std::make_unique<PixesTrap>(ghost);
    case GHOST_TYPE_MAIN_PLAYER:
        return std::make_unique<PixesMainAvatar>(ghost);
    default:
        return std::make_unique<PixesAvatar>(ghost);
    }
}

void GhostManager::setGhostFactory(GhostFactory factory) { ghostFactory = std::move(factory); }

void GhostManager::setSkillFactory(SkillFactory factory) { skillFactory = std::move(factory); }

void GhostManager::forEachGhost(const std::function<void(int id, PixesGhost* ghost)>& fn, bool prefetchRender)
{
    // How many ghosts ahead each prefetchRender stage (1 and 0) is asked for,
    // after the ghost's first line (with its virtual table) was.
    static constexpr size_t kStageAhead[] = {6, 8};
    static constexpr size_t kFirstLineAhead = 10;
    // A smaller crowd stays in cache from frame to frame: asking costs more than it saves.
    static constexpr size_t kPrefetchedCrowd = 256;
    prefetchRender = prefetchRender && ghosts.size() >= kPrefetchedCrowd;
    // Runs every frame over every ghost: it follows the table's own order
    // with no copy of the ids and no look-up per ghost. A call that adds or
    // removes ghosts may leave the iterator stale: the walk then goes on from
    // the next id, passing over ghosts added since it began.
    const uint64_t begun = ghostChanges;
    ++walks;
    uint64_t seen = begun;
    for (size_t index = 0; index < ghosts.size();) {
        // Copied before fn runs: fn may erase or shift this entry, and the id is what finds the
        // place again.
        const int id = ghosts[index].first;
        // A ghost is asked for three times as the walk nears it: its first line from 10 places
        // away, stage 1 from 8 and stage 0 from 6. At index 0 these are the ghosts at 10, 8 and 6.
        if (prefetchRender && index + kFirstLineAhead < ghosts.size()) {
            __builtin_prefetch(ghosts[index + kFirstLineAhead].second.get());
        }
        for (int stage = 1; prefetchRender && stage >= 0; --stage) {
            const size_t later = index + kStageAhead[stage];
            if (later < ghosts.size()) ghosts[later].second->prefetchRender(stage);
        }
        // While nothing has changed since the walk began, the search through the added ghosts is
        // skipped. A ghost removed and added again under the same id during the walk counts as
        // added and is passed over.
        if (seen == begun || !addedSince(id, begun)) fn(id, ghosts[index].second.get());
        if (ghostChanges == seen) {
            ++index;
            continue;
        }
        seen = ghostChanges;
        // Works whether or not id is still in the table. With ids 3, 5, 9 and a call at 5 that
        // removes 5, the table is 3, 9 and the walk goes on at index 1, id 9. Had the call added 4
        // instead, it would go on at index 3, again id 9.
        index = size_t(upperBound(id) - ghosts.begin());
    }
    // Only the outermost walk clears the list: a nested walk that ends first must leave the
    // entries its outer walk still tests.
    if (--walks == 0) addedDuringWalks.clear();
}

GhostManager::GhostTable::const_iterator GhostManager::lowerBound(int id) const
{
    return std::lower_bound(ghosts.begin(), ghosts.end(), id,
                            [](const GhostEntry& entry, int key) { return entry.first < key; });
}

GhostManager::GhostTable::const_iterator GhostManager::upperBound(int id) const
{
    return std::upper_bound(ghosts.begin(), ghosts.end(), id,
                            [](int key, const GhostEntry& entry) { return key < entry.first; });
}

bool GhostManager::addedSince(int id, uint64_t changes) const
{
    // An id can be listed more than once when it was added, removed and added again, so the search
    // goes on past entries that are too old.
    for (const auto& added : addedDuringWalks) {
        if (added.first == id && added.second > changes) return true;
    }
    return false;
}

void GhostManager::forEachAvatar(const std::function<void(PixesAvatar* avatar)>& fn)
{
    forEachGhost([&](int, PixesGhost* ghost) {
        if (auto* avatar = dynamic_cast<PixesAvatar*>(ghost)) fn(avatar);
    });
}

void GhostManager::attach(cocos2d::Node* node)
{
    if (!node) return;
    // Set before the walk: a ghost added from inside it is passed over there, but addPixesGhost
    // attaches it to this layer.
    layer = node;
    forEachGhost([&](int, PixesGhost* ghost) {
        ghost->attach(layer);
        // A script reached from the attach may have removed it.
        if (!ghost->isRemoved()) applyHideFlags(ghost);
    });
}

void GhostManager::detach()
{
    forEachGhost([](int, PixesGhost* ghost) { ghost->detach(); });
    layer = nullptr;
}

bool GhostManager::wouldKeep(int id, NetGhost* ghost) const
{
    if (!ghost || getPixesGhostByID(id)) return false;
    return typeOfRecord(ghost) != GHOST_TYPE_MAIN_PLAYER || !mainAvatar;
}

void GhostManager::addPixesGhost(int id, NetGhost* ghost)
{
    if (!ghost) {
        cocos2d::log("GhostManager::addPixesGhost: no ghost record for id %d", id);
        return;
    }
    if (!wouldKeep(id, ghost)) return;
    const int16_t type = typeOfRecord(ghost);
    std::unique_ptr<PixesGhost> made = ghostFactory ? ghostFactory(type, ghost) : makeGhost(type, ghost);
    if (!made) return;
    // The table stores pointers, so this one stays good when made is moved in and when later
    // insertions shift the entries.
    PixesGhost* added = made.get();
    if (type == GHOST_TYPE_MAIN_PLAYER) {
        // wouldKeep let this record through because mainAvatar was null, so a failed cast leaves
        // it null again, and made deletes the object on return.
        mainAvatar = dynamic_cast<PixesMainAvatar*>(added);
        if (!mainAvatar) {
            cocos2d::log("GhostManager::addPixesGhost: the own player's ghost %d is not a main avatar", id);
            return;
        }
    }
    // lowerBound gives the place that keeps the table sorted, which the binary searches and the
    // ascending walks depend on.
    ghosts.emplace(lowerBound(id), id, std::move(made));
    ++ghostChanges;
    // Stored after the count is raised. A walk begun at count 7 skips a ghost added as change 8,
    // since 8 > 7, while a nested walk begun at 8 visits it.
    if (walks > 0) addedDuringWalks.emplace_back(id, ghostChanges);
    if (layer) added->attach(layer);
    // A script reached from the attach may have removed it.
    if (!added->isRemoved()) applyHideFlags(added);
}

void GhostManager::applyHideFlags(PixesGhost* ghost)
{
    auto* avatar = dynamic_cast<PixesAvatar*>(ghost);
    if (!avatar) return;
    const int16_t type = ghost->getType();
    // One chain: only the first match acts.
    if (type == GHOST_TYPE_MONSTER && hideMonster) {
        avatar->setVisible(false);
    } else if ((type == GHOST_TYPE_PLAYER || type == GHOST_TYPE_MAIN_PLAYER) && hideWing) {
        avatar->setHideWing(true);
        avatar->handleAvatarChange();
    } else if (type == GHOST_TYPE_SLAVE && hideSlave) {
        avatar->setVisible(false);
    } else if (type == GHOST_TYPE_PLAYER && hideAllPlayer) {
        avatar->setHideAvatar(true);
    } else if (type == GHOST_TYPE_PLAYER && hideGuildPlayer) {
        setHideGuildPlayer(avatar);
    }
    // Outside the chain, so a monster hidden above gets its shadow flag as well.
    if (type != GHOST_TYPE_ITEM && type != GHOST_TYPE_TRAP && hideShadow) avatar->setHideShadow(true);
}

void GhostManager::remPixesGhost(int id)
{
    const auto it = lowerBound(id);
    if (it == ghosts.end() || it->first != id) return;
    // Out of the table first: a detach that reaches the manager finds it gone.
    std::unique_ptr<PixesGhost> ghost = std::move(ghosts[size_t(it - ghosts.begin())].second);
    ghosts.erase(it);
    ++ghostChanges;
    if (ghost.get() == mainAvatar) mainAvatar = nullptr;
    // Marked before the detach, so code that tests isRemoved during or after it already sees the
    // ghost as gone.
    ghost->markRemoved();
    ghost->detach();
    DeferredDelete::dispose(std::move(ghost));
}

void GhostManager::remAllPixesGhost()
{
    GhostTable gone;
    gone.swap(ghosts);
    ++ghostChanges;
    mainAvatar = nullptr;
    // Three passes: all are marked before the first detach, so a script reached from it finds none
    // of them still current, and none is disposed of while others are still to be detached. The
    // single count raised above is enough for a running walk, which then finds its place in the
    // new table.
    for (auto& entry : gone) entry.second->markRemoved();
    for (auto& entry : gone) entry.second->detach();
    for (auto& entry : gone) DeferredDelete::dispose(std::move(entry.second));
}

PixesGhost* GhostManager::getPixesGhostByID(int id) const
{
    const auto it = lowerBound(id);
    return it == ghosts.end() || it->first != id ? nullptr : it->second.get();
}

PixesAvatar* GhostManager::getPixesAvatarByID(int id) const
{
    // dynamic_cast passes null through, so an unknown id and a ghost of another class both give
    // null.
    return dynamic_cast<PixesAvatar*>(getPixesGhostByID(id));
}

void GhostManager::onUpdate(float dt)
{
    forEachGhost([dt](int, PixesGhost* ghost) { ghost->onUpdate(dt); });
}

void GhostManager::onRender(bool full, float dt)
{
    if (!layer) return;
    if (full) {
        PixesAvatar::nameRebuiltThisFrame = false;
        forEachGhost([dt](int, PixesGhost* ghost) { ghost->onRender(dt); }, true);
    }
    // By index with removal: each sequencer present at the start is stepped once.
    for (size_t i = 0; i < skills.size();) {
        skills[i]->update();
        // A step may have cleared the list (remAllSkill from a script).
        if (i >= skills.size()) break;
        if (skills[i]->isEnd()) {
            // Out of the list before it is deleted: its effects go through remEffect.
            std::unique_ptr<EffectSkill> ended = std::move(skills[i]);
            // The next sequencer moves into slot i, so i is not advanced. With A, B, C and A
            // ended, B is at index 0 and is stepped next. ended is deleted at the end of this
            // block, after the erase.
            skills.erase(skills.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    if (!full) return;
    // A sound script may remove effects: they stay readable until the frame ends.
    for (size_t i = 0; i < effects.size(); ++i) {
        if (effects[i]) effects[i]->onRender();
    }
}

void GhostManager::addEffect(PixesEffect* effect)
{
    if (!layer) return;
    if (!effect) {
        cocos2d::log("GhostManager::addEffect: no effect");
        return;
    }
    // Listed once: a second add would own it twice.
    if (findEffect(effect) >= 0) return;
    effect->attach(layer);
    // From here the list owns the raw pointer, so the caller must not delete it.
    effects.emplace_back(effect);
}

void GhostManager::remEffect(PixesEffect* effect)
{
    const int index = findEffect(effect);
    if (index < 0) return;
    std::unique_ptr<PixesEffect> gone = std::move(effects[size_t(index)]);
    // Erased before the sequencers and the detach are reached: a nested remEffect for the same
    // effect then gets -1 and returns. The sequencers drop their pointers before the effect is
    // disposed of.
    effects.erase(effects.begin() + index);
    for (const auto& skill : skills) skill->forgetEffect(effect);
    gone->detach();
    DeferredDelete::dispose(std::move(gone));
}

int GhostManager::findEffect(const PixesEffect* effect) const
{
    if (!effect) return -1;
    for (size_t i = 0; i < effects.size(); ++i) {
        // Compares addresses and does not read through the pointer passed in.
        if (effects[i].get() == effect) return int(i);
    }
    return -1;
}

void GhostManager::remAllEffect()
{
    std::vector<std::unique_ptr<PixesEffect>> gone;
    // Effects listed while the old ones detach go into the fresh list and are not touched by this
    // loop.
    gone.swap(effects);
    for (const auto& skill : skills) skill->forgetListedEffects();
    for (auto& effect : gone) {
        if (!effect) continue;
        effect->detach();
        DeferredDelete::dispose(std::move(effect));
    }
}

void GhostManager::castSkill(int ownerId, uint16_t kind, int effectId, int targetOrTime, int dir, int x, int y,
                             int extra, EffectSkill::StartTime start)
{
    if (!layer || hideEffect) return;
    // The factories get the kind as signed, the sequencer and the script event as unsigned: 65535
    // is passed to create as -1 but to setKind as 65535.
    const auto signedKind = static_cast<int16_t>(kind);
    std::unique_ptr<EffectSkill> skill =
        skillFactory ? skillFactory(ownerId, signedKind, effectId, targetOrTime, dir, x, y, extra)
                     : EffectSkill::create(ownerId, signedKind, effectId, targetOrTime, dir, x, y, extra, start);
    if (skill) {
        skill->setKind(kind);
        skills.push_back(std::move(skill));
    }
    // Raised after the sequencer is listed, so a handler can already find it, and raised as well
    // when the kind made none.
    if (LuaEventListener::isLuaEventListener(EVENT_CAST_SKILL)) {
        LuaEventListener::doLuaFuncByNNN(LuaEventListener::handlerNames[EVENT_CAST_SKILL].c_str(), ownerId, kind,
                                         effectId);
    }
}

void GhostManager::remAllSkill()
{
    std::vector<std::unique_ptr<EffectSkill>> gone;
    // The sequencers are deleted when gone leaves scope. By then skills is empty, so a remEffect
    // call from their destructors walks no sequencer that is being deleted.
    gone.swap(skills);
}

ValueVector GhostManager::touchedIds(const cocos2d::Vec2& point, int type, bool firstOnly)
{
    ValueVector hits;
    if (!layer) return hits;
    // Ghosts tested by handleTouch come first, and the pixel pass runs only when they gave no hit.
    // A plain ghost with id 9 therefore wins over a pixel-tested one with id 2, despite the
    // ascending walk.
    for (const bool byPixels : {false, true}) {
        forEachGhost([&](int, PixesGhost* ghost) {
            // forEachGhost cannot be stopped early, so the rest of the walk returns here without
            // testing.
            if (firstOnly && !hits.empty()) return;
            const int16_t ghostType = ghost->getType();
            if (type != 0 && ghostType != type) return;
            if (ghostType == GHOST_TYPE_MONSTER && isDead(ghost)) return;
            // Holds even when traps are the type asked for, so that request gives an empty result.
            if (ghostType == GHOST_TYPE_TRAP) return;
            if (ghost->NetAttr(NetGhost::ATTR_TOUCH_BY_PIXELS).asBool() != byPixels) return;
            const bool hit = byPixels ? ghost->handleTouchPixels(point) : ghost->handleTouch(point);
            // The pixel test asks a script, which may have removed the ghost.
            if (hit && !ghost->isRemoved()) hits.push_back(Value(ghost->NetAttr(NetGhost::ATTR_ID).asInt()));
        });
        if (!hits.empty()) break;
    }
    return hits;
}

int GhostManager::isTouchGhost(const cocos2d::Vec2& point, int type)
{
    const ValueVector hits = touchedIds(point, type, true);
    return hits.empty() ? 0 : hits.front().asInt();
}

ValueVector GhostManager::isTouchGhosts(const cocos2d::Vec2& point, int type)
{
    return touchedIds(point, type, false);
}

void GhostManager::selectSomeOne(int id)
{
    forEachGhost([id](int key, PixesGhost* ghost) {
        // An id under which no ghost is kept deselects all of them, each with its own event.
        const bool selected = key == id;
        ghost->toBeSelected(selected);
        if (LuaEventListener::isLuaEventListener(EVENT_SELECT)) {
            LuaEventListener::doLuaFuncByIVS(LuaEventListener::handlerNames[EVENT_SELECT].c_str(), selected ? 1 : 0,
                                             ghost, "PixesGhost", "");
        }
    });
}

void GhostManager::foreachGhosts(const std::string& funcName, int type)
{
    forEachGhost([&](int, PixesGhost* ghost) {
        const int16_t ghostType = ghost->getType();
        if (type != 0 && ghostType != type) return;
        const char* className = ghostType == GHOST_TYPE_ITEM   ? "PixesItem"
                                : ghostType == GHOST_TYPE_TRAP ? "PixesTrap"
                                                               : "PixesAvatar";
        // The script gets the type that was asked for, not the ghost's own: a call with 0 passes 0
        // for each ghost.
        LuaEventListener::doLuaFuncByIVS(funcName.c_str(), type, ghost, className, "");
    });
}

void GhostManager::updateGhostBlock()
{
    // Comes before the test below, because moving to a new dispatcher also clears the mark.
    listenForFrameStart();
    // A ghost that moves after the rebuild shows at its new cell only after the next frame start
    // has cleared the mark.
    if (ghostBlocksFresh) return;
    if (PixesMap* map = NetClient::getInstance()->getMap()) {
        map->clearGhostBlock();
        // A plain loop without the protection of forEachGhost, so nothing called in it may add or
        // remove ghosts.
        for (const auto& entry : ghosts) {
            const PixesGhost* ghost = entry.second.get();
            const int16_t type = ghost->getType();
            // The own avatar's cell and the cells of the dead are left unmarked, unless another
            // ghost there marks them.
            if (type == GHOST_TYPE_MAIN_PLAYER || isDead(ghost)) continue;
            map->setGhostBlock(ghost->getLogicX(), ghost->getLogicY(),
                               type == GHOST_TYPE_PLAYER ? PixesMap::GHOST_PLAYER : PixesMap::GHOST_OTHER);
        }
    }
    ghostBlocksFresh = true;
}

void GhostManager::updatePlayerName(bool show)
{
    forEachGhost([show](int, PixesGhost* ghost) {
        const int16_t type = ghost->getType();
        if (type == GHOST_TYPE_PLAYER || type == GHOST_TYPE_MAIN_PLAYER) ghost->updateName(show);
    });
}

void GhostManager::switchEveryName(bool, int)
{
    // Kept for the scripts that call it; it has nothing to switch.
}

void GhostManager::setHideAllPlayer(bool hide)
{
    // Stored as well as applied, since applyHideFlags reads it for players added later.
    hideAllPlayer = hide;
    forEachAvatar([hide](PixesAvatar* avatar) {
        if (avatar->getType() == GHOST_TYPE_PLAYER) avatar->setHideAvatar(hide);
    });
}

bool GhostManager::sameGuildAsMain(PixesAvatar* avatar) const
{
    // The type test leaves out the own avatar, whose type is GHOST_TYPE_MAIN_PLAYER, so hiding the
    // guild does not hide it.
    return mainAvatar && avatar->getType() == GHOST_TYPE_PLAYER && guildOf(avatar) == guildOf(mainAvatar);
}

void GhostManager::setHideGuildPlayer(bool hide)
{
    hideGuildPlayer = hide;
    // Without the own avatar there is no guild to compare with, so just the flag is kept.
    if (!mainAvatar) return;
    forEachAvatar([&](PixesAvatar* avatar) {
        if (sameGuildAsMain(avatar)) avatar->setHideAvatar(hide);
    });
}

void GhostManager::setHideGuildPlayer(PixesAvatar* avatar)
{
    // Passes the stored flag on either way, so with the flag off it shows the avatar again.
    if (avatar && sameGuildAsMain(avatar)) avatar->setHideAvatar(hideGuildPlayer);
}

void GhostManager::setHideMonster(bool hide)
{
    hideMonster = hide;
    forEachAvatar([hide](PixesAvatar* avatar) {
        if (avatar->getType() == GHOST_TYPE_MONSTER) avatar->setVisible(!hide);
    });
}

void GhostManager::setHideSlave(bool hide)
{
    hideSlave = hide;
    forEachAvatar([hide](PixesAvatar* avatar) {
        if (avatar->getType() == GHOST_TYPE_SLAVE) avatar->setVisible(!hide);
    });
}

void GhostManager::setHideWing(bool hide)
{
    hideWing = hide;
    forEachAvatar([hide](PixesAvatar* avatar) {
        const int16_t type = avatar->getType();
        if (type != GHOST_TYPE_PLAYER && type != GHOST_TYPE_MAIN_PLAYER) return;
        // The flag is set first, so it is already in place when handleAvatarChange runs, in the
        // same order as in applyHideFlags.
        avatar->setHideWing(hide);
        avatar->handleAvatarChange();
    });
}

void GhostManager::setHideShadow(bool hide)
{
    hideShadow = hide;
    forEachAvatar([hide](PixesAvatar* avatar) { avatar->setHideShadow(hide); });
}

// Read by castSkill alone: sequencers already running go on stepping, and addEffect still lists
// effects. A cast refused for it raises no script event either.
void GhostManager::setHideEffect(bool hide) { hideEffect = hide; }

void GhostManager::setHidePlayerName(bool) {}

void GhostManager::setHidePlayerTitle(bool) {}
