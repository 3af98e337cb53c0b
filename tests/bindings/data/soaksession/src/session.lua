-- The scripted game session, through the registered classes only. It puts
-- the game scene up, connects to the game server and waits until the map and
-- the own avatar are in; from then on it ticks once a second of game time:
--   walk    one cell east, next time back west, whenever the server has
--           acknowledged every request so far
-- and, in the long form, also
--   markup  a new HtmlParser reads a line of rich text and every node of it
--           (then the collector takes it)
--   tabs    every 10 s the tab panel at (100..300, 100) is built anew with a
--           fresh tab listener; touches on it come from outside
--   effects every 2 s a fireball (kind 12) from the beetle at the slime, a
--           script-made effect handed to the ghost manager and removed again
--           3 s later, and one left to the collector; the last 10 s of every
--           half minute cast nothing, so at each half minute no effect of the
--           session should be left (artwork loads on real threads, so how
--           long an effect plays is not fixed in game time)
-- The global `soak` shows how far it got; while `soak.hold` is set the ticks
-- do nothing (someone is taking samples). The short form ends after
-- SHORT_WALKS acknowledged steps.
local M = {}

local SHORT_WALKS = 3
local FIREBALL, FROST_PATCH, LIGHT_COLUMN = 50100, 50201, 40001
-- The demo's slime and beetle: the session's opening puts them near the
-- own role and nothing moves them, so a fireball between them always flies
-- the same way, wherever the own avatar has walked to.
local SLIME, BEETLE = 2000001, 2000002
local EAST, WEST = 2, 6
local MARKUP = "<font color='#ffcc00' size=20>Aster</font> finds <b>3</b> <a href='item:101'>potions</a>"
    .. " and <img src='picicon/00101.png' width=24 height=24/> a sword<br/>"

soak = {
    second = 0, entered = false, done = false, failure = nil,
    walksSent = 0, walksAcked = 0, markupNodes = 0, tabsChosen = 0, panelsBuilt = 0,
    skillsCast = 0, effectsAdded = 0, effectsRemoved = 0, effectsDropped = 0,
}

local director = cc.Director:getInstance()
local scheduler = director:getScheduler()
local client = cc.NetClient:getInstance()
local ghosts = cc.GhostManager:getInstance()
local scene, panel
local entries = {}
local listed = {} -- effects handed to the ghost manager, with the second they go

-- The functions the client calls by name, as a game's scripts define them;
-- here they only count their calls. Event 6 (a player avatar moves) is
-- raised whether it is registered or not.
soak.hooks = {}
for _, name in ipairs({"check_touch_pos", "handleTouchPixels", "play_effect_sound", "set_blood_pos",
    "set_item_name", "set_relive_time", "show_ghost_name", "show_ghost_vesk_hp", "show_monster_title",
    "show_npc_flags", "show_player_title", "on_player_move"}) do
    _G[name] = function()
        soak.hooks[name] = (soak.hooks[name] or 0) + 1
        return 0
    end
end
cc.LuaEventListener:addLuaEventListener(6, "on_player_move")

local function fail(why)
    soak.failure = soak.failure or why
    print("soak: failed: " .. why)
end

local function every(seconds, fn)
    entries[#entries + 1] = scheduler:scheduleScriptFunc(fn, seconds, false)
end

local function stopAll()
    for _, entry in ipairs(entries) do scheduler:unscheduleScriptEntry(entry) end
    entries = {}
end

local function walk()
    local sent, acked = client:getClientAttr(5), client:getClientAttr(6)
    if acked > soak.walksAcked then
        soak.walksAcked = acked
        print(string.format("soak: walk %d acknowledged at %d,%d", acked, client:getClientAttr(2),
            client:getClientAttr(3)))
    end
    if sent ~= acked then return end
    local avatar = ghosts:getMainAvatar()
    if not avatar then return fail("the own avatar is gone") end
    if avatar:actionWalk(soak.walksSent % 2 == 0 and EAST or WEST) > 0 then soak.walksSent = soak.walksSent + 1 end
end

local function parseMarkup()
    local parser = cc.HtmlParser:new():parseHtml(MARKUP)
    local count = parser:getHtmlNodeCount()
    local seen = 0
    for i = 0, count - 1 do
        local node = parser:getHtmlNode(i)
        if node:getTagName() == "font" and node:getAttributeCount() > 0
            and cc.HtmlParser:getAttributeIntValue(node, "size") ~= 20 then
            fail("the font size was not read")
        end
        if node:getText() ~= nil then seen = seen + 1 end
    end
    if seen ~= count then fail("a markup node without text") end
    soak.markupNodes = soak.markupNodes + count
end

local function buildPanel()
    if panel then panel:removeFromParent() end
    panel = cc.GuiTabGroup:create()
    for i = 1, 3 do
        local tab = ccui.Button:create()
        tab:ignoreContentAdaptWithSize(false)
        tab:setContentSize(80, 40)
        tab:setPosition(i * 100, 100)
        tab:setTitleText("tab " .. i)
        panel:addChild(tab)
    end
    panel:setTextColor("0xA08060", "0xFFE0A0")
    panel:addTabEventListener(function(tab)
        if tolua.type(tab) ~= "ccui.Button" then fail("a tab arrived as " .. tolua.type(tab)) end
        soak.tabsChosen = soak.tabsChosen + 1
    end)
    scene:addChild(panel, 100)
    soak.panelsBuilt = soak.panelsBuilt + 1
end

local function castEffects()
    local target = client:getGhostByID(SLIME)
    if not target or not client:getGhostByID(BEETLE) then return fail("the slime or the beetle is missing") end
    local x, y = target:NetAttr(7), target:NetAttr(8)
    ghosts:castSkill(BEETLE, 12, FIREBALL, SLIME, EAST, x, y)
    soak.skillsCast = soak.skillsCast + 1

    local patch = cc.PixesEffect:new(FROST_PATCH, BEETLE)
    patch:setMapPosition(0, x, y)
    ghosts:addEffect(patch)
    listed[#listed + 1] = {effect = patch, leaves = soak.second + 3}
    soak.effectsAdded = soak.effectsAdded + 1

    cc.PixesEffect:new(LIGHT_COLUMN, BEETLE):setMapPosition(0, x, y)
    soak.effectsDropped = soak.effectsDropped + 1
end

local function removeDueEffects()
    local kept = {}
    for _, e in ipairs(listed) do
        if e.leaves <= soak.second then
            if ghosts:findEffect(e.effect) < 0 then fail("a listed effect was not found") end
            ghosts:remEffect(e.effect)
            if not tolua.isnull(e.effect) then fail("a removed effect kept its object") end
            soak.effectsRemoved = soak.effectsRemoved + 1
        else
            kept[#kept + 1] = e
        end
    end
    listed = kept
end

-- The short form stops its tick and disconnects; the long form keeps both,
-- so whoever samples at its end sees the session as it was while it played.
local function finish(options, text)
    print("soak: " .. text)
    soak.done = true
    if not options.seconds then
        stopAll()
        cc.SocketManager:getInstance():stopSocket()
    end
    options.onEnd()
end

local function play(options)
    local long = options.seconds ~= nil
    if long then buildPanel() end
    every(1, function()
        if soak.done or soak.hold then return end
        soak.second = soak.second + 1
        walk()
        if soak.failure then return finish(options, "ended by a failure") end
        if not long then
            if soak.walksAcked >= SHORT_WALKS then
                finish(options, string.format("short session done: %d walks acknowledged", soak.walksAcked))
            end
            return
        end
        parseMarkup()
        if soak.second % 10 == 0 then buildPanel() end
        removeDueEffects()
        local phase = soak.second % 30
        if phase % 2 == 0 and phase > 0 and phase <= 20 then castEffects() end
        if soak.second >= options.seconds then
            finish(options, string.format("session of %d s done: %d walks acknowledged, %d tabs chosen, "
                .. "%d skills cast", soak.second, soak.walksAcked, soak.tabsChosen, soak.skillsCast))
        end
    end)
end

-- options: host, port, seconds (nil: the short form), onEnd.
function M.start(options)
    scene = cc.SceneGame:create()
    if director:getRunningScene() then
        director:replaceScene(scene)
    else
        director:runWithScene(scene)
    end
    function onSocketError(code) fail("socket error " .. code) end
    cc.LuaEventListener:addLuaEventListener(3, "onSocketError")

    cc.SocketManager:getInstance():startSocketAsync(options.host, options.port, function(ok)
        if not ok then
            fail("no connection to " .. options.host .. ":" .. options.port)
            return finish(options, "ended by a failure")
        end
        print(string.format("soak: connected to %s:%d", options.host, options.port))
        local waiting
        waiting = scheduler:scheduleScriptFunc(function()
            local map, avatar = client:getMap(), ghosts:getMainAvatar()
            if not (map and avatar) then return end
            scheduler:unscheduleScriptEntry(waiting)
            soak.entered = true
            print(string.format("soak: entered map %s at %d,%d", map:MapID(), avatar:getLogicX(), avatar:getLogicY()))
            play(options)
        end, 0.1, false)
    end)
end

return M
