/*
 * Takes in the server's answers to the moves that NetClient::sendMove requested. The two handlers
 * differ in field order and in the correction of a run. Both call confirm before finish, so the
 * accepted cell is already stored when the move check runs.
 */
#include "net/movemessages.h"

#include "core/bytearray.h"
#include "net/netclient.h"
#include "net/netghost.h"
#include "world/ghostmanager.h"
#include "world/pixesmainavatar.h"

bool MoveMessages::handle(NetClient& client, int16_t code, ByteArray& msg)
{
    switch (code) {
    case WALK_ACK:
        walkAck(client, msg);
        return true;
    case RUN_ACK:
        runAck(client, msg);
        return true;
    default:
        return false;
    }
}

void MoveMessages::walkAck(NetClient& client, ByteArray& msg)
{
    const int sequence = msg.readInt();
    const int dir = NetClient::wireDirection(msg.readUByte());
    const int y = msg.readUShort();
    const int x = msg.readUShort();
    confirm(client, sequence, dir, x, y);
    finish(client, x, y);
}

void MoveMessages::runAck(NetClient& client, ByteArray& msg)
{
    // Here x comes first and the sequence second, unlike in the walk message, so the two cannot
    // share one reader.
    const int x = msg.readUShort();
    const int sequence = msg.readInt();
    const int dir = NetClient::wireDirection(msg.readUByte());
    const int y = msg.readUShort();
    confirm(client, sequence, dir, x, y);
    if (sequence < 0) {
        // The server corrects the run: the avatar goes where it says, and the
        // requested cell agrees with it, so no move check follows.
        client.setClientAttr(NetClient::CLIENT_REQUESTED_X, x);
        client.setClientAttr(NetClient::CLIENT_REQUESTED_Y, y);
        if (PixesMainAvatar* avatar = GhostManager::getInstance()->getMainAvatar()) {
            avatar->handleNotifyRun(dir, x, y, true);
        }
    }
    finish(client, x, y);
}

void MoveMessages::confirm(NetClient& client, int sequence, int dir, int x, int y)
{
    if (NetGhost* own = client.getMainGhost()) {
        own->setNetAttr(NetGhost::ATTR_X, x);
        own->setNetAttr(NetGhost::ATTR_Y, y);
        own->setNetAttr(NetGhost::ATTR_DIR, dir);
    }
    client.setClientAttr(NetClient::CLIENT_CONFIRMED_X, x);
    client.setClientAttr(NetClient::CLIENT_CONFIRMED_Y, y);
    client.setClientAttr(NetClient::CLIENT_CONFIRMED_DIR, dir);
    // An acknowledgement that comes late still stores its cell but does not lower the sequence:
    // with 10 stored, 8 leaves 10. Negative sequences mark corrections and are not kept.
    if (sequence > 0 && sequence > client.getClientAttr(NetClient::CLIENT_ACKED_SEQUENCE)) {
        client.setClientAttr(NetClient::CLIENT_ACKED_SEQUENCE, sequence);
    }
}

void MoveMessages::finish(NetClient& client, int x, int y)
{
    client.lastAckFrame = client.frameCounter;
    // sendMove stored the requested cell. If that was (12, 7) and the server accepted (11, 7), the
    // move check runs; if they are equal there is nothing to settle.
    if (client.getClientAttr(NetClient::CLIENT_REQUESTED_X) == x &&
        client.getClientAttr(NetClient::CLIENT_REQUESTED_Y) == y) {
        return;
    }
    if (PixesMainAvatar* avatar = GhostManager::getInstance()->getMainAvatar()) avatar->moveCheck();
}
