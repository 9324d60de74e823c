// A task program written as a table of steps: the switch over the step word,
// the waits, the work and the clock that every Ego task program repeats,
// kept here once so that a plug-in writes only its timeline and routines.
//
// A task record (Task) carries `int32_t step` (the step word, 0 when the
// task is spawned, numbered as ego_list.h describes) and, unless it keeps
// its time otherwise, `int32_t clock` (calls since the clock last
// restarted, + 1 at the end of every call that does not finish the task);
// where it keeps one, `int32_t total` counts with the clock and never
// restarts.
// Each row handles one value of the step word:
//
//   each   runs in every call the task spends on the step, first;
//   calls  the step waits until the clock has reached it;
//   ready  and then until this test passes;
//   waiting runs in every call the waits are not over, after them;
//   run    the step's work, once the waits are over;
//   restart the clock starts again from 0 after the work;
//   again  the task stays on the step, for its next call, while this holds;
//   next   the step word after the work;
//   then   whether the next step is taken up in the next call, at once in
//          the same call, or the task is finished (its clock stays).
//
// A step word that no row handles waits for another task to write one that
// a row does. EgoStepsRun<kRows>(task) checks the table at compile time:
// step words given once, `next` given wherever a row goes on, at least one
// finishing row, no chain of same-call rows that comes back to itself, and
// no wait on the clock or restart of it for a task without one.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "ego/ego_list.h"

// The common record of a task that EgoStepsRun steps: its item, its step
// word and its clock.
struct EgoStepTask : EgoProgramTask {
  int32_t clock;
};
static_assert(sizeof(EgoStepTask) == 32);

// What a row does once its work is done.
enum class EgoStepThen : uint8_t {
  NextCall,  // the task takes up `next` in its next call
  SameCall,  // `next` is tried at once, in the same call
  Finish,    // the task is done: EgoStepsRun returns true
};

inline constexpr int32_t kEgoStepUnset = -1;  // a `next` not given

template <class Task>
struct EgoStep {
  int32_t step;
  void (*each)(Task&) = nullptr;
  int32_t calls = 0;
  bool (*ready)(Task&) = nullptr;
  void (*waiting)(Task&) = nullptr;
  void (*run)(Task&) = nullptr;
  bool restart = false;
  bool (*again)(Task&) = nullptr;
  int32_t next = kEgoStepUnset;
  EgoStepThen then = EgoStepThen::NextCall;
};

// The work of a row that needs nothing of its task: `.run = EgoStepDo<Routine>`.
template <void (*Work)(), class Task>
void EgoStepDo(Task&) {
  Work();
}

template <class Task, size_t N>
constexpr const EgoStep<Task>* EgoStepRow(const EgoStep<Task> (&rows)[N], int32_t step) {
  for (const EgoStep<Task>& r : rows)
    if (r.step == step) return &r;
  return nullptr;
}

template <class Task, size_t N>
constexpr bool EgoStepsValid(const EgoStep<Task> (&rows)[N]) {
  bool finishes = false;
  for (size_t i = 0; i < N; ++i) {
    const EgoStep<Task>& r = rows[i];
    for (size_t j = i + 1; j < N; ++j)
      if (rows[j].step == r.step) return false;
    if (r.then == EgoStepThen::Finish) {
      finishes = true;
      continue;
    }
    if (r.next == kEgoStepUnset) return false;
    // Following the same-call rows from here must end within N rows.
    const EgoStep<Task>* at = &r;
    size_t hops = 0;
    while (at != nullptr && at->then == EgoStepThen::SameCall) {
      if (++hops > N) return false;
      at = EgoStepRow(rows, at->next);
    }
  }
  return finishes;
}

template <class Task>
concept EgoStepClocked = requires(Task& t) {
  t.clock;
};

template <class Task>
concept EgoStepTotalled = requires(Task& t) {
  t.total;
};

template <class Task, size_t N>
constexpr bool EgoStepsUseNoClock(const EgoStep<Task> (&rows)[N]) {
  for (const EgoStep<Task>& r : rows)
    if (r.calls != 0 || r.restart) return false;
  return true;
}

// One call of the task along its rows; true when a finishing row has run.
template <const auto& Rows, class Task>
bool EgoStepsRun(Task& t) {
  static_assert(EgoStepsValid(Rows), "a step table with a repeated step, a missing next, no end or a same-call loop");
  constexpr bool kClocked = EgoStepClocked<Task>;
  static_assert(kClocked || EgoStepsUseNoClock(Rows), "a step table that waits on a clock its task lacks");
  for (;;) {
    const EgoStep<Task>* r = EgoStepRow(Rows, t.step);
    if (r == nullptr) break;
    if (r->each != nullptr) r->each(t);
    bool over = true;
    if constexpr (kClocked) over = t.clock >= r->calls;
    if (over && r->ready != nullptr) over = r->ready(t);
    if (!over) {
      if (r->waiting != nullptr) r->waiting(t);
      break;
    }
    if (r->run != nullptr) r->run(t);
    if (r->then == EgoStepThen::Finish) return true;
    if constexpr (kClocked)
      if (r->restart) t.clock = 0;
    if (r->again != nullptr && r->again(t)) break;
    t.step = r->next;
    if (r->then == EgoStepThen::NextCall) break;
  }
  if constexpr (kClocked) ++t.clock;
  if constexpr (EgoStepTotalled<Task>) ++t.total;
  return false;
}

// The program of a task whose record comes as the context's data: its rows,
// then `Done` (which unlinks the task) once they finish.
template <class Task, const auto& Rows, void (*Done)(Task*)>
void EgoStepsProgram(EgoTaskContext* c) {
  Task& t = *static_cast<Task*>(c->data);
  if (EgoStepsRun<Rows>(t)) Done(&t);
}

// A task program whose routines keep their own waits: each row's routine
// runs for one value of the step word, writes the next itself and returns
// true when that one is to run in the same call. EgoStepRoutinesRun makes one
// call, from the step word until a routine returns false or the word has no
// row; the caller counts the task's clocks after it.
struct EgoStepRoutine {
  int32_t step;
  bool (*run)();
};

template <size_t N>
constexpr bool EgoStepRoutinesUnique(const EgoStepRoutine (&rows)[N]) {
  for (size_t i = 0; i < N; ++i)
    for (size_t j = i + 1; j < N; ++j)
      if (rows[i].step == rows[j].step) return false;
  return true;
}

template <size_t N>
constexpr const EgoStepRoutine* EgoStepRoutineRow(const EgoStepRoutine (&rows)[N], int32_t step) {
  for (const EgoStepRoutine& r : rows)
    if (r.step == step) return &r;
  return nullptr;
}

// `step` is the task's step word, which the routines write.
template <const auto& Rows>
void EgoStepRoutinesRun(const int32_t& step) {
  static_assert(EgoStepRoutinesUnique(Rows), "a step given twice");
  for (;;) {
    const EgoStepRoutine* row = EgoStepRoutineRow(Rows, step);
    if (row == nullptr || !row->run()) return;
  }
}
