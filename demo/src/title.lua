-- The title screen: the emblem, the game's title, the servers of this run
-- and the "connect" button in the middle of the screen.

local config = require "src/config"
local ui = require "src/ui"

local title = {}

function title.show()
    local size = ui.designSize()
    local scene = cc.Scene:create()
    scene:addChild(cc.LayerColor:create(cc.c4b(24, 28, 40, 255)))

    local emblem = cc.Sprite:create("res/emblem.png")
    if emblem then
        emblem:setPosition(cc.p(size.width / 2, size.height / 2 + 170))
        scene:addChild(emblem)
    else
        print("demo: res/emblem.png could not be loaded")
    end

    local name = ui.label("Orvane of zeph2", 48)
    name:setPosition(cc.p(size.width / 2, size.height / 2 + 80))
    scene:addChild(name)

    local servers = config.servers()
    local line = "no game server configured"
    if servers then
        line = string.format("game server %s:%d, artwork from %s", servers.host, servers.port, servers.resourceUrl)
    end
    local serverLabel = ui.label(line, 18)
    serverLabel:setPosition(cc.p(size.width / 2, 40))
    scene:addChild(serverLabel)
    print("demo: " .. line)

    local connect = ui.button("connect", 220, 56, function()
        title.connect(servers)
    end)
    connect:setPosition(cc.p(size.width / 2, size.height / 2))
    scene:addChild(connect)

    local director = cc.Director:getInstance()
    if director:getRunningScene() then
        director:replaceScene(scene)
    else
        director:runWithScene(scene)
    end
    print("demo: title screen shown")

    if servers and servers.autoConnect then
        ui.nextFrame(function() title.connect(servers) end)
    end
end

-- Leaves the title screen for the game; only once.
function title.connect(servers)
    if title.leaving then
        return
    end
    if not servers then
        print("demo: there is no game server to connect to")
        return
    end
    title.leaving = true
    require("src/game").start(servers)
end

return title
