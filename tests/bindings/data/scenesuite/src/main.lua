-- The game scene run from a script, frame by frame. Each case is a coroutine
-- resumed once a frame; frames(n) and waitUntil(cond) give the frames back to
-- the engine. The test steps the Director until `suiteDone`, then reports each
-- failing case in `failures` by name. host_send_map() (given by the test) has
-- the loopback game server send the enter-map message of map "edge", which
-- the loopback HTTP server serves: the 3 x 2 grid [1, 1, 2 / 2, 2, 2].
failures = {}
casesRun = 0
suiteDone = false

local cases = {}
local function case(name, fn) cases[#cases + 1] = {name = name, fn = fn} end

local function frames(n)
    for _ = 1, n do coroutine.yield() end
end

-- Network and downloads run on real threads: the test's real-time deadline
-- ends a wait that never ends, and `waitingFor` says what it waited for.
local function waitUntil(cond, what)
    waitingFor = what
    while not cond() do coroutine.yield() end
    waitingFor = nil
end

-- Scene events 12, 13 and 14, each call with its argument.
local seen = {[12] = {}, [13] = {}, [14] = {}}
local collectInHandler = false
local function count(id) return #seen[id] end
function on_scene_enter(scene) seen[12][#seen[12] + 1] = scene end
function on_scene_exit(scene) seen[13][#seen[13] + 1] = scene end
function on_scene_frame(scene)
    seen[14][#seen[14] + 1] = scene
    if collectInHandler then
        for _ = 1, 50 do cc.SceneGame:new() end
        collectgarbage('collect')
    end
end
cc.LuaEventListener:addLuaEventListener(12, 'on_scene_enter')
cc.LuaEventListener:addLuaEventListener(13, 'on_scene_exit')
cc.LuaEventListener:addLuaEventListener(14, 'on_scene_frame')

local function allAre(list, object)
    for _, v in ipairs(list) do
        if v ~= object then return false end
    end
    return true
end

case('new has not run init, create has', function()
    local made = cc.SceneGame:new()
    assert(made:getContentSize().width == 0, 'new ran init')
    assert(made:init() == true and made:getContentSize().width == 1136, 'init')
    assert(cc.SceneGame:create():getContentSize().width == 1136, 'create did not run init')
    -- Both are autoreleased: held by nothing, they go at the end of the frame.
    frames(1)
    assert(tolua.isnull(made), 'a new scene held by nothing outlived its frame')
end)

case('the scene enters, steps each frame with a map and leaves', function()
    local director = cc.Director:getInstance()
    local scene = cc.SceneGame:create()
    director:replaceScene(scene)
    waitUntil(function() return count(12) == 1 end, 'event 12')
    assert(seen[12][1] == scene, 'event 12 with another object')
    assert(scene:getChildByName('shake_db'):getChildByName('map_dest') ~= nil, 'no ground layer')

    -- Frames without a map raise no event 14.
    frames(5)
    assert(count(14) == 0, 'event 14 without a map')

    host_send_map()
    waitUntil(function() return count(14) > 0 end, 'the map')
    local before = count(14)
    frames(4)
    assert(count(14) == before + 4, 'not one event 14 a frame: ' .. (count(14) - before))
    -- The map came in: the shared path finder walks its open bottom row.
    local finder = cc.AstarPath:getInstance()
    assert(finder:findPath({x = 0, y = 1}, {x = 2, y = 1}) and finder:getLeftStepNum() == 2, 'no map grid')
    assert(not finder:findPath({x = 2, y = 1}, {x = 0, y = 0}), 'a blocked cell reached')
    finder:clearPath()

    -- A script's update is one more world step, its event inside the call.
    before = count(14)
    assert(scene:update(0) == scene, 'update did not return the scene')
    assert(count(14) == before + 1, 'no event 14 inside update')

    -- A handler that collects garbage meanwhile.
    collectInHandler = true
    assert(scene:update(0) == scene, 'update did not return the scene after a collection')
    frames(2)
    collectInHandler = false
    assert(allAre(seen[14], scene), 'event 14 with another object')
    assert(count(12) == 1 and count(13) == 0, 'enter or exit raised again')

    -- Scale and grey scale work on the entered scene.
    assert(scene:setGameScale(1.5) == scene and scene:EnableSceneGrayscale(true) == scene)
    scene:EnableSceneGrayscale(false):setGameScale(1)

    director:replaceScene(cc.Scene:create())
    waitUntil(function() return count(13) == 1 end, 'event 13')
    assert(seen[13][1] == scene, 'event 13 with another object')
    before = count(14)
    frames(3)
    assert(count(14) == before, 'event 14 after leaving')
    assert(count(12) == 1, 'event 12 again')
end)

case('scale and grey scale before entry are refused', function()
    local scene = cc.SceneGame:create()
    assert(scene:setGameScale(2) == scene and scene:EnableSceneGrayscale(true) == scene)
end)

-- One case at a time, each resumed once a frame.
local current = 1
local running = nil
local entry = nil
local function step()
    if current > #cases then
        suiteDone = true
        cc.Director:getInstance():getScheduler():unscheduleScriptEntry(entry)
        return
    end
    local c = cases[current]
    if not running then
        running = coroutine.create(c.fn)
        casesRun = casesRun + 1
    end
    local ok, err = coroutine.resume(running)
    if not ok then
        failures[#failures + 1] = c.name .. ': ' .. tostring(err)
    end
    if not ok or coroutine.status(running) == 'dead' then
        running = nil
        current = current + 1
    end
end
entry = cc.Director:getInstance():getScheduler():scheduleScriptFunc(step, 0, false)
