#pragma once
// The server messages about ghosts: the own role and the announcement and
// departure of every other ghost, their movement notices, combat, life and
// death, looks, names, titles and guilds. Each handler reads exactly the
// fields of its message (the receive pump finds the next message by its end
// tag, so a handler reading one field too many or too few would put the
// stream out of step); a short message is applied with zeros and empty texts
// for its missing fields. Writes go to the NetClient's records, calls to the
// world's avatars; a message about an id with no record or no avatar skips
// those parts. Main thread only.

#include <cstdint>

class ByteArray;
class NetClient;

class GhostMessages {
public:
    // Applies the message when code is one of these; false (nothing read) when not.
    static bool handle(NetClient& client, int16_t code, ByteArray& msg);

private:
    static void ownRole(NetClient& client, ByteArray& msg);
    static void announce(NetClient& client, ByteArray& msg);
    static void leave(NetClient& client, ByteArray& msg);
    static void walk(NetClient& client, ByteArray& msg);
    static void run(NetClient& client, ByteArray& msg);
    static void position(ByteArray& msg);
    static void turn(NetClient& client, ByteArray& msg);
    static void useSkill(ByteArray& msg);
    static void injury(ByteArray& msg);
    static void die(ByteArray& msg);
    static void lookChange(NetClient& client, ByteArray& msg);
    static void points(NetClient& client, ByteArray& msg);
    static void forcedPosition(NetClient& client, ByteArray& msg);
    static void ownGuild(NetClient& client, ByteArray& msg);
    static void guild(NetClient& client, ByteArray& msg);
    static void revive(NetClient& client, ByteArray& msg);
    static void npcFlags(NetClient& client, ByteArray& msg);
    static void itemName(NetClient& client, ByteArray& msg);
    static void attrs29And28(NetClient& client, ByteArray& msg);
    static void monsterTitle(NetClient& client, ByteArray& msg);
    static void pointsAndLevels(NetClient& client, ByteArray& msg);
    static void castSkill(ByteArray& msg);
    static void playerTitles(NetClient& client, ByteArray& msg);
    static void attrs27And36(NetClient& client, ByteArray& msg);
    static void miss(ByteArray& msg);
    static void speeds(NetClient& client, ByteArray& msg);
    static void attrs48And49(NetClient& client, ByteArray& msg);
};
