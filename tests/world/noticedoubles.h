/*
 * Turns handler calls into text lines that a test can compare. Each override formats its arguments
 * and passes the line to note, and none calls the handler it replaces, so a dispatched message
 * leaves a record here without running the avatar's own reaction. Handlers with plain int
 * arguments go through say and join, while wider or fractional values are formatted in place.
 */
#pragma once
// Recording avatars that also note every server notice, point change, status
// and buff call the message handlers make ("<id> <operation> <arguments>"),
// on top of the calls ghostdoubles.h records.

#include <string>

#include "ghostdoubles.h"

namespace worldtest {

template <class Base>
class NoticeAvatar : public RecordedAvatar<Base> {
public:
    using RecordedAvatar<Base>::RecordedAvatar;

    void handleNotifyWalk(int dir, int x, int y) override { say("walk", {dir, x, y}); }
    // The flag is noted as 1 or 0, so a forced run in direction 2 to (4, 12) reads "run 2 4 12 1".
    void handleNotifyRun(int dir, int x, int y, bool forced) override { say("run", {dir, x, y, forced}); }
    void handleNotifyPosition(int64_t time, int a, int x, int y) override
    {
        // The time is 64-bit and join takes only int, so it is converted on its own to keep its
        // full value.
        this->note("position " + std::to_string(time) + " " + join({a, x, y}));
    }
    void handleNotifyTurn(int dir) override { say("turn", {dir}); }
    void handleNotifyUseSkill(int kind, int x, int y, int targetId, int skillId, int flag, int dir) override
    {
        say("useSkill", {kind, x, y, targetId, skillId, flag, dir});
    }
    void handleNotifyInjury(int time, int64_t value, int hitKind, unsigned attackerId, int extra) override
    {
        // An attacker id above 2147483647 is noted as a negative number because of the cast to
        // int.
        this->note("injury " + std::to_string(time) + " " + std::to_string(value) + " " +
                   join({hitKind, int(attackerId), extra}));
    }
    void handleNotifyDie(int delayMs) override { say("die", {delayMs}); }
    void handleNotifyRelive() override { this->note("relive"); }
    void handleNotifyForceMove(int dir, int x, int y) override { say("forceMove", {dir, x, y}); }
    void handleNotifyMapBye() override { this->note("mapBye"); }
    void handleStatusChange(int statusId, double dura, int param) override
    {
        // std::to_string writes a double with six decimals, so a dura of 1.5 is noted as
        // "1.500000".
        this->note("status " + std::to_string(statusId) + " " + std::to_string(dura) + " " + std::to_string(param));
    }
    void handleBuffChange(int buffId) override { say("buff", {buffId}); }
    void showHpMpChange(int hp, int mp, unsigned kind, int time, int extra) override
    {
        say("hpMp", {hp, mp, int(kind), time, extra});
    }
    void showMiss() override { this->note("miss"); }

private:
    static std::string join(std::initializer_list<int> values)
    {
        std::string out;
        for (const int v : values) out += (out.empty() ? "" : " ") + std::to_string(v);
        return out;
    }
    void say(const std::string& what, std::initializer_list<int> values) const
    {
        // An empty list would leave a space after the word, so handlers without arguments call
        // note directly.
        this->note(what + " " + join(values));
    }
};

class NoticeMainAvatar : public NoticeAvatar<PixesMainAvatar> {
public:
    using NoticeAvatar<PixesMainAvatar>::NoticeAvatar;
    void clearAutoMove() override { note("clearAutoMove"); }
};

// Makes the manager build noting avatars (and the recording item and trap).
inline void installNoticeDoubles(GhostManager* manager)
{
    installDoubleFactory<NoticeMainAvatar, NoticeAvatar<PixesAvatar>>(manager);
}

} // namespace worldtest
