// Task programs written as step tables: when each row's work runs, how the
// clock counts, which tables the compile-time check refuses, and the tables
// whose routines write their steps themselves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ego/ego_steps.h"

namespace {

struct Task {
  int32_t step;
  int32_t clock;
  int32_t readyCalls;  // how often the ready test has been asked
  bool gate;           // what the ready test answers
  int32_t left;        // what `again` counts down
  std::string log;     // the work done, call by call
};

void Log(Task& t, char what) { t.log += what; }
void A(Task& t) { Log(t, 'A'); }
void B(Task& t) { Log(t, 'B'); }
void C(Task& t) { Log(t, 'C'); }
void Each(Task& t) { Log(t, 'e'); }
bool Gate(Task& t) {
  ++t.readyCalls;
  return t.gate;
}
bool Again(Task& t) { return --t.left > 0; }

using Then = EgoStepThen;

// Plays the task call by call: one log entry a call ('|' between calls),
// until the rows finish or `calls` calls have been made.
template <const auto& Rows>
std::string Play(Task& t, int calls, int* finishedAt = nullptr) {
  std::string out;
  for (int call = 1; call <= calls; ++call) {
    t.log.clear();
    const bool done = EgoStepsRun<Rows>(t);
    out += t.log.empty() ? "." : t.log;
    if (done) {
      if (finishedAt != nullptr) *finishedAt = call;
      return out;
    }
    out += '|';
  }
  return out;
}

// A waits nothing; B waits 3 calls from A's restart and takes C along in
// the same call; the end follows in the next call.
constexpr EgoStep<Task> kTimeline[] = {
    {.step = 0, .run = A, .restart = true, .next = 10},
    {.step = 10, .calls = 3, .run = B, .next = 20, .then = Then::SameCall},
    {.step = 20, .run = C, .next = EgoProgramEnd},
    {.step = EgoProgramEnd, .then = Then::Finish},
};

TEST(EgoSteps, WaitsCountFromTheRestartAndSameCallRowsRunTogether) {
  Task t = {};
  t.clock = 100;  // whatever the clock held, A's restart counts from 0
  int finished = 0;
  EXPECT_EQ(Play<kTimeline>(t, 10, &finished), "A|.|.|BC|.");
  EXPECT_EQ(finished, 5);
  EXPECT_EQ(t.step, EgoProgramEnd);
}

TEST(EgoSteps, TheFinishingCallLeavesTheClock) {
  Task t = {};
  Play<kTimeline>(t, 10);
  // A at call 1 (clock 0, then 1), B and C at call 4 (clock 3, then 4);
  // the finishing call 5 does not count.
  EXPECT_EQ(t.clock, 4);
}

// Without a restart a wait counts on from the last one: 2, then 5 in all.
constexpr EgoStep<Task> kRunningClock[] = {
    {.step = 0, .calls = 2, .run = A, .next = 1},
    {.step = 1, .calls = 5, .run = B, .then = Then::Finish},
};

TEST(EgoSteps, AWaitWithoutRestartCountsOnFromTheLastOne) {
  Task t = {};
  EXPECT_EQ(Play<kRunningClock>(t, 10), ".|.|A|.|.|B");
}

// `each` runs in every call on the step, the passing one too, before the
// work; the ready test is asked only once the calls are over.
constexpr EgoStep<Task> kEachAndReady[] = {
    {.step = 0, .each = Each, .calls = 2, .ready = Gate, .run = A, .next = 1},
    {.step = 1, .then = Then::Finish},
};

TEST(EgoSteps, EachRunsEveryCallAndTheTestWaitsForTheCalls) {
  Task t = {};
  EXPECT_EQ(Play<kEachAndReady>(t, 4), "e|e|e|e|");
  EXPECT_EQ(t.readyCalls, 2);  // calls 3 and 4
  t.gate = true;
  EXPECT_EQ(Play<kEachAndReady>(t, 4), "eA|.");
  EXPECT_EQ(t.readyCalls, 3);
}

// `waiting` runs only in the calls that wait, after the waits; `each` runs
// in all of them and in the passing one.
void Wait(Task& t) { Log(t, 'w'); }
constexpr EgoStep<Task> kWaiting[] = {
    {.step = 0, .each = Each, .calls = 2, .waiting = Wait, .run = A, .next = 1},
    {.step = 1, .ready = Gate, .waiting = Wait, .run = B, .then = Then::Finish},
};

TEST(EgoSteps, WaitingRunsOnlyWhileTheStepWaits) {
  Task t = {};
  EXPECT_EQ(Play<kWaiting>(t, 4), "ew|ew|eA|w|");
  t.gate = true;
  EXPECT_EQ(Play<kWaiting>(t, 4), "B");
}

// A task's total counts with its clock but never restarts; neither counts
// the finishing call.
struct Counted {
  int32_t step;
  int32_t clock;
  int32_t total;
};
constexpr EgoStep<Counted> kCounted[] = {
    {.step = 0, .calls = 2, .restart = true, .next = 1},
    {.step = 1, .calls = 2, .then = Then::Finish},
};

TEST(EgoSteps, TheTotalCountsWithTheClockAndNeverRestarts) {
  Counted t = {};
  int waits = 0;
  while (!EgoStepsRun<kCounted>(t)) ++waits;
  EXPECT_EQ(waits, 4);
  EXPECT_EQ(t.total, 4);
  EXPECT_EQ(t.clock, 2);
}

// A step word no row handles waits for another task to write one; the
// clock runs on meanwhile.
constexpr EgoStep<Task> kWritten[] = {
    {.step = 0, .run = A, .restart = true, .next = 5},
    // 5: until someone writes 10.
    {.step = 10, .calls = 4, .run = B, .then = Then::Finish},
};

TEST(EgoSteps, AStepNoRowHandlesWaitsForAnotherTask) {
  Task t = {};
  EXPECT_EQ(Play<kWritten>(t, 3), "A|.|.|");
  EXPECT_EQ(t.step, 5);
  EXPECT_EQ(t.clock, 3);
  // B's wait counts from A's restart: three of its four calls are gone.
  t.step = 10;
  EXPECT_EQ(Play<kWritten>(t, 3), ".|B");
}

// `again` keeps the task on its step, the work repeating at its wait.
constexpr EgoStep<Task> kRepeat[] = {
    {.step = 0, .calls = 2, .run = A, .restart = true, .again = Again, .next = 1},
    {.step = 1, .run = C, .then = Then::Finish},
};

TEST(EgoSteps, AgainRepeatsTheStepWhileItHolds) {
  Task t = {};
  t.left = 3;
  EXPECT_EQ(Play<kRepeat>(t, 10), ".|.|A|.|A|.|A|C");
}

// The compile-time check.
constexpr EgoStep<Task> kRepeated[] = {{.step = 0, .next = 1}, {.step = 0, .then = Then::Finish}};
constexpr EgoStep<Task> kNoNext[] = {{.step = 0}, {.step = 1, .then = Then::Finish}};
constexpr EgoStep<Task> kNoEnd[] = {{.step = 0, .next = 1}, {.step = 1, .next = 0}};
constexpr EgoStep<Task> kSameCallLoop[] = {{.step = 0, .next = 1, .then = Then::SameCall},
                                           {.step = 1, .next = 0, .then = Then::SameCall},
                                           {.step = 2, .then = Then::Finish}};
// A row that goes back to itself in the next call is no loop.
constexpr EgoStep<Task> kSelfNextCall[] = {{.step = 0, .next = 0}, {.step = 1, .then = Then::Finish}};
static_assert(EgoStepsValid(kTimeline));
static_assert(EgoStepsValid(kSelfNextCall));
static_assert(!EgoStepsValid(kRepeated));
static_assert(!EgoStepsValid(kNoNext));
static_assert(!EgoStepsValid(kNoEnd));
static_assert(!EgoStepsValid(kSameCallLoop));

// Rows whose routines keep their own waits and write the next step: 0 takes
// up 10 in the same call; 10 waits for the gate, then goes on to 20 in the
// next call; 20 takes up 30, which no row handles, in the same call.
int32_t routineStep = 0;
bool routineGate = false;
std::string routineLog;
bool R0() {
  routineLog += 'a';
  routineStep = 10;
  return true;
}
bool R10() {
  routineLog += 'b';
  if (routineGate) routineStep = 20;
  return false;
}
bool R20() {
  routineLog += 'c';
  routineStep = 30;
  return true;
}
constexpr EgoStepRoutine kRoutines[] = {{10, &R10}, {0, &R0}, {20, &R20}};

TEST(EgoStepRoutines, OneCallRunsRowsUntilARoutineStopsOrNoRowHandlesTheStep) {
  struct Case {
    int32_t from;
    bool gate;
    const char* log;  // the routines run in the call
    int32_t step;     // the step word after it
  };
  const Case cases[] = {
      {0, false, "ab", 10}, {0, true, "ab", 20}, {10, false, "b", 10},
      {10, true, "b", 20},  {20, false, "c", 30}, {30, true, "", 30},
  };
  for (const Case& c : cases) {
    routineStep = c.from;
    routineGate = c.gate;
    routineLog.clear();
    EgoStepRoutinesRun<kRoutines>(routineStep);
    EXPECT_EQ(routineLog, c.log) << "from " << c.from << ", gate " << c.gate;
    EXPECT_EQ(routineStep, c.step) << "from " << c.from << ", gate " << c.gate;
  }
}

constexpr EgoStepRoutine kRoutineGivenTwice[] = {{0, &R0}, {10, &R10}, {0, &R20}};
static_assert(EgoStepRoutinesUnique(kRoutines));
static_assert(!EgoStepRoutinesUnique(kRoutineGivenTwice));

}  // namespace
