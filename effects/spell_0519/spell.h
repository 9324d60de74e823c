// Effect 0519: a frame-driven effect whose phases the host chooses. Every
// frame it asks which of eight signals holds (the highest first) and
// advances that signal's phase counter; fixed counter values start
// particle programs on the slots of two host actors, load resource ranges,
// hide and show the scene's actors, start and stop its camera shot, and at
// last report the end.
//
// The records and the constant data tests read live here; the routines are
// in spell.cpp.
#pragma once

#include <stdint.h>

#include "frame/types.h"
#include "fxlib/ppp_records.h"

// How a slot places its instance each drawn frame.
enum Spell0519SlotMode : uint8_t {
  kSlotFollowBones = 0,  // at bone A (averaged with bone B), plus the offset
  kSlotBoneMatrix = 1,   // in the matrix of bone A, scaled, moved by the offset
  kSlotViewSpace = 2,    // fixed at the offset in view space
};

constexpr int32_t kNoBone = -1;

// An attached-instance slot.
struct Spell0519Slot {
  uint8_t mode;       // Spell0519SlotMode
  int32_t boneA;      // kNoBone: none
  int32_t boneB;      // kNoBone: none
  Vec4 offset;        // w 1.0
  PppHostInstance instance;
};
static_assert(sizeof(Spell0519Slot) == 156);
static_assert(__builtin_offsetof(Spell0519Slot, boneA) == 4);
static_assert(__builtin_offsetof(Spell0519Slot, offset) == 12);
static_assert(__builtin_offsetof(Spell0519Slot, instance) == 28);

constexpr int kSpell0519Slots = 12;

// A host actor and the twelve slots of instances attached to it.
struct InstanceGroup {
  void* actor;
  Spell0519Slot slots[kSpell0519Slots];
};
static_assert(sizeof(InstanceGroup) == 4 + kSpell0519Slots * 156);

constexpr int kSpell0519Signals = 8;

// One counter per signal, named after the signal that advances it; all -1
// at start.
struct PhaseCounters {
  int32_t counter[kSpell0519Signals];
};

// A row of the instance-start table: when counter `counter` has `value`,
// slot `slot` of group `group` (1 or 2) starts program `program`.
struct Spell0519StartRow {
  int32_t counter;
  int32_t value;
  int32_t group;
  int32_t slot;
  int32_t program;
  uint8_t mode;         // Spell0519SlotMode
  int32_t boneA;
  int32_t boneB;
  float offset[3];      // in the actor's frame (modes 0 and 1) or in view space (mode 2)
  float rotation[3];    // 65536 units per turn
  float scale;
};

// The actors the groups are bound to, by id.
constexpr int32_t kSpell0519GroupOneActor = 8430;
constexpr int32_t kSpell0519GroupTwoActor = 4228;
// The room for the scene's actor list.
constexpr int kSpell0519ActorRoom = 256;

// The camera shot: four eye and four target keys (x, y, z) in the frame of
// a quarter turn about y (MatFromAngleY(-0x4000)) at the origin, no easing,
// field of view 1024, roll 0, 130 shot frames.
constexpr int32_t kSpell0519ShotKeys = 4;
constexpr float kSpell0519EyeKeys[3 * kSpell0519ShotKeys] = {
    0.0f, -32.0f, -210.0f, -48.0f, -44.0f, -176.0f, -92.0f, -58.0f, -118.0f, -126.0f, -66.0f, -44.0f};
constexpr float kSpell0519TargetKeys[3 * kSpell0519ShotKeys] = {
    0.0f, -18.0f, 0.0f, 2.0f, -22.0f, 8.0f, 4.0f, -27.0f, 16.0f, 6.0f, -31.0f, 24.0f};
constexpr int32_t kSpell0519ShotEnd = 130;
constexpr int32_t kSpell0519CameraTurn = -0x4000;

// The end: counter 7 at this value.
constexpr int32_t kSpell0519EndCount = 300;
