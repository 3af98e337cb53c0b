#include <string>

#include "bindings/auto/lua_cocos2dx_orvane_auto.h"
#include "core/database64.h"
#include "scripting/lua/cclua.h"

using cocos2d::LuaBytes;

// Base64 of binary data: the data to encode and the decoded result are taken
// and given whole, zero bytes included; the base64 text is a plain text.
int lua_register_cocos2dx_orvane_DataBase64(lua_State* L)
{
    cocos2d::LuaClass<DataBase64>(L, "DataBase64")
        .function("DecodeData", [](const std::string& text) { return LuaBytes{DataBase64::DecodeData(text)}; })
        .function("EncodeData", [](const LuaBytes& data) { return DataBase64::EncodeData(data.data); });
    return 1;
}
