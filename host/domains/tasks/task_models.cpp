// The task service's routines.
#include <algorithm>
#include <cstring>

#include "frame/resource_package.h"
#include "host/domains/tasks/tasks.h"

namespace host {
namespace {

using R = Routine;

// Calls a host routine through its table word, as the plug-in would.
template <class... A>
uint32_t CallWord(HostCore& h, Routine r, A... args) {
  using Fn = uint32_t (*)(A...);
  return reinterpret_cast<Fn>(static_cast<uintptr_t>(h.Table()->words[Info(r).offset / 4]))(args...);
}

}  // namespace

HostTaskContextRecord* Tasks::Context() {
  return reinterpret_cast<HostTaskContextRecord*>(host().data().host_task_context);
}

bool Tasks::CheckContext(std::string_view routine, const void* context) {
  if (context == Context()) return true;
  Report("context " + std::string(routine), std::string(routine) + " with a context the host never published" + At());
  return false;
}

// The task a call names; unknown and ended tasks are findings.
HostTaskInfo* Tasks::TaskArg(std::string_view routine, const void* task, bool live) {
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

void Tasks::Create(const args::HostTaskContextCreate& a) {
  HostCore& h = host();
  if (!CheckContext("HostTaskContextCreate", a.context)) return;
  if (created) {
    Report("create twice", "HostTaskContextCreate called again" + At());
    return;
  }
  created = true;
  create_frame = h.frame();
  const World& w = h.world();
  if (a.handle != w.effect.handle) Report("create handle", "HostTaskContextCreate with a handle the host never gave");
  const uint32_t area = Addr(a.workArea), size = static_cast<uint32_t>(a.size), sixth = Addr(a.areaBase),
                 block = Addr(a.hostBlock);
  if (area == 0 || sixth != area - 0x100000u)
    Report("create area", "HostTaskContextCreate: the sixth word is not the work area minus 0x100000");
  else
    h.memory().AddOutside(a.areaBase);  // traced alike wherever the work area lies
  if (block == 0 || area - block + size != 0x100040u)
    Report("create block", "HostTaskContextCreate: host block and work area do not span 0x100040 bytes together");
  if (a.one != 1) Report("create one", "HostTaskContextCreate: the seventh word is not 1");

  HostTaskContextRecord* ctx = Context();
  const size_t n = std::min<size_t>(w.battle.targets.size(), kHostTaskContextTargets);
  ctx->caster = w.battle.caster;
  ctx->targetCount = static_cast<int32_t>(n);
  for (size_t i = 0; i < n; ++i) ctx->targets[i] = w.battle.targets[i];

  package = static_cast<uint8_t*>(a.package);
  if (package == nullptr) {
    h.Finding("HostTaskContextCreate without a resource package");
    return;
  }
  CallWord(h, R::ResourcePackagePrepare, Addr(package));
  // The header the check of arguments let through.
  program_sets = GuestMemory::Checked(package, kPackageHeaderSize).U16(0x40 + 2 * 8);
  if (program_sets == 0) h.Finding("HostTaskContextCreate: the package holds no program set");
  BindSets(static_cast<const uint32_t*>(a.tableList));
}

// Binds each program set of the package to its table of the list.
void Tasks::BindSets(const uint32_t* list) {
  HostCore& h = host();
  if (list == nullptr) {
    if (program_sets > 0) h.Finding("HostTaskContextCreate without a particle-program table list");
    return;
  }
  const std::optional<GuestBytes> entries =
      h.guest().Bytes(Addr(list), 4u * static_cast<uint32_t>(program_sets), [&] {
        return "HostTaskContextCreate: the particle-program table list at " + AddressText(Addr(list));
      });
  if (!entries) return;
  for (int i = 0; i < program_sets; ++i) {
    const uint32_t table = entries->U32(4 * static_cast<size_t>(i));
    if (table == 0) {
      h.Finding("HostTaskContextCreate: table list entry " + std::to_string(i) + " is null");
      continue;
    }
    const uint32_t set = CallWord(h, R::ResourceGetItem, Addr(package), 8u, static_cast<uint32_t>(i));
    int32_t& lock = h.data().lock_flag;
    const int32_t saved = lock;
    lock = 1;
    CallWord(h, R::ProgramSetBind, set, table, 0u);
    lock = saved;
    ++bound;
  }
}

HostTaskInfo* Tasks::Spawn(const args::HostTaskSpawn& a) {
  HostCore& h = host();
  if (!CheckContext("HostTaskSpawn", a.context)) return nullptr;
  if (!created) Report("spawn early", "HostTaskSpawn before HostTaskContextCreate" + At());
  if (handed_back) Report("spawn late", "HostTaskSpawn after HostTaskContextEnd" + At());
  if (a.firstStep == nullptr) {
    Report("spawn null", "HostTaskSpawn without a first step" + At());
    return nullptr;
  }
  auto t = std::make_unique<HostTaskInfo>();
  t->number = static_cast<int>(tasks.size());
  t->record = static_cast<HostTask*>(h.Allocate("task", sizeof(HostTask), 16));
  PutVec4(t->record->scale, 1, 1, 1, 0);
  PutVec4(t->record->colour, 1, 1, 1, 1);
  t->step = Addr(a.firstStep);
  t->spawn_frame = h.frame();
  t->spawned_by = current_ ? current_->number : -1;
  tasks.push_back(std::move(t));
  return tasks.back().get();
}

void Tasks::NoteWait(HostTaskInfo& t, const char* routine) {
  if (current_ == &t && ++t.waits_this_call > 1)
    Report("two waits " + std::to_string(t.number),
           TaskName(t) + ": " + routine + " installs a second wait in one step" + At());
}

void Tasks::PushWait(const args::HostTaskPushWait& a) {
  HostTaskInfo* t = TaskArg("HostTaskPushWait", a.task);
  if (t == nullptr) return;
  const uint32_t fwd = Addr(a.wait);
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
  uint32_t index = t->record->currentEntry;
  if (index + 1 >= kHostTaskEntries) {
    Report("entries " + std::to_string(t->number), TaskName(*t) + " has no wait entry left for " + wait + At());
    index = kHostTaskEntries - 2;
  }
  ++index;
  t->record->currentEntry = index;
  std::memset(&t->record->entry[index], 0, sizeof(HostWaitEntry));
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
  auto forward = [this, &h](const char* routine, const void* context, int word) {
    if (!CheckContext(routine, context)) return;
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
    if (finish_frame < 0) finish_frame = h.frame();
  });
  Own<R::HostTaskContextEnd>([this, &h](const args::HostTaskContextEnd& a) {
    if (!CheckContext("HostTaskContextEnd", a.context)) return 0;
    if (handed_back) Report("end twice", "HostTaskContextEnd called again" + At());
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
      if (a.next == nullptr) {
        Report("null step", "HostTaskSetStep without a routine" + At());
      } else if (current_ == t) {
        t->named_next = Addr(a.next);
        t->named_update = 0;
      } else {
        t->step = Addr(a.next);
        t->update = 0;
      }
    }
    return 0;
  });
  Own<R::HostTaskSetUpdate>([this](const args::HostTaskSetUpdate& a) {
    if (HostTaskInfo* t = TaskArg("HostTaskSetUpdate", a.task)) {
      if (a.update == nullptr) {
        Report("null update", "HostTaskSetUpdate without a routine" + At());
      } else if (current_ == t) {
        t->named_update = Addr(a.update);
        t->named_next = 0;
      } else {
        t->update = Addr(a.update);
      }
    }
  });
  Own<R::HostTaskWaitFrames>([this, &h](const args::HostTaskWaitFrames& a) {
    if (HostTaskInfo* t = TaskArg("HostTaskWaitFrames", a.task)) {
      NoteWait(*t, "HostTaskWaitFrames");
      t->wait = TaskWait::Frames;
      t->wait_since = h.frame();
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
      HostTaskInfo* t = Find(reinterpret_cast<const void*>(static_cast<uintptr_t>(c.W(0))));
      if (t == nullptr) {
        Report("direct " + name, name + " called with a task the host never spawned" + At());
        return Result::Int(1);
      }
      return Result::Int(WaitOver(*t, name) ? 1 : 0);
    });
}

void Tasks::InstallObjects() {
  HostCore& h = host();
  auto show = [this, &h](const char* routine, const void* context, const void* task, int kind, int32_t arg) {
    CheckContext(routine, context);
    if (HostTaskInfo* t = TaskArg(routine, task)) {
      if (kind == 1 && (arg < 0 || arg > 4))
        Report("display", "HostTaskShow of display " + std::to_string(arg) + ", which the context lacks" + At());
      t->show_kind = kind;
      t->show_frame = h.frame();
      t->show_arg = arg;
    }
  };
  Own<R::HostTaskShow>([show](const args::HostTaskShow& a) { show("HostTaskShow", a.context, a.task, 1, a.display); });
  Own<R::HostTaskShow2>([show](const args::HostTaskShow2& a) { show("HostTaskShow2", a.context, a.task, 2, a.form); });
  Own<R::HostTaskShow3>([show](const args::HostTaskShow3& a) { show("HostTaskShow3", a.context, a.task, 3, a.form); });
  auto attach = [this](const char* routine, const void* task, int kind, int32_t character, int32_t arg) {
    if (HostTaskInfo* t = TaskArg(routine, task)) {
      t->attach_kind = kind;
      t->attach_character = character;
      t->attach_arg = arg;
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
      t->attach_kind = 0;
      t->detach_frame = h.frame();
    }
  });
  Own<R::HostTaskSetFlags>([this](const args::HostTaskSetFlags& a) {
    if (HostTaskInfo* t = TaskArg("HostTaskSetFlags", a.task)) t->display_flags |= a.flags;
  });
  auto sound = [this, &h](const char* routine, int form, int32_t index) {
    sounds.push_back({h.frame(), form, index});
    if (package == nullptr) {
      Report("sound early", std::string(routine) + " before HostTaskContextCreate" + At());
      return;
    }
    const uint16_t count = GuestMemory::Checked(package, kPackageHeaderSize).U16(0x40 + 2 * 6);
    if (index < 0 || index >= count)
      Report("sound " + std::to_string(index), std::string(routine) + " of sound " + std::to_string(index) +
                                                   ", but the package holds " + std::to_string(count) + At());
  };
  Own<R::HostTaskPlaySound>([sound](const args::HostTaskPlaySound& a) { sound("HostTaskPlaySound", 1, a.sound); });
  Own<R::HostTaskPlaySound2>([sound](const args::HostTaskPlaySound2& a) { sound("HostTaskPlaySound2", 2, a.sound); });
}

void Tasks::EndChecks() {
  if (created && !handed_back) host().Finding("the task context was never handed back with HostTaskContextEnd");
}

}  // namespace host
