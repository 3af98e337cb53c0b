-- The launch configuration of this run: scripts/run writes servers.plist
-- into the writable folder with the loopback game server's gameHost and
-- gamePort, the resourceUrl artwork comes from, and autoConnect when no one
-- is there to touch the connect button. A project started without the file
-- simply has no servers.

local config = {}

-- Returns {host, port, resourceUrl, autoConnect}, or nil without a server.
function config.servers()
    local files = cc.FileUtils:getInstance()
    local path = files:getWritablePath() .. "servers.plist"
    if not files:isFileExist(path) then
        return nil
    end
    local values = files:getValueMapFromFile(path) or {}
    local host, port = values.gameHost, tonumber(values.gamePort)
    if type(host) ~= "string" or host == "" or not port then
        print("demo: servers.plist names no game server")
        return nil
    end
    local auto = values.autoConnect
    return {
        host = host,
        port = port,
        resourceUrl = values.resourceUrl or "nowhere",
        autoConnect = auto == true or auto == 1 or auto == "true",
    }
end

return config
