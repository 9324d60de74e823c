// The test host's task service, for tests to read: the context record, the
// tasks with their steps, waits and objects, the sounds they played, and the
// host's decision that a step-chain effect is over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "frame/host_task.h"
#include "host/test_host.h"

namespace host {

// Byte offsets of the host records the plug-ins read and write
// (frame/host_task.h).
namespace task_layout {
// The context record behind HostTaskContext.
inline constexpr uint32_t kCaster = offsetof(HostTaskContextRecord, caster);
inline constexpr uint32_t kTargetCount = offsetof(HostTaskContextRecord, targetCount);
inline constexpr uint32_t kTargets = offsetof(HostTaskContextRecord, targets);
inline constexpr uint32_t kMaxTargets = kHostTaskContextTargets;
// A HostTask.
inline constexpr uint32_t kFlags = offsetof(HostTask, flags);
inline constexpr uint32_t kEndedBit = kHostTaskEnded;
inline constexpr uint32_t kWaitEntries = offsetof(HostTask, entry);
inline constexpr uint32_t kWaitEntrySize = sizeof(HostWaitEntry);
inline constexpr uint32_t kWaitEntryCount = kHostTaskEntries;
inline constexpr uint32_t kCurrentEntry = offsetof(HostTask, currentEntry);
inline constexpr uint32_t kDisplayFlags = offsetof(HostTask, displayFlags);
inline constexpr uint32_t kPosition = offsetof(HostTask, position);
inline constexpr uint32_t kVelocity = offsetof(HostTask, velocity);
inline constexpr uint32_t kAcceleration = offsetof(HostTask, acceleration);
inline constexpr uint32_t kRotation = offsetof(HostTask, rotation);
inline constexpr uint32_t kScale = offsetof(HostTask, scale);
inline constexpr uint32_t kScaleChange = offsetof(HostTask, scaleChange);
inline constexpr uint32_t kColour = offsetof(HostTask, colour);
inline constexpr uint32_t kColourChange = offsetof(HostTask, colourChange);
inline constexpr uint32_t kShow3Byte = offsetof(HostTask, show3Form);
inline constexpr uint32_t kRecordSize = sizeof(HostTask);
static_assert(sizeof(HostTaskContextRecord) == sizeof(HostData::host_task_context));
}  // namespace task_layout

enum class TaskWait { None, Frames, Routine };

struct HostTaskInfo {
  int number = 0;              // spawn order, from 0 (its record is the allocation "task:number")
  uint8_t* record = nullptr;   // the HostTask the plug-in sees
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

  uint32_t Word(uint32_t offset) const;
  // Word 0 / word 1 of the current wait entry.
  uint32_t EntryWord(int word) const;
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

struct TaskServiceState {
  bool created = false;
  int create_frame = -1;
  uint8_t* package = nullptr;
  int program_sets = 0, bound = 0;
  int finish_frame = -1;      // first HostTaskContextFinish
  int over_frame = -1;        // frame in which the last task ended
  bool handed_back = false;   // HostTaskContextEnd
  int end_frame = -1;
  std::vector<std::unique_ptr<HostTaskInfo>> tasks;
  std::vector<TaskStepCall> steps;
  std::vector<TaskSound> sounds;
  std::map<uint32_t, std::string> forwarders;  // wait routine behind each forwarder handed over

  int LiveTasks() const;
  const HostTaskInfo* Find(const void* record) const;
  HostTaskInfo* Find(const void* record);
  // Step calls of one task, in order.
  std::vector<TaskStepCall> StepsOf(int task) const;

  // Internal scheduling state.
  int pass_frame = -1;
  HostTaskInfo* current = nullptr;
  size_t events_seen = 0;
  std::map<int32_t, std::pair<int, int32_t>> actions;  // character -> (frame, action id) of its last request
  std::map<int32_t, std::pair<int, int32_t>> moves;    // character -> (frame, frames) of its last move
  int opening_frame = -1, fade_frame = -1;
};

TaskServiceState& TaskServiceOf(const TestHost& host);

// True once the effect's task context exists, it has spawned tasks, and every
// one of them has ended: the host's decision that a step-chain effect is over.
bool StepChainOver(const TestHost& host);

// For PlayOptions::host_decides_end: once a task context has been created,
// StepChainOver decides; before that (and for every other plug-in) the
// plug-in's first end report does.
std::function<bool()> StepChainEndDecider(TestHost& host);

// The value EffectSignalTest(k) / EffectOnHold answer in a frame.
int32_t SignalAt(const World& world, int signal, int frame);
int32_t OnHoldAt(const World& world, int frame);

}  // namespace host
