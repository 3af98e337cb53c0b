#include "assets/framedata.h"
#include "bindings/auto/lua_cocos2dx_orvane_auto.h"
#include "scripting/lua/cclua.h"

using cocos2d::LuaClass;
using cocos2d::LuaDoc;
using cocos2d::Value;
using cocos2d::ValueMap;

namespace {

// A frame record as a table of its fields; nil for none.
Value frameRecord(const BizFrame* frame)
{
    if (!frame) return Value();
    ValueMap record;
    record["key"] = Value(frame->key);
    record["x"] = Value(frame->rect.origin.x);
    record["y"] = Value(frame->rect.origin.y);
    record["width"] = Value(frame->rect.size.width);
    record["height"] = Value(frame->rect.size.height);
    record["rotated"] = Value(frame->rotated);
    record["offsetX"] = Value(frame->offset.x);
    record["offsetY"] = Value(frame->offset.y);
    record["sourceWidth"] = Value(frame->sourceSize.width);
    record["sourceHeight"] = Value(frame->sourceSize.height);
    return Value(std::move(record));
}

} // namespace

// The frame table of one animation file. Direction and frame keep their low
// 8 and 16 bits, signed, as the native lookup takes them (200 is -56).
int lua_register_cocos2dx_orvane_FrameData(lua_State* L)
{
    LuaClass<FrameData>(L, "FrameData")
        .describe("The frame table of one animation file: directions by frames, each slot a frame record or empty.")
        .constructor<>(LuaDoc("Makes an empty table."))
        .method("DirCount", &FrameData::DirCount, LuaDoc("Directions in the table."))
        .method(
            "FileID", [](FrameData* d) { return static_cast<unsigned>(d->FileID()); }, LuaDoc("The animation file id."))
        .method(
            "GetInfo", [](FrameData* d, signed char dir, short frame) { return frameRecord(d->GetInfo(dir, frame)); },
            LuaDoc("The record at (dir, frame), an opaque handle; nil when out of range or empty."))
        .method("FrameCount", &FrameData::FrameCount, LuaDoc("Frames per direction."));
    return 1;
}
