// The target-object chain: one object plays on the first target, the target
// is hit 30 frames later and, in most members, the screen is dimmed from the
// object's start until after the host's chain end. The members differ in the
// object's attachment, position and scale, in where it plays its sound, in
// the dimming and in how the chain finishes.
//
// A plug-in names its particle programs and its numbers:
//   TARGET_OBJECT_EFFECT(363, MakePppTable(...), {.object = ..., .sound = ...});
// which gives its package (one program set of two programs), its numbers as
// TargetObjectThisMember and the chain started at TargetObjectFirstStep.
#pragma once

#include <stdint.h>

#include "effects/families/step_chain/chain.h"

enum class TargetObjectSound : uint8_t {
  First,       // before the object is attached
  BeforeShow,  // after the set-up, before the show call
  AfterShow,   // after the show call
};

struct TargetObjectMember {
  ChainObject object;  // attached to the first target
  TargetObjectSound sound;
  uint8_t dimScreen;       // ScreenFadeTo with the object, ScreenFadeBack after the chain end
  uint8_t finishWithWait;  // the finish waits for the chain end once more
};

extern "C" const TargetObjectMember TargetObjectThisMember;

int TargetObjectFirstStep(HostTask* task);
int TargetObjectOpeningStep(HostTask* task);
int TargetObjectStart(HostTask* task);
int TargetObjectHit(HostTask* task);
int TargetObjectFadeBack(HostTask* task);
int TargetObjectFinish(HostTask* task);
int TargetObjectSetUp(HostTask* task);

#define TARGET_OBJECT_EFFECT(id, programs, ...)                                                \
  STEP_CHAIN_MEMBER_EFFECT(id, StepChainStart, &TargetObjectFirstStep, TargetObjectThisMember, \
                           PackageCounts({{2, 1}, {3, 1}, {6, 1}}), 2, programs, __VA_ARGS__)
