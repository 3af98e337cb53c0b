#pragma once
// A fresh Lua engine with the whole script interface registered the way the
// launch hook registers it (engine modules, the game classes, their extras).

#include <string>

#include <gtest/gtest.h>

#include "bindings/luamoduleregister.h"
#include "luatestsupport.h"
#include "scripting/lua/luabindingcatalog.h"

class BindingsTest : public ::testing::Test, protected testsupport::LuaTestState
{
protected:
    void SetUp() override
    {
        attach();
        registerLuaModules(L);
    }
    void TearDown() override { detach(); }

    // Native calls made so far by the row of that class and function.
    static unsigned long long nativeCalls(const std::string& cls, const std::string& name)
    {
        const cocos2d::LuaCatalogClass* c = cocos2d::LuaBindingCatalog::find(cls);
        if (!c) return 0;
        for (const auto& row : c->rows) {
            if (row->name == name) return row->nativeCalls;
        }
        return 0;
    }

    void collectGarbage() { run("collectgarbage('collect'); collectgarbage('collect')"); }
};
