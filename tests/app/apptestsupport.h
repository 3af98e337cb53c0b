#pragma once
// Shared pieces of the application tests: a fresh Lua engine per test with the
// helpers to run script code, and a temporary project folder.

#include <string>

#include <gtest/gtest.h>

#include "luatestsupport.h"
#include "tempfolder.h"

class AppLuaTest : public ::testing::Test, protected testsupport::LuaTestState {
protected:
    void SetUp() override { attach(); }
    void TearDown() override { detach(); }
};

// A fresh folder under the system's temporary folder, removed with everything
// in it at the end. Its path ends in "/".
class AppTempDir : public testsupport::TempFolder {
public:
    AppTempDir() : TempFolder("apptest") {}
};
