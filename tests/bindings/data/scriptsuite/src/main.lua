-- Script-side cases of the game module, run through the launch hook. Each case
-- that fails is reported by name in the global `failures`.
local cases = {}
local function case(name, fn) cases[#cases + 1] = {name = name, fn = fn} end

local function raises(fn, text)
    local ok, err = pcall(fn)
    assert(not ok, 'no error raised')
    err = tostring(err):gsub('^[^:]*:%d+: ', '')
    assert(err == text, 'raised ' .. err)
end

case('writers chain and read back', function()
    local ba = cc.ByteArray:build()
    assert(ba:writeInt(1):writeUInt(-1):writeShort(70000) == ba)
    ba:setPos(0)
    assert(ba:readInt() == 1 and ba:readUInt() == 4294967295 and ba:readShort() == 4464)
end)

case('a new array has no storage', function()
    local ba = cc.ByteArray:new()
    ba:writeInt(1)
    assert(ba:getLen() == 0)
end)

case('build(16) keeps 16 bytes', function()
    local ba = cc.ByteArray:build(16)
    for i = 1, 17 do ba:writeByte(i) end
    assert(ba:getLen() == 16)
end)

case('getValues', function()
    local ba = cc.ByteArray:build()
    ba:writeUByte(255):writeUByte(255):writeString('x'):setPos(0)
    local v = ba:getValues('bBzx')
    assert(#v == 3 and v[1] == -1 and v[2] == 255 and v[3] == 'x')
end)

case('writeString refuses a boolean with the count text', function()
    raises(function() cc.ByteArray:build():writeString(true) end,
        'ByteArray:writeString has wrong number of arguments: 1, was expecting 1 \n')
end)

case('base64 keeps binary data', function()
    local data = '\0\1\255\0'
    assert(cc.DataBase64:DecodeData(cc.DataBase64:EncodeData(data)) == data)
end)

case('framed arrays keep their zero bytes', function()
    local ba = cc.ByteArray:build()
    ba:writeInt(0):writeInt(0)
    assert(#ba:product() == 4 + 8)
end)

case('system utilities', function()
    local U = cc.SystemUtil
    local c = U:getColor3(65280)
    assert(c.r == 0 and c.g == 255 and c.b == 0)
    local parts = U:stringSplit('a,,b', 300)
    assert(#parts == 3 and parts[2] == '')
    assert(U:getUtf8StrLen('你好ab') == 4)
    raises(function() U:resolution(1024) end,
        'SystemUtil:resolution has wrong number of arguments: 1, was expecting 2\n ')
end)

case('the placeholder class does nothing', function()
    assert(select('#', cc.YvMsg:Yvlogin('a', 1)) == 0)
    assert(cc.YvMsg:getInstance() == nil and cc.YvMsg.new() == nil)
end)

case('calls into the scripts keep the caller\'s values', function()
    gv = 3
    function inner(s) return #s end
    function outer(a)
        return a + cc.LuaEventListener:doLuaFuncBySSS('inner', 'xy') + cc.LuaEventListener:getGlobalValue('gv')
    end
    local r, x = cc.LuaEventListener:doLuaFuncByNNN('outer', 1), 7
    assert(r == 6 and x == 7)
end)

case('tab groups and typers through the launch hook', function()
    local g = cc.GuiTabGroup:create()
    assert(g:addChild(nil) == g and g:getChildrenCount() == 0)
    assert(select('#', g:addTabEventListener(function() end)) == 0)
    raises(function() g:addTabEventListener() end,
        "'addTabEventListener' function of GuiTabGroup has wrong number of arguments: 0, was expecting 1\n")
    local t = cc.GuiTextTyper:new()
    assert(t:setTextTyper('x') == 0 and t:getContent() == nil)
end)

require('src/htmlcases')(case, raises)

failures = {}
for _, c in ipairs(cases) do
    local ok, err = pcall(c.fn)
    if not ok then failures[#failures + 1] = c.name .. ': ' .. tostring(err) end
end
casesRun = #cases
