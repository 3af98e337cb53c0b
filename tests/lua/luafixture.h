#pragma once
// A fresh Lua engine installed for each test, and helpers to run script code.

#include <gtest/gtest.h>

#include "luatestsupport.h"

class LuaFixture : public ::testing::Test, protected testsupport::LuaTestState {
protected:
    void SetUp() override { attach(); }
    void TearDown() override { detach(); }
};
