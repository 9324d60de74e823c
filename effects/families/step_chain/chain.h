// What the step-chain effects share beyond the frame: access to the host's
// task and context records (frame/host_task.h), the random value the
// chains draw, small helpers for naming the next step and its wait, the
// object set-up every visual task follows, and the resources macro.
//
// A chain's steps work on the task the host hands them (HostTask*); all
// other state of an effect is static storage of its plug-in.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "frame/fmath.h"
#include "frame/forwarders.h"
#include "frame/frame.h"
#include "frame/host_table.h"
#include "frame/host_task.h"
#include "frame/info_block.h"
#include "frame/overlay.h"
#include "frame/program_set.h"
#include "frame/resource_package.h"
#include "fxlib/step_chain_frame.h"

// The task's current wait entry; an index beyond the eight entries (the
// host's to keep in range) is taken as the last one.
inline HostWaitEntry& ChainEntry(HostTask* task) {
  const uint32_t i = task->currentEntry;
  return task->entry[i < kHostTaskEntries ? i : kHostTaskEntries - 1];
}
inline void ChainEndTask(HostTask* task) { task->flags |= kHostTaskEnded; }

inline const HostTaskContextRecord* ChainContext() {
  return reinterpret_cast<const HostTaskContextRecord*>(HostTaskContext);
}
inline int32_t ChainCaster() { return ChainContext()->caster; }
inline int32_t ChainTargetCount() { return ChainContext()->targetCount > 0 ? ChainContext()->targetCount : 0; }
inline int32_t ChainTarget(int32_t i) { return ChainContext()->targets[i]; }
// The first target, which the single-target chains work on.
inline int32_t ChainFirstTarget() { return ChainTarget(0); }

// r = rand() / 32767.0, uniform in [0, 1].
inline float ChainRandom() { return static_cast<float>(static_cast<double>(rand()) / 32767.0); }

inline void ChainSetVec(float* v, float x, float y, float z, float w = 0.0f) { v[0] = x, v[1] = y, v[2] = z, v[3] = w; }
inline void ChainCopyVec(float* to, const void* from) {
  const float* f = static_cast<const float*>(from);
  to[0] = f[0], to[1] = f[1], to[2] = f[2], to[3] = f[3];
}
inline void ChainSetScale(HostTask* task, float s) { ChainSetVec(task->scale, s, s, s, 0.0f); }
// Only the alpha changes; red, green and blue are written 0.
inline void ChainSetAlphaChange(HostTask* task, float a) { ChainSetVec(task->colourChange, 0.0f, 0.0f, 0.0f, a); }

// --- spawning and naming what runs next ---

inline HostTask* ChainSpawn(HostStepRoutine first) {
  return static_cast<HostTask*>(Host::HostTaskSpawn(HostTaskContext, first));
}
// Next step at the task's next turn.
inline int ChainNext(HostTask* task, HostStepRoutine next) { return Host::HostTaskSetStep(task, next); }
inline int ChainNextAfter(HostTask* task, HostStepRoutine next, int32_t frames) {
  Host::HostTaskSetStep(task, next);
  return Host::HostTaskWaitFrames(task, frames);
}
using ChainWait = int (*)();
inline int ChainNextOn(HostTask* task, HostStepRoutine next, ChainWait wait) {
  Host::HostTaskSetStep(task, next);
  return Host::HostTaskPushWait(task, wait);
}
// A character wait: the awaited character goes into word 0 of the entry the
// wait made current.
inline int ChainNextOnCharacter(HostTask* task, HostStepRoutine next, ChainWait wait, int32_t character) {
  Host::HostTaskSetStep(task, next);
  const int r = Host::HostTaskPushWait(task, wait);
  ChainEntry(task).word0 = static_cast<uint32_t>(character);
  return r;
}
inline int ChainNextOnAction(HostTask* task, HostStepRoutine next, int32_t character) {
  return ChainNextOnCharacter(task, next, &HostFwd_HostWaitCharacterAction, character);
}
inline int ChainNextOnMove(HostTask* task, HostStepRoutine next, int32_t character) {
  return ChainNextOnCharacter(task, next, &HostFwd_HostWaitCharacterMove, character);
}
inline int ChainEndOnShowDone(HostTask* task) {
  return ChainNextOn(task, &StepChainEndStep, &HostFwd_HostWaitShowDone);
}
inline int ChainEndAfter(HostTask* task, int32_t frames) { return ChainNextAfter(task, &StepChainEndStep, frames); }

// --- objects ---

enum class ChainAttach : uint8_t { None, Point, Character };

// One object row: attachment (a point of the character, or the character as
// a whole in a mode), display flags set through the host (0 for none),
// position and rotation (each only where given), scale, display index.
struct ChainObject {
  ChainAttach attach;
  int32_t attachArg;  // point id or attachment mode
  int32_t flags;
  uint8_t hasPosition, hasRotation;
  float position[3];
  float rotation[3];
  float scale;
  int32_t display;

  // The same row with a position, or with a rotation.
  constexpr ChainObject At(float x, float y, float z) const {
    ChainObject o = *this;
    o.hasPosition = 1;
    o.position[0] = x, o.position[1] = y, o.position[2] = z;
    return o;
  }
  constexpr ChainObject Turned(float x, float y, float z) const {
    ChainObject o = *this;
    o.hasRotation = 1;
    o.rotation[0] = x, o.rotation[1] = y, o.rotation[2] = z;
    return o;
  }
};

// Object rows without position and rotation: attached to a point of the
// character, to the character as a whole in a mode, or not attached.
constexpr ChainObject ChainAtPoint(int32_t point, int32_t flags, float scale, int32_t display) {
  return {ChainAttach::Point, point, flags, 0, 0, {}, {}, scale, display};
}
constexpr ChainObject ChainOnCharacter(int32_t mode, int32_t flags, float scale, int32_t display) {
  return {ChainAttach::Character, mode, flags, 0, 0, {}, {}, scale, display};
}
constexpr ChainObject ChainLoose(int32_t flags, float scale, int32_t display) {
  return {ChainAttach::None, 0, flags, 0, 0, {}, {}, scale, display};
}

// Sets the object up in the host's order: attachment, flags, position,
// rotation, scale.
void ChainObjectPlace(HostTask* task, const ChainObject& object, int32_t character);
// Starts its visual: display n of the effect's context.
inline void ChainObjectShow(HostTask* task, const ChainObject& object) {
  Host::HostTaskShow(HostTaskContext, task, 0, object.display);
}
// The whole set-up of a plain object, ending once its visual is done.
int ChainObjectStep(HostTask* task, const ChainObject& object, int32_t character);

// --- resources ---

// Defines the plug-in's particle-program table (the constant table given with
// the programs every table carries), and the package with its one program
// set, whose description names the programs given, behind the one-entry table
// list:
//   STEP_CHAIN_RESOURCES(Package, PackageCounts({{2, 3}, {6, 2}}), kPrograms, 2);
// `items` are the counts of every kind but 8.
#define STEP_CHAIN_RESOURCES(name, items, programs, program_count)                                \
  constinit auto name##Table = FULL_PPP_TABLE(programs);                                          \
  constexpr program_set::Plan name##Plans[] = {program_set::PlanOf(programs, program_count)};     \
  constexpr PackageComposition name##Items = program_set::WithProgramSets(items, name##Plans, 1); \
  constinit PackageWithTableList<PackageSize(name##Items)> name = {                               \
      {}, {name##Table.entry}, program_set::BuildPackage<PackageSize(name##Items)>(name##Items, name##Plans, 1)}

// --- the member's record ---

// The info block `InfoBlock` of effect `id`, the chain description of the
// package `Package` (see STEP_CHAIN_RESOURCES) with its first step, and the
// overlay table whose start routine hands them to the host:
//   STEP_CHAIN_EFFECT(194, &FirstStep);
//   STEP_CHAIN_EFFECT_LARGE(421, &SweepFirstStep);  // the large work area
#define STEP_CHAIN_EFFECT_WITH(id, start, first_step)                                            \
  namespace {                                                                                    \
  constexpr InfoBlockDesc kStepChainInfo = InfoBlockOf(id);                                    \
  EFFECT_INFO_BLOCK(InfoBlock, kStepChainInfo);                                                  \
  constexpr StepChainDescription kStepChain = {&Package.package, Package.tableList, first_step}; \
  }                                                                                              \
  EFFECT_OVERLAY_TABLE(StepChainOverlayTable(&start<kStepChain>, &InfoBlock))

#define STEP_CHAIN_EFFECT(id, first_step) STEP_CHAIN_EFFECT_WITH(id, StepChainStart, first_step)
#define STEP_CHAIN_EFFECT_LARGE(id, first_step) STEP_CHAIN_EFFECT_WITH(id, StepChainStartLarge, first_step)

// A member of a chain family whose numbers the family's steps read: its
// package (`items`, and one program set of `program_count` programs of the
// table `programs`), its numbers as the family's `record`, and its record
// and overlay table (STEP_CHAIN_EFFECT_WITH).
#define STEP_CHAIN_MEMBER_EFFECT(id, start, first_step, record, items, program_count, programs, ...) \
  namespace {                                                                                        \
  constexpr auto kMemberPrograms = programs;                                                         \
  STEP_CHAIN_RESOURCES(Package, items, kMemberPrograms, program_count);                              \
  }                                                                                                  \
  extern "C" constinit decltype(record) record = __VA_ARGS__;                                        \
  STEP_CHAIN_EFFECT_WITH(id, start, first_step)
