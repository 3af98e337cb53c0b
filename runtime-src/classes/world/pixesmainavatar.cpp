#include "world/pixesmainavatar.h"

#include "core/systemutil.h"
#include "net/netclient.h"

PixesMainAvatar::PixesMainAvatar(NetGhost* ghost) : PixesAvatar(ghost) {}

void PixesMainAvatar::moveCheck()
{
    NetClient* client = NetClient::getInstance();
    const int confirmedX = client->getClientAttr(NetClient::CLIENT_CONFIRMED_X);
    const int confirmedY = client->getClientAttr(NetClient::CLIENT_CONFIRMED_Y);
    const int confirmedDir = client->getClientAttr(NetClient::CLIENT_CONFIRMED_DIR);
    const int acked = client->getClientAttr(NetClient::CLIENT_ACKED_SEQUENCE);
    if (acked != client->getClientAttr(NetClient::CLIENT_SENT_SEQUENCE)) {
        // Unsigned: a counter that wrapped still gives the frames in between.
        const uint32_t frames = uint32_t(client->frameCounter) - uint32_t(client->lastAckFrame);
        if (!(float(frames) / SystemUtil::renderFps > ACK_LAG_SECONDS)) return;
        client->setClientAttr(NetClient::CLIENT_SENT_SEQUENCE, acked);
        if (pattr[PATTR_DIR] != confirmedDir) pattr[PATTR_DIR] = confirmedDir;
    }
    client->lastAckFrame = client->frameCounter;
    if (pattr[PATTR_X] != confirmedX || pattr[PATTR_Y] != confirmedY) {
        handleNotifyForceMove(confirmedDir, confirmedX, confirmedY);
    }
}

void PixesMainAvatar::clearAutoMove() {}
