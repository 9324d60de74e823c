// The task service's routines.
#include <algorithm>
#include <cstring>

#include "frame/resource_package.h"
#include "host/domains/tasks/tasks.h"

namespace host {
namespace {

using R = Routine;

// Calls a host routine through its table word, as the plug-in would: the
// host's own entry directly, anything else as plug-in code, guarded.
template <class... A>
uint32_t CallWord(HostCore& h, Routine r, A... args) {
  // The offset is in bytes and the words are 4 bytes wide, so offset 32 is word 8. The word is
  // read at each call, so a replaced entry takes effect at once.
  const uint32_t word = h.Table()->words[Info(r).offset / 4];
  if (word == h.EntryOf(r)) {
    // The host's code: its entry, which runs its body in place.
    using Fn = uint32_t (*)(A...);
    const Fn entry = reinterpret_cast<Fn>(static_cast<uintptr_t>(word));
    return entry(args...);
  }
  // A guarded call that yields no value counts as an answer of 0.
  return CallPlugin<uint32_t>({"a word of the host table", "offset", static_cast<int>(Info(r).offset)},
                              uintptr_t{word}, args...)
      .value_or(0);
}

}  // namespace

GuestBytes Tasks::Context() const { return host().guest().HostBytes(host().data().host_task_context); }

// Reports a foreign context and leaves the consequence to the caller: create, spawn, the forwarded
// turns and the end stop there, while the show routines go on and record the call.
bool Tasks::CheckContext(std::string_view routine, uint32_t context) {
  if (context == Addr(host().data().host_task_context)) return true;
  Report("context " + std::string(routine), std::string(routine) + " with a context the host never published" + At());
  return false;
}

// The task a call names; unknown and ended tasks are findings.
HostTaskInfo* Tasks::TaskArg(std::string_view routine, uint32_t task, bool live) {
  // Null comes back for an unknown task only. An ended task is reported when live is set but still
  // returned, so callers go on to change its fields.
  HostTaskInfo* t = Find(task);
  if (t == nullptr) {
    Report("unknown task " + std::string(routine), std::string(routine) + " with a task the host never spawned" + At());
    return nullptr;
  }
  if (live && t->ended)
    Report("ended " + std::string(routine) + std::to_string(t->number),
           std::string(routine) + " on " + TaskName(*t) + ", which has ended" + At());
  return t;
}

// Checks the call's arguments against the layout the host expects, fills the context record with
// the caster and targets, then prepares the package and binds its program sets. A mismatch in the
// handle, area, block or seventh word is reported and the work goes on; a wrong context, a second
// call or a missing package ends it.
void Tasks::Create(const args::HostTaskContextCreate& a) {
  HostCore& h = host();
  if (!CheckContext("HostTaskContextCreate", a.context)) return;
  if (created) {
    Report("create twice", "HostTaskContextCreate called again" + At());
    return;
  }
  // Set before the remaining checks, so a call that later stops for want of a package still counts
  // as the one creation.
  created = true;
  create_frame = h.frame();
  const World& w = h.world();
  if (a.handle != w.effect.handle) Report("create handle", "HostTaskContextCreate with a handle the host never gave");
  const uint32_t area = a.workArea, size = static_cast<uint32_t>(a.size), sixth = a.areaBase, block = a.hostBlock;
  // The subtraction is unsigned 32-bit: a work area at 0x08200000 needs a sixth word of
  // 0x08100000. The base is registered as outside memory only when it passes.
  if (area == 0 || sixth != area - 0x100000u)
    Report("create area", "HostTaskContextCreate: the sixth word is not the work area minus 0x100000");
  else
    h.memory().AddOutside(a.areaBase);  // traced alike wherever the work area lies
  // This measures from the start of the host block to the end of the work area: a work area of
  // 0x1000 bytes must start 0xFF040 bytes after the block.
  if (block == 0 || area - block + size != 0x100040u)
    Report("create block", "HostTaskContextCreate: host block and work area do not span 0x100040 bytes together");
  if (a.one != 1) Report("create one", "HostTaskContextCreate: the seventh word is not 1");

  const GuestBytes ctx = Context();
  // Targets beyond the record's room are dropped, and the count written is the reduced one, so it
  // matches the entries filled below.
  const size_t n = std::min<size_t>(w.battle.targets.size(), kHostTaskContextTargets);
  ctx.Put32(offsetof(HostTaskContextRecord, caster), static_cast<uint32_t>(w.battle.caster));
  ctx.Put32(offsetof(HostTaskContextRecord, targetCount), static_cast<uint32_t>(n));
  for (size_t i = 0; i < n; ++i)
    ctx.Put32(offsetof(HostTaskContextRecord, targets) + 4 * i, static_cast<uint32_t>(w.battle.targets[i]));

  if (!a.package) {
    h.Finding("HostTaskContextCreate without a resource package");
    return;
  }
  package = a.package.address();
  // The prepare routine runs before the program set count is read from the package and before
  // BindSets asks for items.
  CallWord(h, R::ResourcePackagePrepare, package);
  // The header's 16-bit counts start at 0x40, so the one for kind 8 lies at 0x50. BindSets passes
  // the same 8 to ResourceGetItem.
  program_sets = a.package.U16(0x40 + 2 * 8);
  if (program_sets == 0) h.Finding("HostTaskContextCreate: the package holds no program set");
  BindSets(a.tableList);
}

// Binds each program set of the package to its table of the list.
void Tasks::BindSets(const GuestBytes& list) {
  HostCore& h = host();
  if (!list) {
    if (program_sets > 0) h.Finding("HostTaskContextCreate without a particle-program table list");
    return;
  }
  // The whole list, 4 bytes a set, is checked before the first entry is read: 3 sets need 12
  // readable bytes. If that fails, no set is bound.
  const std::optional<GuestBytes> entries = h.guest().Bytes(
      list.address(), 4u * static_cast<uint32_t>(program_sets),
      [&] { return "HostTaskContextCreate: the particle-program table list at " + AddressText(list.address()); });
  if (!entries) return;
  for (int i = 0; i < program_sets; ++i) {
    const uint32_t table = entries->U32(4 * static_cast<size_t>(i));
    // A null entry costs just its own set; the ones after it are still bound, and bound then ends
    // below program_sets.
    if (table == 0) {
      h.Finding("HostTaskContextCreate: table list entry " + std::to_string(i) + " is null");
      continue;
    }
    const uint32_t set = CallWord(h, R::ResourceGetItem, package, 8u, static_cast<uint32_t>(i));
    // The flag reads 1 while ProgramSetBind runs and then returns to its former value, not to 0,
    // so a lock already held stays held.
    int32_t& lock = h.data().lock_flag;
    const int32_t saved = lock;
    lock = 1;
    CallWord(h, R::ProgramSetBind, set, table, 0u);
    lock = saved;
    ++bound;
  }
}

// A foreign context or a null first step gives no task. A spawn before the context is created or
// after it is handed back is reported, yet the task is still made.
HostTaskInfo* Tasks::Spawn(const args::HostTaskSpawn& a) {
  HostCore& h = host();
  if (!CheckContext("HostTaskSpawn", a.context)) return nullptr;
  if (!created) Report("spawn early", "HostTaskSpawn before HostTaskContextCreate" + At());
  if (handed_back) Report("spawn late", "HostTaskSpawn after HostTaskContextEnd" + At());
  if (a.firstStep == 0) {
    Report("spawn null", "HostTaskSpawn without a first step" + At());
    return nullptr;
  }
  auto t = std::make_unique<HostTaskInfo>();
  // The number is the index the task is about to take in the list, so this must come before the
  // push_back.
  t->number = static_cast<int>(tasks.size());
  t->record = static_cast<HostTask*>(h.Allocate("task", sizeof(HostTask), 16));
  const GuestBytes r = RecordOf(*t);
  // A new task starts at unit scale and with all four colour components at 1.
  StoreVec4(r.WritableFloats<4>(offsetof(HostTask, scale)), 1, 1, 1, 0);
  StoreVec4(r.WritableFloats<4>(offsetof(HostTask, colour)), 1, 1, 1, 1);
  t->step = a.firstStep;
  t->spawn_frame = h.frame();
  // -1 marks a task spawned while no other task was running.
  t->spawned_by = current_ ? current_->number : -1;
  tasks.push_back(std::move(t));
  // t was moved into the list and is empty by now, so the pointer is taken from the list. The info
  // stays at its own address when the list grows.
  return tasks.back().get();
}

void Tasks::NoteWait(HostTaskInfo& t, const char* routine) {
  // The count goes up only for the task now running, so a wait put on another task is not counted.
  // The second wait is reported, but the callers still install it over the first.
  if (current_ == &t && ++t.waits_this_call > 1)
    Report("two waits " + std::to_string(t.number),
           TaskName(t) + ": " + routine + " installs a second wait in one step" + At());
}

// Finds out which host routine the given address forwards to, and turns the call down before any
// state changes unless that is one of the wait routines. Otherwise it takes the next wait entry of
// the task's record and notes the wait in the host's own info.
void Tasks::PushWait(const args::HostTaskPushWait& a) {
  HostTaskInfo* t = TaskArg("HostTaskPushWait", a.task);
  if (t == nullptr) return;
  const uint32_t fwd = a.wait;
  const std::string wait = WaitRoutineOf(fwd, t->record);
  bool is_wait = false;
  for (Routine w : kWaitRoutines) is_wait = is_wait || wait == NameOf(w);
  if (!is_wait) {
    Report("not a wait " + std::to_string(fwd),
           "HostTaskPushWait with a routine that is no forwarder of a host wait routine" +
               (wait.empty() ? std::string() : " (it reaches " + wait + ")") + At());
    return;
  }
  NoteWait(*t, "HostTaskPushWait");
  const GuestBytes r = RecordOf(*t);
  uint32_t index = r.U32(offsetof(HostTask, currentEntry));
  // With no entry left, the index is set one short of the last so that the increment below lands
  // on the last one, which is reused. Were there 4 entries, an index of 3 would become 2 and then
  // 3 again.
  if (index + 1 >= kHostTaskEntries) {
    Report("entries " + std::to_string(t->number), TaskName(*t) + " has no wait entry left for " + wait + At());
    index = kHostTaskEntries - 2;
  }
  ++index;
  r.Put32(offsetof(HostTask, currentEntry), index);
  // Cleared so that the new wait does not start with values an earlier one left in the entry.
  r.Fill(offsetof(HostTask, entry) + sizeof(HostWaitEntry) * index, sizeof(HostWaitEntry), 0);
  t->wait = TaskWait::Routine;
  t->wait_routine = wait;
  t->wait_forwarder = fwd;
  t->wait_since = host().frame();
}

void Tasks::Install() {
  InstallContext();
  InstallSteps();
  InstallWaits();
  InstallObjects();
  WatchRequests();
}

void Tasks::InstallContext() {
  HostCore& h = host();
  Own<R::HostTaskContextCreate>([this](const args::HostTaskContextCreate& a) { Create(a); });
  Own<R::HostTaskSpawn>([this](const args::HostTaskSpawn& a) -> HostTask* {
    HostTaskInfo* t = Spawn(a);
    return t ? t->record : nullptr;
  });
  // The forwarded calls of overlay words 2 to 4: the turn word's gives the
  // tasks their pass.
  auto forward = [this, &h](const char* routine, uint32_t context, int word) {
    if (!CheckContext(routine, context)) return;
    // After the hand-back a forwarded call is reported and gives no turn. Before it, one word
    // alone runs the pass, so tasks do not step twice a frame: 4 if the world says 4, otherwise 3.
    // A turn_word of 2 therefore counts as 3.
    if (handed_back)
      Report(std::string("late ") + routine, std::string(routine) + " after HostTaskContextEnd" + At());
    else if (word == (h.world().tasks.turn_word == 4 ? 4 : 3))
      Pass();
  };
  Own<R::HostTaskContextCalc>(
      [forward](const args::HostTaskContextCalc& a) { forward("HostTaskContextCalc", a.context, 3); });
  Own<R::HostTaskContextDraw>(
      [forward](const args::HostTaskContextDraw& a) { forward("HostTaskContextDraw", a.context, 4); });
  Own<R::HostTaskContextSlot2>(
      [forward](const args::HostTaskContextSlot2& a) { forward("HostTaskContextSlot2", a.context, 2); });
  Own<R::HostTaskContextFinish>([this, &h](const args::HostTaskContextFinish&) {
    // The first finish call fixes the frame; repeats leave it alone.
    if (finish_frame < 0) finish_frame = h.frame();
  });
  Own<R::HostTaskContextEnd>([this, &h](const args::HostTaskContextEnd& a) {
    if (!CheckContext("HostTaskContextEnd", a.context)) return 0;
    if (handed_back) Report("end twice", "HostTaskContextEnd called again" + At());
    // A repeated end is reported but still moves end_frame and counts the live tasks again.
    handed_back = true;
    end_frame = h.frame();
    if (const int live = LiveTasks())
      h.Finding(std::to_string(live) + " tasks still alive when the context was handed back" + At());
    return 0;
  });
}

void Tasks::InstallSteps() {
  HostCore& h = host();
  Own<R::HostTaskSetStep>([this](const args::HostTaskSetStep& a) {
    if (HostTaskInfo* t = TaskArg("HostTaskSetStep", a.task)) {
      if (a.next == 0) {
        Report("null step", "HostTaskSetStep without a routine" + At());
      } else if (current_ == t) {
        // A running task's choice is kept in the named fields, leaving its current step and update
        // untouched. Each of the two setters clears the other's field, so the last call in a step
        // wins.
        t->named_next = a.next;
        t->named_update = 0;
      } else {
        // For a task that is not running the change is direct, and a new step also drops its
        // update routine.
        t->step = a.next;
        t->update = 0;
      }
    }
    return 0;
  });
  Own<R::HostTaskSetUpdate>([this](const args::HostTaskSetUpdate& a) {
    if (HostTaskInfo* t = TaskArg("HostTaskSetUpdate", a.task)) {
      if (a.update == 0) {
        Report("null update", "HostTaskSetUpdate without a routine" + At());
      } else if (current_ == t) {
        t->named_update = a.update;
        t->named_next = 0;
      } else {
        // Unlike a new step, which clears the update, this leaves the step in place.
        t->update = a.update;
      }
    }
  });
  Own<R::HostTaskWaitFrames>([this, &h](const args::HostTaskWaitFrames& a) {
    if (HostTaskInfo* t = TaskArg("HostTaskWaitFrames", a.task)) {
      NoteWait(*t, "HostTaskWaitFrames");
      t->wait = TaskWait::Frames;
      t->wait_since = h.frame();
      // A wait lasts at least one frame: asked for in frame 10, 0 frames runs until 11 and 5
      // frames until 15.
      t->wait_until = h.frame() + std::max(1, a.frames);
    }
    return 0;
  });
  Own<R::HostTaskPushWait>([this](const args::HostTaskPushWait& a) {
    PushWait(a);
    return 0;
  });
}

// The wait routines themselves, should a plug-in call one directly: they
// answer whether that wait would be over for the task now.
void Tasks::InstallWaits() {
  for (Routine w : kWaitRoutines)
    OwnRaw(w, [this, w](const Call& c) {
      const std::string name(NameOf(w));
      HostTaskInfo* t = Find(c.W(0));
      if (t == nullptr) {
        Report("direct " + name, name + " called with a task the host never spawned" + At());
        // An unknown task has no wait to judge, so the answer is the one for a wait that is over.
        return Result::Int(1);
      }
      // Judged by the routine that was called, whatever wait the task has installed.
      return Result::Int(WaitOver(*t, name) ? 1 : 0);
    });
}

void Tasks::InstallObjects() {
  HostCore& h = host();
  auto show = [this, &h](const char* routine, uint32_t context, uint32_t task, int kind, int32_t arg) {
    CheckContext(routine, context);
    if (HostTaskInfo* t = TaskArg(routine, task)) {
      if (kind == 1 && (arg < 0 || arg > 4))
        Report("display", "HostTaskShow of display " + std::to_string(arg) + ", which the context lacks" + At());
      // Each show replaces the one before. The kind tells which of the three routines was called,
      // and the argument is a display for kind 1 and a form for 2 and 3. A display out of range is
      // stored as well.
      t->show_kind = kind;
      t->show_frame = h.frame();
      t->show_arg = arg;
    }
  };
  Own<R::HostTaskShow>([show](const args::HostTaskShow& a) { show("HostTaskShow", a.context, a.task, 1, a.display); });
  Own<R::HostTaskShow2>([show](const args::HostTaskShow2& a) { show("HostTaskShow2", a.context, a.task, 2, a.form); });
  Own<R::HostTaskShow3>([show](const args::HostTaskShow3& a) { show("HostTaskShow3", a.context, a.task, 3, a.form); });
  auto attach = [this](const char* routine, uint32_t task, int kind, int32_t character, int32_t arg) {
    if (HostTaskInfo* t = TaskArg(routine, task)) {
      t->attach_kind = kind;
      t->attach_character = character;
      t->attach_arg = arg;
      // Attaching again wipes the frame of an earlier detach, so a frame of 0 or more here means
      // the task is detached now.
      t->detach_frame = -1;
    }
  };
  Own<R::HostTaskAttachToCharacterPoint>([attach](const args::HostTaskAttachToCharacterPoint& a) {
    attach("HostTaskAttachToCharacterPoint", a.task, 1, a.character, a.point);
  });
  Own<R::HostTaskAttachToCharacter>([attach](const args::HostTaskAttachToCharacter& a) {
    attach("HostTaskAttachToCharacter", a.task, 2, a.character, a.mode);
  });
  Own<R::HostTaskDetach>([this, &h](const args::HostTaskDetach& a) {
    if (HostTaskInfo* t = TaskArg("HostTaskDetach", a.task)) {
      // Only the kind is cleared; the character and argument of the last attachment stay readable.
      t->attach_kind = 0;
      t->detach_frame = h.frame();
    }
  });
  Own<R::HostTaskSetFlags>([this](const args::HostTaskSetFlags& a) {
    // Flags add up over calls: 1 and then 4 leaves 5. Nothing here takes one away.
    if (HostTaskInfo* t = TaskArg("HostTaskSetFlags", a.task)) t->display_flags |= a.flags;
  });
  auto sound = [this, &h](const char* routine, int form, int32_t index) {
    // Recorded before the checks, so the list also holds calls that are then reported.
    sounds.push_back({h.frame(), form, index});
    if (package == 0) {
      Report("sound early", std::string(routine) + " before HostTaskContextCreate" + At());
      return;
    }
    // The header HostTaskContextCreate's check let through, read again where
    // it lies now.
    const std::optional<GuestBytes> header = h.guest().Bytes(package, kPackageHeaderSize, [&] {
      return std::string(routine) + ": the header of the resource package at " + AddressText(package);
    });
    if (!header) return;
    // The sound count is the header's count 6, at 0x4C. Valid sounds run from 0 to one below it,
    // so a package with 3 holds 0 to 2 and one with none accepts no index.
    const uint16_t count = header->U16(0x40 + 2 * 6);
    if (index < 0 || index >= count)
      Report("sound " + std::to_string(index), std::string(routine) + " of sound " + std::to_string(index) +
                                                   ", but the package holds " + std::to_string(count) + At());
  };
  Own<R::HostTaskPlaySound>([sound](const args::HostTaskPlaySound& a) { sound("HostTaskPlaySound", 1, a.sound); });
  Own<R::HostTaskPlaySound2>([sound](const args::HostTaskPlaySound2& a) { sound("HostTaskPlaySound2", 2, a.sound); });
}

void Tasks::EndChecks() {
  // A context that was not created owes no hand-back, so a run without tasks gives no finding
  // here.
  if (created && !handed_back) host().Finding("the task context was never handed back with HostTaskContextEnd");
}

}  // namespace host
