#include "bindings/auto/lua_cocos2dx_orvane_auto.h"
#include "core/bytearray.h"
#include "net/socketmanager.h"
#include "scripting/lua/cclua.h"

using cocos2d::LuaClass;
using cocos2d::LuaDefaults;

// The game-server connection. `new` makes a second, complete manager with its
// own connection and frame registrations; its collector runs the destructor,
// which closes the connection and undoes the registrations. The asynchronous
// connect is the hand-written extra method startSocketAsync.
int lua_register_cocos2dx_orvane_SocketManager(lua_State* L)
{
    LuaClass<SocketManager>(L, "SocketManager")
        .constructor<>()
        .method("stopSocket", &SocketManager::stopSocket, LuaDefaults(false))
        .method("startSocket", &SocketManager::startSocket)
        .method("checkSocket", &SocketManager::checkSocket)
        .method("getSendByteArray", &SocketManager::getSendByteArray)
        .method("onUpdate", &SocketManager::onUpdate)
        .method("onSocketError", &SocketManager::onSocketError)
        .method("update", &SocketManager::update)
        .method("connectSocket", &SocketManager::connectSocket)
        .method("getRecvByte", &SocketManager::getRecvByte)
        .method("sendPacket", &SocketManager::sendPacket)
        .method("setSendPing", &SocketManager::setSendPing)
        .function("setTICK", &SocketManager::setTICK)
        .function("setTENCENT", &SocketManager::setTENCENT)
        .function("getInstance", &SocketManager::getInstance);
    return 1;
}
