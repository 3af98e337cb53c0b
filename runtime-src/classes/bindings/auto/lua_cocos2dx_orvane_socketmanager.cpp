/*
 * Registers the game-server connection class for the Lua scripts in one chained builder
 * expression. Rows added with method act on one manager, while the function rows are statics, so
 * the values set by setTICK and setTENCENT hold for all managers at once. To send, a script
 * fetches the array with getSendByteArray, writes one message and calls sendPacket; fetching again
 * before sendPacket empties the array and loses what was written. Receiving needs no script call,
 * because the pump step runs by itself each frame.
 */
#include "bindings/auto/lua_cocos2dx_orvane_auto.h"
#include "core/bytearray.h"
#include "net/socketmanager.h"
#include "scripting/lua/cclua.h"

using cocos2d::LuaClass;
using cocos2d::LuaDefaults;
using cocos2d::LuaDoc;

// The game-server connection. `new` makes a second, complete manager with its
// own connection and frame registrations; its collection closes the
// connection and undoes the registrations at once and frees the manager when
// the frame ends. The asynchronous connect is the hand-written extra method
// startSocketAsync.
int lua_register_cocos2dx_orvane_SocketManager(lua_State* L)
{
    // The builder is a temporary that lives until the semicolon ending the chain, so a new row has
    // to go inside the chain, before that semicolon. Where LuaDefaults is given, a script may
    // leave out the trailing argument: stopSocket() then runs as stopSocket(false).
    LuaClass<SocketManager>(L, "SocketManager")
        .describe("The game-server connection: connects, sends the heartbeat and pumps received messages to NetClient "
                  "once a frame; socket errors reach the scripts as event 3.")
        .constructor<>(LuaDoc("Makes a further connection of its own (getInstance is the game's)."))
        .method("stopSocket", &SocketManager::stopSocket, LuaDefaults(false),
                LuaDoc("Ends the connection and forgets a pending connect function; the flag has no effect."))
        .method("startSocket", &SocketManager::startSocket,
                LuaDoc("Connects at once (blocking for the look-up and connect); false when it fails."))
        .method("checkSocket", &SocketManager::checkSocket,
                LuaDoc("Whether the connection is up; false after the server closed it."))
        .method("getSendByteArray", &SocketManager::getSendByteArray,
                LuaDoc("The send array, emptied: write one message, then sendPacket."))
        .method("onUpdate", &SocketManager::onUpdate,
                LuaDoc("One pump step: heartbeat, flush, and the received messages the frame's budget allows (runs "
                       "every frame by itself)."))
        .method("onSocketError", &SocketManager::onSocketError,
                LuaDoc("Logs the code, stops the pump and raises script event 3 with it."))
        .method("update", &SocketManager::update, LuaDoc("Same as onUpdate; dt is not read."))
        .method("connectSocket", &SocketManager::connectSocket,
                LuaDoc("Runs the connect of the last startSocketAsync on the calling thread."))
        .method("getRecvByte", &SocketManager::getRecvByte,
                LuaDoc("Cuts one received frame into the receive array; false when none is complete."))
        .method("sendPacket", &SocketManager::sendPacket,
                LuaDoc("Frames the send array and queues it; nothing when not connected or when the array overflowed."))
        .method("setSendPing", &SocketManager::setSendPing,
                LuaDoc("Turns the heartbeat (message 0x7600 once a second) on or off."))
        .function("setTICK", &SocketManager::setTICK,
                  LuaDoc("Milliseconds the pump leaves unspent of each frame's budget (all managers)."))
        .function("setTENCENT", &SocketManager::setTENCENT,
                  LuaDoc("Turns on the gateway header sent before the first message (all managers)."))
        .function("getInstance", &SocketManager::getInstance, LuaDoc("The game's connection."));
    // By the Lua C function convention this is the number of results, so a caller in Lua receives
    // the one value on top of the stack.
    return 1;
}
