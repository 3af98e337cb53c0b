/*
 * Checks the Lua modules that LuaModules::registerQuickModules adds to a script state. The fixture
 * registers them once the base setup has made the state L. The first test looks at package.preload
 * without loading anything; the second requires modules and does a small job with them. Scripts
 * leave results in globals, which the C++ side reads back and compares.
 */
#include "luafixture.h"

using namespace cocos2d;

class LuaModulesTest : public LuaFixture {
protected:
    void SetUp() override
    {
        LuaFixture::SetUp();
        LuaModules::registerQuickModules(L);
    }
};

TEST_F(LuaModulesTest, ExactlyTheFiveQuickModulesArePreloaded)
{
    // type() gives 'nil' for a name that is not preloaded, so a lost module shows up by name in
    // the joined string instead of raising.
    run(R"(
        names = {}
        for _, n in ipairs({'cjson', 'zlib', 'pack', 'lfs', 'lsqlite3', 'socket.core', 'mime.core'}) do
            names[#names + 1] = n .. '=' .. type(package.preload[n])
        end
        listed = table.concat(names, ',')
    )");
    EXPECT_EQ("cjson=function,zlib=function,pack=function,lfs=function,lsqlite3=function,"
              "socket.core=function,mime.core=function",
              globalString("listed"));
}

TEST_F(LuaModulesTest, EachPreloadedModuleLoadsAndWorks)
{
    run(R"(
        local cjson = require 'cjson'
        json = cjson.encode({a = 1})
        decoded = cjson.decode('[1,"x"]')[2]

        local zlib = require 'zlib'
        local packed = zlib.deflate()(string.rep('abc', 100), 'finish')
        inflated = #zlib.inflate()(packed)

        local lfs = require 'lfs'
        cwd_type = type(lfs.currentdir())

        require 'pack'
        local bin = string.pack('>Hiz', 513, -7, 'name')
        local next, h, i, z = string.unpack(bin, '>Hiz')
        unpacked = table.concat({next, h, i, z}, ',')
        local short_next, short_h = string.unpack('\1', '>H')
        truncated = tostring(short_next) .. ',' .. tostring(short_h)
        -- Start positions past either end, infinite or not a number clamp to the data.
        local starts = {}
        for _, init in ipairs({-1, 0, 2, 3, 1e300, -1e300, math.huge, 0/0}) do
            starts[#starts + 1] = table.concat({string.unpack('ab', 'b', init)}, ':')
        end
        unpack_starts = table.concat(starts, ',')

        local sqlite3 = require 'lsqlite3'
        local db = sqlite3.open_memory()
        db:exec('CREATE TABLE t (id INTEGER, name TEXT)')
        local st = db:prepare('INSERT INTO t VALUES (?, ?)')
        st:bind(1, 7) st:bind(2, "it's") 
        step_done = st:step() == sqlite3.DONE
        st:finalize()
        for row in db:rows('SELECT id, name FROM t') do sql_row = row[1] .. ':' .. row[2] end
        db:close()

        local socket = require 'socket'
        socket_ok = type(socket.gettime) == 'function'
        local mime = require 'mime'
        b64 = mime.b64('hi')
    )");
    EXPECT_EQ("{\"a\":1}", globalString("json"));
    EXPECT_EQ("x", globalString("decoded"));
    EXPECT_EQ(300, globalNumber("inflated"));
    EXPECT_EQ("string", globalString("cwd_type"));
    // 2 bytes for H, 4 for i and 5 for 'name' with its closing zero make 11, so the next position
    // is 12.
    EXPECT_EQ("12,513,-7,name", globalString("unpacked"));
    // One byte is too short for H: unpack returns the unchanged position 1 and no value.
    EXPECT_EQ("1,nil", globalString("truncated"));
    // -1, 0, -1e300 and not-a-number read 'a' (97) at position 1 and go on at 2. Position 2 reads
    // 'b' (98); 3, 1e300 and infinity stand at the end and give just the position 3.
    EXPECT_EQ("2:97,2:97,3:98,3,3,2:97,3,2:97", globalString("unpack_starts"));
    EXPECT_TRUE(globalBool("step_done"));
    EXPECT_EQ("7:it's", globalString("sql_row"));
    EXPECT_TRUE(globalBool("socket_ok"));
    EXPECT_EQ("aGk=", globalString("b64"));
}
