// The on-loaded-routine effects: plug-ins whose own code is one set-up
// routine (the OnLoadedRoutine) run once the resources are loaded, plus the
// small routines it hands to the effect runtime (instance callbacks, tasks,
// script natives). Everything else is the runtime's standard frame: start,
// start-up wait, the two phase routines, the end, the task pool, the
// particle-program instance list, the global script and command list.
//
// A member defines its resources (binding table, package with the
// description of its program set, info block), its OnLoadedRoutine and its
// own routines, its row of frame forms (OnLoadedForms), and then one
// ON_LOADED_EFFECT line.
//
// Set-up order of an OnLoadedRoutine (steps a member does not need are left
// out; its own work goes between the programs and the tasks):
//   1. OnLoadedBindPrograms(work): the manager on the static work buffer,
//      the step-state area behind it, the program set (item 8.0) bound;
//      members on start form B that use the battle context first write it
//      and call BattleContextSetupAlt.
//   2. actors read, instances started and placed, fades, scene flag 4,
//      sounds, visibility;
//   3. the script started, the command lists bound;
//   4. tasks appended (TaskStart), the end watch last.
//
// End: the end watch turns itself into the runtime's countdown
// (EndNoticeCountdown with 3), which reports the end from the fourth frame on
// every frame until the host calls the end routine.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "frame/frame.h"
#include "frame/host_table.h"
#include "frame/info_block.h"
#include "frame/overlay.h"
#include "frame/ppp_table.h"
#include "frame/program_set.h"
#include "frame/resource_package.h"
#include "frame/types.h"
#include "fxlib/battle_context.h"
#include "fxlib/command_list.h"
#include "fxlib/curves.h"
#include "fxlib/effect.h"
#include "fxlib/fades.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/ppp_records.h"
#include "fxlib/ppp_update.h"
#include "fxlib/standard_frame.h"
#include "fxlib/task_pool.h"

// ---------------------------------------------------------------------------
// Frame forms of the members.

enum class OnLoadedStart : uint8_t {
  A,    // StandardStart: with the battle context
  B,    // StandardStartPlain: the OnLoadedRoutine builds the context or needs none
  C,    // StandardStartWithSound: and the sound bank of item 6.1
  Own,  // the member's own start routine
};

// A member's row, in its own folder:
//   constexpr OnLoadedForms kForms = {.member = 680, .start = OnLoadedStart::A, .loadFlag = 1};
struct OnLoadedForms {
  int16_t member;          // effect number
  OnLoadedStart start;
  uint8_t loadFlag = 0;    // EffectLoadRequest flag of the start-up wait
  uint8_t soundEnd = 0;    // 1: StandardEndWithSound, 0: StandardEnd
};

namespace on_loaded_detail {
// Not constexpr: reaching it while building a table is a compile error that
// names the fault.
void MemberNeedsItsOwnStartRoutine();
}  // namespace on_loaded_detail

// The overlay table of a member: start, end and start-up wait by its forms
// (a member with a start-up wait of its own names it as `own_wait`). A
// member with an event routine in word 8 takes group G14, all others G1.
constexpr EffectOverlayTable OnLoadedOverlay(const OnLoadedForms& f, const void* info_block,
                                             OverlayStart own_start = nullptr, OverlayRoutine event8 = nullptr,
                                             OverlayRoutine own_wait = nullptr) {
  OverlayStart start = nullptr;
  switch (f.start) {
    case OnLoadedStart::A: start = &StandardStart; break;
    case OnLoadedStart::B: start = &StandardStartPlain; break;
    case OnLoadedStart::C: start = &StandardStartWithSound; break;
    case OnLoadedStart::Own: start = own_start; break;
  }
  if (start == nullptr || (own_start != nullptr && f.start != OnLoadedStart::Own))
    on_loaded_detail::MemberNeedsItsOwnStartRoutine();
  OverlayRoutine wait = f.loadFlag != 0 ? &StartupWaitAlt : &StartupWait;
  if (own_wait != nullptr) wait = own_wait;
  return MakeOverlayTable(event8 != nullptr ? OverlayGroup::G14 : OverlayGroup::G1,
                          {.start = start,
                           .end = f.soundEnd != 0 ? &StandardEndWithSound : &StandardEnd,
                           .draw = wait,
                           .event8 = event8},
                          info_block);
}

// ---------------------------------------------------------------------------
// Storage and the particle programs.

// The step-state area the host writes during the steps of one frame.
constexpr int32_t kOnLoadedStepAreaSize = 0x1000;

// The manager's work buffer with the step-state area right behind it (of
// kOnLoadedStepAreaSize bytes unless the member names another size).
template <int32_t Size, int32_t StepSize = kOnLoadedStepAreaSize>
struct alignas(16) OnLoadedWork {
  uint8_t buffer[Size];
  uint8_t stepArea[StepSize];
  static constexpr int32_t kBufferSize = Size;
};

// The member's instance slots when it starts one program in several of them.
struct PppSlot {
  PppInstance instance;
  uint8_t spare[8];
};
static_assert(sizeof(PppSlot) == 304);

// Sound cue records: the instance's cue list word points at one.
using SoundCueRecord = SoundCueList;
static_assert(sizeof(SoundCueRecord) == 52);

// The manager on the work buffer (its size is the member's pppWorkSize), the
// step-state area behind it, the program set of item 8.0 bound to the
// member's table, the instance list emptied.
void OnLoadedBindPrograms(uint8_t* buffer, uint8_t* step_area);
template <int32_t Size, int32_t StepSize>
inline void OnLoadedBindPrograms(OnLoadedWork<Size, StepSize>& work) {
  OnLoadedBindPrograms(work.buffer, work.stepArea);
}

// The members played on fixed characters in the alternate actor mode: the
// battle context written (caster `caster`, and one target `target` or, with
// kNoFixedTarget, none) and set up, then the programs bound; returns the
// caster's actor, its position in `at`.
constexpr int32_t kNoFixedTarget = -1;
void* OnLoadedFixedCast(uint8_t* buffer, uint8_t* step_area, int32_t caster, int32_t target, Vec4* at);
template <int32_t Size, int32_t StepSize>
inline void* OnLoadedFixedCast(OnLoadedWork<Size, StepSize>& work, int32_t caster, int32_t target, Vec4* at) {
  return OnLoadedFixedCast(work.buffer, work.stepArea, caster, target, at);
}

// ---------------------------------------------------------------------------
// Actors.

// The actor's position, w 1.
void ActorPlace(void* actor, Vec4* out);
// Model point n: the position read first, then the point into the same
// vector, w 1.
void ActorPoint(void* actor, int32_t point, Vec4* out);
// The actor's position with the y of its model point 6 (its middle), w 1.
void ActorMiddle(void* actor, Vec4* out);
// The caster's position (w 1) into `at`; returns its InstanceFacing.
float CasterPlace(Vec4* at);

// ---------------------------------------------------------------------------
// Instances.

// Starts program `program` on the instance: scale in all four, start delay,
// timed callback run on the step whose frame counter is `trigger` (none:
// null), everything else reset; then listed.
PppInstance* StrikeCreate(PppInstance* p, float scale, int32_t program, int32_t delay, int32_t trigger,
                          PppInstanceRoutine timed);
// Base position (w 1) and facing (rotation about y).
void InstancePlace(PppInstance* p, const Vec4& base, float facing = 0.0f);
// Binds a cue record with the member's cue list to the instance.
void InstanceCues(PppInstance* p, SoundCueRecord* record, const SoundCueItem* items);

// The actor's model point where strikes start.
constexpr int32_t kPointLaunch = 17;

// The cue list of a strike with one placed sound.
inline constexpr SoundCueItem kPlacedSoundCues[] = {{kCuePlayAt, 0, 0, 256}, {kCueEnd, 0, 0, 0}};

// ---------------------------------------------------------------------------
// The strike members: strike k on slot k, `spacing * k` frames in, is program
// 0 on one target, at the member's scale (times the member's size of the
// target, where it has one), reporting the hit on that target `hit` frames
// into the strike; it is placed, then the target is named and the cues are
// bound. The placement: the base at a model point of the target's actor (or
// its position), raised by `lift` in y, turned to the actor's facing and
// moved `along` it where the member says so; or the member's own routine.

constexpr int32_t kStrikeAtPosition = -1;

struct StrikeForm {
  float scale;
  int32_t hit;
  int32_t point = kPointLaunch;  // or kStrikeAtPosition
  float lift = 0.0f;
  uint8_t facing = 0;
  float along = 0.0f;  // the offset's z
  void (*place)(PppInstance* p, void* actor, int target) = nullptr;
  float (*size)(int target) = nullptr;
  int32_t spacing = 15;
};

// Strike k on the target at position `target`.
PppInstance* OnLoadedStrike(const StrikeForm& form, PppSlot* slot, SoundCueRecord* cue, const SoundCueItem* cues, int k,
                            int target);
// One strike per target the battle context holds, at most `room`; returns
// that count (the target count when it is below `room`).
int OnLoadedStrikes(const StrikeForm& form, PppSlot* slots, SoundCueRecord* cues, int room,
                    const SoundCueItem* cue_list = kPlacedSoundCues);

// The resources and storage of a strike member: the package with one
// program set of one program of the table, living `lifetime` steps; the
// manager's work buffer of `work_size` bytes as `Work`; one slot and cue
// record per target the battle context holds (`Slots`, `Cues`, kStrikes):
//   ON_LOADED_STRIKE_MEMBER(kPppWorkSize, 45, PackageCounts({{2, 1}, {3, 1}, {6, 1}}), MakePppTable(...));
#define ON_LOADED_STRIKE_MEMBER(work_size, lifetime, counts, ...) \
  constexpr auto kPrograms = __VA_ARGS__;                         \
  constexpr uint16_t kLifetimes[] = {lifetime};                   \
  ON_LOADED_RESOURCES(kPrograms, 1, kLifetimes, counts);          \
  constexpr int kStrikes = kMaxTargets;                           \
  constinit OnLoadedWork<work_size> Work = {};                    \
  constinit PppSlot Slots[kStrikes] = {};                         \
  constinit SoundCueRecord Cues[kStrikes] = {}

// The record of a member that only strikes (after ON_LOADED_STRIKE_MEMBER):
// its OnLoadedRoutine binds the programs, strikes each target by `form` and
// starts the end watch of the programs; `forms` is the member's row.
#define ON_LOADED_STRIKE_EFFECT(forms, form)      \
  namespace {                                     \
  void OnLoadedStrikeRoutine() {                  \
    OnLoadedBindPrograms(Work);                   \
    OnLoadedStrikes(form, Slots, Cues, kStrikes); \
    TaskStart(&EndWatchPpp, 0, 0);                \
  }                                               \
  }                                               \
  ON_LOADED_EFFECT(forms, Work, OnLoadedStrikeRoutine)

// ---------------------------------------------------------------------------
// Shape programs that call back into the plug-in to draw.

using ShapeHookRoutine = void (*)(void* object);

// The record the host reads as a shape instance's step parameter: the hook
// routine at 0x78, the rest zero.
struct ShapeHookRecord {
  uint8_t head[0x78];
  ShapeHookRoutine routine;
  uint8_t tail[12];
};
static_assert(sizeof(ShapeHookRecord) == 136);
static_assert(__builtin_offsetof(ShapeHookRecord, routine) == 0x78);

// What ShapeDraw is handed besides the object and the shape entry.
struct ShapeDrawParams {
  uint8_t color[4];       // r, g, b, alpha
  uint32_t mode;          // the shape entry's mode byte
  const void* transform;  // the draw object's transform
  uint32_t zero[5];
};
static_assert(sizeof(ShapeDrawParams) == 32);
static_assert(__builtin_offsetof(ShapeDrawParams, transform) == 8);

// Offsets the hooks use: the draw object's transform, and the byte of a
// shape entry that holds its mode.
constexpr uint32_t kDrawObjectTransform = 0x50;
constexpr uint32_t kShapeEntryMode = 0x16;

// Draws the shape entry at `entry_offset` of the current manager's shape
// data (the manager's model word) for the host's draw object: white with the
// alpha of the object's level word at `level_offset` (shifted right by 7),
// the entry's mode, the object's transform; under the lock.
void ShapeHookDraw(void* object, uint32_t entry_offset, uint32_t level_offset);

// ---------------------------------------------------------------------------
// The scene tint of the strike members: `in` from 1.0 to `level` over
// `in_frames` at once, `back` from `level` to 1.0 over `back_frames` after
// `back_delay` frames; with a component (0 red, 1 green, 2 blue) the end of
// `in` and the start of `back` take `raised` in that component.

struct SceneTint {
  ColorFadeRecord in;
  ColorFadeRecord back;
};

constexpr int kTintNoComponent = -1;
void SceneTintStart(SceneTint* tint, int32_t in_frames, float level, int32_t back_frames, int32_t back_delay,
                    int component = kTintNoComponent, float raised = 0.0f);
// 1 once the fade back has no frames left.
int SceneTintDone(const SceneTint* tint);

// ---------------------------------------------------------------------------
// Steps several members share.

// A key of a target's smoothed path: position and facing (3 pi / 2 minus a
// yaw); the path's blends read one column of consecutive keys, 4 floats
// apart.
struct PathKey {
  float x, y, z, angle;
};
static_assert(sizeof(PathKey) == 16);

// The first target moved to a point (ActorMoveTo of position 0), or faded to
// a level over 10 frames: a battle character below 32 outside the alternate
// actor mode through its character routines, any other through its actor.
void TargetMoveTo(const Vec4* at);
void TargetFadeTo(float level);

// Per-frame callbacks that keep an instance's base on a bone of the caster
// (w 1): any bone, and the bone a member names at compile time.
void InstanceFollowCasterBone(PppInstance* p, int32_t bone);
template <int32_t Bone>
void InstanceFollowCasterBoneOf(PppInstance* p) {
  InstanceFollowCasterBone(p, Bone);
}

// One frame of an instance's flight on an arc from `start` (t = 0) to `goal`
// (t = 1): its base = VecLerp(goal, start, t) raised by 2 t (1 - t) x 30,
// then t advances by 0.05; 1 once t has reached 1 (the flight's last frame),
// else 0.
int ArcFlightStep(PppInstance* p, const Vec4* goal, const Vec4* start, float* t);

// ---------------------------------------------------------------------------
// End.

// Turns an end watch into the runtime's 3-frame countdown.
void OnLoadedCountdown(TaskNode* node);
// Steps the global command list and the programs (both on every call); 1
// once both are done.
int OnLoadedListAndProgramsDone();

// ---------------------------------------------------------------------------
// The member's record for the runtime, its overlay table and info block,
// from its row `forms`:
//   ON_LOADED_EFFECT(kForms, Work, OnLoaded);
//   ON_LOADED_EFFECT_OWN_START(kForms, Work, OnLoaded, &OwnStart);
//   ON_LOADED_EFFECT_OWN_FRAME(kForms, Work, OnLoaded, &OwnStart, &OwnStartupWait);
//   ON_LOADED_EFFECT_EVENT(kForms, Work, OnLoaded, &EndEvent);
// `Work` is the member's OnLoadedWork; the package is `Package` and the
// binding table `Programs` (see ON_LOADED_RESOURCES).
#define ON_LOADED_INFO(forms)                                                                   \
  namespace {                                                                                   \
  constexpr InfoBlockDesc kOnLoadedInfo = InfoBlockOf((forms).member);                          \
  EFFECT_INFO_BLOCK(InfoBlock, kOnLoadedInfo);                                                  \
  }

#define ON_LOADED_EFFECT_ROUTINES(forms, work, on_loaded, own_start, event8, own_wait)                  \
  ON_LOADED_INFO(forms)                                                                                \
  constinit EffectDescription ThisEffect = {&Package, Programs.entry, &on_loaded, decltype(work)::kBufferSize}; \
  EFFECT_OVERLAY_TABLE(OnLoadedOverlay(forms, &InfoBlock, own_start, event8, own_wait))

#define ON_LOADED_EFFECT_OWN_FRAME(forms, work, on_loaded, own_start, own_wait) \
  ON_LOADED_EFFECT_ROUTINES(forms, work, on_loaded, own_start, nullptr, own_wait)

#define ON_LOADED_EFFECT_OWN_START(forms, work, on_loaded, own_start) \
  ON_LOADED_EFFECT_ROUTINES(forms, work, on_loaded, own_start, nullptr, nullptr)
#define ON_LOADED_EFFECT(forms, work, on_loaded) ON_LOADED_EFFECT_OWN_START(forms, work, on_loaded, nullptr)
// A member with an event routine in overlay word 8:
//   ON_LOADED_EFFECT_EVENT(kForms, Work, OnLoaded, &EndEvent);
#define ON_LOADED_EFFECT_EVENT(forms, work, on_loaded, event8) \
  ON_LOADED_EFFECT_ROUTINES(forms, work, on_loaded, nullptr, event8, nullptr)

// The member's binding table `Programs` (`table` with the programs every
// table carries) and its package `Package`: `counts` are the items of every
// kind but 8, and one program set of `programs` programs (with their
// lifetimes in steps, or null) whose description names only programs of
// `table`.
#define ON_LOADED_RESOURCES(table, programs, lifetimes, counts)                                     \
  constinit auto Programs = FULL_PPP_TABLE(table);                                                \
  constexpr program_set::Plan kOnLoadedSets[] = {program_set::PlanOf(table, programs, lifetimes)}; \
  constexpr PackageComposition kOnLoadedItems = program_set::WithProgramSets(counts, kOnLoadedSets, 1); \
  constinit ResourcePackageImage<PackageSize(kOnLoadedItems)> Package =                            \
      program_set::BuildPackage<PackageSize(kOnLoadedItems)>(kOnLoadedItems, kOnLoadedSets, 1)

// ---------------------------------------------------------------------------
// Members that place their programs once, at the caster, a bone of it or the
// first target.

// The cue list of an instance that holds sound item k (0 or 1) while it plays.
inline constexpr SoundCueItem kHeldSoundCues[2][2] = {{{kCuePlayTracked, 0, 0, 256}, {kCueEnd, 0, 0, 0}},
                                                      {{kCuePlayTracked, 1, 0, 256}, {kCueEnd, 0, 0, 0}}};

// A program above the caster, turned a quarter turn from its facing, that
// hits all targets 130 frames after its 70-frame delay (holding sound 0),
// and a second one from the start that a per-frame callback keeps on a bone
// of the caster (holding sound 1); then scene flag 4.
struct CasterBoneForm {
  float scaleA;
  float liftA;  // added to the caster's y
  Vec4 offsetA;
  float scaleB;
  PppInstanceRoutine follow;
};
struct CasterBonePair {
  PppInstance a, b;
  SoundCueRecord cuesA, cuesB;
};
void CasterAndBoneStart(const CasterBoneForm& form, CasterBonePair* pair);

// Effects 0032 and 0050: one program at launch point 17 of the first target
// that hits all targets 20 frames in, holding sound 0.
extern OnLoadedWork<kPppWorkSize> FirstTargetStrikeWork;
void FirstTargetStrikeOnLoaded();
