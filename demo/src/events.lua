-- The script events the game listens to. The client calls the global
-- function bound to an event id; the handlers pass the news on to the game
-- and the panel.

local game = require "src/game"
local panel = require "src/panel"

-- The demo's skills by their effect ids; the creatures' death effect (52000)
-- is the client's own and is told by event 31 instead.
local SKILL_NAMES = { [50100] = "a fireball", [50200] = "frost" }
local DEATH_EFFECT = 52000
local HEARTBEAT = 0x7600
local OWN_PLAYER = 999

local function nameOf(id)
    return game.ghostName(id) or ("#" .. tostring(id))
end

local function tagged(name, hex)
    return string.format("<font color='%s'>%s</font>", hex, name)
end

-- 3: a socket error (a Winsock-style code): the connect under way failed
-- or the connection broke.
function demo_on_socket_error(code)
    game.socketError(code)
    return 0
end

-- 4: a message the client does not read itself; logged once per code.
local unknownCodes = {}
function demo_on_net_message(code, msg)
    code = code % 65536
    if code == HEARTBEAT or unknownCodes[code] then
        return 0
    end
    unknownCodes[code] = true
    print(string.format("demo: no handler for message 0x%04X", code))
    return 0
end

-- 6: the own avatar (or another player) starts a walk or run step; the
-- client raises it whether or not a script listens, so it is bound.
function demo_on_step(state)
    return 0
end

-- 14: every frame of the world.
function demo_on_frame(scene)
    game.onFrame()
end

-- 16: the own avatar was hurt.
function demo_on_own_injury(attackerId)
    panel.say("combat", tagged(nameOf(attackerId), "0xff7060") .. " hits you.")
end

-- 22: auto-move reached its target.
function demo_on_target_reached(x, y)
    print(string.format("demo: arrived at %d,%d", x, y))
end

-- 33: auto-move started (1, x, y) or ended (0).
function demo_on_auto_move(on, x, y)
    if on == 0 then
        print("demo: auto-move ended")
    end
end

-- 30: the server removed a ghost from the world.
function demo_on_ghost_removed(id)
    print("demo: ghost " .. tostring(id) .. " removed")
end

-- 31: an avatar is gone: its death played out, or it left the view.
function demo_on_avatar_gone(id)
    local record = cc.NetClient:getInstance():getGhostByID(id)
    if record and (record:NetAttr(26) or tonumber(record:NetAttr(12)) == 0) then
        print("demo: ghost " .. tostring(id) .. " died")
        panel.say("combat", tagged(nameOf(id), "0xffd070") .. " is defeated.")
    end
end

-- 15: a ghost was selected (1), or the selection left it (0): a ring on
-- the ground under the selected one.
local SELECTION_MARK = "demo_selected"
function demo_on_select(selected, ghost)
    local root = ghost and ghost:getSprite()
    if not root then
        return 0
    end
    local mark = root:getChildByName(SELECTION_MARK)
    if selected == 1 and not mark then
        mark = cc.Sprite:create("ui/selected.png")
        if mark then
            mark:setName(SELECTION_MARK)
            -- The centre of the ghost's cell, under its shadow.
            mark:setPosition(cc.p(24, -16))
            root:addChild(mark, -11)
        end
    elseif selected ~= 1 and mark then
        mark:removeFromParent()
    end
    return 0
end

-- 34: a skill was cast.
function demo_on_cast(ownerId, kind, effectId)
    if effectId == DEATH_EFFECT then
        return 0
    end
    local what = SKILL_NAMES[effectId] or ("an unknown skill (effect " .. tostring(effectId) .. ")")
    local who = ownerId == 0 and "Someone" or nameOf(ownerId)
    panel.say("combat", tagged(who, "0x90d0ff") .. " casts " .. tagged(what, "0xffa040") .. ".")
end

-- 39: a buff came or went.
function demo_on_buff(sourceId, buffId)
    local client = cc.NetClient:getInstance()
    local def = client:getBuffDef(buffId)
    local name = def.name or ("buff " .. tostring(buffId))
    local on = client:isNetBuff(sourceId, buffId)
    panel.say("combat", tagged(name, "0xc0a0ff") .. (on and " surrounds " or " leaves ") .. nameOf(sourceId) .. ".")
end

local bindings = {
    [3] = "demo_on_socket_error",
    [4] = "demo_on_net_message",
    [6] = "demo_on_step",
    [14] = "demo_on_frame",
    [15] = "demo_on_select",
    [16] = "demo_on_own_injury",
    [22] = "demo_on_target_reached",
    [30] = "demo_on_ghost_removed",
    [31] = "demo_on_avatar_gone",
    [33] = "demo_on_auto_move",
    [34] = "demo_on_cast",
    [39] = "demo_on_buff",
}
for id, name in pairs(bindings) do
    cc.LuaEventListener:addLuaEventListener(id, name)
end
