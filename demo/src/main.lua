-- The demo's title screen: a label and the emblem on a dark scene. It uses
-- only the script classes that exist; what is missing is skipped with a note.

local function note(text)
    print("demo: " .. text)
end

local director = cc.Director:getInstance()
local view = director:getOpenGLView()
local size = view and view:getDesignResolutionSize() or { width = 1136, height = 640 }

local scene = cc.Scene:create()

if cc.LayerColor then
    scene:addChild(cc.LayerColor:create(cc.c4b(24, 28, 40, 255)))
end

if cc.Sprite then
    local emblem = cc.Sprite:create("res/emblem.png")
    if emblem then
        emblem:setPosition(cc.p(size.width / 2, size.height / 2 + 40))
        scene:addChild(emblem)
    else
        note("res/emblem.png could not be loaded")
    end
else
    note("cc.Sprite is not available yet")
end

if cc.Label then
    local title = cc.Label:createWithSystemFont("Orvane of zeph2", "", 48)
    if title then
        title:setPosition(cc.p(size.width / 2, size.height / 2 - 80))
        scene:addChild(title)
    end
else
    note("cc.Label is not available yet")
end

if director:getRunningScene() then
    director:replaceScene(scene)
else
    director:runWithScene(scene)
end
note("title screen shown")
