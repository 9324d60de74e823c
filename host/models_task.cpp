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
// - A pass first moves every live task whose visual started in an earlier
//   frame (position += velocity, velocity += acceleration, scale += scale
//   change, colour += colour change), then gives each live task, in spawn
//   order, one turn. Tasks spawned during the pass get their first turn in
//   the same pass, after their spawner has returned.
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
//   after ScreenFadeBack; HostWaitChainEnd task_chain_end_frames after
//   HostTaskContextFinish and HostWaitAfterChainEnd
//   task_after_chain_end_frames later. A wait for an event that never
//   happened is a finding and over at once; any wait is over, with a finding,
//   after task_wait_limit frames. The requests they wait for are read from
//   the recorded calls, so those routines' own models stay free.
// - The effect is over when its last task has ended (StepChainOver); the
//   driver then calls the end word, whose HostTaskContextEnd hands the
//   context back. Tasks still alive then, an effect that ends without
//   HostTaskContextFinish, or a context never handed back are findings.
#include <algorithm>
#include <cstring>
#include <set>
#include <stdexcept>

#include "host/task_service.h"

namespace host {
namespace {

namespace L = task_layout;

std::map<const TestHost*, std::weak_ptr<TaskServiceState>>& Registry() {
  static std::map<const TestHost*, std::weak_ptr<TaskServiceState>> r;
  return r;
}

uint32_t Addr(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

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
    if (wait == "HostWaitChainEnd") return st->finish_frame >= 0 && f >= st->finish_frame + w.task_chain_end_frames;
    if (wait == "HostWaitAfterChainEnd")
      return st->finish_frame >= 0 &&
             f >= st->finish_frame + w.task_chain_end_frames + w.task_after_chain_end_frames;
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
      if (!t->ended && t->show_frame >= 0 && t->show_frame < f) Move(*t);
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

  // --- Host signals to frame-driven effects ---
  h.SetModel("EffectSignalTest", [host = &h](Call& c) { return Result::Int(SignalAt(host->world(), c.I(0), host->frame())); });
  h.SetModel("EffectOnHold", [host = &h](Call&) { return Result::Int(OnHoldAt(host->world(), host->frame())); });
}

}  // namespace host
