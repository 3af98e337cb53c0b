-- The functions the client calls by fixed name while it draws the world.
-- They are globals because the client looks them up by name; each returns
-- a number (the client reads the first result as an integer).

local ui = require "src/ui"

local GHOST_NAME = 33
local GHOST_TYPE = 1
local TYPE_OWN_PLAYER = 999
local TYPE_MONSTER = 502
-- Heights of the name holder above the avatar's cell corner. The client
-- puts a player's holder at y -6 and a non-player character's at 0, which
-- is at the feet of these figures (about 80 pixels tall, the blood bar at
-- 59 just over the head); each name is lifted above the head: a player's
-- over the blood bar, a non-player character's (its label stands on the
-- holder) over its hat, a creature's between its bar and its body.
local PLAYER_NAME_Y = 74
local NPC_NAME_Y = 72
local MONSTER_NAME_Y = 46

local function ghost(id)
    return cc.NetClient:getInstance():getGhostByID(id)
end

-- A child label of a holder made once and found again by its name.
local function childLabel(holder, name, size, color)
    local label = holder:getChildByName(name)
    if not label then
        label = ui.label("", size, color)
        label:setName(name)
        holder:addChild(label)
    end
    return label
end

-- Items on the ground: the client leaves the text of their label to us.
function set_item_name(id, label)
    local record = ghost(id)
    if not record or not label then
        print("demo: set_item_name without the item " .. tostring(id) .. " or its label")
        return 0
    end
    local name = record:NetAttr(GHOST_NAME)
    label:setString(type(name) == "string" and name or "item")
    label:setTextColor(cc.c4b(255, 230, 120, 255))
    return 0
end

-- An effect reached the frame of its sound: play it through the audio
-- engine (the name comes from the sound table, the file lies in sound/).
function play_effect_sound(name, frame, ownerId)
    if type(name) ~= "string" or name == "" then
        return 0
    end
    ccexp.AudioEngine:play2d("sound/" .. name, false, 0.6)
    return 0
end

-- The count-down over a dead avatar.
function set_relive_time(seconds, label)
    if label then
        label:setString(string.format("back in %d s", seconds))
    end
    return 0
end

-- The name label is the client's; a creature's name is lifted from its
-- body to just under its blood bar, so both read above the creature.
function show_ghost_name(id, holder, name)
    local record = ghost(id)
    if holder and record and record:NetAttr(GHOST_TYPE) == TYPE_MONSTER then
        holder:setPositionY(MONSTER_NAME_Y)
    end
    return 0
end

-- Monsters have no titles in this demo.
function show_monster_title(id, holder)
    return 0
end

-- A player's title above the name: the own one is "the Wanderer".
function show_player_title(id, holder)
    local record = ghost(id)
    if not record or not holder then
        print("demo: show_player_title without the player " .. tostring(id))
        return 0
    end
    holder:setPositionY(PLAYER_NAME_Y)
    if record:NetAttr(GHOST_TYPE) == TYPE_OWN_PLAYER then
        local title = childLabel(holder, "demo_title", 16, cc.c4b(150, 210, 255, 255))
        title:setString("the Wanderer")
        title:setPosition(cc.p(0, 22))
    end
    return 0
end

-- A non-player character with flags (something to say) wears a mark.
function show_npc_flags(flags, holder, name)
    if not holder then
        return 0
    end
    holder:setPositionY(NPC_NAME_Y)
    local mark = childLabel(holder, "demo_flags", 22, cc.c4b(255, 220, 60, 255))
    mark:setString(flags ~= 0 and "!" or "")
    mark:setPosition(cc.p(0, 24))
    return 0
end

-- A second bar (shields and the like) does not exist in this demo.
function show_ghost_vesk_hp(id, holder, hp)
    return 0
end

-- The blood bar stays where the client put it, above the head.
function set_blood_pos(y, background, id)
    return 0
end

-- Touches hit a ghost's box; no look asks for pixel-exact touches.
function check_touch_pos(type, body)
    return 0
end

-- Asked only for looks that want pixel-exact touches: a touch inside the
-- body's picture counts.
function handleTouchPixels(body, x, y)
    return 1
end
