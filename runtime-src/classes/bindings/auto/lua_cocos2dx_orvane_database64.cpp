#include <string>

#include "bindings/auto/lua_cocos2dx_orvane_auto.h"
#include "core/database64.h"
#include "scripting/lua/cclua.h"

using cocos2d::LuaBytes;
using cocos2d::LuaDoc;

// Base64 of binary data: the data to encode and the decoded result are taken
// and given whole, zero bytes included; the base64 text is a plain text.
int lua_register_cocos2dx_orvane_DataBase64(lua_State* L)
{
    cocos2d::LuaClass<DataBase64>(L, "DataBase64")
        .describe("Base64 with the standard alphabet and \"=\" padding.")
        .function(
            "DecodeData", [](const std::string& text) { return LuaBytes{DataBase64::DecodeData(text)}; },
            LuaDoc(
                "The bytes of the text; decoding stops quietly at \"=\" or the first character outside the alphabet."))
        .function(
            "EncodeData", [](const LuaBytes& data) { return DataBase64::EncodeData(data.data); },
            LuaDoc("The bytes as Base64 text, no line breaks."));
    return 1;
}
