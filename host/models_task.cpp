// The host's task service that step-chain effects run on, and the host's
// signals to frame-driven effects.
//
// Context. HostTaskContextCreate fills the record behind HostTaskContext
// (caster at +0x198, target count at +0x19c, targets from +0x1a0), prepares
// the package and binds each of its program sets to the matching table of
// the table list, through the host's own table words (ResourcePackagePrepare,
// ResourceGetItem, ProgramSetBind with the lock int at 1), so those models
// check the binding as they do for every plug-in. It checks the frame's
// promises: the sixth word is the work area minus 0x100000, the host block
// lies directly before the work area and the two span 0x100040 bytes, the
// seventh word is 1.
//
// Tasks. HostTaskSpawn gives a fresh 0x400-byte record (allocation "task:n"):
// all zero except scale (1, 1, 1, 0) and colour (1, 1, 1, 1); records are
// never reused, so an ended task stays readable for the children it spawned.
//
// Turns (host choices, all scriptable through World):
// - The forwarded call of overlay word task_turn_word (3 by default; the
//   other forward does nothing) runs one pass per frame; no pass runs while
//   EffectOnHold's schedule is nonzero.
// - A pass first moves every live task that had its first turn in an earlier
//   frame, shown or not (position += velocity, velocity += acceleration,
//   scale += scale change, colour += colour change), then gives each live
//   task, in spawn order, one turn. Tasks spawned during the pass get their
//   first turn in the same pass, after their spawner has returned.
// - A turn: a frame wait (HostTaskWaitFrames(n), next step n frames later,
//   n below 1 counts as 1) or a routine wait that is not over ends the turn;
//   an expired routine wait is popped (entry index back by one). Then the
//   per-frame routine (HostTaskSetUpdate) or else the current step is called
//   with the record. Afterwards the next step it named replaces the step and
//   ends per-frame calls; an update routine it named takes over from the
//   next turn; a call that named neither and left bit 0x4 set ends the task;
//   a call that named nothing runs again next frame.
// - HostTaskPushWait advances the current entry index by one and clears that
//   entry (so a character wait's word 0 lands in a fresh entry and the
//   spawner's parameters in the entry below survive the wait); one wait per
//   call. The wait routine is recognised by the table word its forwarder
//   jumps through: the host calls the forwarder once, with every table word
//   turned into a probe, and never needs to call it again.
// - When waits are over (frames after the wait or event they name):
//   HostWaitChainStart task_chain_start_frames after its installation;
//   HostWaitOpening task_opening_frames after EffectOpeningStart;
//   HostWaitCharacterAction / HostWaitCharacterMove when the last action
//   (CharacterRequestAction, task_action_frames[_by_id]) or move
//   (CharacterMoveTo, its own frame count or task_move_frames) of the
//   character in word 0 has ended; HostWaitShowDone task_show_frames after
//   the task's HostTaskShow; HostWaitShow2Done task_show2_frames after its
//   HostTaskShow2 / HostTaskShow3; HostWaitScreenFade task_screen_fade_frames
//   after ScreenFadeBack; HostWaitChainEnd task_chain_end_frames and
//   HostWaitAfterChainEnd task_after_chain_end_frames after their
//   installation, once every other task of the context has ended or waits
//   for the chain's end itself (whether or not HostTaskContextFinish has been
//   called: some chains finish only after this wait). A wait for an event
//   that never happened is a finding and over at once; any wait is over,
//   with a finding, after task_wait_limit frames. The requests they wait for are read from
//   the recorded calls, so those routines' own models stay free.
// - The effect is over when its last task has ended (StepChainOver); the
//   driver then calls the end word, whose HostTaskContextEnd hands the
//   context back. Tasks still alive then, an effect that ends without
//   HostTaskContextFinish, or a context never handed back are findings.
//
// Characters as the chains query them (the world's domain, kept here because
// only the step chains use these routines; positions, yaws and kinds are the
// world's own fields, placed as models_world.cpp places them):
// - The base of a character is its world position, or the translation of
//   the effect matrix it is held on (CharacterSetMatrix until
//   CharacterMatrixRelease); CharacterPlaceAt moves its world position.
//   Point k lies at the base plus World::task_points or the default offset
//   (0, -(4 + k % 12), 0), point 0 at the base; CharacterGetPointPosition,
//   CharacterGetPointPosition2 and CharacterGetAimPoint answer it (w 1),
//   CharacterGetPointFrame adds the local offset unturned. CharacterGetMatrix
//   is the yaw turn about y (rows 0 to 2) with the base as row 3;
//   CharacterGetFacingVector its row 2; CharacterGetTurnAngle the yaw.
//   Query results are host records that stay valid for 64 further queries.
// - Target i (an index into the context's list): TargetGetRadius is its
//   distance from the caster across the ground, TargetGetBearing the angle b
//   with (-sin b, -cos b) pointing from the caster to it, TargetGetHeight its
//   extent y; ReferenceAngleGet the bearing of the targets' centre (0 with no
//   targets). CharacterGetBasePosition writes the base (w 1).
// - CharacterGetPartMatrix: the yaw angles.y about y, holding the character
//   World::task_hold_height above whatever it is multiplied onto;
//   WorldBaseMatrixGet the identity; MatFromAnglesTrans(out, base, angles, t)
//   = Rx Ry Rz base with row 3 = t; AnglesWrap wraps x, y and z into
//   [-pi, pi]; MatNormalize makes rows 0 to 2 unit length.
// - Findings at the end: a character still held on an effect matrix, a tint
//   begun and not ended, a screen dimmed by ScreenFadeTo and never brought
//   back, a CharacterEffectEnter without its CharacterEffectLeave.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <set>
#include <stdexcept>

#include "frame/fmath.h"
#include "host/task_service.h"
#include "host/bytes.h"

namespace host {
namespace {

namespace L = task_layout;

std::map<const TestHost*, std::weak_ptr<TaskServiceState>>& Registry() {
  static std::map<const TestHost*, std::weak_ptr<TaskServiceState>> r;
  return r;
}


uint32_t ReadWord(const uint8_t* p, uint32_t off) {
  uint32_t v;
  std::memcpy(&v, p + off, 4);
  return v;
}
void WriteWord(uint8_t* p, uint32_t off, uint32_t v) { std::memcpy(p + off, &v, 4); }
void WriteVec(uint8_t* p, uint32_t off, float x, float y, float z, float w) {
  const float v[4] = {x, y, z, w};
  std::memcpy(p + off, v, 16);
}

const char* const kWaitRoutines[] = {"HostWaitCharacterAction", "HostWaitShowDone",      "HostWaitChainStart",
                                     "HostWaitOpening",         "HostWaitChainEnd",      "HostWaitAfterChainEnd",
                                     "HostWaitScreenFade",      "HostWaitShow2Done",     "HostWaitCharacterMove"};

bool IsWaitRoutine(std::string_view name) {
  for (const char* w : kWaitRoutines)
    if (name == w) return true;
  return false;
}

// Probes: one per table word; a forwarder called while the table holds them
// lands in the probe of the word it jumps through.
int g_probe_word = -1;
template <size_t W>
__attribute__((force_align_arg_pointer, noinline)) uint32_t ProbeWord() {
  g_probe_word = static_cast<int>(W);
  return 0;
}
template <size_t... W>
std::vector<uint32_t> MakeProbes(std::index_sequence<W...>) {
  return {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&ProbeWord<W>))...};
}
const std::vector<uint32_t>& Probes() {
  static const std::vector<uint32_t> p = MakeProbes(std::make_index_sequence<kHostTableWords>());
  return p;
}

// Calls a host routine through its table word, as the plug-in would.
template <class... A>
uint32_t CallWord(TestHost& h, std::string_view routine, A... args) {
  using Fn = uint32_t (*)(A...);
  const RoutineInfo* r = FindRoutine(routine);
  return reinterpret_cast<Fn>(static_cast<uintptr_t>(h.Table()->words[r->offset / 4]))(args...);
}

struct Service {
  TestHost* host;
  std::shared_ptr<TaskServiceState> st;
  std::set<std::string> reported;
  int watch_action = RoutineIndex("CharacterRequestAction");
  int watch_move = RoutineIndex("CharacterMoveTo");
  int watch_opening = RoutineIndex("EffectOpeningStart");
  int watch_fade = RoutineIndex("ScreenFadeBack");

  int Frame() const { return host->frame(); }
  std::string At() const { return " (frame " + std::to_string(Frame()) + ")"; }
  void Report(const std::string& once_key, const std::string& what) {
    if (reported.insert(once_key).second) host->Finding(what);
  }
  std::string TaskName(const HostTaskInfo& t) const { return "task " + std::to_string(t.number); }

  uint8_t* Context() { return host->data().host_task_context; }
  bool CheckContext(const Call& c, int n) {
    if (c.W(n) == Addr(Context())) return true;
    Report(std::string("context ") + std::string(c.routine().name),
           std::string(c.routine().name) + " with a context the host never published" + At());
    return false;
  }

  // The task a call names; unknown and ended tasks are findings.
  HostTaskInfo* TaskArg(const Call& c, int n, bool live = true) {
    HostTaskInfo* t = st->Find(c.P<void>(n));
    if (t == nullptr) {
      Report(std::string("unknown task ") + std::string(c.routine().name),
             std::string(c.routine().name) + " with a task the host never spawned" + At());
      return nullptr;
    }
    if (live && t->ended)
      Report(std::string("ended ") + std::string(c.routine().name) + std::to_string(t->number),
             std::string(c.routine().name) + " on " + TaskName(*t) + ", which has ended" + At());
    return t;
  }

  // The requests the waits refer to, from the calls recorded so far.
  void Watch() {
    const auto& events = host->Events();
    if (st->events_seen > events.size()) st->events_seen = 0;
    for (; st->events_seen < events.size(); ++st->events_seen) {
      const Event& e = events[st->events_seen];
      if (e.kind != Event::HostCall) continue;
      auto word = [&e](size_t i) { return i < e.words.size() ? static_cast<int32_t>(e.words[i]) : 0; };
      if (e.routine == watch_action)
        st->actions[word(0)] = {e.frame, word(1)};
      else if (e.routine == watch_move)
        st->moves[word(0)] = {e.frame, word(4)};
      else if (e.routine == watch_opening)
        st->opening_frame = e.frame;
      else if (e.routine == watch_fade)
        st->fade_frame = e.frame;
    }
  }

  // The host wait routine whose table word a forwarder jumps through ("" when
  // it jumps through none).
  std::string WaitRoutineOf(uint32_t fwd, uint8_t* record) {
    if (auto it = st->forwarders.find(fwd); it != st->forwarders.end()) return it->second;
    std::string name;
    for (const char* w : kWaitRoutines)
      if (fwd == host->EntryOf(w) || fwd == host->Table()->words[FindRoutine(w)->offset / 4]) name = w;
    if (name.empty() && fwd >= 0x10000) {
      HostTable saved = *host->Table();
      for (uint32_t i = 0; i < kHostTableWords; ++i) host->Table()->words[i] = Probes()[i];
      g_probe_word = -1;
      reinterpret_cast<uint32_t (*)(uint32_t)>(static_cast<uintptr_t>(fwd))(Addr(record));
      *host->Table() = saved;
      if (g_probe_word >= 0)
        if (const RoutineInfo* r = RoutineAtOffset(static_cast<uint32_t>(g_probe_word) * 4)) name = std::string(r->name);
    }
    st->forwarders[fwd] = name;
    return name;
  }

  int ActionFrames(int32_t action) const {
    const World& w = host->world();
    auto it = w.task_action_frames_by_id.find(action);
    return it != w.task_action_frames_by_id.end() ? it->second : w.task_action_frames;
  }

  // Whether the routine wait of a task is over in this frame.
  bool WaitOver(HostTaskInfo& t, const std::string& wait) {
    Watch();
    const World& w = host->world();
    const int f = Frame();
    const std::string who = TaskName(t) + " waits with " + wait;
    if (wait == "HostWaitChainStart") return f >= t.wait_since + w.task_chain_start_frames;
    if (wait == "HostWaitOpening") {
      if (st->opening_frame < 0) {
        Report("opening", who + " for an opening EffectOpeningStart never started" + At());
        return true;
      }
      return f >= st->opening_frame + w.task_opening_frames;
    }
    if (wait == "HostWaitCharacterAction" || wait == "HostWaitCharacterMove") {
      const bool action = wait == "HostWaitCharacterAction";
      const int32_t ch = static_cast<int32_t>(t.EntryWord(0));
      const auto& table = action ? st->actions : st->moves;
      auto it = table.find(ch);
      if (it == table.end()) {
        Report(wait + std::to_string(ch), who + " on character " + std::to_string(ch) + ", which was given no " +
                                              (action ? "action" : "move") + At());
        return true;
      }
      int length = action ? ActionFrames(it->second.second)
                          : (w.task_move_frames >= 0 ? w.task_move_frames : std::max(1, it->second.second));
      return f >= it->second.first + length;
    }
    if (wait == "HostWaitShowDone" || wait == "HostWaitShow2Done") {
      const bool first = wait == "HostWaitShowDone";
      if (first ? t.show_kind != 1 : (t.show_kind != 2 && t.show_kind != 3)) {
        Report(wait + std::to_string(t.number), who + " but started no such visual" + At());
        return true;
      }
      int length = w.task_show2_frames;
      if (first) {
        auto it = w.task_show_frames_by_display.find(t.show_arg);
        length = it != w.task_show_frames_by_display.end() ? it->second : w.task_show_frames;
      }
      return f >= t.show_frame + length;
    }
    if (wait == "HostWaitScreenFade") {
      if (st->fade_frame < 0) {
        Report("fade", who + " for a fade ScreenFadeBack never started" + At());
        return true;
      }
      return f >= st->fade_frame + w.task_screen_fade_frames;
    }
    if (wait == "HostWaitChainEnd") return ChainAtItsEnd(t) && f >= t.wait_since + w.task_chain_end_frames;
    if (wait == "HostWaitAfterChainEnd") return ChainAtItsEnd(t) && f >= t.wait_since + w.task_after_chain_end_frames;
    return true;
  }

  // The chain's end: every other task of the context has ended or waits for
  // the chain's end itself. It may come before HostTaskContextFinish (chains
  // that close with the finish after this wait) or after it.
  bool ChainAtItsEnd(const HostTaskInfo& t) const {
    for (const auto& o : st->tasks) {
      if (o.get() == &t || o->ended) continue;
      if (o->wait == TaskWait::Routine &&
          (o->wait_routine == "HostWaitChainEnd" || o->wait_routine == "HostWaitAfterChainEnd"))
        continue;
      return false;
    }
    return true;
  }

  void Move(HostTaskInfo& t) {
    float v[16];
    auto add = [&](uint32_t to, uint32_t from) {
      std::memcpy(v, t.record + to, 16);
      std::memcpy(v + 4, t.record + from, 16);
      for (int i = 0; i < 4; ++i) v[i] += v[4 + i];
      std::memcpy(t.record + to, v, 16);
    };
    add(L::kPosition, L::kVelocity);
    add(L::kVelocity, L::kAcceleration);
    add(L::kScale, L::kScaleChange);
    add(L::kColour, L::kColourChange);
  }

  void Turn(HostTaskInfo& t) {
    const int f = Frame();
    if (t.wait == TaskWait::Frames) {
      if (f < t.wait_until) return;
      t.wait = TaskWait::None;
    } else if (t.wait == TaskWait::Routine) {
      if (!WaitOver(t, t.wait_routine)) {
        if (f - t.wait_since < host->world().task_wait_limit) return;
        Report("limit " + std::to_string(t.number) + "/" + std::to_string(t.wait_since),
               TaskName(t) + ": " + t.wait_routine + " still not over after " +
                   std::to_string(host->world().task_wait_limit) + " frames" + At());
      }
      uint32_t index = ReadWord(t.record, L::kCurrentEntry);
      if (index > 0 && index < L::kWaitEntryCount) WriteWord(t.record, L::kCurrentEntry, index - 1);
      t.wait = TaskWait::None;
    }
    const uint32_t routine = t.update != 0 ? t.update : t.step;
    if (routine < 0x10000) {
      Report("no step " + std::to_string(t.number), TaskName(t) + " has no step to run" + At());
      t.ended = true;
      t.end_frame = f;
      return;
    }
    t.named_next = t.named_update = 0;
    t.waits_this_call = 0;
    if (t.first_turn_frame < 0) t.first_turn_frame = f;
    ++t.turns;
    st->steps.push_back({f, t.number, routine, t.update != 0});
    HostTaskInfo* saved = st->current;
    st->current = &t;
    reinterpret_cast<void (*)(uint8_t*)>(static_cast<uintptr_t>(routine))(t.record);
    st->current = saved;
    if (t.named_next != 0) {
      t.step = t.named_next;
      t.update = 0;
    } else if (t.named_update != 0) {
      t.update = t.named_update;
    } else if (ReadWord(t.record, L::kFlags) & L::kEndedBit) {
      t.ended = true;
      t.end_frame = f;
      t.wait = TaskWait::None;
    }
  }

  void Pass() {
    const int f = Frame();
    if (st->pass_frame == f) return;
    st->pass_frame = f;
    if (OnHoldAt(host->world(), f) != 0) return;
    for (auto& t : st->tasks)
      if (!t->ended && t->first_turn_frame >= 0 && t->first_turn_frame < f) Move(*t);
    for (size_t i = 0; i < st->tasks.size(); ++i) {
      HostTaskInfo& t = *st->tasks[i];
      if (!t.ended) Turn(t);
    }
    if (st->over_frame < 0 && !st->tasks.empty() && st->LiveTasks() == 0) {
      st->over_frame = f;
      if (st->finish_frame < 0) host->Finding("every task ended without HostTaskContextFinish" + At());
    }
  }

  void Create(Call& c) {
    if (!CheckContext(c, 0)) return;
    if (st->created) {
      Report("create twice", "HostTaskContextCreate called again" + At());
      return;
    }
    st->created = true;
    st->create_frame = Frame();
    const World& w = host->world();
    if (c.I(1) != w.effect_handle) Report("create handle", "HostTaskContextCreate with a handle the host never gave");
    const uint32_t area = c.W(3), size = c.W(4), sixth = c.W(5), block = c.W(8);
    if (area == 0 || sixth != area - 0x100000u)
      Report("create area", "HostTaskContextCreate: the sixth word is not the work area minus 0x100000");
    if (block == 0 || area - block + size != 0x100040u)
      Report("create block", "HostTaskContextCreate: host block and work area do not span 0x100040 bytes together");
    if (c.I(6) != 1) Report("create one", "HostTaskContextCreate: the seventh word is not 1");

    uint8_t* ctx = Context();
    size_t n = std::min<size_t>(w.targets.size(), L::kMaxTargets);
    WriteWord(ctx, L::kCaster, static_cast<uint32_t>(w.caster));
    WriteWord(ctx, L::kTargetCount, static_cast<uint32_t>(n));
    for (size_t i = 0; i < n; ++i) WriteWord(ctx, L::kTargets + 4 * static_cast<uint32_t>(i), static_cast<uint32_t>(w.targets[i]));

    uint8_t* pkg = c.P<uint8_t>(2);
    const uint32_t* list = c.P<const uint32_t>(7);
    st->package = pkg;
    if (pkg == nullptr) {
      host->Finding("HostTaskContextCreate without a resource package");
      return;
    }
    CallWord(*host, "ResourcePackagePrepare", Addr(pkg));
    uint16_t sets;
    std::memcpy(&sets, pkg + 0x40 + 2 * 8, 2);
    st->program_sets = sets;
    if (sets == 0) host->Finding("HostTaskContextCreate: the package holds no program set");
    if (list == nullptr) {
      if (sets > 0) host->Finding("HostTaskContextCreate without a particle-program table list");
      return;
    }
    for (uint32_t i = 0; i < sets; ++i) {
      if (list[i] == 0) {
        host->Finding("HostTaskContextCreate: table list entry " + std::to_string(i) + " is null");
        continue;
      }
      uint32_t set = CallWord(*host, "ResourceGetItem", Addr(pkg), 8u, i);
      int32_t& lock = host->data().lock_flag;
      int32_t saved = lock;
      lock = 1;
      CallWord(*host, "ProgramSetBind", set, list[i], 0u);
      lock = saved;
      ++st->bound;
    }
  }

  HostTaskInfo* Spawn(Call& c) {
    if (!CheckContext(c, 0)) return nullptr;
    if (!st->created) Report("spawn early", "HostTaskSpawn before HostTaskContextCreate" + At());
    if (st->handed_back) Report("spawn late", "HostTaskSpawn after HostTaskContextEnd" + At());
    if (c.W(1) < 0x10000) {
      Report("spawn null", "HostTaskSpawn without a first step" + At());
      return nullptr;
    }
    auto t = std::make_unique<HostTaskInfo>();
    t->number = static_cast<int>(st->tasks.size());
    t->record = static_cast<uint8_t*>(host->Allocate("task", L::kRecordSize, 16));
    WriteVec(t->record, L::kScale, 1, 1, 1, 0);
    WriteVec(t->record, L::kColour, 1, 1, 1, 1);
    t->step = c.W(1);
    t->spawn_frame = Frame();
    t->spawned_by = st->current ? st->current->number : -1;
    st->tasks.push_back(std::move(t));
    return st->tasks.back().get();
  }

  void PushWait(Call& c) {
    HostTaskInfo* t = TaskArg(c, 0);
    if (t == nullptr) return;
    std::string wait = WaitRoutineOf(c.W(1), t->record);
    if (!IsWaitRoutine(wait)) {
      Report("not a wait " + std::to_string(c.W(1)),
             "HostTaskPushWait with a routine that is no forwarder of a host wait routine" +
                 (wait.empty() ? std::string() : " (it reaches " + wait + ")") + At());
      return;
    }
    NoteWait(*t, "HostTaskPushWait");
    uint32_t index = ReadWord(t->record, L::kCurrentEntry);
    if (index + 1 >= L::kWaitEntryCount) {
      Report("entries " + std::to_string(t->number), TaskName(*t) + " has no wait entry left for " + wait + At());
      index = L::kWaitEntryCount - 2;
    }
    ++index;
    WriteWord(t->record, L::kCurrentEntry, index);
    std::memset(t->record + L::kWaitEntries + L::kWaitEntrySize * index, 0, L::kWaitEntrySize);
    t->wait = TaskWait::Routine;
    t->wait_routine = wait;
    t->wait_forwarder = c.W(1);
    t->wait_since = Frame();
  }

  void NoteWait(HostTaskInfo& t, const char* routine) {
    if (st->current == &t && ++t.waits_this_call > 1)
      Report(std::string("two waits ") + std::to_string(t.number),
             TaskName(t) + ": " + routine + " installs a second wait in one step" + At());
  }
};

}  // namespace

uint32_t HostTaskInfo::Word(uint32_t offset) const { return ReadWord(record, offset); }

uint32_t HostTaskInfo::EntryWord(int word) const {
  uint32_t index = std::min(ReadWord(record, L::kCurrentEntry), L::kWaitEntryCount - 1);
  return ReadWord(record, L::kWaitEntries + L::kWaitEntrySize * index + 4 * static_cast<uint32_t>(word));
}

int TaskServiceState::LiveTasks() const {
  int n = 0;
  for (const auto& t : tasks)
    if (!t->ended) ++n;
  return n;
}

const HostTaskInfo* TaskServiceState::Find(const void* record) const {
  for (const auto& t : tasks)
    if (t->record == record) return t.get();
  return nullptr;
}
HostTaskInfo* TaskServiceState::Find(const void* record) {
  return const_cast<HostTaskInfo*>(static_cast<const TaskServiceState*>(this)->Find(record));
}

std::vector<TaskStepCall> TaskServiceState::StepsOf(int task) const {
  std::vector<TaskStepCall> out;
  for (const auto& s : steps)
    if (s.task == task) out.push_back(s);
  return out;
}

TaskServiceState& TaskServiceOf(const TestHost& host) {
  auto it = Registry().find(&host);
  std::shared_ptr<TaskServiceState> st = it == Registry().end() ? nullptr : it->second.lock();
  if (!st) throw std::logic_error("no task service for this host");
  return *st;
}

bool StepChainOver(const TestHost& host) {
  const TaskServiceState& st = TaskServiceOf(host);
  return st.created && !st.tasks.empty() && st.LiveTasks() == 0;
}

std::function<bool()> StepChainEndDecider(TestHost& host) {
  TestHost* h = &host;
  return [h] { return TaskServiceOf(*h).created ? StepChainOver(*h) : h->effect().first_finished_frame >= 0; };
}

namespace {
int32_t Scheduled(const std::map<int, int32_t>& schedule, int frame) {
  auto it = schedule.upper_bound(frame);
  return it == schedule.begin() ? 0 : std::prev(it)->second;
}
}  // namespace

int32_t SignalAt(const World& world, int signal, int frame) {
  auto it = world.signals.find(signal);
  return it == world.signals.end() ? 0 : Scheduled(it->second, frame);
}

int32_t OnHoldAt(const World& world, int frame) { return Scheduled(world.on_hold, frame); }

namespace {
float WrapAngle(float a) {
  if (!std::isfinite(a)) return a;
  while (a > kPi) a -= 2.0f * kPi;
  while (a < -kPi) a += 2.0f * kPi;
  return a;
}

// What the chains' character queries need of the world, and the host
// records their answers live in.
struct ChainWorld {
  TestHost* host;
  float* ring = nullptr;  // 64 records of 16 floats
  int next = 0;
  std::map<int, std::array<float, 16>> held;  // CharacterSetMatrix until CharacterMatrixRelease
  std::map<int, int> tints, entered;          // open CharacterTintBegin / CharacterEffectEnter per character
  int dimmed = 0;                             // ScreenFadeTo not yet brought back
  std::map<std::pair<int, int>, void*> parts;  // (character, part) -> handle record

  float* Record() {
    float* r = ring + 16 * next;
    next = (next + 1) % 64;
    std::memset(r, 0, 64);
    return r;
  }
  std::array<float, 3> Base(int ch) const {
    if (auto it = held.find(ch); it != held.end()) return {it->second[12], it->second[13], it->second[14]};
    const World::Place p = host->world().PositionOf(ch);
    return {p.x, p.y, p.z};
  }
  std::array<float, 3> Point(int ch, int k) const {
    std::array<float, 3> b = Base(ch);
    const auto& pts = host->world().task_points;
    if (auto it = pts.find({ch, k}); it != pts.end())
      return {b[0] + it->second.x, b[1] + it->second.y, b[2] + it->second.z};
    if (k != 0) b[1] -= static_cast<float>(4 + ((k % 12) + 12) % 12);
    return b;
  }
  float Yaw(int ch) const {
    const auto& y = host->world().yaws;
    auto it = y.find(ch);
    return it != y.end() ? it->second : 0.0f;
  }
  int TargetAt(const Call& c, int n) {
    const auto& t = host->world().targets;
    const int i = c.I(n);
    if (i >= 0 && static_cast<size_t>(i) < t.size()) return t[static_cast<size_t>(i)];
    host->Finding(std::string(c.routine().name) + " of target " + std::to_string(i) + ", which the effect lacks");
    return -1;
  }
  float Bearing(float dx, float dz) const { return std::atan2(-dx, -dz); }
};

void Rotate(float out[16], int axis, float a) {
  const float c = std::cos(a), s = std::sin(a);
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const int i = (axis + 1) % 3, j = (axis + 2) % 3;
  m[4 * i + i] = c, m[4 * i + j] = s, m[4 * j + i] = -s, m[4 * j + j] = c;
  std::memcpy(out, m, sizeof m);
}
void Multiply(float out[16], const float a[16], const float b[16]) {
  float r[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float v = 0.0f;
      for (int k = 0; k < 4; ++k) v += a[4 * i + k] * b[4 * k + j];
      r[4 * i + j] = v;
    }
  std::memcpy(out, r, sizeof r);
}

void InstallChainWorldModels(TestHost& h) {
  auto w = std::make_shared<ChainWorld>();
  w->host = &h;
  w->ring = static_cast<float*>(h.Allocate("query", 64 * 64, 16));

  auto point = [w](Call& c, int k) {
    std::array<float, 3> p = w->Point(c.I(0), k);
    float* r = w->Record();
    r[0] = p[0], r[1] = p[1], r[2] = p[2], r[3] = 1.0f;
    return r;
  };
  for (const char* name : {"CharacterGetPointPosition", "CharacterGetPointPosition2", "CharacterGetAimPoint"})
    h.SetModel(name, [point](Call& c) { return Result::Ptr(point(c, c.I(1))); });
  h.SetModel("CharacterGetPointFrame", [point](Call& c) {
    float* r = point(c, c.I(1));
    if (const float* off = c.P<float>(2))
      for (int i = 0; i < 3; ++i) r[i] += off[i];
    return Result::Ptr(r);
  });
  h.SetModel("CharacterGetMatrix", [w](Call& c) {
    float* r = w->Record();
    Rotate(r, 1, w->Yaw(c.I(0)));
    std::array<float, 3> b = w->Base(c.I(0));
    r[12] = b[0], r[13] = b[1], r[14] = b[2];
    return Result::Ptr(r);
  });
  h.SetModel("CharacterGetFacingVector", [w](Call& c) {
    float* r = w->Record();
    const float yaw = w->Yaw(c.I(0));
    r[0] = std::sin(yaw), r[2] = std::cos(yaw);
    return Result::Ptr(r);
  });
  h.SetModel("CharacterGetTurnAngle", [w](Call& c) { return Result::Float(w->Yaw(c.I(0))); });
  h.SetModel("CharacterGetExtentX", [w](Call&) { return Result::Float(w->host->world().task_extent_x); });
  h.SetModel("CharacterGetExtentY", [w](Call&) { return Result::Float(w->host->world().task_extent_y); });
  h.SetModel("CharacterGetSizeClass", [w](Call& c) {
    const auto& m = w->host->world().task_size_class;
    auto it = m.find(c.I(0));
    return Result::Int(it != m.end() ? it->second : 0);
  });
  h.SetModel("CharacterCheckSpecial", [w](Call& c) {
    const auto& s = w->host->world().task_special;
    return Result::Int(std::find(s.begin(), s.end(), c.I(0)) != s.end() ? 1 : 0);
  });
  h.SetModel("CharacterGetBasePosition", [w](Call& c) {
    if (float* out = c.P<float>(2)) {
      std::array<float, 3> b = w->Base(c.I(0));
      out[0] = b[0], out[1] = b[1], out[2] = b[2], out[3] = 1.0f;
    }
    return Result::None();
  });
  h.SetModel("CharacterPlaceAt", [w](Call& c) {
    if (const float* p = c.P<float>(1)) w->host->world().positions[c.I(0)] = World::Place{p[0], p[1], p[2]};
    return Result::None();
  });

  // The targets seen from the caster.
  h.SetModel("TargetGetRadius", [w](Call& c) {
    const int t = w->TargetAt(c, 0);
    if (t < 0) return Result::Float(0.0f);
    std::array<float, 3> a = w->Base(w->host->world().caster), b = w->Base(t);
    return Result::Float(std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[2] - a[2]) * (b[2] - a[2])));
  });
  h.SetModel("TargetGetBearing", [w](Call& c) {
    const int t = w->TargetAt(c, 0);
    if (t < 0) return Result::Float(0.0f);
    std::array<float, 3> a = w->Base(w->host->world().caster), b = w->Base(t);
    return Result::Float(w->Bearing(b[0] - a[0], b[2] - a[2]));
  });
  h.SetModel("TargetGetHeight",
             [w](Call& c) { return Result::Float(w->TargetAt(c, 0) < 0 ? 0.0f : w->host->world().task_extent_y); });
  h.SetModel("ReferenceAngleGet", [w](Call&) {
    const World& wd = w->host->world();
    if (wd.targets.empty()) return Result::Float(0.0f);
    float x = 0.0f, z = 0.0f;
    for (int t : wd.targets) {
      std::array<float, 3> b = w->Base(t);
      x += b[0], z += b[2];
    }
    const float n = static_cast<float>(wd.targets.size());
    std::array<float, 3> a = w->Base(wd.caster);
    return Result::Float(w->Bearing(x / n - a[0], z / n - a[2]));
  });

  // Parts, effect matrices and the maths that builds them.
  // A part handle is a small host record per character and part.
  h.SetModel("CharacterGetPartHandle", [w](Call& c) {
    auto key = std::make_pair(c.I(0), c.I(1));
    auto it = w->parts.find(key);
    if (it == w->parts.end()) it = w->parts.emplace(key, w->host->Allocate("part", 16, 16)).first;
    return Result::Ptr(it->second);
  });
  h.SetModel("CharacterGetPartMatrix", [w](Call& c) {
    float* out = c.P<float>(2);
    const float* angles = c.P<float>(3);
    if (out == nullptr) return Result::None();
    Rotate(out, 1, angles != nullptr ? angles[1] : 0.0f);
    out[13] = -w->host->world().task_hold_height;
    return Result::None();
  });
  h.SetModel("WorldBaseMatrixGet", [w](Call&) {
    float* r = w->Record();
    r[0] = r[5] = r[10] = r[15] = 1.0f;
    return Result::Ptr(r);
  });
  h.SetModel("MatFromAnglesTrans", [](Call& c) {
    const float* base = c.P<float>(1);
    const float* a = c.P<float>(2);
    const float* t = c.P<float>(3);
    float rx[16], ry[16], rz[16], r[16];
    Rotate(rx, 0, a[0]);
    Rotate(ry, 1, a[1]);
    Rotate(rz, 2, a[2]);
    Multiply(r, rx, ry);
    Multiply(r, r, rz);
    Multiply(r, r, base);
    r[12] = t[0], r[13] = t[1], r[14] = t[2], r[15] = 1.0f;
    std::memcpy(c.P<float>(0), r, sizeof r);
    return Result::None();
  });
  h.SetModel("AnglesWrap", [](Call& c) {
    float* a = c.P<float>(0);
    for (int i = 0; i < 3; ++i) a[i] = WrapAngle(a[i]);
    return Result::None();
  });
  h.SetModel("MatNormalize", [](Call& c) {
    float* m = c.P<float>(0);
    for (int row = 0; row < 3; ++row) {
      float* v = m + 4 * row;
      const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      if (len > 0.0f)
        for (int i = 0; i < 3; ++i) v[i] /= len;
    }
    return Result::None();
  });
  h.SetModel("CharacterSetMatrix", [w](Call& c) {
    if (const float* m = c.P<float>(1)) std::memcpy(w->held[c.I(0)].data(), m, 64);
    return Result::None();
  });
  h.SetModel("CharacterMatrixRelease", [w](Call& c) {
    if (w->held.erase(c.I(0)) == 0)
      w->host->Finding("CharacterMatrixRelease of character " + std::to_string(c.I(0)) +
                       ", which holds no effect matrix");
    return Result::None();
  });

  // Pairs the end checks balance.
  h.SetModel("CharacterTintBegin", [w](Call& c) {
    ++w->tints[c.I(0)];
    return Result::None();
  });
  h.SetModel("CharacterTintSet", [w](Call& c) {
    if (w->tints[c.I(0)] <= 0)
      w->host->Finding("CharacterTintSet on character " + std::to_string(c.I(0)) + " without CharacterTintBegin");
    return Result::None();
  });
  h.SetModel("CharacterTintEnd", [w](Call& c) {
    if (--w->tints[c.I(0)] < 0) w->host->Finding("CharacterTintEnd without CharacterTintBegin");
    return Result::None();
  });
  h.SetModel("CharacterEffectEnter", [w](Call& c) {
    ++w->entered[c.I(0)];
    return Result::None();
  });
  h.SetModel("CharacterEffectLeave", [w](Call& c) {
    if (--w->entered[c.I(0)] < 0) w->host->Finding("CharacterEffectLeave without CharacterEffectEnter");
    return Result::None();
  });
  h.SetModel("ScreenFadeTo", [w](Call&) {
    ++w->dimmed;
    return Result::None();
  });
  h.SetModel("ScreenFadeBack", [w](Call&) {
    if (w->dimmed > 0) --w->dimmed;
    return Result::None();
  });
  h.AddEndCheck([w] {
    for (const auto& [ch, m] : w->held)
      w->host->Finding("character " + std::to_string(ch) + " is still held on an effect matrix");
    for (const auto& [ch, n] : w->tints)
      if (n > 0) w->host->Finding("the tint of character " + std::to_string(ch) + " was begun and never ended");
    for (const auto& [ch, n] : w->entered)
      if (n > 0) w->host->Finding("character " + std::to_string(ch) + " entered the effect state and never left it");
    if (w->dimmed > 0) w->host->Finding("the screen was dimmed with ScreenFadeTo and never brought back");
  });
}

}  // namespace

void InstallTaskModels(TestHost& h) {
  auto s = std::make_shared<Service>();
  s->host = &h;
  s->st = std::make_shared<TaskServiceState>();
  Registry()[&h] = s->st;

  h.SetModel("HostTaskContextCreate", [s](Call& c) {
    s->Create(c);
    return Result::None();
  });
  h.SetModel("HostTaskSpawn", [s](Call& c) {
    HostTaskInfo* t = s->Spawn(c);
    return Result::Ptr(t ? t->record : nullptr);
  });
  auto forward = [s](int word) {
    return [s, word](Call& c) {
      if (!s->CheckContext(c, 0)) return Result::None();
      if (s->st->handed_back)
        s->Report(std::string("late ") + std::string(c.routine().name),
                  std::string(c.routine().name) + " after HostTaskContextEnd" + s->At());
      else if (word == (s->host->world().task_turn_word == 4 ? 4 : 3))
        s->Pass();
      return Result::None();
    };
  };
  h.SetModel("HostTaskContextCalc", forward(3));
  h.SetModel("HostTaskContextDraw", forward(4));
  h.SetModel("HostTaskContextSlot2", forward(2));
  h.SetModel("HostTaskContextFinish", [s](Call&) {
    if (s->st->finish_frame < 0) s->st->finish_frame = s->Frame();
    return Result::None();
  });
  h.SetModel("HostTaskContextEnd", [s](Call& c) {
    if (!s->CheckContext(c, 0)) return Result::Int(0);
    if (s->st->handed_back) s->Report("end twice", "HostTaskContextEnd called again" + s->At());
    s->st->handed_back = true;
    s->st->end_frame = s->Frame();
    if (int live = s->st->LiveTasks())
      s->host->Finding(std::to_string(live) + " tasks still alive when the context was handed back" + s->At());
    return Result::Int(0);
  });

  h.SetModel("HostTaskSetStep", [s](Call& c) {
    if (HostTaskInfo* t = s->TaskArg(c, 0)) {
      if (c.W(1) < 0x10000) {
        s->Report("null step", "HostTaskSetStep without a routine" + s->At());
      } else if (s->st->current == t) {
        t->named_next = c.W(1);
        t->named_update = 0;
      } else {
        t->step = c.W(1);
        t->update = 0;
      }
    }
    return Result::Int(0);
  });
  h.SetModel("HostTaskSetUpdate", [s](Call& c) {
    if (HostTaskInfo* t = s->TaskArg(c, 0)) {
      if (c.W(1) < 0x10000) {
        s->Report("null update", "HostTaskSetUpdate without a routine" + s->At());
      } else if (s->st->current == t) {
        t->named_update = c.W(1);
        t->named_next = 0;
      } else {
        t->update = c.W(1);
      }
    }
    return Result::None();
  });
  h.SetModel("HostTaskWaitFrames", [s](Call& c) {
    if (HostTaskInfo* t = s->TaskArg(c, 0)) {
      s->NoteWait(*t, "HostTaskWaitFrames");
      t->wait = TaskWait::Frames;
      t->wait_since = s->Frame();
      t->wait_until = s->Frame() + std::max(1, c.I(1));
    }
    return Result::Int(0);
  });
  h.SetModel("HostTaskPushWait", [s](Call& c) {
    s->PushWait(c);
    return Result::Int(0);
  });

  // The wait routines themselves, should a plug-in call one directly: they
  // answer whether that wait would be over for the task now.
  for (const char* w : kWaitRoutines)
    h.SetModel(w, [s, w](Call& c) {
      HostTaskInfo* t = s->st->Find(c.P<void>(0));
      if (t == nullptr) {
        s->Report(std::string("direct ") + w, std::string(w) + " called with a task the host never spawned" + s->At());
        return Result::Int(1);
      }
      return Result::Int(s->WaitOver(*t, w) ? 1 : 0);
    });

  // Task objects.
  auto show = [s](int kind) {
    return [s, kind](Call& c) {
      s->CheckContext(c, 0);
      if (HostTaskInfo* t = s->TaskArg(c, 1)) {
        int32_t arg = kind == 1 ? c.I(3) : c.I(2);
        if (kind == 1 && (arg < 0 || arg > 4))
          s->Report("display", "HostTaskShow of display " + std::to_string(arg) + ", which the context lacks" + s->At());
        t->show_kind = kind;
        t->show_frame = s->Frame();
        t->show_arg = arg;
      }
      return Result::None();
    };
  };
  h.SetModel("HostTaskShow", show(1));
  h.SetModel("HostTaskShow2", show(2));
  h.SetModel("HostTaskShow3", show(3));
  auto attach = [s](int kind) {
    return [s, kind](Call& c) {
      if (HostTaskInfo* t = s->TaskArg(c, 0)) {
        t->attach_kind = kind;
        t->attach_character = c.I(1);
        t->attach_arg = c.I(2);
        t->detach_frame = -1;
      }
      return Result::None();
    };
  };
  h.SetModel("HostTaskAttachToCharacterPoint", attach(1));
  h.SetModel("HostTaskAttachToCharacter", attach(2));
  h.SetModel("HostTaskDetach", [s](Call& c) {
    if (HostTaskInfo* t = s->TaskArg(c, 0)) {
      t->attach_kind = 0;
      t->detach_frame = s->Frame();
    }
    return Result::None();
  });
  h.SetModel("HostTaskSetFlags", [s](Call& c) {
    if (HostTaskInfo* t = s->TaskArg(c, 0)) t->display_flags |= c.I(1);
    return Result::None();
  });
  auto sound = [s](int form) {
    return [s, form](Call& c) {
      int32_t index = c.I(0);
      s->st->sounds.push_back({s->Frame(), form, index});
      if (s->st->package != nullptr) {
        uint16_t count;
        std::memcpy(&count, s->st->package + 0x40 + 2 * 6, 2);
        if (index < 0 || index >= count)
          s->Report("sound " + std::to_string(index),
                    std::string(c.routine().name) + " of sound " + std::to_string(index) + ", but the package holds " +
                        std::to_string(count) + s->At());
      } else {
        s->Report("sound early", std::string(c.routine().name) + " before HostTaskContextCreate" + s->At());
      }
      return Result::None();
    };
  };
  h.SetModel("HostTaskPlaySound", sound(1));
  h.SetModel("HostTaskPlaySound2", sound(2));

  h.AddEndCheck([s] {
    auto& st = *s->st;
    if (!st.created) return;
    if (!st.handed_back) s->host->Finding("the task context was never handed back with HostTaskContextEnd");
  });

  InstallChainWorldModels(h);

  // --- Host signals to frame-driven effects ---
  h.SetModel("EffectOnHold", [host = &h](Call&) { return Result::Int(OnHoldAt(host->world(), host->frame())); });
}

}  // namespace host
