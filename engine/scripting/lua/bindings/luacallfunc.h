#pragma once
// The CallFunc a script makes with cc.CallFunc:create(fn): it calls the script
// function with the node it runs on. The function is a handler kept for this
// action (and released with it); a clone keeps its own reference.

#include "2d/actioninstant.h"

namespace cocos2d {

class LuaCallFunc : public CallFunc {
public:
    // Takes over the handler id; null (and the handler released) on failure.
    static LuaCallFunc* create(int handler);

    LuaCallFunc* clone() const override;
    void execute() override;

protected:
    LuaCallFunc() = default;
    ~LuaCallFunc() override = default;
};

} // namespace cocos2d
