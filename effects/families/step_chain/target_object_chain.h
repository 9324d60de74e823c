// The target-object chain: one object plays on the first target, the target
// is hit 30 frames later and, in most members, the screen is dimmed from the
// object's start until after the host's chain end. The members differ in the
// object's attachment, position and scale, in where it plays its sound, in
// the dimming and in how the chain finishes.
//
// A plug-in defines its numbers as TargetObjectThisMember and starts the
// chain at TargetObjectFirstStep.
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
int Spell0196OpeningStep(HostTask* task);
int TargetObjectStart(HostTask* task);
int TargetObjectHit(HostTask* task);
int TargetObjectFadeBack(HostTask* task);
int TargetObjectFinish(HostTask* task);
int TargetObjectSetUp(HostTask* task);
