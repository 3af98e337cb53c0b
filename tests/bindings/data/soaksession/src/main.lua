-- A small game project for the scripted session of src/session.lua. The
-- game server comes from servers.plist in the writable folder (gameHost,
-- gamePort), as scripts/run hands it over. Optional keys:
--   artworkPath     a folder searched for the artwork (the demo's res/);
--                   its frame tables are loaded when it holds them
--   sessionSeconds  plays the long form for that much game time and leaves
--                   the client running; without it the short form plays and
--                   the client ends when it is over
local session = require "src/session"

local files = cc.FileUtils:getInstance()
local serversFile = files:getWritablePath() .. "servers.plist"
local config = files:isFileExist(serversFile) and files:getValueMapFromFile(serversFile) or {}
if not (config.gameHost and config.gamePort) then
    print("soak: no game server in " .. serversFile)
    cc.Director:getInstance():endToLua()
    return
end

if config.artworkPath then
    files:addSearchPath(config.artworkPath, true)
    if files:isFileExist("biz/cloth.bin") then
        local bins = cc.BinManager:getInstance()
        bins:loadBiz(0, "biz/cloth.bin")
        bins:loadBiz(4, "biz/effect.bin")
    end
end

session.start({
    host = config.gameHost,
    port = config.gamePort,
    seconds = config.sessionSeconds,
    onEnd = function()
        if not config.sessionSeconds then cc.Director:getInstance():endToLua() end
    end,
})
