#pragma once
// The base of every object drawn on the map for a server ghost: avatars (and
// the own avatar), items and traps. GhostManager creates one per NetGhost,
// keeps it under the ghost id and drives it through these virtual operations;
// the base versions do nothing (or give null, 0, false).
//
// The ghost shares its record with the record's other holders (NetClient,
// other ghosts made for it), so the record lives at least as long as the
// ghost. A manager that removes the ghost marks it removed and detaches it
// at once; when a script asked for that, the ghost's memory stays valid
// until the frame ends (DeferredDelete), and native code that called the
// script checks isRemoved before going on with it. Main thread only.

#include <cstdint>
#include <memory>

#include "cocos2d.h"
#include "scripting/lua/luatrackedobject.h"

class NetGhost;

class PixesGhost : public cocos2d::LuaTrackedObject {
public:
    // The type is read once from the record (0 without one), as 16 bits.
    // A record held by shared ownership is shared from then on; any other
    // stays its owner's, who must keep it as long as the ghost.
    explicit PixesGhost(NetGhost* ghost);
    ~PixesGhost() override = default;
    PixesGhost(const PixesGhost&) = delete;
    PixesGhost& operator=(const PixesGhost&) = delete;

    virtual int16_t getType() const;
    virtual NetGhost* getNetGhost() const;
    // The root sprite of a drawing subclass.
    virtual cocos2d::Sprite* getSprite();
    virtual void setLogicPosition(unsigned x, unsigned y);
    virtual unsigned getLogicX() const;
    virtual unsigned getLogicY() const;
    // (getLogicX, getLogicY) converted from unsigned.
    virtual cocos2d::Vec2 getLogicPosition() const;
    virtual void onTickUpdate();
    virtual void attach(cocos2d::Node* parent);
    virtual void detach();
    // point in world coordinates.
    virtual bool handleTouch(cocos2d::Vec2 point);
    virtual bool handleTouchPixels(cocos2d::Vec2 point);
    virtual void toBeSelected(bool selected);
    virtual void updateName(bool show);
    virtual void updateGuildName();
    // The record's attribute (id taken as 16 bits); false without a record.
    virtual cocos2d::Value NetAttr(uint16_t id) const;
    virtual void onRender(float dt);
    virtual void onUpdate(float dt);
    // Asks for what onRender will read, for a walk over a crowd to call a few
    // ghosts ahead: stage 1 the ghost's own fields, stage 0 what those point
    // to (it reads what stage 1 asked for, so the walk calls it a ghost or
    // two later).
    virtual void prefetchRender(int stage) const;

    // The script's collector dropped a ghost object the script made and still
    // owned: it is detached and removed at once and freed the way a manager's
    // removal frees it (DeferredDelete), as its own timer or a native call
    // may be what ran the collection.
    void collectedByScript();

    bool isAttached() const { return attached; }
    // Taken out of its manager: detached, found by no query, freed when the
    // frame ends or at once. Set by the manager that removes it.
    bool isRemoved() const { return removed; }
    void markRemoved() { removed = true; }

protected:
    // The record lives at least as long as the ghost: shared through
    // recordShare, or kept by its owner (a record a script gave to `new`
    // stays with the new object's userdata).
    NetGhost* ghost = nullptr;
    int16_t type = 0;
    // Set between attach and detach by the subclasses that draw.
    bool attached = false;

private:
    // The ghost's share of its record, when the record is shared.
    std::shared_ptr<NetGhost> recordShare;
    bool removed = false;
};
