/*
 * Shorthands for freeing and reference counting, two-step creation, bound callbacks, angle
 * conversion and logging. They expand where they are used, so the log header they rely on can come
 * last.
 */
#pragma once
// Macros of this engine family that game code and bindings use.

#include <functional>

#define NS_CC_BEGIN namespace cocos2d {
#define NS_CC_END }
#define USING_NS_CC using namespace cocos2d
#define CC_DLL

// These helpers evaluate p more than once, so pass a plain variable, not an expression with side
// effects.
#define CC_SAFE_DELETE(p) do { delete (p); (p) = nullptr; } while (0)
#define CC_SAFE_DELETE_ARRAY(p) do { delete[] (p); (p) = nullptr; } while (0)
#define CC_SAFE_FREE(p) do { if (p) { free(p); (p) = nullptr; } } while (0)
// Leaves p pointing at the object; use the _NULL form when the pointer may be read again.
#define CC_SAFE_RELEASE(p) do { if (p) { (p)->release(); } } while (0)
#define CC_SAFE_RELEASE_NULL(p) do { if (p) { (p)->release(); (p) = nullptr; } } while (0)
#define CC_SAFE_RETAIN(p) do { if (p) { (p)->retain(); } } while (0)
// Has no do/while wrapper like the others, because the break would then leave the wrapper instead
// of the caller's loop.
#define CC_BREAK_IF(cond) if (cond) break

#define CC_UNUSED_PARAM(unusedparam) (void)(unusedparam)

// A failed condition is logged and execution goes on, so callers still have to handle the bad case
// themselves.
#define CCASSERT(cond, msg) do { if (!(cond)) { cocos2d::log("Assert failed: %s", msg); } } while (0)
#define CC_ASSERT(cond) CCASSERT(cond, #cond)

// create = new + init + autorelease; null when init fails.
#define CREATE_FUNC(__TYPE__) \
  static __TYPE__* create() { \
    __TYPE__* pRet = new (std::nothrow) __TYPE__(); \
    if (pRet && pRet->init()) { pRet->autorelease(); return pRet; } \
    delete pRet; \
    return nullptr; \
  }

// The digit is how many arguments the caller supplies; extra ones are bound after them.
// CC_CALLBACK_1(T::f, this, 7) called with x runs this->f(x, 7). A raw target pointer is not kept
// alive by the binding.
#define CC_CALLBACK_0(__selector__, __target__, ...) std::bind(&__selector__, __target__, ##__VA_ARGS__)
#define CC_CALLBACK_1(__selector__, __target__, ...) std::bind(&__selector__, __target__, std::placeholders::_1, ##__VA_ARGS__)
#define CC_CALLBACK_2(__selector__, __target__, ...) std::bind(&__selector__, __target__, std::placeholders::_1, std::placeholders::_2, ##__VA_ARGS__)
#define CC_CALLBACK_3(__selector__, __target__, ...) std::bind(&__selector__, __target__, std::placeholders::_1, std::placeholders::_2, std::placeholders::_3, ##__VA_ARGS__)

#define CC_DEGREES_TO_RADIANS(__ANGLE__) ((__ANGLE__) * 0.01745329252f)
#define CC_RADIANS_TO_DEGREES(__ANGLE__) ((__ANGLE__) * 57.29577951f)

#define CC_REPEAT_FOREVER (UINT_MAX - 1)
#define FLT_EPSILON_CC 1.192092896e-07F

#define CCLOG(format, ...) cocos2d::log(format, ##__VA_ARGS__)
#define CCLOGINFO(format, ...) cocos2d::log(format, ##__VA_ARGS__)
#define CCLOGWARN(format, ...) cocos2d::log(format, ##__VA_ARGS__)
#define CCLOGERROR(format, ...) cocos2d::log(format, ##__VA_ARGS__)

#include "base/log.h"
