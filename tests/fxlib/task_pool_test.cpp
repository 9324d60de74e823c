// The task pool: allocation and exhaustion, and the phase walk while tasks
// free themselves, each other and append new tasks.
#include <string>
#include <vector>

#include "tests/common/fx_fixture.h"

namespace fxtest {
namespace {

// Exercises the fixed pool of task nodes: how nodes leave and return to the free list, and what a
// phase walk does when routines edit the task list under it. The walk tests fill a table of
// scripts by task id, start tasks on the routine Logged and run a phase. Logged notes the id and
// then carries out that id's script, so the edits happen inside the walk. The log, the scripts and
// the node table are file-wide and outlive a test, so tests that compare the log reset it and the
// scripts first.
class TaskPoolTest : public FxTest {};

// A log of which task ran, shared by the routines below (data = task id).
std::vector<int> ran;
// What each task does when it runs, by id.
struct Script {
  // A plain flag, unlike the next three fields, where -1 means "do nothing" because 0 is a valid
  // task id and a valid phase. The cases name fields with designated initializers, so they must
  // follow this declaration order.
  int free_self = 0;
  int free_other = -1;
  int append_phase = -1;
  int new_phase = -1;
  TaskRoutine switch_to = nullptr;
};
// Ids 0 to 7 are for tasks a test starts itself; 8 to 15 are for the tasks those append.
Script scripts[16];
TaskNode* nodes[16];

// Logs the id before anything else, so a task that frees itself still shows in the log. The order
// of the steps matters: writes to the node come first and its own free last, since the node
// belongs to the pool again after that.
void Logged(TaskNode* n) {
  int id = static_cast<int>(n->data);
  ran.push_back(id);
  Script& s = scripts[id];
  if (s.append_phase >= 0) {
    // Task 0 appends task 8. The id must stay below 8, or the new id would run past the 16 entries
    // of scripts and nodes.
    int nid = id + 8;
    TaskNode* t = TaskStart(&Logged, nid, static_cast<uint8_t>(s.append_phase));
    nodes[nid] = t;
    // One append per script: a later run of the same task does not add another.
    s.append_phase = -1;
  }
  if (s.new_phase >= 0) n->phase = static_cast<uint8_t>(s.new_phase);
  // A freshly allocated node is its own owner, so this replaces the node's own callback. The call
  // in progress is still Logged; the new routine shows in the next pass.
  if (s.switch_to != nullptr) n->owner->callback = s.switch_to;
  // Looks the node up by id, so the test must have stored it in nodes before the phase runs.
  if (s.free_other >= 0) TaskFree(nodes[s.free_other]);
  if (s.free_self) TaskFree(n);
}
// Adds 100 so the log tells the two routines apart: task 1 logs 1 under Logged and 101 here.
void Other(TaskNode* n) { ran.push_back(100 + static_cast<int>(n->data)); }

TEST_F(TaskPoolTest, ExhaustionAndReuse) {
  std::vector<TaskNode*> all;
  for (int i = 0; i < kTaskPoolSize; ++i) {
    TaskNode* n = TaskAlloc(&Logged);
    ASSERT_NE(n, nullptr) << i;
    all.push_back(n);
  }
  // A fresh pool hands its nodes out in array order, from index 0 up to 255.
  EXPECT_EQ(all[0], &Tasks.nodes[0]);
  EXPECT_EQ(all[255], &Tasks.nodes[255]);
  EXPECT_EQ(TaskAlloc(&Logged), nullptr);
  EXPECT_EQ(Tasks.freeCount, 0);
  EXPECT_EQ(Tasks.freeHead, nullptr);
  // The free list works as a stack: 17 goes back first and 40 second, so 40 comes out first and 17
  // after it.
  TaskFree(all[17]);
  TaskFree(all[40]);
  EXPECT_EQ(TaskAlloc(&Logged), all[40]) << "the most recently freed node comes first";
  EXPECT_EQ(TaskAlloc(&Logged), all[17]);
  EXPECT_EQ(TaskAlloc(&Logged), nullptr);
}

TEST_F(TaskPoolTest, AllocClearsTheNode) {
  TaskNode* n = TaskAlloc(&Logged);
  n->data = 9;
  n->phase = 2;
  TaskFree(n);
  // The free takes a node's chain with it; a chain word left on the free
  // node is the allocator's to clear.
  n->chain = n;
  TaskNode* m = TaskAlloc(&Other);
  // The node freed last is the next one handed out, so the checks below look at the very node that
  // was dirtied above.
  ASSERT_EQ(m, n);
  EXPECT_EQ(m->data, 0u);
  EXPECT_EQ(m->phase, 0);
  EXPECT_EQ(m->owner, m);
  EXPECT_EQ(m->prev, nullptr);
  EXPECT_EQ(m->next, nullptr);
  EXPECT_EQ(m->chain, nullptr);
  EXPECT_EQ(m->callback, &Other);
}

// Phase walks: tasks 0..n-1 of phase 1 in list order, each with its script;
// the expected run order of two passes.
struct WalkCase {
  const char* what;
  int count;
  std::vector<std::pair<int, Script>> scripts;
  std::vector<int> first_pass, second_pass;
  // Counts the nodes left in the list whatever their phase: a task moved to phase 2 no longer runs
  // in phase 1 but still counts.
  int active_after;
};

void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.what; }

class PhaseWalk : public TaskPoolTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(PhaseWalk, RunsAsThePoolSays) {
  const WalkCase& c = GetParam();
  ran.clear();
  // Clears what an earlier case left, including the entries from 8 up that appended tasks will
  // read.
  for (auto& s : scripts) s = Script{};
  for (auto& [id, s] : c.scripts) scripts[id] = s;
  for (int i = 0; i < c.count; ++i) nodes[i] = TaskStart(&Logged, static_cast<uint32_t>(i), 1);
  // The result is the number of routines run, with tasks appended during the walk included and
  // tasks freed before their turn left out.
  EXPECT_EQ(TaskRunPhase(1), static_cast<int>(c.first_pass.size()));
  EXPECT_EQ(ran, c.first_pass) << c.what;
  EXPECT_EQ(Tasks.cursor, nullptr);
  // With the scripts empty, the second pass changes nothing and shows only what the first one left
  // behind.
  for (auto& s : scripts) s = Script{};
  ran.clear();
  TaskRunPhase(1);
  EXPECT_EQ(ran, c.second_pass) << c.what;
  int active = 0;
  for (TaskNode* n = Tasks.first; n != nullptr; n = n->next) ++active;
  EXPECT_EQ(active, c.active_after) << c.what;
  // Active and free nodes must add up to the whole pool; a node lost or returned twice during the
  // walk would break the sum.
  EXPECT_EQ(Tasks.freeCount, kTaskPoolSize - active) << c.what;
}

// The walk has to look up its next task after the routine returns. When task 0 frees task 1, the
// pass goes on to 2 and logs {0, 2}. When task 0 appends task 8 in the same phase, 8 lands at the
// end of the list and runs in the same pass: {0, 1, 8}.
INSTANTIATE_TEST_SUITE_P(
    Cases, PhaseWalk,
    ::testing::Values(
        WalkCase{.what = "self free in the middle", .count = 3, .scripts = {{1, {.free_self = 1}}},
                 .first_pass = {0, 1, 2}, .second_pass = {0, 2}, .active_after = 2},
        WalkCase{.what = "the last frees itself", .count = 3, .scripts = {{2, {.free_self = 1}}},
                 .first_pass = {0, 1, 2}, .second_pass = {0, 1}, .active_after = 2},
        WalkCase{.what = "the only task frees itself", .count = 1, .scripts = {{0, {.free_self = 1}}},
                 .first_pass = {0}, .second_pass = {}, .active_after = 0},
        WalkCase{.what = "all free themselves", .count = 3,
                 .scripts = {{0, {.free_self = 1}}, {1, {.free_self = 1}}, {2, {.free_self = 1}}},
                 .first_pass = {0, 1, 2}, .second_pass = {}, .active_after = 0},
        WalkCase{.what = "frees the next one", .count = 3, .scripts = {{0, {.free_other = 1}}}, .first_pass = {0, 2},
                 .second_pass = {0, 2}, .active_after = 2},
        WalkCase{.what = "frees one already run", .count = 3, .scripts = {{2, {.free_other = 0}}},
                 .first_pass = {0, 1, 2}, .second_pass = {1, 2}, .active_after = 2},
        WalkCase{.what = "frees the next and itself", .count = 3, .scripts = {{0, {.free_self = 1, .free_other = 1}}},
                 .first_pass = {0, 2}, .second_pass = {2}, .active_after = 1},
        WalkCase{.what = "appends a task of the same phase", .count = 2, .scripts = {{0, {.append_phase = 1}}},
                 .first_pass = {0, 1, 8}, .second_pass = {0, 1, 8}, .active_after = 3},
        WalkCase{.what = "appends a task of another phase", .count = 2, .scripts = {{0, {.append_phase = 2}}},
                 .first_pass = {0, 1}, .second_pass = {0, 1}, .active_after = 3},
        WalkCase{.what = "moves to phase 2", .count = 2, .scripts = {{0, {.new_phase = 2}}}, .first_pass = {0, 1},
                 .second_pass = {1}, .active_after = 2},
        WalkCase{.what = "changes its routine", .count = 2, .scripts = {{1, {.switch_to = &Other}}},
                 .first_pass = {0, 1}, .second_pass = {0, 101}, .active_after = 2}),
    [](const auto& info) {
      std::string s = info.param.what;
      // Test names may hold only letters, digits and underscores, so "frees the next one" becomes
      // "frees_the_next_one". Two descriptions must not become equal this way.
      for (char& ch : s) if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return s;
    });

TEST_F(TaskPoolTest, PhasesRunInTheirOwnPass) {
  ran.clear();
  for (auto& s : scripts) s = Script{};
  // Id and phase are the same number here, so the log reads directly as the order of the phases
  // run.
  for (int i = 0; i < 5; ++i) TaskStart(&Logged, static_cast<uint32_t>(i), static_cast<uint8_t>(i));
  TaskRunPhase(2);
  TaskRunPhase(0);
  TaskRunPhase(1);
  EXPECT_EQ(ran, (std::vector<int>{2, 0, 1})) << "phases 3 and 4 never run";
}

TEST_F(TaskPoolTest, PhaseChangeDuringCalcRunsInTheDrawPassOfTheSameFrame) {
  ran.clear();
  for (auto& s : scripts) s = Script{};
  // Task 0 logs itself in phase 1 and moves to phase 2. The phase 0 pass then skips it and the
  // phase 2 pass logs it again, which gives {0, 0}.
  scripts[0].new_phase = 2;
  TaskStart(&Logged, 0, 1);
  TaskRunPhase(1);  // calculation routine
  TaskRunPhase(0);  // draw routine, first pass
  TaskRunPhase(2);  // second pass
  EXPECT_EQ(ran, (std::vector<int>{0, 0}));
}

TEST_F(TaskPoolTest, FreeingAnUnappendedNodeAndEmptyingTheList) {
  TaskNode* a = TaskStart(&Logged, 0, 1);
  TaskNode* loose = TaskAlloc(&Logged);
  // This node was allocated but never linked into the list, so freeing it must leave both list
  // ends on a.
  TaskFree(loose);
  EXPECT_EQ(Tasks.first, a);
  EXPECT_EQ(Tasks.last, a);
  TaskFree(a);
  EXPECT_EQ(Tasks.first, nullptr);
  EXPECT_EQ(Tasks.last, nullptr);
  EXPECT_EQ(Tasks.freeCount, kTaskPoolSize);
  // The free ring is whole again: 256 allocations succeed.
  int n = 0;
  while (TaskAlloc(&Logged) != nullptr) ++n;
  EXPECT_EQ(n, kTaskPoolSize);
}

TEST_F(TaskPoolTest, ChainedTasksAreFreedWithTheirOwner) {
  TaskNode* a = TaskStart(&Logged, 0, 1);
  TaskNode* b = TaskStart(&Logged, 1, 1);
  TaskNode* c = TaskStart(&Logged, 2, 1);
  a->chain = b;
  b->chain = c;
  // Freeing a follows the chain to b and from there to c, so one call empties the list and gives
  // all three nodes back.
  TaskFree(a);
  EXPECT_EQ(Tasks.first, nullptr);
  EXPECT_EQ(Tasks.freeCount, kTaskPoolSize);
}

}  // namespace
}  // namespace fxtest
