-- A small game project for runs against the hostile loopback servers. The
-- servers come from servers.plist in the writable folder (gameHost,
-- gamePort), as scripts/run hands them over; optional keys:
--   artworkPath  a folder searched for the artwork (the demo's res/); its
--                frame tables are loaded when it holds them
--   runSeconds   how long the client runs after its first connection
--                before it ends itself (60)
-- It puts the game scene up, connects with the heartbeat on, and every half
-- second reconnects when the server has gone (a server that closes in the
-- middle of a frame is part of the run) or asks the own avatar to step. The
-- messages the client hands to the scripts are read as a game's scripts
-- would, a little of each. It prints a line per connection and one at the end.

local files = cc.FileUtils:getInstance()
local serversFile = files:getWritablePath() .. "servers.plist"
local config = files:isFileExist(serversFile) and files:getValueMapFromFile(serversFile) or {}
local director = cc.Director:getInstance()
if not (config.gameHost and config.gamePort) then
    print("hostile: no game server in " .. serversFile)
    director:endToLua()
    return
end
if config.artworkPath then
    files:addSearchPath(config.artworkPath, true)
    if files:isFileExist("biz/cloth.bin") then
        local bins = cc.BinManager:getInstance()
        bins:loadBiz(0, "biz/cloth.bin")
        bins:loadBiz(4, "biz/effect.bin")
    end
end

local EAST, WEST = 2, 6
local runSeconds = tonumber(config.runSeconds) or 60
local counts = {connections = 0, messages = 0, steps = 0, socketErrors = 0}

-- The functions the client calls by name: here they only answer.
for _, name in ipairs({"check_touch_pos", "handleTouchPixels", "play_effect_sound", "set_blood_pos",
    "set_item_name", "set_relive_time", "show_ghost_name", "show_ghost_vesk_hp", "show_monster_title",
    "show_npc_flags", "show_player_title", "hostile_on_step"}) do
    _G[name] = function() return 0 end
end
function hostile_on_message(code, msg)
    counts.messages = counts.messages + 1
    if msg and msg:getAvailable() >= 4 then
        msg:readInt()
        msg:readString()
    end
    return 0
end
function hostile_on_socket_error()
    counts.socketErrors = counts.socketErrors + 1
    return 0
end
cc.LuaEventListener:addLuaEventListener(3, "hostile_on_socket_error")
cc.LuaEventListener:addLuaEventListener(4, "hostile_on_message")
cc.LuaEventListener:addLuaEventListener(6, "hostile_on_step")

director:runWithScene(cc.SceneGame:create())
local sockets = cc.SocketManager:getInstance()
local ghosts = cc.GhostManager:getInstance()
local scheduler = director:getScheduler()
local connecting = false
local ending = false

local function scheduleEnd()
    ending = true
    scheduler:scheduleScriptFunc(function()
        print(string.format("hostile: run of %d s done: %d connections, %d messages to the scripts, "
            .. "%d steps asked, %d socket errors", runSeconds, counts.connections, counts.messages, counts.steps,
            counts.socketErrors))
        sockets:stopSocket()
        director:endToLua()
    end, runSeconds, false)
end

local function connect()
    connecting = true
    sockets:startSocketAsync(config.gameHost, config.gamePort, function(connected)
        connecting = false
        if connected then
            counts.connections = counts.connections + 1
            sockets:setSendPing(true)
            if not ending then scheduleEnd() end
            print(string.format("hostile: connection %d made", counts.connections))
        end
    end)
end

scheduler:scheduleScriptFunc(function()
    if connecting then return end
    if not sockets:checkSocket() then return connect() end
    local avatar = ghosts:getMainAvatar()
    if avatar and avatar:actionWalk(counts.steps % 2 == 0 and EAST or WEST) > 0 then
        counts.steps = counts.steps + 1
    end
end, 0.5, false)

connect()
