#pragma once
// The server's acknowledgements of the own avatar's walk and run requests.
// Each stores the cell and direction the server accepted (in the own role's
// record and in client attributes 2 to 4), raises the acknowledged sequence
// (client attribute 6, which never goes down) and stamps lastAckFrame. When
// the accepted cell is not the one last requested, the own avatar runs its
// move check; a run acknowledgement with a negative sequence is the server's
// correction and forces a run to the cell first. As with GhostMessages, each
// handler reads exactly its message's fields. Main thread only.

#include <cstdint>

class ByteArray;
class NetClient;

class MoveMessages {
public:
    static constexpr int16_t WALK_ACK = 0x7031;
    static constexpr int16_t RUN_ACK = 0x7041;

    // Applies the message when code is one of these; false (nothing read) when not.
    static bool handle(NetClient& client, int16_t code, ByteArray& msg);

private:
    static void walkAck(NetClient& client, ByteArray& msg);
    static void runAck(NetClient& client, ByteArray& msg);
    // The accepted cell into the own record and client attributes 2 to 4, the
    // sequence into attribute 6 when it is above 0 and above what is there.
    static void confirm(NetClient& client, int sequence, int dir, int x, int y);
    // lastAckFrame, then the move check when (x, y) is not the requested cell.
    static void finish(NetClient& client, int x, int y);
};
