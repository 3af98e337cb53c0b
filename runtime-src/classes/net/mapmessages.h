#pragma once
// The server messages about the map, statuses and buffs: entering a map,
// its records, safe area and switches, the statuses of ghosts, and the buff
// definitions and changes. They fill NetClient's map, statusInfo, buffInfo,
// buffDefs and mapRecords. As with GhostMessages, each handler reads exactly
// its message's fields. Main thread only.

#include <cstdint>

class ByteArray;
class NetClient;

class MapMessages {
public:
    // Status 16 with a positive duration takes a ghost other than the own role off the map.
    static constexpr int STATUS_GONE = 16;
    // Bytes of one entry of the status list and of the buff list.
    static constexpr int STATUS_ENTRY_SIZE = 16;
    static constexpr int BUFF_ENTRY_SIZE = 12;

    // Applies the message when code is one of these; false (nothing read) when not.
    static bool handle(NetClient& client, int16_t code, ByteArray& msg);

private:
    static void enterMap(NetClient& client, ByteArray& msg);
    static void mapRecord(NetClient& client, ByteArray& msg);
    static void safeArea(NetClient& client, ByteArray& msg);
    static void switches(NetClient& client, ByteArray& msg);
    static void cellRecord(NetClient& client, ByteArray& msg);
    static void status(NetClient& client, ByteArray& msg);
    static void statusList(NetClient& client, ByteArray& msg);
    static void buffDefinition(NetClient& client, ByteArray& msg);
    static void buffChange(NetClient& client, ByteArray& msg);
    static void buffList(NetClient& client, ByteArray& msg);

    // Stores one status record and tells the avatar.
    static void storeStatus(NetClient& client, uint32_t id, int statusId, double dura, int param, int gap);
    // Erases the ghost's statuses, removes it and raises script event 30.
    static void removeGhost(NetClient& client, uint32_t id);
    // One buff change; dropped when the buff has no definition.
    static void changeBuff(NetClient& client, int sourceId, int buffId, int opcode, double remain);
};
