#pragma once
// Ghost classes that record the virtual calls the ghost manager makes, one
// line per call ("<id> <operation> <argument>"), and answer touch tests from
// a table. install() makes the manager create them in place of the real ones.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/netghost.h"
#include "world/effectskill.h"
#include "world/ghostmanager.h"
#include "world/pixesavatar.h"
#include "world/pixesitem.h"
#include "world/pixesmainavatar.h"
#include "world/pixestrap.h"

namespace worldtest {

struct GhostCalls {
    std::vector<std::string> lines;
    // Ids that report a hit for handleTouch and for handleTouchPixels.
    std::map<int, bool> touchHits;
    std::map<int, bool> pixelHits;
};

inline GhostCalls& ghostCalls()
{
    static GhostCalls calls;
    return calls;
}

template <class Base>
class RecordedGhost : public Base {
public:
    using Base::Base;

    void attach(cocos2d::Node*) override { note("attach"); }
    void detach() override { note("detach"); }
    bool handleTouch(cocos2d::Vec2) override
    {
        note("handleTouch");
        return ghostCalls().touchHits[id()];
    }
    bool handleTouchPixels(cocos2d::Vec2) override
    {
        note("handleTouchPixels");
        return ghostCalls().pixelHits[id()];
    }
    void toBeSelected(bool selected) override { note("toBeSelected", selected); }
    void updateName(bool show) override { note("updateName", show); }
    void onRender(float) override { note("onRender"); }
    void onUpdate(float) override { note("onUpdate"); }

protected:
    int id() const { return this->NetAttr(NetGhost::ATTR_ID).asInt(); }
    void note(const std::string& what) const { ghostCalls().lines.push_back(std::to_string(id()) + " " + what); }
    void note(const std::string& what, bool flag) const { note(what + (flag ? " 1" : " 0")); }
};

template <class Base>
class RecordedAvatar : public RecordedGhost<Base> {
public:
    using RecordedGhost<Base>::RecordedGhost;

    void setVisible(bool visible) override { this->note("setVisible", visible); }
    void setHideAvatar(bool hide) override { this->note("setHideAvatar", hide); }
    void setHideShadow(bool hide) override { this->note("setHideShadow", hide); }
    void setHideWing(bool hide) override { this->note("setHideWing", hide); }
    void handleAvatarChange() override { this->note("handleAvatarChange"); }
};

// Makes the manager build recording items and traps, and avatars of the two
// given classes (the own one for type 999).
template <class MainAvatar, class Avatar>
void installDoubleFactory(GhostManager* manager)
{
    ghostCalls() = GhostCalls{};
    manager->setGhostFactory([](int16_t type, NetGhost* ghost) -> std::unique_ptr<PixesGhost> {
        switch (type) {
        case GHOST_TYPE_ITEM:
            return std::make_unique<RecordedGhost<PixesItem>>(ghost);
        case GHOST_TYPE_TRAP:
            return std::make_unique<RecordedGhost<PixesTrap>>(ghost);
        case GHOST_TYPE_MAIN_PLAYER:
            return std::make_unique<MainAvatar>(ghost);
        default:
            return std::make_unique<Avatar>(ghost);
        }
    });
}

// Makes the manager build recording ghosts.
inline void installGhostDoubles(GhostManager* manager)
{
    installDoubleFactory<RecordedAvatar<PixesMainAvatar>, RecordedAvatar<PixesAvatar>>(manager);
}

// Lines of the recorded calls that begin with the ghost id.
inline std::vector<std::string> callsOf(int id)
{
    std::vector<std::string> out;
    const std::string prefix = std::to_string(id) + " ";
    for (const auto& line : ghostCalls().lines) {
        if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line.substr(prefix.size()));
    }
    return out;
}

// A sequencer that counts its steps and ends after a given number of them.
class CountingSkill : public EffectSkill {
public:
    CountingSkill(int ownerId, int stepsToEnd, std::vector<std::string>& log)
        : EffectSkill(ownerId, 0, 0, 4, 0, 0), stepsLeft(stepsToEnd), log(log)
    {
    }
    ~CountingSkill() override { log.push_back("delete " + std::to_string(ownerId)); }

    void update() override
    {
        log.push_back("step " + std::to_string(ownerId));
        if (--stepsLeft <= 0) finished = true;
    }

private:
    int stepsLeft;
    std::vector<std::string>& log;
};

} // namespace worldtest
