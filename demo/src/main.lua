-- The demo's title screen: the emblem and the game's title on a dark scene.

local director = cc.Director:getInstance()
local size = director:getOpenGLView():getDesignResolutionSize()

local scene = cc.Scene:create()
scene:addChild(cc.LayerColor:create(cc.c4b(24, 28, 40, 255)))

local emblem = cc.Sprite:create("res/emblem.png")
if emblem then
    emblem:setPosition(cc.p(size.width / 2, size.height / 2 + 40))
    scene:addChild(emblem)
else
    print("demo: res/emblem.png could not be loaded")
end

local title = cc.Label:createWithSystemFont("Orvane of zeph2", "", 48)
title:setPosition(cc.p(size.width / 2, size.height / 2 - 80))
scene:addChild(title)

if director:getRunningScene() then
    director:replaceScene(scene)
else
    director:runWithScene(scene)
end
print("demo: title screen shown")
