-- The demo's title screen: the emblem and the game's title on a dark scene,
-- and the servers scripts/run started for this run, if any.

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

-- scripts/run writes servers.plist into the writable folder: the loopback
-- game server's gameHost and gamePort, and the resourceUrl artwork is
-- fetched from. A project started without it simply has no servers.
local files = cc.FileUtils:getInstance()
local serversFile = files:getWritablePath() .. "servers.plist"
local servers = files:isFileExist(serversFile) and files:getValueMapFromFile(serversFile) or {}
if servers.gameHost and servers.gamePort then
    local line = string.format("game server %s:%d, artwork from %s", servers.gameHost, servers.gamePort,
        servers.resourceUrl or "nowhere")
    local label = cc.Label:createWithSystemFont(line, "", 18)
    label:setPosition(cc.p(size.width / 2, 40))
    scene:addChild(label)
    print("demo: " .. line)
end

if director:getRunningScene() then
    director:replaceScene(scene)
else
    director:runWithScene(scene)
end
print("demo: title screen shown")
