-- The game: connects to the game server, shows the world scene with the
-- panel, and turns the player's touches into selections and walks. The
-- client does the rest: the server's messages make the map, the ghosts and
-- their moves, and the scene keeps the own avatar in the middle.

local panel = require "src/panel"
local ui = require "src/ui"

local game = {}

local state = {
    servers = nil,
    scene = nil,
    connected = false,
    entered = false, -- the map and the own avatar exist
    shown = false, -- a frame of the world was drawn
    lostBox = nil,
    tablesLoaded = false,
}

-- The frame tables of bodies (type 0) and effects (type 4); loading them
-- also reads the action, effect and sound text tables beside them.
local function loadTables()
    if state.tablesLoaded then
        return
    end
    state.tablesLoaded = true
    local bins = cc.BinManager:getInstance()
    bins:loadBiz(0, "biz/cloth.bin")
    bins:loadBiz(4, "biz/effect.bin")
end

-- The layer the ghosts stand on; its coordinates are map pixels.
local function ghostLayer()
    local shake = state.scene and state.scene:getChildByName("shake_db")
    return shake and shake:getChildByName("map_alive")
end

local function ghostName(id)
    local ghost = cc.NetClient:getInstance():getGhostByID(id)
    if not ghost then
        return nil
    end
    local name = ghost:NetAttr(33)
    return type(name) == "string" and name or nil
end
game.ghostName = ghostName

function game.start(servers)
    state.servers = servers
    loadTables()
    game.showWorld()
    game.connect()
end

-- A fresh world scene with the panel over it and the touch handling.
function game.showWorld()
    local scene = cc.SceneGame:create()
    state.scene = scene
    state.entered, state.shown = false, false
    panel.attach(scene)

    local listener = cc.EventListenerTouchOneByOne:create()
    listener:registerScriptHandler(game.onTouchBegan, cc.Handler.EVENT_TOUCH_BEGAN)
    listener:registerScriptHandler(game.onTouchMoved, cc.Handler.EVENT_TOUCH_MOVED)
    listener:registerScriptHandler(game.onTouchEnded, cc.Handler.EVENT_TOUCH_ENDED)
    listener:registerScriptHandler(game.onTouchEnded, cc.Handler.EVENT_TOUCH_CANCELLED)
    scene:getEventDispatcher():addEventListenerWithSceneGraphPriority(listener, scene)

    cc.Director:getInstance():replaceScene(scene)
end

-- A server that closes the connection leaves no error behind: the socket
-- just stops being there, so it is looked at a few times a second.
local watchEntry = nil

local function stopWatching()
    if watchEntry then
        cc.Director:getInstance():getScheduler():unscheduleScriptEntry(watchEntry)
        watchEntry = nil
    end
end

local function watchConnection()
    stopWatching()
    watchEntry = cc.Director:getInstance():getScheduler():scheduleScriptFunc(function()
        if state.connected and not cc.SocketManager:getInstance():checkSocket() then
            game.connectionLost("the server closed the connection")
        end
    end, 0.25, false)
end

function game.connect()
    local servers = state.servers
    print(string.format("demo: connecting to %s:%d", servers.host, servers.port))
    panel.say("world", string.format("Connecting to <font color='0x80d0ff'>%s:%d</font>", servers.host, servers.port))
    local sockets = cc.SocketManager:getInstance()
    sockets:startSocketAsync(servers.host, servers.port, function(connected)
        if not connected then
            game.connectionLost("the game server did not answer")
            return
        end
        state.connected = true
        -- The heartbeat keeps the connection alive while nothing else is sent.
        sockets:setSendPing(true)
        watchConnection()
        print("demo: connected")
        panel.say("world", "Connected. Touch the ground to walk, a creature to select it.")
    end)
end

-- Shows what happened and a "reconnect" button in the middle of the screen.
function game.connectionLost(reason)
    state.connected = false
    stopWatching()
    if state.lostBox or not state.scene then
        return
    end
    local size = ui.designSize()
    local box = cc.LayerColor:create(cc.c4b(0, 0, 0, 150))
    local message = ui.label("Connection lost: " .. reason, 26, cc.c4b(255, 210, 160, 255))
    message:setPosition(cc.p(size.width / 2, size.height / 2 + 70))
    box:addChild(message)
    local button = ui.button("reconnect", 220, 56, game.reconnect)
    button:setPosition(cc.p(size.width / 2, size.height / 2))
    box:addChild(button)
    state.scene:addChild(box, 200)
    state.lostBox = box
    print("demo: connection lost")
end

function game.reconnect()
    if not state.lostBox then
        return
    end
    print("demo: reconnecting")
    state.lostBox = nil
    cc.SocketManager:getInstance():stopSocket()
    -- The server plays the session from the start: the old world goes.
    local ghosts = cc.GhostManager:getInstance()
    ghosts:remAllSkill()
    ghosts:remAllEffect()
    cc.NetClient:getInstance():remAllNetGhost()
    game.showWorld()
    game.connect()
end

-- Each frame of the world (the client raises it once the map exists).
function game.onFrame()
    if not state.entered then
        local map = cc.NetClient:getInstance():getMap()
        if map and cc.GhostManager:getInstance():getMainAvatar() then
            state.entered = true
            print("demo: entered map " .. map:MapID())
            panel.say("world", "You enter <font color='0xa0ff90'>" .. map:MapName() .. "</font>.")
        end
        return
    end
    if not state.shown then
        state.shown = true
        -- The frame's number lets a frame-time record (-frame-times) tell
        -- the world's frames from the loading ones.
        print("demo: world shown in frame " .. cc.Director:getInstance():getTotalFrames())
    end
    panel.update()
end

-- Touches: a ghost under the finger is selected, otherwise the own avatar
-- walks to the touched cell; dragging makes it follow the finger.
local touchStart = nil
local following = false

function game.onTouchBegan(touch)
    if not state.connected or not state.entered then
        return false
    end
    local point = touch:getLocation()
    touchStart, following = point, false
    local id = cc.GhostManager:getInstance():isTouchGhost(point)
    if id ~= 0 then
        game.select(id)
    else
        game.walkTo(point)
    end
    return true
end

function game.onTouchMoved(touch)
    local main = cc.GhostManager:getInstance():getMainAvatar()
    if not main or not touchStart then
        return
    end
    local point = touch:getLocation()
    if not following and math.abs(point.x - touchStart.x) + math.abs(point.y - touchStart.y) < 24 then
        return
    end
    following = true
    main:findingTouchMove(point)
end

function game.onTouchEnded(touch)
    local main = cc.GhostManager:getInstance():getMainAvatar()
    if following and main then
        main:findingTouchEnd(touch:getLocation())
    end
    touchStart, following = nil, false
end

function game.select(id)
    cc.GhostManager:getInstance():selectSomeOne(id)
    print("demo: selected " .. id)
    local name = ghostName(id) or "someone"
    panel.say("combat", "You look at <font color='0xffd070'>" .. name .. "</font>.")
end

function game.walkTo(point)
    local layer = ghostLayer()
    local main = cc.GhostManager:getInstance():getMainAvatar()
    if not layer or not main then
        print("demo: no world to walk in yet")
        return
    end
    local spot = layer:convertToNodeSpace(point)
    local cell = cc.NetClient:getInstance():pixesPosToLogicPos(spot.x, spot.y)
    local x, y = math.floor(cell.x), math.floor(cell.y)
    local map = cc.NetClient:getInstance():getMap()
    if x < 0 or y < 0 or not map or not map:posIsInMap(x, y) then
        print(string.format("demo: %d,%d is not on the map", x, y))
        return
    end
    print(string.format("demo: walk to %d,%d", x, y))
    -- Type 2 also accepts a blocked cell and stops beside it.
    main:startAutoMoveToPos(x, y, 2)
end

return game
