// The summoned attackers of effects 0349 and 0591: three figures of one
// extra host model are made as extra actors; each of the first three targets
// is attacked twice, 30 frames apart, by the figure of its own number: the
// figure is set down on the target, turned, plays its attack motion, one
// program flares at its feet and another at the target, where a tracked
// sound plays and the hit lands. 0349 adds caster motions, sounds, a screen
// shake and two rings of bursts around the caster; 0591 is the bare form.
//
// The target list is shifted up by three: positions 0 to 2 hold the
// attackers (characters 32 to 34), real target t stands at position t + 3.
// The list holds 32 positions, so at most 29 real targets are shifted into
// it; every real target's character is also kept beside it (in the work
// area), and the targets after the third, which have no attacker, take
// what the third target takes from each of its attacker's strikes.
//
// A member writes its row, its script and its own natives in its folder and
// names SummonedStart, its start-up wait and SummonedOnLoaded.
#pragma once

#include <stdint.h>

#include "effects/families/on_loaded/on_loaded.h"
#include "fxlib/command_list.h"
#include "fxlib/fades.h"
#include "fxlib/ppp_update.h"
#include "fxlib/script.h"

constexpr int32_t kSummonedModel = 0x10af;
constexpr int kAttackers = 3;
constexpr int kAttackSlots = 2 * kAttackers;
constexpr int kBursts = 5;
// Real targets that fit into the 32-position list behind the attackers.
constexpr int kShiftedTargets = kMaxTargets - kAttackers;

struct SummonedAttackersMember {
  const ScriptWord* script;
  const SoundCueItem* impactCues;
};

struct SummonedWorkArea {
  PppInstance bursts[kBursts];        // the rings around the caster (0349)
  PppInstance groundBursts[kAttackSlots];
  PppInstance impacts[kAttackSlots];
  Mat4 attackerMatrices[kAttackers];
  Vec4 attackerAngles[kAttackers];
  Vec4 attackerPositions[kAttackers];
  Vec4 rotation;                      // (0, facing, 0, 0)
  Vec4 casterPosition;                // y at the caster's top, w 1
  ScreenShakeRecord shake;            // 0349
  ColorFadeRecord fade;               // the scene tint
  SoundCueList cues[kAttackSlots];
  int32_t done;
  // Beside the shifted list: every real target's character, in order.
  int32_t realCount;
  uint8_t realTargets[kMaxTargets];
  // Attack tasks started and not yet acted: the timeline does not end (and
  // release the figures) while one is waiting.
  int32_t attacksPending;
};

extern SummonedWorkArea AttackWork;
extern CommandListState CasterCommands;

// Overlay routines of the members.
int SummonedStart(EffectHandle handle);
void SummonedOnLoaded(const SummonedAttackersMember* member);

// Script natives both members use.
int SummonedCreateAttackers(ScriptContext* context);
int SummonedScheduleAttacks(ScriptContext* context);
