// Timed-callback tables: rows starting and ending on their frames, the scene
// pause, flushing, and the particle-program instance rows.
#include <string>
#include <utility>
#include <vector>

#include "frame/frame.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/timed_table.h"
#include "tests/common/fx_fixture.h"

namespace fxtest {
namespace {

// What the rows' routines do: log "<kind><row>@<table frame>", and the
// per-frame routine answers its scripted results (then 1).
struct RowScript {
  int id;
  std::vector<int> results;
  // Position in results. It moves on with each scripted answer, so a script used by several cases
  // has to be rewound.
  size_t next = 0;
};
// The routines receive only their row's data pointer, so the log and the table whose frame they
// print are reached through these two globals.
std::vector<std::string>* g_log;
const TimedCallbackState* g_state;

// Row 0 starting on table frame 3 gives "s0@3". The frame is the table's own, which falls behind
// the host frame when the scene is paused.
std::string Tag(char kind, void* data) {
  return kind + std::to_string(static_cast<RowScript*>(data)->id) + "@" + std::to_string(g_state->frame);
}
int Start(void* d) {
  g_log->push_back(Tag('s', d));
  // Neither 0 nor 1, so a start result that leaked into the result of the step would show up in
  // the expected calls.
  return 5;
}
int Frame(void* d) {
  g_log->push_back(Tag('f', d));
  RowScript* s = static_cast<RowScript*>(d);
  // Script c answers 1, 1, 0: the 0 on its third call ends an until-done row. Once the answers run
  // out, the row keeps reporting 1.
  return s->next < s->results.size() ? s->results[s->next++] : 1;
}
int End(void* d) {
  g_log->push_back(Tag('e', d));
  return 0;
}

class TimedTableTest : public FxTest {
 protected:
  void SetUp() override {
    FxTest::SetUp();
    g_log = &log_;
    // Set again for each test, because one test points it at the global table.
    g_state = &state_;
  }
  // Steps the table once per host frame from frame 1; per call the log of
  // that call (space separated) and the result.
  std::vector<std::pair<std::string, int>> Run(int calls) {
    std::vector<std::pair<std::string, int>> out;
    for (int f = 1; f <= calls; ++f) {
      // Pauses are given in host frames, so the host frame has to be set before the table steps.
      host().SetFrame(f);
      log_.clear();
      const int r = TimedCallbackStep(&state_);
      std::string joined;
      for (const std::string& s : log_) joined += (joined.empty() ? "" : " ") + s;
      out.emplace_back(joined, r);
    }
    return out;
  }
  std::vector<std::string> log_;
  TimedCallbackState state_{};
};

TEST_F(TimedTableTest, RowsStartAndEndOnTheirFrames) {
  struct Case {
    const char* name;
    std::vector<TimedCallbackRow> rows;
    // Both ends are included: {1, 3} pauses host frames 1, 2 and 3.
    std::vector<std::pair<int, int>> paused;  // host frames without a running scene
    std::vector<std::pair<std::string, int>> calls;
    // The call that ends the last row does not advance the frame: rows ending on frame 14 leave
    // 14, while three calls with a row still live leave 3.
    int frame_after;
  };
  static RowScript a{0}, b{1}, c{2, {1, 1, 0}};
  // A row gives its start frame, duration, start, per-frame and end routines, and data. Start 10
  // with duration 5 covers table frames 10 to 14, and the end routine runs on 14 after the
  // per-frame one. A paused call still runs the rows but leaves the frame where it is: with host
  // frames 1 to 3 paused, calls 1 to 4 all see frame 0, so the start routine runs four times and
  // frame 1 comes in call 5.
  const Case cases[] = {
      {.name = "one row of one frame: start, frame and end in the first call",
       .rows = {{0, 1, &Start, &Frame, &End, &a}},
       .paused = {},
       .calls = {{"s0@0 f0@0 e0@0", 0}, {"", 0}},
       .frame_after = 0},
      {.name = "rows at 0 and 10 of 5 frames; nothing runs between them",
       .rows = {{0, 5, &Start, &Frame, &End, &a}, {10, 5, nullptr, &Frame, &End, &b}},
       .paused = {},
       .calls = {{"s0@0 f0@0", 1}, {"f0@1", 1}, {"f0@2", 1}, {"f0@3", 1}, {"f0@4 e0@4", 1},
                 {"", 1}, {"", 1}, {"", 1}, {"", 1}, {"", 1},
                 {"f1@10", 1}, {"f1@11", 1}, {"f1@12", 1}, {"f1@13", 1}, {"f1@14 e1@14", 0}, {"", 0}},
       .frame_after = 14},
      {.name = "a paused scene at the start frame runs the start routine again",
       .rows = {{0, 2, &Start, &Frame, &End, &a}},
       .paused = {{1, 3}},
       .calls = {{"s0@0 f0@0", 1}, {"s0@0 f0@0", 1}, {"s0@0 f0@0", 1}, {"s0@0 f0@0", 1}, {"f0@1 e0@1", 0}},
       .frame_after = 1},
      {.name = "a pause in the middle of a row holds its end back",
       .rows = {{1, 3, nullptr, &Frame, &End, &a}, {0, 6, nullptr, nullptr, &End, &b}},
       .paused = {{3, 4}},
       .calls = {{"", 1}, {"f0@1", 1}, {"f0@2", 1}, {"f0@2", 1}, {"f0@2", 1}, {"f0@3 e0@3", 1}, {"", 1}, {"e1@5", 0}},
       .frame_after = 5},
      {.name = "until done: the end routine in the call whose result is 0",
       .rows = {{0, kTimedUntilDone, nullptr, &Frame, &End, &c}},
       .paused = {},
       .calls = {{"f2@0", 1}, {"f2@1", 1}, {"f2@2 e2@2", 0}},
       .frame_after = 2},
      {.name = "no per-frame routine or duration 0: never ends by itself",
       .rows = {{0, kTimedUntilDone, &Start, nullptr, &End, &a}, {0, 0, nullptr, &Frame, &End, &b}},
       .paused = {},
       .calls = {{"s0@0 f1@0", 1}, {"f1@1", 1}, {"f1@2", 1}},
       .frame_after = 3},
  };
  for (const Case& k : cases) {
    // Each case gets a new host world, so the pauses of the case before do not carry over.
    Bind(host::World{});
    SetUp();
    for (RowScript* s : {&a, &b, &c}) s->next = 0;
    host().world().scene.paused = k.paused;
    // The same state_ serves all cases, so the setup has to bring the frame back to 0; the case
    // before may have left it at 14.
    TimedCallbackSetup(&state_, k.rows.data(), static_cast<int32_t>(k.rows.size()));
    EXPECT_EQ(Run(static_cast<int>(k.calls.size())), k.calls) << k.name;
    EXPECT_EQ(state_.frame, k.frame_after) << k.name;
  }
}

TEST_F(TimedTableTest, FlushEndsLiveRowsInOrderOnce) {
  static RowScript a{0}, b{1}, c{2};
  const TimedCallbackRow rows[] = {{0, 1, nullptr, &Frame, &End, &a},
                                   {5, 3, nullptr, &Frame, &End, &b},
                                   {9, 3, nullptr, &Frame, nullptr, &c}};
  TimedCallbackSetup(&state_, rows, 3);
  // Runs frame 0, where row 0 starts and ends, and leaves the table on frame 1. Rows 1 and 2 are
  // not due until frames 5 and 9.
  Run(1);
  log_.clear();
  TimedCallbackFlush(&state_);
  // Row 1 never started, yet its end routine runs: a row counts as live from the setup until it
  // ends.
  EXPECT_EQ(log_, (std::vector<std::string>{"e1@1"})) << "row 0 has ended, row 2 has no end routine";
  EXPECT_EQ(state_.liveCount, 0);
  log_.clear();
  TimedCallbackFlush(&state_);
  EXPECT_TRUE(log_.empty());
  // A table with no live rows answers 0, the same result as the call that ends the last row.
  EXPECT_EQ(TimedCallbackStep(&state_), 0);
}

TEST_F(TimedTableTest, GlobalFormsAndTheRowLimit) {
  static RowScript a{0};
  std::vector<TimedCallbackRow> rows(40, TimedCallbackRow{0, 1, nullptr, &Frame, &End, &a});
  g_state = &GlobalTimedCallbacks;
  // Asks for 40 rows; the table keeps the first kTimedMaxRows and drops the rest.
  TimedCallbackSetup(&GlobalTimedCallbacks, rows.data(), 40);
  EXPECT_EQ(GlobalTimedCallbacks.rowCount, kTimedMaxRows);
  EXPECT_EQ(TimedCallbackStepGlobal(), 0);
  // Each kept row lasts one frame and logs twice, once per frame routine and once at its end.
  EXPECT_EQ(log_.size(), 2u * kTimedMaxRows);
  TimedCallbackSetup(&GlobalTimedCallbacks, rows.data(), 2);
  log_.clear();
  TimedCallbackFlushGlobal();
  EXPECT_EQ(log_, (std::vector<std::string>{"e0@0", "e0@0"}));
}

// --- instance rows ---

PppInstance g_static_record;

TEST_F(TimedTableTest, InstanceRowsStepAndRelease) {
  // One answer per step, so the program must be stepped exactly three times. The 1 means the
  // program has finished; the row routine turns it into the 0 that ends an until-done row.
  std::vector<int> answers = {0, 0, 1};
  std::vector<std::string> seen;
  host().Override<host::Routine::PppInstanceStep>([&](const host::args::PppInstanceStep& a) {
    // The lock is held while the program steps and must be down again after the run, as checked
    // below.
    EXPECT_EQ(host().data().lock_flag, 1);
    EXPECT_EQ(host().data().current_ppp_manager, host::Addr(&EffectPppManager));
    EXPECT_EQ(a.param, 0x30);
    const int r = answers.front();
    answers.erase(answers.begin());
    return r;
  });
  host().Override<host::Routine::PppInstanceRelease>([&](const host::args::PppInstanceRelease& a) {
    EXPECT_EQ(host().data().current_ppp_manager, host::Addr(&EffectPppManager));
    seen.push_back(a.instance == host::Addr(&g_static_record) ? "static" : "row");
  });
  static PppInstance instance;
  // The second row lives on frame 1 only, so it ends in call 2, before the first row ends in call
  // 3. Its end routine releases the record named in the template argument and not the row's data,
  // which is why "static" is logged first.
  const TimedCallbackRow rows[] = {
      {0, kTimedUntilDone, nullptr, &TimedRowInstanceStep, &TimedRowInstanceRelease, &instance},
      {1, 1, nullptr, nullptr, &StaticInstanceRowEnd<&g_static_record>, &instance},
  };
  TimedCallbackSetup(&state_, rows, 2);
  *LockFlag = 0;
  Mark();
  const auto calls = Run(3);
  EXPECT_EQ(calls[0].second, 1);
  EXPECT_EQ(calls[2].second, 0) << "the row lives as long as the program";
  EXPECT_EQ(seen, (std::vector<std::string>{"static", "row"}));
  EXPECT_EQ(*LockFlag, 0);
  const std::vector<std::string> first = {"ObjectLoadWorldMatrix", "MatMultiply", "MatCopy", "PppInstanceStep"};
  const std::vector<std::string> made = CallsSinceMark();
  ASSERT_GE(made.size(), 4u);
  // Only the first step's calls are compared: the matrices have to be ready before the program
  // runs.
  EXPECT_EQ(std::vector<std::string>(made.begin(), made.begin() + 4), first);
  const host::Event* mul = host().CallsTo("MatMultiply")[0];
  // Argument order matters, as a matrix product changes when its factors are swapped:
  // WorldViewMatrix first, then ViewMatrix, then WorldMatrix.
  EXPECT_EQ(mul->Words()[0], reinterpret_cast<uintptr_t>(WorldViewMatrix));
  EXPECT_EQ(mul->Words()[1], reinterpret_cast<uintptr_t>(ViewMatrix));
  EXPECT_EQ(mul->Words()[2], reinterpret_cast<uintptr_t>(WorldMatrix));
}

}  // namespace
}  // namespace fxtest
