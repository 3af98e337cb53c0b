/*
 * Keeps, for each LuaStack address, a count of missed calls and the set of reports already made.
 * note raises the count on each call and leaves the once-only decision to firstReport, which other
 * callers share.
 */
#include "scripting/lua/luamissingfunctions.h"

#include <unordered_map>
#include <unordered_set>

namespace cocos2d {

namespace {

struct Misses {
    std::unordered_set<std::string> reported; // shape + " " + name, or a caller's key
    unsigned count = 0;
};

std::unordered_map<const LuaStack*, Misses>& byStack()
{
    static std::unordered_map<const LuaStack*, Misses> misses;
    return misses;
}

} // namespace

bool LuaMissingFunctions::note(const LuaStack* stack, const std::string& shape, const std::string& name)
{
    ++byStack()[stack].count;
    // Three misses of one shape and name return true, false, false, and count gives 3.
    return firstReport(stack, shape + " " + name);
}

bool LuaMissingFunctions::firstReport(const LuaStack* stack, const std::string& key)
{
    return byStack()[stack].reported.insert(key).second;
}

unsigned LuaMissingFunctions::count(const LuaStack* stack)
{
    // find, unlike operator[], adds no entry for a stack that had no misses.
    const auto& all = byStack();
    const auto found = all.find(stack);
    return found == all.end() ? 0 : found->second.count;
}

void LuaMissingFunctions::forget(const LuaStack* stack) { byStack().erase(stack); }

} // namespace cocos2d
