// The darkened stage: the screen values go to black, every member of
// character list 16 that is not a target fades out and is hidden, the
// host's draw mode is switched, a large particle burst plays at the centre
// of the targets; at the end the party is shown and faded back in and the
// screen values return. The members' main programs are step tables
// (ego/ego_steps.h) that run the stage's steps and fill the middle with
// their own.
#pragma once

#include <stdint.h>

#include "effects/families/ego_member.h"
#include "effects/families/party_fade/party_fade.h"
#include "ego/ego.h"
#include "ego/ego_blur.h"
#include "ego/ego_nd_part.h"
#include "ego/ego_se.h"
#include "ego/ego_steps.h"

// The most party members the stage fades (list 16 names at most 64).
inline constexpr int32_t kDarkStageParty = 64;

struct DarkStage {
  ego_member::Targets targets;  // the effect's targets (int 0, flags 1)
  EgoVec centre;                // centre of the targets
  EgoSe sound0;                 // plays at once, without position
  EgoFlash flash;
  EgoVec burstScale;            // (1, 1, 1, 0.56)
  EgoStdMat burstFrame;
  EgoNdPart program2;           // on EgoRootMatrix
  EgoNdPart program1;           // on the burst frame
  uint16_t faded[kDarkStageParty];
  uint16_t fadedCount;
};
extern DarkStage DarkStageNodes;

// Step 0: the target group, the centre point (y moved by `centreDrop`),
// sound 0, the screen values and the flash.
void DarkStageSetup(float centreDrop);
// Program 2 on EgoRootMatrix.
void DarkStageOpening();
// The screen fades to black; every member of list 16 that is not a target
// fades out and is remembered.
void DarkStageDarken();
// DrawSetMode(mode) with the host lock held.
void DarkStageDrawMode(int32_t mode);
// Every remembered member hidden.
void DarkStageHideParty();
// The burst scale and frame at `position`, program 1 on it.
void DarkStageBurst(EgoVec* position);
// A sound on the burst frame (vector input EgoRootMatrix's position), at once.
void DarkStageBurstSound(EgoSe* node, int32_t index);
// Every remembered member shown and faded back in.
void DarkStageShowParty();
// The screen values fade back (the node leaves by itself) and the draw mode
// is set back to 0.
void DarkStageRestore();
// The flash from white to black (alpha 128): the colours only.
void DarkStageFlashColours();

// --- The darkening as three rows of a member's step table (ego/ego_steps.h),
// for a task record with a clock; the member numbers them and names the step
// each hands on to.

// Program 2 (DarkStageOpening); the clock restarts.
template <class Task>
constexpr EgoStep<Task> DarkStageOpeningRow(int32_t step, int32_t next) {
  return {.step = step, .run = EgoStepDo<DarkStageOpening>, .restart = true, .next = next};
}

// 10 calls later the screen darkens (`darken`, DarkStageDarken and whatever
// the member does with it); the clock restarts.
template <class Task>
constexpr EgoStep<Task> DarkStageDarkenRow(int32_t step, int32_t next,
                                           void (*darken)(Task&) = EgoStepDo<DarkStageDarken>) {
  return {.step = step, .calls = 10, .run = darken, .restart = true, .next = next};
}

// The draw mode 1 in the next call; 40 calls after the darkening the party
// is hidden and `next` taken in the same call.
template <class Task>
void DarkStageDrawModeOnce(Task& t) {
  if (t.clock == 1) DarkStageDrawMode(1);
}
template <class Task>
constexpr EgoStep<Task> DarkStageHideRow(int32_t step, int32_t next) {
  return {.step = step,
          .each = DarkStageDrawModeOnce<Task>,
          .calls = 40,
          .run = EgoStepDo<DarkStageHideParty>,
          .next = next,
          .then = EgoStepThen::SameCall};
}
