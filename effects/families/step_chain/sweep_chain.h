// The sweep chain, one program with two sets of numbers: while the caster
// acts, a sweep task fans two streams of particles out of a caster point,
// across the target group and back; particles grow, fade at their end and
// now and then throw off a spark, and a ring travels with the stream every
// 16 frames. Particles of the return sweep (from a given frame on) test the
// targets' base positions; a target one of them comes near is hit by its
// watcher at once and gets a flash.
//
// A plug-in names its particle programs and its numbers:
//   SWEEP_CHAIN_EFFECT(421, MakePppTable(...), {.viewPoint = 11, ...});
// which gives its package (one program set of three programs), its numbers
// as SweepThisMember and the chain started at SweepFirstStep with the
// large work area.
#pragma once

#include <stdint.h>

#include "effects/families/step_chain/chain.h"

struct SweepMember {
  int32_t viewPoint;        // EffectViewSetup point
  uint8_t viewModeByScene;  // mode 0 in scene kViewScene, else 6; otherwise always 6
  uint8_t switchOff;        // EffectSwitchSet(0, 0) as the sweep starts
  int32_t actions[3];       // A1, A2, A3
  int32_t waits[2];         // W1, W2 frames
  int32_t sourcePoint;      // where the particles start
  float sourceOffset[4];    // local offset from that point
  ChainObject casterGlow;   // the caster object, shown as the sweep starts
  int32_t divisor;          // T: sweep frame k runs at t = k / T
  int32_t outFrames;        // frames of the out sweep
  int32_t backFrames;       // frames of the return sweep
  int32_t proximityFrom;    // first return frame whose particle A tests the targets
  float proximityRadius;
};
inline constexpr int32_t kViewScene = 0x2380000;

// The room of the per-target tables: the host's largest target list.
inline constexpr int32_t kSweepTargets = 32;

extern "C" const SweepMember SweepThisMember;

// The chain's steps (the main chain, the sweep, the particles and the tasks
// they spawn).
int SweepFirstStep(HostTask* task);
int SweepOutStep(HostTask* task);
int SweepBackStep(HostTask* task);
void SweepParticleSetup(HostTask* task, int32_t jitter, float angle);
int SweepParticleStep(HostTask* task);
int SweepProximityStep(HostTask* task);
int SweepCasterGlow(HostTask* task);
int SweepCasterGlowFade(HostTask* task);
int SweepRingStep(HostTask* task);
int SweepRingFadeStep(HostTask* task);
int SweepSparkStep(HostTask* task);
int SweepTargetWatch(HostTask* task);
int SweepHitFlash(HostTask* task);

#define SWEEP_CHAIN_EFFECT(id, programs, ...)                                             \
  STEP_CHAIN_MEMBER_EFFECT(id, StepChainStartLarge, &SweepFirstStep, SweepThisMember, \
                           PackageCounts({{2, 4}, {3, 2}, {6, 2}}), 3, programs, __VA_ARGS__)
