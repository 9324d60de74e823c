// The short Ego effects: a particle effect at point 17 of a target with the
// hit a fraction of a second later. A point hit (one particle, two sounds,
// all targets hit); a point burst (four particles with random jitter and size
// at the first target, all targets hit with the third and the fourth); and a
// visit of the characters of a host list, one burst each, every character
// hit with its burst's third particle.
//
// A member gives its row and constants to SHORT_EFFECT, which defines its
// resources and particle work buffer, `ShortEffectThisMember` holding them
// with the constants, and the overlay table with ShortEffectStart as word 0
// (the visit runs from the standard start with ShortEffectVisitStartForm).
#pragma once

#include <stdint.h>

#include "effects/families/ego_member.h"
#include "ego/ego.h"
#include "ego/ego_chr.h"
#include "ego/ego_tgts.h"
#include "frame/ppp_table.h"
#include "frame/types.h"

enum class ShortEffectForm : uint8_t {
  PointHit,    // spell_0079, spell_0081
  PointBurst,  // spell_0077
  Visit,       // spell_0330
};

struct ShortEffectMember {
  void* package;
  PppEntry* table;
  uint8_t* workBuffer;   // the PppManager buffer, followed by the particle scratch
  int32_t workSize;
  int32_t programSetItem;
  ShortEffectForm form;
  float k;               // PointHit: the particle's scale
  float hitTime;         // PointHit: the hit moment
};
// Defined by each member.
extern "C" const ShortEffectMember ShortEffectThisMember;

inline constexpr int32_t kShortEffectPoint = 17;
inline constexpr int32_t kPointBurstParticles = 4;
inline constexpr int32_t kPointBurstRecords = kEgoGroupListRecords;  // one burst per listed character
// Seconds of burst time at which the particles start.
extern const float PointBurstTimes[kPointBurstParticles];

struct PointHitTask {
  EgoTask item;  // program PointHitProgram, user data the record
  EgoNdPart particle;
  EgoVec position;  // point 17 of the first target, w = 1.0
  EgoVec scale;     // (1, 1, 1, k)
  EgoStdMat matrix;
  float time;
  int16_t step;
};

struct PointBurstTask {
  EgoTask item;  // program PointBurstProgram, user data the record
  EgoNdPart particles[kPointBurstParticles];
  EgoVec positions[kPointBurstParticles];  // jittered copies of the base point
  EgoVec base;                             // point 17 of the target, w = 1.0, read once
  EgoVec scales[kPointBurstParticles];     // (1, 1, 1, random size)
  EgoStdMat matrices[kPointBurstParticles];
  float time;
  int32_t index;   // the next particle, 0 to 3
  int32_t target;  // Visit: the character's place in the group
};

struct PointBurstVisitTask : EgoProgramTask {  // step: 0, 10, 11, 10000
  int32_t index;                               // the next character's place in the group
  int32_t counter;                             // half frames: +1 at the start and the end of every call
};

// The family's state.
extern PointHitTask PointHitMainTask;
extern PointBurstTask PointBurstMainTask;
extern PointBurstVisitTask PointBurstVisitMainTask;
extern PointBurstTask PointBursts[kPointBurstRecords];
extern EgoSe PointBurstSounds[kPointBurstRecords];
extern EgoTgts64 PointBurstGroup;
extern EgoChr ShortEffectChr;
extern EgoSe ShortEffectSounds[2];

// Overlay word 0 of every member.
int ShortEffectStart(EffectHandle handle);
void PointHitSetup();
void PointBurstSetup();
void PointHitProgram(EgoTaskContext* c);
void PointBurstProgram(EgoTaskContext* c);
void PointBurstVisitProgram(EgoTaskContext* c);
void PointBurstTaskStart(PointBurstTask* burst, int32_t groupIndex);

// The standard start of the visit.
constexpr EgoStartForm ShortEffectVisitStartForm(const ShortEffectMember& member) {
  return ego_member::StartForm(member.package, member.table, &PointBurstVisitMainTask, &PointBurstVisitProgram,
                               member.workBuffer, member.workSize, member.programSetItem);
}

// A member's resources, work buffer, record and overlay table from its row,
// its program list and its constants (the record's fields after
// programSetItem):
//   SHORT_EFFECT(kRow, ego_member::kShapePrograms, .form = ShortEffectForm::PointHit, ...)
#define SHORT_EFFECT(row, programs, ...)                                                            \
  EGO_MEMBER_WITH_WORK(row, programs, ShortEffectMember, ShortEffectThisMember, &ShortEffectStart,   \
                       .programSetItem = (row).programSetItem, __VA_ARGS__)
