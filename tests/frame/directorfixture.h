#pragma once
// A fresh Director for each test, purged afterwards with the frame's pool.

#include <gtest/gtest.h>

#include "cocos2d.h"

class DirectorFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        cocos2d::Director::destroyInstance();
        director = cocos2d::Director::getInstance();
    }
    void TearDown() override
    {
        cocos2d::Director::destroyInstance();
        cocos2d::PoolManager::getInstance()->getCurrentPool()->clear();
        cocos2d::Clock::useRealClock();
    }

    cocos2d::Director* director = nullptr;
};
