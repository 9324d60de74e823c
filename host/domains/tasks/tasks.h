// The host's task service that step-chain effects run on.
//
// Context. HostTaskContextCreate fills the record behind HostTaskContext
// (caster, target count, targets), prepares the package and binds each of
// its program sets to the matching table of the table list, through the
// host's own table words (ResourcePackagePrepare, ResourceGetItem,
// ProgramSetBind with the lock int at 1), so those models check the binding
// as they do for every plug-in. It checks the frame's promises: the sixth
// word is the work area minus 0x100000, the host block lies directly before
// the work area and the two span 0x100040 bytes, the seventh word is 1.
//
// Tasks. HostTaskSpawn gives a fresh task record (allocation "task:n"): all
// zero except scale (1, 1, 1, 0) and colour (1, 1, 1, 1); records are never
// reused, so an ended task stays readable for the children it spawned.
//
// Turns (host choices, all scriptable through the world's tasks part):
// - The forwarded call of overlay word turn_word (3 by default; the other
//   forward does nothing) runs one pass per frame; no pass runs while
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
//   next turn; a call that named neither and left kHostTaskEnded set ends the
//   task; a call that named nothing runs again next frame.
// - HostTaskPushWait advances the current entry index by one and clears that
//   entry (so a character wait's word 0 lands in a fresh entry and the
//   spawner's parameters in the entry below survive the wait); one wait per
//   call. The wait routine is recognised by the table word its forwarder
//   jumps through: the host calls the forwarder once, with every table word
//   turned into a probe, and never needs to call it again.
// - When waits are over (frames after the wait or event they name):
//   HostWaitChainStart chain_start_frames after its installation;
//   HostWaitOpening opening_frames after EffectOpeningStart;
//   HostWaitCharacterAction / HostWaitCharacterMove when the last action
//   (CharacterRequestAction, action_frames[_by_id]) or move (CharacterMoveTo,
//   its own frame count or move_frames) of the character in word 0 has
//   ended; HostWaitShowDone show_frames after the task's HostTaskShow;
//   HostWaitShow2Done show2_frames after its HostTaskShow2 / HostTaskShow3;
//   HostWaitScreenFade screen_fade_frames after ScreenFadeBack;
//   HostWaitChainEnd chain_end_frames and HostWaitAfterChainEnd
//   after_chain_end_frames after their installation, once every other task
//   of the context has ended or waits for the chain's end itself (whether or
//   not HostTaskContextFinish has been called: some chains finish only after
//   this wait). A wait for an event that never happened is a finding and over
//   at once; any wait is over, with a finding, after wait_limit frames. The
//   requests they wait for are read from the recorded calls, so those
//   routines' own models stay free.
// - The effect is over when its last task has ended: the service decides a
//   step-chain effect's end once its context exists. The driver then calls
//   the end word, whose HostTaskContextEnd hands the context back. Tasks
//   still alive then, an effect that ends without HostTaskContextFinish, or a
//   context never handed back are findings.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "frame/host_task.h"
#include "host/core/host_core.h"

namespace host {

enum class TaskWait { None, Frames, Routine };

struct HostTaskInfo {
  int number = 0;              // spawn order, from 0 (its record is the allocation "task:number")
  HostTask* record = nullptr;  // the task record the plug-in sees
  uint32_t step = 0;           // the routine its next turn runs
  uint32_t update = 0;         // the per-frame routine (HostTaskSetUpdate), 0 for none
  int spawn_frame = -1;
  int spawned_by = -1;         // the spawning task's number, -1 outside any turn
  int first_turn_frame = -1, end_frame = -1, turns = 0;
  bool ended = false;

  TaskWait wait = TaskWait::None;
  int wait_since = -1, wait_until = -1;  // until: TaskWait::Frames
  std::string wait_routine;              // TaskWait::Routine: the host wait routine
  uint32_t wait_forwarder = 0;

  // The task's object.
  int attach_kind = 0;  // 0 none, 1 a character point, 2 a character
  int32_t attach_character = -1, attach_arg = 0;
  int detach_frame = -1;
  int32_t display_flags = 0;  // HostTaskSetFlags, ORed
  int show_kind = 0;          // 1 HostTaskShow, 2 HostTaskShow2, 3 HostTaskShow3
  int show_frame = -1;
  int32_t show_arg = 0;       // the display index, or the form word of Show2 / Show3

  // What the running call named (applied after it returns).
  uint32_t named_next = 0, named_update = 0;
  int waits_this_call = 0;
};

struct TaskStepCall {
  int frame;
  int task;
  uint32_t routine;
  bool update;  // a per-frame routine rather than a step
};

struct TaskSound {
  int frame;
  int form;  // 1 HostTaskPlaySound, 2 HostTaskPlaySound2
  int32_t index;
};

class Tasks : public Domain {
 public:
  using Domain::Domain;
  std::string_view Name() const override { return "task service"; }
  void Install() override;
  void EndChecks() override;
  std::optional<bool> EffectOver() const override;

  bool created = false;
  int create_frame = -1;
  uint32_t package = 0;  // the resource package's address, its header checked where it is read
  int program_sets = 0, bound = 0;
  int finish_frame = -1;      // first HostTaskContextFinish
  int over_frame = -1;        // frame in which the last task ended
  bool handed_back = false;   // HostTaskContextEnd
  int end_frame = -1;
  std::vector<std::unique_ptr<HostTaskInfo>> tasks;
  std::vector<TaskStepCall> steps;
  std::vector<TaskSound> sounds;
  std::map<uint32_t, std::string> forwarders;  // wait routine behind each forwarder handed over

  // The host's wait routines a step may install.
  static constexpr Routine kWaitRoutines[] = {
      Routine::HostWaitCharacterAction, Routine::HostWaitShowDone,  Routine::HostWaitChainStart,
      Routine::HostWaitOpening,         Routine::HostWaitChainEnd,  Routine::HostWaitAfterChainEnd,
      Routine::HostWaitScreenFade,      Routine::HostWaitShow2Done, Routine::HostWaitCharacterMove};

  int LiveTasks() const;
  const HostTaskInfo* Find(uint32_t record) const;
  HostTaskInfo* Find(uint32_t record);
  // Step calls of one task, in order.
  std::vector<TaskStepCall> StepsOf(int task) const;
  // The first word of a task's current wait entry.
  uint32_t EntryWord0(const HostTaskInfo& t) const;

 private:
  void InstallContext();
  void InstallSteps();
  void InstallWaits();
  void InstallObjects();
  // The context record behind HostTaskContext, and a task's record, as the
  // plug-in may have left them.
  GuestBytes Context() const;
  GuestBytes RecordOf(const HostTaskInfo& t) const { return host().guest().HostBytes(*t.record); }
  bool CheckContext(std::string_view routine, uint32_t context);
  HostTaskInfo* TaskArg(std::string_view routine, uint32_t task, bool live = true);
  void Report(const std::string& once_key, const std::string& what);
  std::string At() const { return " (frame " + std::to_string(host().frame()) + ")"; }
  std::string TaskName(const HostTaskInfo& t) const { return "task " + std::to_string(t.number); }
  void Create(const args::HostTaskContextCreate& a);
  void BindSets(const GuestBytes& list);
  HostTaskInfo* Spawn(const args::HostTaskSpawn& a);
  void PushWait(const args::HostTaskPushWait& a);
  void NoteWait(HostTaskInfo& t, const char* routine);
  void WatchRequests();
  std::string WaitRoutineOf(uint32_t forwarder, HostTask* record);
  int ActionFrames(int32_t action) const;
  bool WaitOver(HostTaskInfo& t, const std::string& wait);
  bool ChainAtItsEnd(const HostTaskInfo& t) const;
  void Move(HostTaskInfo& t);
  bool WaitStillOn(HostTaskInfo& t);
  void Turn(HostTaskInfo& t);
  void Pass();

  std::set<std::string> reported_;
  int pass_frame_ = -1;
  HostTaskInfo* current_ = nullptr;
  std::map<int32_t, std::pair<int, int32_t>> actions_;  // character -> (frame, action id) of its last request
  std::map<int32_t, std::pair<int, int32_t>> moves_;    // character -> (frame, frames) of its last move
  int opening_frame_ = -1, fade_frame_ = -1;
};

}  // namespace host
