-- A small first screen, written the way this engine family's game scripts are.
local director = cc.Director:getInstance()
local scheduler = director:getScheduler()
local dispatcher = director:getEventDispatcher()
local visible = director:getVisibleSize()
local origin = director:getVisibleOrigin()

GameLog = {}
local function say(text) GameLog[#GameLog + 1] = text end

local scene = cc.Scene:create()
local layer = cc.Layer:create()
scene:addChild(layer)

local title = cc.Label:createWithTTF("Hello", "fonts/arial.ttf", 24)
title:setPosition(cc.p(origin.x + visible.width / 2, origin.y + visible.height - 40))
layer:addChild(title, 1, 100)

local hero = cc.Node:create()
hero:setContentSize(cc.size(40, 40))
hero:setAnchorPoint(cc.p(0.5, 0.5))
hero:setPosition(visible.width / 2, visible.height / 2)
layer:addChild(hero, 2)

local function onTouchBegan(touch, event)
    local p = touch:getLocation()
    say(string.format("touch %d,%d", p.x, p.y))
    return true
end

local function onTouchEnded(touch, event)
    local target = touch:getLocation()
    hero:stopAllActions()
    hero:runAction(cc.Sequence:create(
        cc.MoveTo:create(0.5, cc.p(target.x, target.y)),
        cc.CallFunc:create(function(sender)
            say("arrived")
            local e = cc.EventCustom:new("hero_arrived")
            e._usedata = { x = sender:getPositionX() }
            dispatcher:dispatchEvent(e)
        end)))
end

local listener = cc.EventListenerTouchOneByOne:create()
listener:setSwallowTouches(true)
listener:registerScriptHandler(onTouchBegan, cc.Handler.EVENT_TOUCH_BEGAN)
listener:registerScriptHandler(onTouchEnded, cc.Handler.EVENT_TOUCH_ENDED)
dispatcher:addEventListenerWithSceneGraphPriority(listener, layer)

local arrived = cc.EventListenerCustom:create("hero_arrived", function(event)
    say("event " .. math.floor(event._usedata.x))
    title:setString("Arrived")
end)
dispatcher:addEventListenerWithFixedPriority(arrived, 1)

local ticks, entry = 0, nil
entry = scheduler:scheduleScriptFunc(function(dt)
    ticks = ticks + 1
    if ticks == 3 then
        say("tick 3")
        scheduler:unscheduleScriptEntry(entry)
    end
end, 0.1, false)

if director:getRunningScene() then
    director:replaceScene(scene)
else
    director:runWithScene(scene)
end
