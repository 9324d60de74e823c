// The standard frame: the start, start-up wait and end forms, the phase
// routines, the end watchers and the end countdown, the fade wait and the
// character path task.
#include <string>
#include <vector>

#include "frame/overlay.h"
#include "fxlib/character_path.h"
#include "fxlib/command_list.h"
#include "fxlib/fade_wait.h"
#include "fxlib/script_writer.h"
#include "fxlib/standard_frame.h"
#include "tests/common/fx_fixture.h"

// Runs the standard frame through its life against a simulated host: start, load wait, phase
// routines and end. EffectOverlay holds the routines the host would call; the wait sits in its
// draw word until the load is complete and then puts the phase routines in place, so the tests
// call through the table. Tasks started here run by phase number, and the end watchers, the fade
// wait and the character path are checked pass by pass. Much of the state is global, so most tests
// bind a new world or reset what they use before they start.
extern "C" EffectOverlayTable EffectOverlay;

namespace fxtest {
namespace {

// Base of the fade-wait and path fixtures. Its load helper needs on_loaded_calls to be 0 on entry,
// because a count left over from an earlier load would make it return 1 after a single call.
class FrameTest : public FxTest {
 protected:
  // Calls word 4 (the draw routine) in frames 1, 2, ... and returns the frame
  // in which the on-loaded routine ran (0: not within `frames`).
  int WaitForLoad(int frames) {
    for (int f = 1; f <= frames; ++f) {
      host().SetFrame(f);
      // The routine is read from the table on each pass because the wait replaces it once loaded.
      // The loop returns on that same pass, before the new draw routine is called.
      EffectOverlay.DrawRoutine();
      if (on_loaded_calls > 0) return f;
    }
    return 0;
  }
};

// The order is battle context, saved render state, configuration, then resources. The context
// reads the caster's actor first and then an actor, a hit count and hit flags for each of three
// targets.
TEST_F(FrameTest, StartSequence) {
  Mark();
  StandardStart(host().world().effect.handle);
  const std::vector<std::string> expect = {
      "EffectGetCasterId", "CharacterGetActor", "EffectGetTargets",
      "CharacterGetActor", "BattleGetHitCount", "BattleGetHitFlags",
      "CharacterGetActor", "BattleGetHitCount", "BattleGetHitFlags",
      "CharacterGetActor", "BattleGetHitCount", "BattleGetHitFlags",
      "ColorFactorsGet", "RenderColorGet", "AmbientColorGet", "ScreenGetLevel", "EffectConfigure",
      "ResourcePackagePrepare", "ResourceLoadRange", "ResourceRegisterRange"};
  EXPECT_EQ(CallsSinceMark(), expect);
  EXPECT_EQ(Args("EffectConfigure")[0], "[13312,2048]");
  // The text before the first comma is cut off, so the first argument is left out of the
  // comparison.
  EXPECT_EQ(Args("ResourceLoadRange")[0].substr(Args("ResourceLoadRange")[0].find(',')), ",0,1000,1]");
  EXPECT_EQ(CurrentEffectHandle, host().world().effect.handle);
  EXPECT_EQ(Tasks.freeCount, kTaskPoolSize);
  EXPECT_EQ(TrackedRing.freeCount, kTrackedRingSize);
}

TEST_F(FrameTest, StartForms) {
  Mark();
  StandardStartPlain(host().world().effect.handle);
  auto calls = CallsSinceMark();
  EXPECT_EQ(calls.front(), "ColorFactorsGet") << "no battle context";
  Mark();
  StandardStartWithSound(host().world().effect.handle);
  calls = CallsSinceMark();
  // The two checks below index from the back, so a shorter list has to stop the test here.
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[calls.size() - 2], "ResourceGetItem");
  EXPECT_EQ(calls.back(), "SoundBankLoad");
  EXPECT_EQ(Args("SoundBankLoad")[0].substr(Args("SoundBankLoad")[0].find(',')), ",0,1]");
}

TEST_F(FrameTest, HostThatLoadsAtOnceStartsInTheFirstWaitCall) {
  host::World w;
  // With no busy frames the first wait call can pass each stage: the group is free, the request
  // goes out and the load state is already good. Both table words must then hold the phase
  // routines.
  w.resources.load_busy_frames = 0;
  Bind(w);
  StandardStart(w.effect.handle);
  Mark();
  EXPECT_EQ(WaitForLoad(1), 1);
  EXPECT_EQ(CallsSinceMark(), (std::vector<std::string>{"ResourceGroupBusy", "EffectLoadRequest", "EffectLoadState"}));
  EXPECT_EQ(EffectOverlay.CalcRoutine, &PhaseCalc);
  EXPECT_EQ(EffectOverlay.DrawRoutine, &PhaseDraw);
}

// The start is made in frame 0. The group stays busy until frame 3, when the request is sent, and
// the load state takes 2 frames more, so the on-loaded routine runs in frame 3 + 2 = 5, and only
// once.
TEST_F(FrameTest, BusyGroupHoldsTheRequestAndTheStateHoldsTheStart) {
  host::World w;
  w.resources.load_busy_frames = 3;
  w.effect.load_state_delay = 2;
  Bind(w);
  host().SetFrame(0);
  StandardStart(w.effect.handle);
  EXPECT_EQ(WaitForLoad(10), 5);
  EXPECT_EQ(host().CallsTo("EffectLoadRequest").size(), 1u);
  EXPECT_EQ(host().CallsTo("EffectLoadRequest")[0]->frame, 3);
  EXPECT_EQ(Args("EffectLoadRequest")[0], "[4096,0]");
  EXPECT_EQ(on_loaded_calls, 1);
}

TEST_F(FrameTest, WaitForms) {
  host::World w;
  w.resources.load_busy_frames = 0;
  Bind(w);
  StandardStart(w.effect.handle);
  // The start is the same for each wait form; replacing the draw word afterwards selects the form
  // under test.
  EffectOverlay.DrawRoutine = &StartupWaitAlt;
  EXPECT_EQ(WaitForLoad(1), 1);
  EXPECT_EQ(Args("EffectLoadRequest")[0], "[4096,1]");
  Bind(w);
  StandardStart(w.effect.handle);
  EffectOverlay.DrawRoutine = &StartupWaitExtra;
  // The answers are 1, 1 and 0, so the load completes in the third frame. The part is asked about
  // only once, which means the first two frames stopped at the resource itself.
  int loading = 2;
  host().Override<host::Routine::ExtraResourceIsLoading>([&](const host::args::ExtraResourceIsLoading& a) {
    EXPECT_EQ(a.id, 12312);
    return loading-- > 0 ? 1 : 0;
  });
  EXPECT_EQ(WaitForLoad(5), 3);
  EXPECT_EQ(host().CountCalls("ExtraResourceIsLoadingPart"), 1);
}

TEST_F(FrameTest, PhasesAndTheScreenShake) {
  // A lambda without captures is needed for a plain callback pointer, and it can reach this list
  // only because the list is static. Being static, it also has to be cleared.
  static std::vector<int> order;
  order.clear();
  TaskStart([](TaskNode*) { order.push_back(2); }, 0, 2);
  TaskStart([](TaskNode*) { order.push_back(1); ScreenShake.x = 0.5f; }, 0, 1);
  TaskStart([](TaskNode*) { order.push_back(0); }, 0, 0);
  PhaseCalc();
  PhaseDraw();
  // The tasks were started in the order 2, 1, 0, so this order comes from their phases and not
  // from the pool.
  EXPECT_EQ(order, (std::vector<int>{1, 0, 2}));
  // A calc and a draw together send the shake once; the second calc below adds the second entry,
  // so the sending belongs to the calc.
  EXPECT_EQ(Args("ScreenShakeSet"), std::vector<std::string>{"[0.5,0]"});
  PhaseCalc();
  EXPECT_EQ(Args("ScreenShakeSet")[1], "[0.5,0]") << "cleared before phase 1, set again by the task";
}

// The start saves the render state and the end sends it back. The level is sent twice: once with
// the colour scale reset to 1, giving 0.75 x 1, and once as the saved level itself. Both must be
// 0.75.
TEST_F(FrameTest, EndGivesTheRenderStateBack) {
  host::World w;
  w.camera.screen_level = 0.75f;
  Bind(w);
  StandardStart(w.effect.handle);
  Mark();
  StandardEnd();
  EXPECT_EQ(CallsSinceMark(),
            (std::vector<std::string>{"ColorFactorsSet", "RenderColorSet", "AmbientColorSet", "SceneFlagsClear",
                                      "ScreenSetColorScale", "ScreenSetLevel", "ScreenSetLevel", "EffectScalarSet",
                                      "ScreenShakeSet"}));
  EXPECT_EQ(Args("ScreenSetLevel"), (std::vector<std::string>{"[0.75]", "[0.75]"}));
  EXPECT_EQ(Args("SceneFlagsClear"), std::vector<std::string>{"[4]"});
  EXPECT_EQ(Args("ScreenSetColorScale"), std::vector<std::string>{"[1,1,1,1]"});
}

TEST_F(FrameTest, EndFormsStopBusySoundGroups) {
  // Each end form is paired with the number of sound groups it has to stop. The override answers
  // busy for each query, so the queries and the stops must be equal in number.
  for (auto [end, stops] : std::vector<std::pair<int (*)(), int>>{{&StandardEnd, 0}, {&StandardEndWithSound, 1}, {&StandardEndUnbind, 2}}) {
    host().ClearEvents();
    host().Override<host::Routine::SoundGroupBusy>([](const auto&) { return 1; });
    end();
    EXPECT_EQ(host().CountCalls("SoundGroupBusy"), stops);
    EXPECT_EQ(host().CountCalls("SoundGroupStop"), stops);
  }
}

TEST_F(FrameTest, EndNoticeCountsThreePassesThenReportsOnEvery) {
  // The data word is the number of silent passes left: 3 gives no report on passes 1 to 3, the
  // first on pass 4 and one more on each pass after it.
  TaskNode* n = TaskStart(&EndNoticeCountdown, 3, 2);
  std::vector<int> reports;
  for (int pass = 1; pass <= 6; ++pass) {
    TaskRunPhase(2);
    reports.push_back(host().CountCalls("EffectReportFinished"));
  }
  EXPECT_EQ(reports, (std::vector<int>{0, 0, 0, 1, 2, 3}));
  (void)n;
}

// The success branch of the fade script adds 1 and the failure branch adds 100, so one number
// tells which branch ran and how often.
int script_ended = 0;
SCRIPT(TwoFrames, script::Wait(2), script::End());
TEST_F(FrameTest, EndWatchersSwitchToTheCountdownWhenBothHaveEnded) {
  UseFakePrograms();
  // Script watcher: the script ends on the third pass; no instance.
  ScriptStart(&GlobalScript, TwoFrames.First());
  TaskNode* n = TaskStart(&EndWatchScript, 0, 2);
  int pass = 0;
  // The watcher replaces the callback in its own node, so the node is watched rather than a new
  // task; the limit of 10 keeps a watcher that never switches from hanging the test.
  while (n->callback == &EndWatchScript && pass < 10) {
    TaskRunPhase(2);
    ++pass;
  }
  EXPECT_EQ(pass, 3);
  // The node is reused with the countdown's starting value of 3, so the reports still lie three
  // passes away.
  EXPECT_EQ(n->data, 3u);
  EXPECT_EQ(host().CountCalls("PppInstanceStep"), 0);
  // Command-list watcher, with an instance that outlives the list.
  static const CommandItem items[] = {{-1, -4}};
  // This list holds just its end code, so the instance alone decides when the watcher may switch.
  CommandListBind(items);
  PppInstance a{};
  PppInstanceCreate(&a, 1.0f, 0, 0);  // 3 steps
  TaskNode* m = TaskStart(&EndWatchCommandList, 0, 2);
  pass = 0;
  while (m->callback == &EndWatchCommandList && pass < 10) {
    TaskRunPhase(2);
    ++pass;
  }
  EXPECT_EQ(pass, 4) << "one call after the instance went";
  // Instance watcher.
  TaskNode* k = TaskStart(&EndWatchPpp, 0, 2);
  // The instance above has already gone, so this watcher finds nothing alive and switches on its
  // first pass.
  TaskRunPhase(2);
  EXPECT_EQ(k->callback, &EndNoticeCountdown);
}

// The watcher reads the flag that TimelineDone sets in phase 1, so a phase 2 pass made earlier
// reports nothing. Once the flag is set it reports on each pass, with no countdown.
TEST_F(FrameTest, StandardEndWatchReportsOnceTheTimelineIsDone) {
  TaskNode* t = TaskStart([](TaskNode* n) { TimelineDone(n); }, 0, 1);
  TaskStart(&StandardEndWatch, 0, 2);
  TaskRunPhase(2);
  EXPECT_EQ(host().CountCalls("EffectReportFinished"), 0);
  TaskRunPhase(1);
  EXPECT_EQ(EffectDoneFlag, 1);
  TaskRunPhase(2);
  TaskRunPhase(2);
  EXPECT_EQ(host().CountCalls("EffectReportFinished"), 2);
  (void)t;
}

// --- the fade wait ---

SCRIPT(FadeScript, script::Native(&FadeWaitStart), script::WaitNative(&FadeWaitStep), script::Native(&FadeWaitEnd),
       script::BranchIf(&FadeWaitFailed, "failed"), script::Native([](ScriptContext*) { ++script_ended; return 0; }),
       script::End(), script::Label("failed"), script::Native([](ScriptContext*) { script_ended += 100; return 0; }),
       script::End());

// Plays the fade script without the task pool, alternating one script step with the host's draw
// hooks.
class FadeWaitTest : public FrameTest {
 protected:
  // Plays the fade script as the effect does: the script in phase 1 and the
  // host's draw hooks after phase 2; returns the frame of the end.
  int Play(int limit) {
    script_ended = 0;
    ScriptContext c{};
    ScriptStart(&c, FadeScript.First());
    for (int f = 1; f <= limit; ++f) {
      host().SetFrame(f);
      // The script runs before the hooks, so a hook draws what the script set in the same frame.
      // In the frame where the script ends the function returns first and the hooks are not
      // called.
      if (ScriptVmRun(&c) == 1) return f;
      for (auto hook : host().Get<host::Draw>().hooks) reinterpret_cast<int (*)()>(hook.routine)();
    }
    return 0;
  }
};

TEST_F(FadeWaitTest, HostAnswersInTheFirstPoll) {
  host::World w;
  w.signals.request_frames = 0;
  w.battle.caster = 2;
  w.battle.targets = {6};
  Bind(w);
  BattleContextSetup(w.effect.handle);
  // The darkening takes 10 calls, and the request goes out in the tenth. The answer is there at
  // once, so this is the shortest run the script can have.
  EXPECT_EQ(Play(40), 22) << "opcode 8 in frame 1, the next instruction 21 frames later";
  EXPECT_EQ(script_ended, 1);
  auto begin = host().CallsTo("HostRequestBegin");
  ASSERT_EQ(begin.size(), 1u);
  EXPECT_EQ(begin[0]->frame, 10) << "sent in the tenth darkening call";
  EXPECT_EQ(begin[0]->Json(), "[2,0]");
  EXPECT_EQ(Args("EffectGetTargetValue"), std::vector<std::string>{"[4096,6]"});
  // Fade levels drawn: 0 to 128 down the dark side and back.
  auto levels = Args("ScreenSetFadeLevel");
  // The level grows by a tenth of 128 per call and is cut to a whole number: 12.8 gives 12, 115.2
  // gives 115 in the ninth call, and the tenth reaches 128.
  EXPECT_EQ(levels.front(), "[12]");
  EXPECT_EQ(levels[8], "[115]");
  EXPECT_EQ(levels[9], "[128]");
  // The end of the brightening, then the hook's last draw before FadeWaitEnd removes it.
  ASSERT_GE(levels.size(), 2u);
  EXPECT_EQ(levels[levels.size() - 2], "[-1]");
  EXPECT_EQ(levels.back(), "[0]");
  EXPECT_EQ(Args("ScreenSetOverlayActive"), (std::vector<std::string>{"[1]", "[0]"}));
  auto rect = Args("ScreenFadeRect");
  // The tenth rectangle belongs to the darkest level: black with an alpha of 0.5.
  EXPECT_EQ(rect[9], "[0,0,0,0.5,68]");
  // A hook left behind would still be called by the host after the script has ended.
  EXPECT_TRUE(host().Get<host::Draw>().hooks.empty());
}

TEST_F(FadeWaitTest, NegativePollsKeepTheScreenDark) {
  host::World w;
  // The answer lies far beyond the 60 frames played, so Play runs out and returns 0 while the fade
  // stays in state 1 at full level.
  w.signals.request_frames = 1000;
  Bind(w);
  BattleContextSetup(w.effect.handle);
  EXPECT_EQ(Play(60), 0);
  EXPECT_EQ(FadeWait.state, 1);
  EXPECT_EQ(Args("ScreenSetFadeLevel").back(), "[128]");
}

TEST_F(FadeWaitTest, ValueZeroTakesTheFailureBranch) {
  host::World w;
  w.signals.request_frames = 2;
  w.battle.target_value = 0;
  Bind(w);
  BattleContextSetup(w.effect.handle);
  // The delayed answer moves the end from frame 22 to 23; the zero value changes only the branch
  // taken, not the timing.
  EXPECT_EQ(Play(40), 23) << "one poll more than an answer at once";
  EXPECT_EQ(script_ended, 100);
}

// --- the character path task ---

class PathTest : public FrameTest {
 protected:
  CharacterPathRecord r_{};
  // Shared by the record's callbacks, which are lambdas without captures and so cannot reach a
  // member of the fixture object.
  static inline std::vector<std::string> calls;
  void Setup(int frames, int delay, uint16_t flags, const CommandItem* list) {
    host::World w;
    w.battle.caster = 3;
    Bind(w);
    BattleContextSetup(w.effect.handle);
    calls.clear();
    CommandListStartActor(-1, &r_.listState, list);
    r_.base = Vec4{100, 0, 0, 1};
    // The curve ends at base plus the last point, x = 116, so a final position of 7, 8, 9 shows
    // whether the last frame writes this field or the curve's end.
    r_.final = Vec4{7, 8, 9, 1};
    for (int k = 0; k < 5; ++k) r_.points[k] = Vec4{static_cast<float>(k * 4), 0, 0, 0};
    // The logged count is already reduced when the callback runs: a path of 4 frames logs 3, 2, 1
    // and 0.
    r_.perFrame = [](CharacterPathRecord* p) { calls.push_back("frame" + std::to_string(p->framesLeft)); };
    r_.endRoutine = [](CharacterPathRecord*) { calls.push_back("end"); };
    r_.t = 0;
    // The step takes t from 0 to 1 over the frames; a path of no frames avoids the division and
    // gets a step of 0.
    r_.step = frames > 0 ? 1.0f / frames : 0;
    r_.character = 3;
    r_.framesLeft = frames;
    r_.delay = delay;
    r_.flags = flags;
    // The task's data word is the record's address, so the record has to outlive each pass; as a
    // fixture member it does.
    node_ = TaskStart(&CharacterPathTask, TaskWord(&r_), 1);
  }
  TaskNode* node_ = nullptr;
};

// ActorMove: the curve from where the character stands to the destination
// with the weights on the middle points; a rush with the weights 0.02, 0.03
// and 0.99 is 0.3225 of the way at t = 0.5, and on the destination in its
// last frame. Slot -1 moves the caster, slot k the target at position k.
TEST_F(PathTest, ActorMoveFollowsItsWeights) {
  struct Case {
    int slot, character, frames;
    float w1, w2, w3;
    // At t = 0.5 each middle point counts 4/16 and the destination 1/16, so the fraction is 0.25 x
    // (w1 + w2 + w3) + 0.0625. The first case gives 0.25 x 1.04 + 0.0625 = 0.3225, the second 0.25
    // x 2.8 + 0.0625 = 0.7625.
    float half;  // the fraction of the way at t = 0.5
  } cases[] = {{-1, 3, 2, 0.02f, 0.03f, 0.99f, 0.3225f}, {0, 1, 4, 0.6f, 1.2f, 1.0f, 0.7625f}};
  for (const Case& c : cases) {
    host::World w;
    w.battle.caster = 3;
    w.battle.targets = {1, 2};
    w.characters.positions[c.character] = host::Place{10.0f, -4.0f, 2.0f};
    Bind(w);
    BattleContextSetup(w.effect.handle);
    CharacterPathRecord r{};
    // A delay and flags left in the record must be overwritten by the move, or the character would
    // start late.
    r.delay = 9;
    r.flags = 0x8001;
    const Vec4 to = {50.0f, 0.0f, -38.0f, 1.0f};
    TaskNode* node = ActorMove(&r, c.slot, &to, c.w1, c.w2, c.w3, c.frames);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->phase, 1);
    EXPECT_EQ(r.character, c.character);
    EXPECT_EQ(r.delay, 0);
    EXPECT_EQ(r.flags, 0);
    EXPECT_EQ(r.perFrame, nullptr);
    // The task also waits for its command list, so the list is marked as ended and the path alone
    // decides the end.
    r.listState.ended = 1;
    for (int f = 0; f < c.frames / 2; ++f) TaskRunPhase(1);
    auto pos = host().CallsTo("CharacterSetPosition");
    ASSERT_EQ(pos.size(), static_cast<size_t>(c.frames / 2));
    const std::vector<float> half = pos.back()->Floats(1);
    // The fraction applies to the whole distance on each axis: in the first case x is 10 + 0.3225
    // x 40 = 22.9.
    EXPECT_NEAR(half[0], 10.0f + c.half * 40.0f, 1e-4) << c.slot;
    EXPECT_NEAR(half[1], -4.0f + c.half * 4.0f, 1e-4) << c.slot;
    EXPECT_NEAR(half[2], 2.0f - c.half * 40.0f, 1e-4) << c.slot;
    while (Tasks.first != nullptr) TaskRunPhase(1);
    // The calls are fetched again because the list above was taken before the remaining passes.
    pos = host().CallsTo("CharacterSetPosition");
    std::string last = "[";
    last += std::to_string(c.character);
    last += ",[50,0,-38,1]]";
    EXPECT_EQ(pos.back()->Json(), last);
    EXPECT_EQ(pos.size(), static_cast<size_t>(c.frames));
    EXPECT_EQ(r.flags & kPathDone, kPathDone);
  }
}

TEST_F(PathTest, OneFrameWritesTheFinalPositionAndCallsBothRoutines) {
  static const CommandItem list[] = {{-1, -4}};
  Setup(1, 0, 0, list);
  TaskRunPhase(1);
  // The per-frame routine still runs in the last frame, and the end routine comes after it.
  EXPECT_EQ(calls, (std::vector<std::string>{"frame0", "end"}));
  EXPECT_EQ(Args("CharacterSetPosition"), std::vector<std::string>{"[3,[7,8,9,1]]"});
  EXPECT_EQ(Tasks.first, nullptr);
  EXPECT_EQ(r_.flags & kPathDone, kPathDone);
}

TEST_F(PathTest, CurvePositionsThenTheFinalOne) {
  static const CommandItem list[] = {{-1, -4}};
  Setup(4, 0, 0, list);
  for (int i = 0; i < 4; ++i) TaskRunPhase(1);
  // Points on x: 0, 4, 8, 12, 16 with weights 1, 4, 4, 4, 1 of the curve.
  auto at = [](float t) {
    float u = 1 - t;
    // The squared term takes 4 like its neighbours, not the binomial 6, to match the task's curve.
    // At t = 0.25 the sum is 100 + 1.6875 + 1.125 + 0.5625 + 0.0625 = 103.4375.
    return 100 + 4 * 4 * u * u * u * t + 8 * 4 * u * u * t * t + 12 * 4 * u * t * t * t + 16 * t * t * t * t;
  };
  auto pos = host().CallsTo("CharacterSetPosition");
  ASSERT_EQ(pos.size(), 4u);
  EXPECT_EQ(pos[3]->Json(), "[3,[7,8,9,1]]");
  EXPECT_EQ(calls, (std::vector<std::string>{"frame3", "frame2", "frame1", "frame0", "end"}));
  EXPECT_EQ(Tasks.first, nullptr);
  EXPECT_NE(pos[0]->Json().find(host::FloatJson(at(0.25f))), std::string::npos) << pos[0]->Json();
}

TEST_F(PathTest, ListThatEndsLateKeepsTheTaskAndALoopingListNeverEnds) {
  // The first item holds the list for 5 passes and the end code is read on the sixth. The path is
  // done after 2, so the task lives on for the list's sake.
  static const CommandItem late[] = {{-1, 5}, {-1, -4}};
  Setup(2, 0, 0, late);
  int passes = 0;
  while (Tasks.first != nullptr && passes < 20) {
    TaskRunPhase(1);
    ++passes;
  }
  EXPECT_EQ(passes, 6);
  static const CommandItem looping[] = {{-1, -7}};
  Setup(2, 0, 0, looping);
  // The 2-frame path is long finished after 30 passes; only the list, which starts over each time,
  // keeps the task alive.
  for (int i = 0; i < 30; ++i) TaskRunPhase(1);
  EXPECT_NE(Tasks.first, nullptr);
}

TEST_F(PathTest, DelayStepsTheListWithBitZeroAndHoldsTheCharacter) {
  static const CommandItem list[] = {{10, 1}, {11, 1}, {12, 1}, {-1, -4}};
  // With the flag set, the three delay passes start motions 10, 11 and 12 while no position is
  // written. The fourth pass reads the list's end and makes the path's only step, so the task can
  // go at once.
  Setup(1, 3, kPathStepListInDelay, list);
  for (int i = 0; i < 3; ++i) TaskRunPhase(1);
  EXPECT_EQ(host().CountCalls("CharacterStartMotion"), 3);
  EXPECT_EQ(host().CountCalls("CharacterSetPosition"), 0);
  TaskRunPhase(1);
  EXPECT_EQ(host().CountCalls("CharacterSetPosition"), 1);
  EXPECT_EQ(Tasks.first, nullptr);
}

// A play again in one load: words 3 and 4 back to the stub and the wait
// (StartupWait unless another is named), then the first start step with the
// battle context.
TEST_F(FrameTest, StartAgainPutsTheStartupWaitBack) {
  // The table is global and outlasts this test, so it is saved here and put back at the end.
  const EffectOverlayTable kept = EffectOverlay;
  for (int (*wait)() : {&StartupWait, &StartupWaitExtra}) {
    // Puts the table in the state a finished load leaves, so the checks below show that both words
    // were really replaced.
    EffectOverlay.CalcRoutine = &PhaseCalc;
    EffectOverlay.DrawRoutine = &PhaseDraw;
    Mark();
    if (wait == &StartupWait)
      StandardStartBeginAgain(host().world().effect.handle);
    else
      StandardStartBeginAgain(host().world().effect.handle, wait);
    EXPECT_EQ(EffectOverlay.CalcRoutine, &StubReturnZero);
    EXPECT_EQ(EffectOverlay.DrawRoutine, wait);
    const std::vector<std::string> calls = CallsSinceMark();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "EffectGetCasterId") << "with the battle context";
    // The first start step stops after the configuration and loads no resources yet.
    EXPECT_EQ(calls.back(), "EffectConfigure");
  }
  EffectOverlay = kept;
}

// An effect's own done flag: the timeline's EffectDoneFlag does not end it,
// and the answer says on which passes the end was reported.
int32_t own_done = 0;
std::vector<bool> own_reports;
TEST_F(FrameTest, EndWatchForReportsOnItsOwnFlag) {
  own_done = 0;
  own_reports.clear();
  TaskStart([](TaskNode*) { own_reports.push_back(StandardEndWatchFor(own_done)); }, 0, 2);
  // The shared flag is raised while the effect's own is 0; the first pass must still answer false.
  EffectDoneFlag = 1;
  TaskRunPhase(2);
  own_done = 1;
  TaskRunPhase(2);
  TaskRunPhase(2);
  own_done = 2;  // only 1 counts as done
  TaskRunPhase(2);
  EXPECT_EQ(own_reports, (std::vector<bool>{false, true, true, false}));
  EXPECT_EQ(host().CountCalls("EffectReportFinished"), 2);
  // The flag is global, so it is lowered again for whatever runs next.
  EffectDoneFlag = 0;
}

}  // namespace
}  // namespace fxtest
