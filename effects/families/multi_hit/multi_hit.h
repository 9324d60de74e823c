// The multi-hit Ego effect: the host decides how many hits the action deals
// to each target; the program deals them one at a time, at least R + 1
// frames apart, each to a target drawn with a weight of its hits still to
// come. Every hit is a slot in flight: a particle program and a sound at a
// jittered point of the target and, at the slot's hit moment, the host's hit
// report (with a burst particle in some members). Most members dim the scene
// meanwhile and restore it after the last hit; some play a caster motion
// after the last hit and wait for it.
//
// A member gives its row and constants to MULTI_HIT_EFFECT, which defines
// `MultiHitThisMember`, its resources and start form and its overlay table.
#pragma once

#include <stdint.h>

#include "effects/families/ego_member.h"
#include "ego/ego.h"
#include "ego/ego_chr.h"
#include "ego/ego_large.h"
#include "ego/ego_tgts.h"
#include "frame/types.h"

// What differs between the slots of the members.
enum class MultiHitLayout : uint8_t {
  OneParticle,  // one particle, its position, scale and matrix
  TwoParticle,  // a second set of nodes for a burst particle
};

struct MultiHitSlotVariant {
  MultiHitLayout layout;
  bool burst;            // at the hit moment a burst particle above the point (two-particle layout)
  bool largeTest;        // the target's size picks the program, the height and the scale
  int32_t program;       // particle program for a target that is not large
  int32_t programLarge;  // and for a large one
  float k;               // scale factor on the size draw
  float kLarge;
  float jitter;          // x and z jitter half-width J
  bool yJitter;          // an extra y draw of +-2
  bool largeYDraw;       // a large target's y gets a draw of +-10
  bool hitAtStart;       // the hit is reported when the slot starts, not at a moment of its own
  float hitTime;         // seconds of slot time until the hit
};

// The slot variants of the family.
inline constexpr MultiHitSlotVariant kMultiHitSlotA = {
    .layout = MultiHitLayout::TwoParticle, .burst = true, .largeTest = true, .program = 1, .programLarge = 2,
    .k = 0.3f * 0.8f, .kLarge = 1.2f * 0.9f, .jitter = 10.0f, .yJitter = false, .largeYDraw = true, .hitAtStart = false,
    .hitTime = 1.0f,
};
inline constexpr MultiHitSlotVariant kMultiHitSlotB = {
    .layout = MultiHitLayout::OneParticle, .burst = false, .largeTest = false, .program = 1, .programLarge = 1,
    .k = 0.9f, .kLarge = 0.9f, .jitter = 5.0f, .yJitter = true, .largeYDraw = false, .hitAtStart = false,
    .hitTime = 0.7f,
};
inline constexpr MultiHitSlotVariant kMultiHitSlotC = {
    .layout = MultiHitLayout::OneParticle, .burst = false, .largeTest = false, .program = 0, .programLarge = 0,
    .k = 0.9f, .kLarge = 0.9f, .jitter = 5.0f, .yJitter = true, .largeYDraw = false, .hitAtStart = true,
    .hitTime = 0.0f,
};
inline constexpr MultiHitSlotVariant kMultiHitSlotD = {
    .layout = MultiHitLayout::OneParticle, .burst = false, .largeTest = true, .program = 0, .programLarge = 1,
    .k = 1.0f, .kLarge = 1.0f, .jitter = 5.0f, .yJitter = false, .largeYDraw = false, .hitAtStart = false,
    .hitTime = 0.9f,
};
inline constexpr MultiHitSlotVariant kMultiHitSlotE = {
    .layout = MultiHitLayout::OneParticle, .burst = false, .largeTest = true, .program = 0, .programLarge = 1,
    .k = 1.1f, .kLarge = 1.1f, .jitter = 5.0f, .yJitter = false, .largeYDraw = false, .hitAtStart = false,
    .hitTime = 0.5f,
};
inline constexpr MultiHitSlotVariant kMultiHitSlotF = {
    .layout = MultiHitLayout::OneParticle, .burst = false, .largeTest = true, .program = 0, .programLarge = 0,
    .k = 1.1f, .kLarge = 1.1f, .jitter = 5.0f, .yJitter = false, .largeYDraw = false, .hitAtStart = false,
    .hitTime = 0.5f,
};
inline constexpr MultiHitSlotVariant kMultiHitSlotG = {
    .layout = MultiHitLayout::TwoParticle, .burst = false, .largeTest = false, .program = 0, .programLarge = 0,
    .k = 1.0f, .kLarge = 1.0f, .jitter = 5.0f, .yJitter = true, .largeYDraw = false, .hitAtStart = false,
    .hitTime = 0.25f,
};

inline constexpr int32_t kMultiHitNoMotion = -1;

struct MultiHitMember {
  bool dims;              // the scene is dimmed to `dim` and restored after the last hit
  float dim;              // D
  int32_t reload;         // R: hits start at least R + 1 frames apart
  int32_t restoreFrames;  // E: frames from the last hit to the start of the restore
  int32_t motion;         // M: caster motion after the last hit, or kMultiHitNoMotion
  MultiHitSlotVariant slot;
};
// Defined by each member.
extern "C" const MultiHitMember MultiHitThisMember;

inline constexpr int32_t kMultiHitSlots = 5;
inline constexpr int32_t kMultiHitSlotFree = 255;
inline constexpr int32_t kMultiHitPoint = 17;  // the target's point the hits play at
inline constexpr int32_t kMultiHitMode = 32;   // BattleHit mode

struct MultiHitSlotOne {
  EgoTask item;  // program MultiHitSlotProgram, user data the slot
  EgoNdPart particle;
  EgoVec position;  // w = 1.0
  EgoVec scale;     // (1, 1, 1, k x s)
  EgoStdMat matrix;
  float time;       // seconds since the slot started
  float size;       // s
  int32_t state;    // 0 before the hit moment, 1 waiting for the particles, 255 free
  EgoChr* target;   // the target's record in the group
  EgoSe sound;
};

struct MultiHitSlotTwo {
  EgoTask item;
  EgoNdPart particle;
  EgoNdPart burstParticle;
  EgoVec position;
  EgoVec burstPosition;
  EgoVec scale;
  EgoVec burstScale;
  EgoStdMat matrix;
  EgoStdMat burstMatrix;
  float time;
  float size;
  int32_t state;
  EgoChr* target;
  EgoSe sound;
};

template <class Slot>
struct MultiHitTask : EgoProgramTask {  // step: 0, 10, 11, 12, 10000
  float weight[ego_member::kTargets];   // chance of each target for the next hit
  int32_t reload;                       // countdown to the next hit; below 0 while a slot is awaited
  int32_t frame;                        // calls since the last hit
  int32_t remaining;                    // hits still to be started
  int32_t hits[ego_member::kTargets];   // hits still to be started per target
  Slot slots[kMultiHitSlots];
};

// The family's state: one main task of each layout (a member uses one), the
// target group and the particle work buffer.
extern MultiHitTask<MultiHitSlotOne> MultiHitMainTaskOne;
extern MultiHitTask<MultiHitSlotTwo> MultiHitMainTaskTwo;
extern ego_member::Targets MultiHitTargets;
extern EgoWorkBuffer<0x100000> MultiHitWork;

// The main program and the slots' program of each layout.
void MultiHitProgramOne(EgoTaskContext* c);
void MultiHitProgramTwo(EgoTaskContext* c);
void MultiHitSlotProgramOne(EgoTaskContext* c);
void MultiHitSlotProgramTwo(EgoTaskContext* c);
void MultiHitSlotStart(MultiHitSlotOne* slot, EgoChr* target, float size);
void MultiHitSlotStart(MultiHitSlotTwo* slot, EgoChr* target, float size);

// The standard start of a member: program set `programSetItem` of its package.
constexpr EgoStartForm MultiHitStartForm(const MultiHitMember& member, void* package, PppEntry* table,
                                         int32_t programSetItem = 0) {
  const bool two = member.slot.layout == MultiHitLayout::TwoParticle;
  return ego_member::StartForm(package, table,
                               two ? static_cast<EgoTask*>(&MultiHitMainTaskTwo) : &MultiHitMainTaskOne,
                               two ? &MultiHitProgramTwo : &MultiHitProgramOne, MultiHitWork.work, 0x100000,
                               programSetItem);
}

// A member's record, resources, info block, start form and overlay table
// from its row, its program list and its constants:
//   MULTI_HIT_EFFECT(kRow, ego_member::kShapePrograms, kMember)
#define MULTI_HIT_EFFECT(row, programs, member)                                                   \
  extern "C" constinit const MultiHitMember MultiHitThisMember = member;                          \
  namespace {                                                                                     \
  EGO_MEMBER_PARTS(row, programs);                                                                \
  constinit const EgoStartForm kMultiHitStart =                                                   \
      MultiHitStartForm(member, &Resources.package, Resources.table.entry, (row).programSetItem); \
  }                                                                                               \
  EGO_MEMBER_OVERLAY(row, &EgoStandardStart<kMultiHitStart>)
