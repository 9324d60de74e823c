// The task service's scheduling: passes, turns and waits.
#include <algorithm>
#include <cstring>

#include "host/domains/signals/signals.h"
#include "host/domains/tasks/tasks.h"

namespace host {
namespace {

using R = Routine;

}  // namespace

uint32_t Tasks::EntryWord0(const HostTaskInfo& t) const {
  const GuestBytes r = RecordOf(t);
  // The index comes from a record the plug-in can write, so it is clamped to the last entry: an
  // index past the end still reads inside the record and yields the last entry's word 0.
  const uint32_t index = std::min(r.U32(offsetof(HostTask, currentEntry)), kHostTaskEntries - 1);
  return r.U32(offsetof(HostTask, entry) + sizeof(HostWaitEntry) * index + offsetof(HostWaitEntry, word0));
}

int Tasks::LiveTasks() const {
  int n = 0;
  for (const auto& t : tasks)
    if (!t->ended) ++n;
  return n;
}

// Matches by the record's address and returns ended tasks too, so a caller that needs a live one
// must test ended itself; an unknown address gives null.
const HostTaskInfo* Tasks::Find(uint32_t record) const {
  for (const auto& t : tasks)
    if (Addr(t->record) == record) return t.get();
  return nullptr;
}
HostTaskInfo* Tasks::Find(uint32_t record) {
  return const_cast<HostTaskInfo*>(static_cast<const Tasks*>(this)->Find(record));
}

std::vector<TaskStepCall> Tasks::StepsOf(int task) const {
  std::vector<TaskStepCall> out;
  for (const auto& s : steps)
    if (s.task == task) out.push_back(s);
  return out;
}

std::optional<bool> Tasks::EffectOver() const {
  if (!created) return std::nullopt;
  // LiveTasks() is 0 for an empty list as well, so without the first test a context that has
  // spawned nothing yet would count as over.
  return !tasks.empty() && LiveTasks() == 0;
}

void Tasks::Report(const std::string& once_key, const std::string& what) {
  // insert tells whether the key is new, so a condition met again frame after frame leaves one
  // finding. The key sets the scope: "fade" reports once for the whole service, a key with a task
  // number once per task.
  if (reported_.insert(once_key).second) host().Finding(what);
}

// The requests the waits refer to, noted from every call as it is recorded,
// whichever model answers it.
void Tasks::WatchRequests() {
  HostCore& h = host();
  h.Watch(R::CharacterRequestAction, [this, &h](const uint32_t* w) {
    // Overwrites the character's earlier entry, so a wait is measured from the latest request, and
    // a new request during the wait starts its length afresh.
    actions_[static_cast<int32_t>(w[0])] = {h.frame(), static_cast<int32_t>(w[1])};
  });
  h.Watch(R::CharacterMoveTo, [this, &h](const uint32_t* w) {
    moves_[static_cast<int32_t>(w[0])] = {h.frame(), static_cast<int32_t>(w[4])};
  });
  h.Watch(R::EffectOpeningStart, [this, &h](const uint32_t*) { opening_frame_ = h.frame(); });
  h.Watch(R::ScreenFadeBack, [this, &h](const uint32_t*) { fade_frame_ = h.frame(); });
}

// The host wait routine whose table word a forwarder jumps through ("" when
// it jumps through none).
std::string Tasks::WaitRoutineOf(uint32_t fwd, HostTask* record) {
  if (auto it = forwarders.find(fwd); it != forwarders.end()) return it->second;
  HostCore& h = host();
  std::string name;
  // Known addresses are compared first, so a forwarder that is itself a wait routine's entry or
  // table word is named without the probing call below.
  for (Routine w : kWaitRoutines)
    if (fwd == h.EntryOf(w) || fwd == h.Table()->words[Info(w).offset / 4]) name = NameOf(w);
  if (name.empty() && fwd != 0) {
    const int word =
        h.WordReachedBy({"a task's wait forwarder, probed for the table word it jumps through"}, fwd, Addr(record));
    if (word >= 0)
      if (const std::optional<Routine> r = RoutineAtOffset(static_cast<uint32_t>(word) * 4)) name = NameOf(*r);
  }
  // An empty name is stored too, so a forwarder that reaches no wait routine is not probed a
  // second time.
  forwarders[fwd] = name;
  return name;
}

int Tasks::ActionFrames(int32_t action) const {
  const TasksWorld& w = host().world().tasks;
  auto it = w.action_frames_by_id.find(action);
  return it != w.action_frames_by_id.end() ? it->second : w.action_frames;
}

// Whether the routine wait of a task is over in this frame.
bool Tasks::WaitOver(HostTaskInfo& t, const std::string& wait) {
  const TasksWorld& w = host().world().tasks;
  const int f = host().frame();
  const std::string who = TaskName(t) + " waits with " + wait;
  if (wait == "HostWaitChainStart") return f >= t.wait_since + w.chain_start_frames;
  if (wait == "HostWaitOpening") {
    // The frame stays at -1 until the call is seen. Ending the wait here lets the chain go on
    // instead of standing until wait_limit.
    if (opening_frame_ < 0) {
      Report("opening", who + " for an opening EffectOpeningStart never started" + At());
      return true;
    }
    return f >= opening_frame_ + w.opening_frames;
  }
  if (wait == "HostWaitCharacterAction" || wait == "HostWaitCharacterMove") {
    const bool action = wait == "HostWaitCharacterAction";
    const int32_t ch = static_cast<int32_t>(EntryWord0(t));
    const auto& table = action ? actions_ : moves_;
    auto it = table.find(ch);
    if (it == table.end()) {
      Report(wait + std::to_string(ch), who + " on character " + std::to_string(ch) + ", which was given no " +
                                            (action ? "action" : "move") + At());
      return true;
    }
    // For a move, a world setting of 0 or more wins over the count in the call. With the setting
    // at -1 a named count of 12 gives 12 frames, and a count of 0 or less gives 1.
    const int length = action ? ActionFrames(it->second.second)
                              : (w.move_frames >= 0 ? w.move_frames : std::max(1, it->second.second));
    return f >= it->second.first + length;
  }
  if (wait == "HostWaitShowDone" || wait == "HostWaitShow2Done") {
    const bool first = wait == "HostWaitShowDone";
    // The two waits accept different visuals: kind 1 for the first, kinds 2 and 3 for the other.
    // The check must come before show_frame is used, which is -1 for a task that showed nothing.
    if (first ? t.show_kind != 1 : (t.show_kind != 2 && t.show_kind != 3)) {
      Report(wait + std::to_string(t.number), who + " but started no such visual" + At());
      return true;
    }
    int length = w.show2_frames;
    if (first) {
      auto it = w.show_frames_by_display.find(t.show_arg);
      length = it != w.show_frames_by_display.end() ? it->second : w.show_frames;
    }
    return f >= t.show_frame + length;
  }
  if (wait == "HostWaitScreenFade") {
    if (fade_frame_ < 0) {
      Report("fade", who + " for a fade ScreenFadeBack never started" + At());
      return true;
    }
    return f >= fade_frame_ + w.screen_fade_frames;
  }
  // The frames count from the wait's installation, not from the chain's end: with wait_since 50, a
  // length of 1 and the last other task ending in frame 60, the wait is over as soon as it is next
  // looked at.
  if (wait == "HostWaitChainEnd") return ChainAtItsEnd(t) && f >= t.wait_since + w.chain_end_frames;
  if (wait == "HostWaitAfterChainEnd") return ChainAtItsEnd(t) && f >= t.wait_since + w.after_chain_end_frames;
  // A name that matches none of the above counts as over, so it cannot hold a task.
  return true;
}

// The chain's end: every other task of the context has ended or waits for
// the chain's end itself. It may come before HostTaskContextFinish (chains
// that close with the finish after this wait) or after it.
bool Tasks::ChainAtItsEnd(const HostTaskInfo& t) const {
  for (const auto& o : tasks) {
    if (o.get() == &t || o->ended) continue;
    // Tasks in either end wait do not block one another; otherwise two of them would each wait for
    // the other until wait_limit.
    if (o->wait == TaskWait::Routine &&
        (o->wait_routine == "HostWaitChainEnd" || o->wait_routine == "HostWaitAfterChainEnd"))
      continue;
    return false;
  }
  return true;
}

void Tasks::Move(HostTaskInfo& t) {
  const GuestBytes r = RecordOf(t);
  auto add = [&r](size_t to, size_t from) {
    const GuestFloats<4, true, false> v = r.WritableFloats<4>(to);
    const GuestFloats<4, false, false> d = r.Floats<4>(from);
    for (size_t i = 0; i < 4; ++i) v.Put(i, v[i] + d[i]);
  };
  // The order matters: position takes the velocity from before this frame's acceleration. From
  // position 0, velocity 1 and acceleration 2, the first move gives position 1 and velocity 3, the
  // second position 4 and velocity 5.
  add(offsetof(HostTask, position), offsetof(HostTask, velocity));
  add(offsetof(HostTask, velocity), offsetof(HostTask, acceleration));
  add(offsetof(HostTask, scale), offsetof(HostTask, scaleChange));
  add(offsetof(HostTask, colour), offsetof(HostTask, colourChange));
}

// Whether the task's wait keeps it from its turn; an expired routine wait is
// popped.
bool Tasks::WaitStillOn(HostTaskInfo& t) {
  const int f = host().frame();
  if (t.wait == TaskWait::Frames) {
    if (f < t.wait_until) return true;
    t.wait = TaskWait::None;
  } else if (t.wait == TaskWait::Routine) {
    const int limit = host().world().tasks.wait_limit;
    if (!WaitOver(t, t.wait_routine)) {
      if (f - t.wait_since < limit) return true;
      // wait_since is part of the key, so a later wait of the same task that also runs into the
      // limit gets its own finding.
      Report("limit " + std::to_string(t.number) + "/" + std::to_string(t.wait_since),
             TaskName(t) + ": " + t.wait_routine + " still not over after " + std::to_string(limit) + " frames" + At());
    }
    const GuestBytes r = RecordOf(t);
    const uint32_t index = r.U32(offsetof(HostTask, currentEntry));
    // The index is read back from the plug-in's record: 0 has no entry below it and a value past
    // the table is left as it stands, but the wait ends in either case.
    if (index > 0 && index < kHostTaskEntries) r.Put32(offsetof(HostTask, currentEntry), index - 1);
    t.wait = TaskWait::None;
  }
  return false;
}

void Tasks::Turn(HostTaskInfo& t) {
  if (WaitStillOn(t)) return;
  const int f = host().frame();
  const uint32_t routine = t.update != 0 ? t.update : t.step;
  if (routine < 0x10000) {
    Report("no step " + std::to_string(t.number), TaskName(t) + " has no step to run" + At());
    t.ended = true;
    t.end_frame = f;
    return;
  }
  // Cleared before the call, so that what is found afterwards was named by this call and not by an
  // earlier one.
  t.named_next = t.named_update = 0;
  t.waits_this_call = 0;
  if (t.first_turn_frame < 0) t.first_turn_frame = f;
  ++t.turns;
  steps.push_back({f, t.number, routine, t.update != 0});
  HostTaskInfo* saved = current_;
  current_ = &t;
  const bool returned = CallPlugin({"a task's step"}, uintptr_t{routine}, t.record);
  current_ = saved;
  // Once the guest has stopped, the record and the named routines say nothing reliable about the
  // step, so the task is left as it was.
  if (!returned && GuestStopped()) return;
  // A named step or update routine outranks the ended flag, which is looked at only when the call
  // named neither. Naming an update keeps step, while naming a step drops the update.
  if (t.named_next != 0) {
    t.step = t.named_next;
    t.update = 0;
  } else if (t.named_update != 0) {
    t.update = t.named_update;
  } else if (RecordOf(t).U32(offsetof(HostTask, flags)) & kHostTaskEnded) {
    t.ended = true;
    t.end_frame = f;
    t.wait = TaskWait::None;
  }
}

void Tasks::Pass() {
  const int f = host().frame();
  if (pass_frame_ == f) return;
  // Set before the hold test, so a held frame counts as used: a second call in the same frame does
  // nothing either way.
  pass_frame_ = f;
  if (OnHoldAt(host().world(), f) != 0) return;
  for (auto& t : tasks)
    if (!t->ended && t->first_turn_frame >= 0 && t->first_turn_frame < f) Move(*t);
  // Runs by index because a step can spawn tasks and so grow the vector, which would invalidate
  // iterators; t stays valid since the vector holds pointers to the tasks.
  for (size_t i = 0; i < tasks.size(); ++i) {
    HostTaskInfo& t = *tasks[i];
    if (!t.ended) Turn(t);
  }
  if (over_frame < 0 && !tasks.empty() && LiveTasks() == 0) {
    over_frame = f;
    if (finish_frame < 0) host().Finding("every task ended without HostTaskContextFinish" + At());
  }
}

}  // namespace host
