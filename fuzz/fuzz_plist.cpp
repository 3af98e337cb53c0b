// Property lists (sprite sheets come from the artwork server):
// FileUtils::getValueMapFromData on arbitrary bytes, then every value read
// back through the conversions the sheet readers use.

#include <cstdint>
#include <string>

#include "cocos2d.h"
#include "fuzzsupport.h"

namespace {

void visit(const cocos2d::Value& value, int depth)
{
    if (depth > 256) return;
    switch (value.getType()) {
    case cocos2d::Value::Type::MAP:
        for (const auto& entry : value.asValueMap()) visit(entry.second, depth + 1);
        break;
    case cocos2d::Value::Type::VECTOR:
        for (const auto& item : value.asValueVector()) visit(item, depth + 1);
        break;
    default:
        (void)value.asString();
        (void)value.asInt();
        (void)value.asFloat();
        (void)value.asBool();
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return fuzzsupport::quietLog(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20) return 0;
    const cocos2d::ValueMap map = cocos2d::FileUtils::getInstance()->getValueMapFromData(
        reinterpret_cast<const char*>(data), static_cast<int>(size));
    for (const auto& entry : map) visit(entry.second, 0);
    return 0;
}
