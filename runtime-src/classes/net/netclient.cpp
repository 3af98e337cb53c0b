#include "net/netclient.h"

#include <memory>

#include "cocos2d.h"
#include "core/bytearray.h"
#include "core/luaeventlistener.h"
#include "core/systemutil.h"

NetClient* NetClient::getInstance()
{
    static const std::unique_ptr<NetClient> instance = std::make_unique<NetClient>();
    return instance.get();
}

NetClient::NetClient() { initClient(); }

NetClient::~NetClient() { initClient(); }

void NetClient::initClient()
{
    lastAckFrame = 0;
    mainId = 0;
    frameCounter = 0;
    for (int& attr : clientAttr) attr = 0;
    timeBase = SystemUtil::getTime();
}

uint32_t NetClient::getSkipTime() const
{
    const double skipped = SystemUtil::getTime() - timeBase;
    return skipped > 0.0 ? static_cast<uint32_t>(static_cast<uint64_t>(skipped)) : 0u;
}

void NetClient::handleNetMsg(ByteArray* msg)
{
    if (!msg) {
        cocos2d::log("NetClient::handleNetMsg: no message buffer");
        return;
    }
    const int start = msg->getPos();
    const int16_t code = msg->readShort();
    // No code has native handling yet: nothing is read past the code.
    const int handledEnd = msg->getPos();
    if (handledEnd - 2 == start) {
        msg->setPos(start);
        if (LuaEventListener::isLuaEventListener(EVENT_NET_MESSAGE)) {
            LuaEventListener::doLuaFuncByIVS(LuaEventListener::handlerNames[EVENT_NET_MESSAGE].c_str(), code, msg,
                                             "ByteArray", "");
        }
    }
    if (msg->getPos() < handledEnd) msg->setPos(handledEnd);
}
