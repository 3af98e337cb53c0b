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

// Shared by the class registrations of this file. It sits in the unnamed namespace, so another
// binding file can define the same name without a clash.
const char* const kPrefix = "lua_cocos2dx_";

// Copies the collected script arguments, in order, into the container that the list forms of
// create take. Without arguments it gives an empty one. The Vector holds a reference to its
// elements while it exists, and as a temporary in the create calls below it lives until create has
// returned.
Vector<FiniteTimeAction*> toVector(const LuaRest<FiniteTimeAction>& actions)
{
    Vector<FiniteTimeAction*> out;
    for (FiniteTimeAction* action : actions.items) out.pushBack(action);
    return out;
}

// Registers the chain that the rest of the file builds on: Action, then FiniteTimeAction, then
// ActionInterval and ActionInstant side by side. None of the four has a create row, so scripts get
// such objects through the derived classes. A row added here shows up on every class below it in
// the chain.
void registerBases(lua_State* L)
{
    // Names cc.Ref as its base, which gives actions retain, release and autorelease; cc.Ref is
    // registered by register_cocos2dx_base.
    LuaClass<Action>(L, "Action", "cc.Action", "cc.Ref", kPrefix)
        .describe("The base of actions that change a node over time, run by the action manager.")
        .method(
            "clone", [](Action* self) { return self->clone(); }, LuaDoc("A copy that has not run."))
        .method("isDone", &Action::isDone, LuaDoc("Whether it has finished."))
        .method("getTarget", &Action::getTarget, LuaDoc("The node it runs on; nil when not running."))
        .method("getOriginalTarget", &Action::getOriginalTarget,
                LuaDoc("The node it was started on; nil once it stopped (finished or removed)."))
        .method("getTag", &Action::getTag, LuaDoc("Its tag."))
        .method("setTag", &Action::setTag, LuaDoc("tag", "Sets its tag."))
        .method("description", &Action::description, LuaDoc("A short text naming it."));
    // Tag, target and clone are inherited from cc.Action; this level adds just the duration, which
    // instant actions therefore have too.
    LuaClass<FiniteTimeAction>(L, "FiniteTimeAction", "cc.FiniteTimeAction", "cc.Action", kPrefix)
        .describe("An action with a duration.")
        .method("getDuration", &FiniteTimeAction::getDuration, LuaDoc("Seconds."))
        .method("setDuration", &FiniteTimeAction::setDuration, LuaDoc("seconds", "Sets the seconds."));
    // getElapsed belongs to this branch and not to FiniteTimeAction, so a script cannot ask it of
    // a Show or a Place.
    LuaClass<ActionInterval>(L, "ActionInterval", "cc.ActionInterval", "cc.FiniteTimeAction", kPrefix)
        .describe("An action spread over its duration.")
        .method("getElapsed", &ActionInterval::getElapsed, LuaDoc("Seconds run so far."));
    LuaClass<ActionInstant>(L, "ActionInstant", "cc.ActionInstant", "cc.FiniteTimeAction", kPrefix)
        .describe("An action done at once.");
}

void registerComposites(lua_State* L)
{
    // LuaRest gathers the script's arguments, so create(a, b) and create({a, b}) both arrive as
    // the items a, b and go through toVector in that order. The items are typed FiniteTimeAction,
    // the common base of the interval and instant actions, so both kinds can be mixed in one
    // sequence. createWithTwoActions skips the list and is bound directly.
    LuaClass<Sequence>(L, "Sequence", "cc.Sequence", "cc.ActionInterval", kPrefix)
        .describe("Runs actions one after another.")
        .function(
            "create", [](LuaRest<FiniteTimeAction> actions) { return Sequence::create(toVector(actions)); },
            LuaDoc("actions", "The actions in order (as arguments or one table); nil when one is nil."))
        .function("createWithTwoActions", &Sequence::createWithTwoActions,
                  LuaDoc("first, second", "The two actions in order."));
    // Built the same way as Sequence, down to the row names; here the order of the items is not an
    // order in time. A change to how the list is collected belongs in both lambdas.
    LuaClass<Spawn>(L, "Spawn", "cc.Spawn", "cc.ActionInterval", kPrefix)
        .describe("Runs actions together.")
        .function(
            "create", [](LuaRest<FiniteTimeAction> actions) { return Spawn::create(toVector(actions)); },
            LuaDoc("actions", "The actions at once (as arguments or one table); nil when one is nil."))
        .function("createWithTwoActions", &Spawn::createWithTwoActions,
                  LuaDoc("first, second", "The two actions at once."));
    // An interval action itself, so a Repeat can be an item of a Sequence or Spawn. getInnerAction
    // gives the action being repeated, not a copy made for the call by the row.
    LuaClass<Repeat>(L, "Repeat", "cc.Repeat", "cc.ActionInterval", kPrefix)
        .describe("Runs an action a number of times.")
        .function("create", &Repeat::create, LuaDoc("action, times", "Repeats the action times times."))
        .method("getInnerAction", &Repeat::getInnerAction, LuaDoc("The repeated action."));
    LuaClass<RepeatForever>(L, "RepeatForever", "cc.RepeatForever", "cc.ActionInterval", kPrefix)
        .describe("Runs an action again and again.")
        .function("create", &RepeatForever::create, LuaDoc("action", "Repeats the action for ever."))
        .method("getInnerAction", &RepeatForever::getInnerAction, LuaDoc("The repeated action."));
}

// Within this group MoveBy comes before MoveTo, and FadeTo before FadeIn and FadeOut, because the
// later classes name the earlier ones as their base.
void registerIntervals(lua_State* L)
{
    // Has just a create row; its duration and elapsed time are read through the rows of its bases.
    LuaClass<DelayTime>(L, "DelayTime", "cc.DelayTime", "cc.ActionInterval", kPrefix)
        .describe("Waits.")
        .function("create", &DelayTime::create, LuaDoc("seconds", "Waits the seconds."));
    LuaClass<MoveBy>(L, "MoveBy", "cc.MoveBy", "cc.ActionInterval", kPrefix)
        .describe("Moves a node by an offset.")
        .function("create", &MoveBy::create,
                  LuaDoc("seconds, delta", "Moves by delta (parent's points) over the seconds."));
    // In the script hierarchy a MoveTo is a MoveBy, so rows added to cc.MoveBy are reached from it
    // too. Its own create row hides the inherited one, which would build a MoveBy.
    LuaClass<MoveTo>(L, "MoveTo", "cc.MoveTo", "cc.MoveBy", kPrefix)
        .describe("Moves a node to a position.")
        .function("create", &MoveTo::create,
                  LuaDoc("seconds, position", "Moves to position (parent's points) over the seconds."));
    // The candidates differ in their number of arguments: create(0.5, 2) scales both axes to 2,
    // while create(0.5, 2, 1) scales x to 2 and leaves 1 as the goal for y. The lambdas name the
    // exact parameters, since ScaleTo::create is itself overloaded and its bare name would be
    // ambiguous.
    LuaClass<ScaleTo>(L, "ScaleTo", "cc.ScaleTo", "cc.ActionInterval", kPrefix)
        .describe("Scales a node to a scale.")
        .function("create",
                  LuaOverload(LuaCandidate([](float d, float s) { return ScaleTo::create(d, s); }),
                              LuaCandidate([](float d, float sx, float sy) { return ScaleTo::create(d, sx, sy); })),
                  LuaDoc("seconds, scale | seconds, scaleX, scaleY", "Scales to the factors over the seconds."));
    LuaClass<FadeTo>(L, "FadeTo", "cc.FadeTo", "cc.ActionInterval", kPrefix)
        .describe("Fades a node to an opacity.")
        .function("create", &FadeTo::create, LuaDoc("seconds, opacity", "Fades to opacity 0 to 255 over the seconds."));
    // Replaces the create of cc.FadeTo with one that takes no opacity, since the goal is fixed.
    // FadeOut does the same.
    LuaClass<FadeIn>(L, "FadeIn", "cc.FadeIn", "cc.FadeTo", kPrefix)
        .describe("Fades a node in to full opacity.")
        .function("create", &FadeIn::create, LuaDoc("seconds", "Fades to 255 over the seconds."));
    LuaClass<FadeOut>(L, "FadeOut", "cc.FadeOut", "cc.FadeTo", kPrefix)
        .describe("Fades a node out to nothing.")
        .function("create", &FadeOut::create, LuaDoc("seconds", "Fades to 0 over the seconds."));
}

// These actions take no seconds in create, as they are done in one step. They derive from
// cc.ActionInstant, registered in registerBases, and through it from FiniteTimeAction, which is
// what lets them stand in a Sequence or Spawn.
void registerInstants(lua_State* L)
{
    LuaClass<Show>(L, "Show", "cc.Show", "cc.ActionInstant", kPrefix)
        .describe("Shows the node at once.")
        .function("create", &Show::create, LuaDoc("The action."));
    LuaClass<Hide>(L, "Hide", "cc.Hide", "cc.ActionInstant", kPrefix)
        .describe("Hides the node at once.")
        .function("create", &Hide::create, LuaDoc("The action."));
    LuaClass<Place>(L, "Place", "cc.Place", "cc.ActionInstant", kPrefix)
        .describe("Places the node at once.")
        .function("create", &Place::create, LuaDoc("position", "Places it at position (parent's points)."));
    // create() without an argument runs as create(true). The default has to be given through
    // LuaDefaults because the default arguments of a C++ function are not part of its type, so a
    // binding cannot see them.
    LuaClass<RemoveSelf>(L, "RemoveSelf", "cc.RemoveSelf", "cc.ActionInstant", kPrefix)
        .describe("Removes the node from its parent at once.")
        .function(
            "create", [](bool cleanup) { return RemoveSelf::create(cleanup); }, LuaDefaults(true),
            LuaDoc("cleanup", "The action; cleanup stops the node's actions and timers."));
    // The script function travels as the number in fn.handler, which LuaCallFunc::create takes
    // over into the action. The lambda spells out its result as CallFunc*, so the row is declared
    // with the type scripts know rather than with the derived class. The registerClass call after
    // it maps the derived C++ type to the same script name.
    LuaClass<CallFunc>(L, "CallFunc", "cc.CallFunc", "cc.ActionInstant", kPrefix)
        .describe("Calls a script function at once.")
        .function(
            "create", [](LuaFunction fn) -> CallFunc* { return LuaCallFunc::create(fn.handler); },
            LuaDoc("handler", "Calls handler(node) when the action runs."));
    // Pushed under the script name of its base: scripts only know cc.CallFunc.
    LuaTypeRegistry::registerClass(typeid(LuaCallFunc), "CallFunc", "cc.CallFunc");
}

void registerEases(lua_State* L)
{
    // Has no create row; it is the shared base that gives the eases below getInnerAction.
    LuaClass<ActionEase>(L, "ActionEase", "cc.ActionEase", "cc.ActionInterval", kPrefix)
        .describe("Runs an action with its time curved.")
        .method("getInnerAction", &ActionEase::getInnerAction, LuaDoc("The eased action."));
    // With the curve t^4, half of the time gives 0.5^4 = 0.0625 of the way: a slow start and a
    // fast end.
    LuaClass<EaseQuarticActionIn>(L, "EaseQuarticActionIn", "cc.EaseQuarticActionIn", "cc.ActionEase", kPrefix)
        .describe("Eases an action in (t^4).")
        .function("create", &EaseQuarticActionIn::create, LuaDoc("action", "The eased action."));
    // The mirror image of the curve above: half of the time gives 1 - 0.5^4 = 0.9375 of the way,
    // so the motion slows down towards its end.
    LuaClass<EaseQuarticActionOut>(L, "EaseQuarticActionOut", "cc.EaseQuarticActionOut", "cc.ActionEase", kPrefix)
        .describe("Eases an action out (quartic).")
        .function("create", &EaseQuarticActionOut::create, LuaDoc("action", "The eased action."));
    // Also slows towards the end, but more gently than the quartic: sin(90° * 0.5) is about 0.71
    // of the way at half time.
    LuaClass<EaseSineOut>(L, "EaseSineOut", "cc.EaseSineOut", "cc.ActionEase", kPrefix)
        .describe("Eases an action out (sine).")
        .function("create", &EaseSineOut::create, LuaDoc("action", "The eased action."));
}

// There is no create row: scripts get the manager from cc.Director's getActionManager. Mind the
// argument order, which puts the target second: addAction takes the action before the target, and
// the rows that work by tag take the tag before the target. addAction has no defaults, so paused
// must be passed as well.
void registerActionManager(lua_State* L)
{
    LuaClass<ActionManager>(L, "ActionManager", "cc.ActionManager", "cc.Ref", kPrefix)
        .describe("Runs the actions of every node, once a frame.")
        .method("addAction", &ActionManager::addAction,
                LuaDoc("action, target, paused", "Runs the action on target (paused or not)."))
        .method("removeAllActions", &ActionManager::removeAllActions, LuaDoc("Stops every action."))
        .method("removeAllActionsFromTarget", &ActionManager::removeAllActionsFromTarget,
                LuaDoc("target", "Stops the target's actions."))
        .method("removeAction", &ActionManager::removeAction, LuaDoc("action", "Stops the action."))
        .method("removeActionByTag", &ActionManager::removeActionByTag,
                LuaDoc("tag, target", "Stops the target's first action with the tag."))
        .method("removeAllActionsByTag", &ActionManager::removeAllActionsByTag,
                LuaDoc("tag, target", "Stops the target's actions with the tag."))
        .method("getActionByTag", &ActionManager::getActionByTag,
                LuaDoc("tag, target", "The target's action with the tag; nil when none."))
        .method("getNumberOfRunningActionsInTarget", &ActionManager::getNumberOfRunningActionsInTarget,
                LuaDoc("target", "The target's running actions."))
        .method("getNumberOfRunningActions", &ActionManager::getNumberOfRunningActions,
                LuaDoc("Running actions of every node."))
        .method("pauseTarget", &ActionManager::pauseTarget, LuaDoc("target", "Pauses the target's actions."))
        .method("resumeTarget", &ActionManager::resumeTarget, LuaDoc("target", "Resumes the target's actions."))
        .method("isTargetPaused", &ActionManager::isTargetPaused,
                LuaDoc("target", "Whether the target's actions are paused."));
}

} // namespace

int register_cocos2dx_action(lua_State* L)
{
    // Named so that it stays open across the calls below, which all register into cc.
    LuaModule cc(L, "cc");
    // Has to come first: the groups that follow name cc.ActionInterval, cc.ActionInstant or
    // cc.FiniteTimeAction's other descendants as their bases.
    registerBases(L);
    registerComposites(L);
    registerIntervals(L);
    registerInstants(L);
    registerEases(L);
    // Independent of the groups above, as its base is cc.Ref and not an action.
    registerActionManager(L);
    return 1;
}

} // namespace cocos2d
