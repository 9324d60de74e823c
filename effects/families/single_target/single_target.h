// The single-target Ego effect: a particle program at point 17 of the first
// target, turned to that target's facing, one or two sounds, the scene dimmed
// meanwhile, one hit on all targets at a fixed moment, and the restore.
// spell_0094 adds a burst at the hit and a late particle below the first.
//
// A member gives its row and constants to SINGLE_TARGET_EFFECT, which defines
// its resources and particle work buffer, `SingleTargetThisMember` holding
// them with the constants, and the overlay table with SingleTargetStart as
// word 0.
#pragma once

#include <stdint.h>

#include "effects/families/ego_member.h"
#include "ego/ego.h"
#include "ego/ego_chr.h"
#include "ego/ego_large.h"
#include "frame/ppp_table.h"
#include "frame/types.h"

enum class SingleTargetForm : uint8_t {
  Standard,    // hit at T, restore at E
  BurstLate,   // spell_0094: burst and hit at the hit time, a late particle at 1.9 s, restore at 2.0 s
  LateSound,   // spell_0090: sound 0 at 0.1 s, hit at 0.8 s, restore at 2.0 s; sound at the position node
};

struct SingleTargetMember {
  void* package;
  PppEntry* table;
  uint8_t* workBuffer;     // the PppManager buffer, followed by the particle scratch
  int32_t workSize;        // 0x100000 or 0x200000
  bool soundBank;          // SoundBankLoad of kind-6 item 1 after the load
  Vec4 colourDim;          // targets of the colour factors (the fourth channel stays 1.0)
  Vec4 backgroundDim;      // targets of the background factors
  bool largeTest;          // the first target's size picks P, k (and the hit time)
  int32_t program;         // P for a target that is not large
  int32_t programLarge;
  float k;                 // uniform scale of the particle
  float kLarge;
  bool secondSound;        // sound 1 besides sound 0
  float hitTime;           // T
  float hitTimeLarge;
  float restoreTime;       // E
  SingleTargetForm form;
};
// Defined by each member.
extern "C" const SingleTargetMember SingleTargetThisMember;

inline constexpr int32_t kSingleTargetPoint = 17;

struct SingleTargetTask {
  EgoTask item;              // program SingleTargetProgram, user data the record
  EgoNdPart particle;
  EgoNdPart burstParticle;   // spell_0094: at the hit
  EgoNdPart lateParticle;    // spell_0094: at 1.9 s
  EgoVec position;           // point 17 of the first target, w = 1.0
  EgoVec burstPosition;
  EgoVec latePosition;
  EgoVec scale;              // (1, 1, 1, k)
  EgoVec burstScale;
  EgoVec lateScale;
  EgoStdMat matrix;          // rotation: the first target's facing
  EgoStdMat burstMatrix;
  EgoStdMat lateMatrix;
  float time;                // seconds since the first call
  float hitTime;             // the member's T (spell_0094: by the target's size)
  int16_t step;              // 0, 1, 2
};

// The family's static nodes.
extern SingleTargetTask SingleTargetMainTask;
extern EgoChrAng SingleTargetFacing;
extern EgoChr SingleTargetChr;
extern EgoSe SingleTargetSounds[2];

// Overlay word 0.
int SingleTargetStart(EffectHandle handle);
void SingleTargetSetup();
void SingleTargetProgram(EgoTaskContext* c);

// A member's resources, work buffer, record and overlay table from its row,
// its program list and its constants (the record's fields after workSize):
//   SINGLE_TARGET_EFFECT(kRow, ego_member::kShapePrograms, .soundBank = true, ...)
#define SINGLE_TARGET_EFFECT(row, programs, ...) \
  EGO_MEMBER_WITH_WORK(row, programs, SingleTargetMember, SingleTargetThisMember, &SingleTargetStart, __VA_ARGS__)
