-- The panel over the world: the own name and HP bar at the top left, and at
-- the bottom a tab group choosing which messages the message line shows.
-- A new message is typed out by a typewriter label, then shown as rich text
-- in its colours.

local richtext = require "src/richtext"
local ui = require "src/ui"

local panel = {}

local TABS = { "all", "combat", "world" }
local FONT_SIZE = 18
local LINE_X, LINE_Y = 24, 24
local TYPE_TAG = 7

local KEPT = 30 -- messages each tab keeps

local view = nil -- the widgets of the current scene
local tab = "all"
-- Each tab's latest messages, oldest first: a burst of combat must not push
-- the last world message out of the "world" tab.
local messages = { all = {}, combat = {}, world = {} }

local function accepts(kind)
    return tab == "all" or tab == kind
end

local function keep(list, html)
    list[#list + 1] = html
    if #list > KEPT then
        table.remove(list, 1)
    end
end

-- Puts html on the message line; typed first when asked.
local function show(html, typed)
    if not view then
        return
    end
    if view.line then
        view.line:removeFromParent()
        view.line = nil
    end
    view.root:stopActionByTag(TYPE_TAG)
    local function settle()
        view.typer:setVisible(false)
        view.line = richtext.line(html, FONT_SIZE)
        view.line:setPosition(cc.p(LINE_X, LINE_Y))
        view.root:addChild(view.line)
    end
    if not typed then
        settle()
        return
    end
    local plain = richtext.plain(html)
    local ms = math.min(1200, 25 * #plain)
    view.typer:setVisible(true)
    view.typer:setTextTyper(plain, FONT_SIZE, cc.c3b(255, 255, 255))
    view.typer:runScheduler(ms)
    local wait = cc.Sequence:create(cc.DelayTime:create(ms / 1000 + 0.3), cc.CallFunc:create(settle))
    wait:setTag(TYPE_TAG)
    view.root:runAction(wait)
end

local function onTab(button)
    local chosen = button and button:getName() or ""
    if chosen == "" then
        print("demo: a tab without a name was touched")
        return
    end
    tab = chosen
    print("demo: message tab " .. tab)
    local list = messages[tab] or {}
    show(list[#list] or "", false)
end

-- Builds the panel on a fresh world scene.
function panel.attach(scene)
    local size = ui.designSize()
    local root = cc.Layer:create()
    scene:addChild(root, 100)
    view = { root = root }

    -- The own HP: a bar on a dark plate, the numbers beside it.
    local plate = cc.LayerColor:create(cc.c4b(0, 0, 0, 140), 300, 56)
    plate:setPosition(cc.p(12, size.height - 68))
    root:addChild(plate)
    view.name = ui.label("", 18)
    view.name:setAnchorPoint(cc.p(0, 0.5))
    view.name:setPosition(cc.p(12, 40))
    plate:addChild(view.name)
    view.hp = ccui.LoadingBar:create("picicon/blood_me.png", 100)
    view.hp:ignoreContentAdaptWithSize(false)
    view.hp:setContentSize(cc.size(200, 12))
    view.hp:setAnchorPoint(cc.p(0, 0.5))
    view.hp:setPosition(cc.p(12, 16))
    plate:addChild(view.hp)
    view.hpText = ui.label("", 14)
    view.hpText:setAnchorPoint(cc.p(0, 0.5))
    view.hpText:setPosition(cc.p(222, 16))
    plate:addChild(view.hpText)

    -- The message bar: tabs on the left above the line.
    local bar = cc.LayerColor:create(cc.c4b(0, 0, 0, 140), size.width, 84)
    root:addChild(bar)
    local tabs = cc.GuiTabGroup:create()
    tabs:setTextColor("0xb0a090", "0xffe0a0")
    for i, name in ipairs(TABS) do
        local button = ui.button(name, 96, 28)
        button:setName(name)
        button:setPosition(cc.p(LINE_X + 48 + (i - 1) * 104, 62))
        tabs:addChild(button)
    end
    tabs:addTabEventListener(onTab)
    root:addChild(tabs)

    view.typer = cc.GuiTextTyper:create(size.width - 2 * LINE_X, 30, FONT_SIZE)
    view.typer:setPosition(cc.p(LINE_X, LINE_Y + 11))
    view.typer:setVisible(false)
    root:addChild(view.typer)

    local list = messages[tab] or {}
    if #list > 0 then
        show(list[#list], false)
    end
end

-- A message for the line: kind "combat" or "world", text with font tags.
function panel.say(kind, html)
    keep(messages.all, html)
    if messages[kind] then
        keep(messages[kind], html)
    end
    if accepts(kind) then
        show(html, true)
    end
end

-- The own name and HP, each frame.
function panel.update()
    if not view then
        return
    end
    local me = cc.NetClient:getInstance():getMainGhost()
    if not me then
        return
    end
    local hp, maxHp = tonumber(me:NetAttr(12)) or 0, tonumber(me:NetAttr(13)) or 0
    local name = me:NetAttr(33)
    name = type(name) == "string" and name or ""
    -- Labels are laid out again on every change: only real changes go in.
    if name ~= view.shownName then
        view.shownName = name
        view.name:setString(name)
    end
    if hp ~= view.shownHp or maxHp ~= view.shownMaxHp then
        view.shownHp, view.shownMaxHp = hp, maxHp
        view.hp:setPercent(maxHp > 0 and math.max(0, math.min(100, 100 * hp / maxHp)) or 0)
        view.hpText:setString(string.format("%d / %d", hp, maxHp))
    end
end

return panel
