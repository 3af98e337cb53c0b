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
    connecting = false, -- a connect is under way
    connectError = nil, -- the socket error the connect under way met
    lostBox = nil, -- the message and "reconnect" over the world
    lostMessage = nil,
    lostButton = nil,
    tablesLoaded = false,
    mapWait = 0, -- seconds the own avatar has waited for its map
    mapNote = nil, -- the line over the world while there is no map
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

-- A touch arrives in view coordinates; the map's functions want map pixels
-- (x from the map's left edge, y up from its bottom edge). The ghost layer
-- is the map scrolled into the view, so it converts the point.
local function mapPoint(viewPoint)
    local layer = ghostLayer()
    return layer and layer:convertToNodeSpace(viewPoint)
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
    game.watchMap()
end

-- Without a current map the ghost layer is not scrolled, and the ghosts and
-- their names would pile up in the view's bottom-left corner: the layer is
-- hidden until a map is there. Once the own avatar waits for it, the screen
-- says so; when it has not come after MAP_WAIT_S, it says the map could not
-- be had (the client logs the address and the reason).
local MAP_WAIT_S = 5
local mapEntry = nil

local function setMapNote(text)
    if text and not state.mapNote and state.scene then
        local size = ui.designSize()
        state.mapNote = ui.screenText(24, cc.c4b(255, 230, 170, 255))
        state.mapNote:setPosition(cc.p(size.width / 2, size.height / 2))
        state.scene:addChild(state.mapNote, 150)
    end
    if not state.mapNote then
        return
    end
    if not text then
        state.mapNote:removeFromParent()
        state.mapNote = nil
        return
    end
    if state.mapNote:getString() ~= text then
        state.mapNote:setString(text)
        print("demo: " .. text)
    end
end

local function checkMap(dt)
    local layer = ghostLayer()
    if not layer then
        return
    end
    local hasMap = cc.NetClient:getInstance():getMap() ~= nil
    if layer:isVisible() ~= hasMap then
        layer:setVisible(hasMap)
    end
    if hasMap or not cc.GhostManager:getInstance():getMainAvatar() then
        state.mapWait = 0
        setMapNote(nil)
        return
    end
    state.mapWait = state.mapWait + dt
    if state.mapWait < MAP_WAIT_S then
        setMapNote("Loading the map ...")
    else
        setMapNote("The map could not be loaded: it is not in the project folder and the artwork server "
            .. "did not send it. The log says why.")
    end
end

function game.watchMap()
    local scheduler = cc.Director:getInstance():getScheduler()
    if mapEntry then
        scheduler:unscheduleScriptEntry(mapEntry)
    end
    mapEntry = scheduler:scheduleScriptFunc(checkMap, 0, false)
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
            game.showLost("Connection lost: the server closed the connection")
        end
    end, 0.25, false)
end

-- What a socket error code (Winsock numbering) means to the player.
local SOCKET_ERRORS = {
    [10051] = "the network is unreachable",
    [10053] = "the connection was aborted",
    [10054] = "the server reset the connection",
    [10060] = "the game server did not answer in time",
    [10061] = "the game server refused the connection; is it running?",
    [10065] = "the host is unreachable",
    [11001] = "the host name is not known",
}

function game.socketErrorText(code)
    return SOCKET_ERRORS[code] or ("socket error " .. tostring(code))
end

-- A connect is given up after five seconds; one that fails well before had
-- its answer at once, and a refusal is what such a quick answer says.
local CONNECT_TIMEOUT_S = 5

local function connectFailure(started)
    if state.connectError then
        return game.socketErrorText(state.connectError)
    end
    if os.time() - started < CONNECT_TIMEOUT_S - 2 then
        return game.socketErrorText(10061)
    end
    return game.socketErrorText(10060)
end

-- The world of an earlier connection goes once a new one stands: the server
-- plays the session from the start.
local function clearWorld()
    local ghosts = cc.GhostManager:getInstance()
    ghosts:remAllSkill()
    ghosts:remAllEffect()
    cc.NetClient:getInstance():remAllNetGhost()
    state.entered, state.shown = false, false
end

function game.connect()
    local servers = state.servers
    local address = string.format("%s:%d", servers.host, servers.port)
    print("demo: connecting to " .. address)
    panel.say("world", "Connecting to <font color='0x80d0ff'>" .. address .. "</font>")
    state.connecting, state.connectError = true, nil
    local started = os.time()
    local sockets = cc.SocketManager:getInstance()
    sockets:startSocketAsync(servers.host, servers.port, function(connected)
        state.connecting = false
        if not connected then
            game.showLost("Cannot connect to " .. address .. ": " .. connectFailure(started))
            return
        end
        if state.lostBox then
            state.lostBox:removeFromParent()
            state.lostBox = nil
            clearWorld()
        end
        state.connected = true
        -- The heartbeat keeps the connection alive while nothing else is sent.
        sockets:setSendPing(true)
        watchConnection()
        print("demo: connected")
        panel.say("world", "Connected. Touch the ground to walk, a creature to select it.")
    end)
end

-- A socket error: while connecting it says why the connect fails (its
-- completion follows); otherwise the connection is gone.
function game.socketError(code)
    if state.connecting then
        state.connectError = code
        return
    end
    game.showLost("Connection lost: " .. game.socketErrorText(code))
end

-- Says what happened over the dimmed world, with a "reconnect" button in
-- the middle of the screen; the world and the panel stay as they were.
function game.showLost(headline)
    state.connected = false
    stopWatching()
    print("demo: connection lost (" .. headline .. ")")
    -- The message line keeps it too, in place of "Connecting to ...".
    panel.say("world", "<font color='0xffd2a0'>" .. headline .. "</font>")
    if not state.scene then
        return
    end
    if not state.lostBox then
        local size = ui.designSize()
        local box = cc.LayerColor:create(cc.c4b(0, 0, 0, 150))
        -- A long reason wraps, growing upward from above the button.
        state.lostMessage = ui.screenText(26, cc.c4b(255, 210, 160, 255))
        state.lostMessage:setAnchorPoint(cc.p(0.5, 0))
        state.lostMessage:setPosition(cc.p(size.width / 2, size.height / 2 + 44))
        box:addChild(state.lostMessage)
        state.lostButton = ui.button("reconnect", 220, 56, game.reconnect)
        state.lostButton:setPosition(cc.p(size.width / 2, size.height / 2))
        box:addChild(state.lostButton)
        state.scene:addChild(box, 200)
        state.lostBox = box
    end
    state.lostMessage:setString(headline)
    state.lostButton:setVisible(true)
    state.lostButton:setEnabled(true)
end

function game.reconnect()
    if not state.lostBox or state.connecting then
        return
    end
    print("demo: reconnecting")
    local servers = state.servers
    state.lostMessage:setString(string.format("Reconnecting to %s:%d ...", servers.host, servers.port))
    state.lostButton:setVisible(false)
    state.lostButton:setEnabled(false)
    cc.SocketManager:getInstance():stopSocket()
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
    local spot = mapPoint(point)
    if not spot then
        return
    end
    following = true
    -- Following keeps the pointer's place in the view: as the view scrolls
    -- with the avatar, the client moves the target with it.
    main:findingTouchMove(spot)
end

function game.onTouchEnded(touch)
    local main = cc.GhostManager:getInstance():getMainAvatar()
    if following and main then
        -- Ends following whatever the point; it is given in map pixels too.
        main:findingTouchEnd(mapPoint(touch:getLocation()) or cc.p(0, 0))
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
    local spot = mapPoint(point)
    local main = cc.GhostManager:getInstance():getMainAvatar()
    if not spot or not main then
        print("demo: no world to walk in yet")
        return
    end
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
