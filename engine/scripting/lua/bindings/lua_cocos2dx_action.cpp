// Script rows of the actions: the bases, the composites (Sequence and Spawn
// take their actions as arguments or as one array table), the interval and
// instant actions, the script CallFunc and the eases.

#include "2d/action.h"
#include "2d/actionease.h"
#include "2d/actioninstant.h"
#include "2d/actioninterval.h"
#include "2d/actionmanager.h"
#include "2d/node.h"
#include "scripting/lua/bindings/luabindinghelpers.h"
#include "scripting/lua/bindings/luacallfunc.h"
#include "scripting/lua/bindings/luaenginebindings.h"

namespace cocos2d {

namespace {

const char* const kPrefix = "lua_cocos2dx_";

Vector<FiniteTimeAction*> toVector(const LuaRest<FiniteTimeAction>& actions)
{
    Vector<FiniteTimeAction*> out;
    for (FiniteTimeAction* action : actions.items) out.pushBack(action);
    return out;
}

void registerBases(lua_State* L)
{
    LuaClass<Action>(L, "Action", "cc.Action", "cc.Ref", kPrefix)
        .method("clone", [](Action* self) { return self->clone(); })
        .method("isDone", &Action::isDone)
        .method("getTarget", &Action::getTarget)
        .method("getOriginalTarget", &Action::getOriginalTarget)
        .method("getTag", &Action::getTag)
        .method("setTag", &Action::setTag)
        .method("description", &Action::description);
    LuaClass<FiniteTimeAction>(L, "FiniteTimeAction", "cc.FiniteTimeAction", "cc.Action", kPrefix)
        .method("getDuration", &FiniteTimeAction::getDuration)
        .method("setDuration", &FiniteTimeAction::setDuration);
    LuaClass<ActionInterval>(L, "ActionInterval", "cc.ActionInterval", "cc.FiniteTimeAction", kPrefix)
        .method("getElapsed", &ActionInterval::getElapsed);
    LuaClass<ActionInstant>(L, "ActionInstant", "cc.ActionInstant", "cc.FiniteTimeAction", kPrefix);
}

void registerComposites(lua_State* L)
{
    LuaClass<Sequence>(L, "Sequence", "cc.Sequence", "cc.ActionInterval", kPrefix)
        .function("create", [](LuaRest<FiniteTimeAction> actions) { return Sequence::create(toVector(actions)); })
        .function("createWithTwoActions", &Sequence::createWithTwoActions);
    LuaClass<Spawn>(L, "Spawn", "cc.Spawn", "cc.ActionInterval", kPrefix)
        .function("create", [](LuaRest<FiniteTimeAction> actions) { return Spawn::create(toVector(actions)); })
        .function("createWithTwoActions", &Spawn::createWithTwoActions);
    LuaClass<Repeat>(L, "Repeat", "cc.Repeat", "cc.ActionInterval", kPrefix)
        .function("create", &Repeat::create)
        .method("getInnerAction", &Repeat::getInnerAction);
    LuaClass<RepeatForever>(L, "RepeatForever", "cc.RepeatForever", "cc.ActionInterval", kPrefix)
        .function("create", &RepeatForever::create)
        .method("getInnerAction", &RepeatForever::getInnerAction);
}

void registerIntervals(lua_State* L)
{
    LuaClass<DelayTime>(L, "DelayTime", "cc.DelayTime", "cc.ActionInterval", kPrefix)
        .function("create", &DelayTime::create);
    LuaClass<MoveBy>(L, "MoveBy", "cc.MoveBy", "cc.ActionInterval", kPrefix).function("create", &MoveBy::create);
    LuaClass<MoveTo>(L, "MoveTo", "cc.MoveTo", "cc.MoveBy", kPrefix).function("create", &MoveTo::create);
    LuaClass<ScaleTo>(L, "ScaleTo", "cc.ScaleTo", "cc.ActionInterval", kPrefix)
        .function("create", LuaOverload(LuaCandidate([](float d, float s) { return ScaleTo::create(d, s); }),
                                        LuaCandidate([](float d, float sx, float sy) { return ScaleTo::create(d, sx, sy); })));
    LuaClass<FadeTo>(L, "FadeTo", "cc.FadeTo", "cc.ActionInterval", kPrefix).function("create", &FadeTo::create);
    LuaClass<FadeIn>(L, "FadeIn", "cc.FadeIn", "cc.FadeTo", kPrefix).function("create", &FadeIn::create);
    LuaClass<FadeOut>(L, "FadeOut", "cc.FadeOut", "cc.FadeTo", kPrefix).function("create", &FadeOut::create);
}

void registerInstants(lua_State* L)
{
    LuaClass<Show>(L, "Show", "cc.Show", "cc.ActionInstant", kPrefix).function("create", &Show::create);
    LuaClass<Hide>(L, "Hide", "cc.Hide", "cc.ActionInstant", kPrefix).function("create", &Hide::create);
    LuaClass<Place>(L, "Place", "cc.Place", "cc.ActionInstant", kPrefix).function("create", &Place::create);
    LuaClass<RemoveSelf>(L, "RemoveSelf", "cc.RemoveSelf", "cc.ActionInstant", kPrefix)
        .function("create", [](bool cleanup) { return RemoveSelf::create(cleanup); }, LuaDefaults(true));
    LuaClass<CallFunc>(L, "CallFunc", "cc.CallFunc", "cc.ActionInstant", kPrefix)
        .function("create", [](LuaFunction fn) -> CallFunc* { return LuaCallFunc::create(fn.handler); });
    // Pushed under the script name of its base: scripts only know cc.CallFunc.
    LuaTypeRegistry::registerClass(typeid(LuaCallFunc), "CallFunc", "cc.CallFunc");
}

void registerEases(lua_State* L)
{
    LuaClass<ActionEase>(L, "ActionEase", "cc.ActionEase", "cc.ActionInterval", kPrefix)
        .method("getInnerAction", &ActionEase::getInnerAction);
    LuaClass<EaseQuarticActionIn>(L, "EaseQuarticActionIn", "cc.EaseQuarticActionIn", "cc.ActionEase", kPrefix)
        .function("create", &EaseQuarticActionIn::create);
    LuaClass<EaseQuarticActionOut>(L, "EaseQuarticActionOut", "cc.EaseQuarticActionOut", "cc.ActionEase", kPrefix)
        .function("create", &EaseQuarticActionOut::create);
    LuaClass<EaseSineOut>(L, "EaseSineOut", "cc.EaseSineOut", "cc.ActionEase", kPrefix)
        .function("create", &EaseSineOut::create);
}

void registerActionManager(lua_State* L)
{
    LuaClass<ActionManager>(L, "ActionManager", "cc.ActionManager", "cc.Ref", kPrefix)
        .method("addAction", &ActionManager::addAction)
        .method("removeAllActions", &ActionManager::removeAllActions)
        .method("removeAllActionsFromTarget", &ActionManager::removeAllActionsFromTarget)
        .method("removeAction", &ActionManager::removeAction)
        .method("removeActionByTag", &ActionManager::removeActionByTag)
        .method("removeAllActionsByTag", &ActionManager::removeAllActionsByTag)
        .method("getActionByTag", &ActionManager::getActionByTag)
        .method("getNumberOfRunningActionsInTarget", &ActionManager::getNumberOfRunningActionsInTarget)
        .method("getNumberOfRunningActions", &ActionManager::getNumberOfRunningActions)
        .method("pauseTarget", &ActionManager::pauseTarget)
        .method("resumeTarget", &ActionManager::resumeTarget)
        .method("isTargetPaused", &ActionManager::isTargetPaused);
}

} // namespace

int register_cocos2dx_action(lua_State* L)
{
    LuaModule cc(L, "cc");
    registerBases(L);
    registerComposites(L);
    registerIntervals(L);
    registerInstants(L);
    registerEases(L);
    registerActionManager(L);
    return 1;
}

} // namespace cocos2d
