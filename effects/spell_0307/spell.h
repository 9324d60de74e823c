// Effect 0307: the caster staged before the battle centre, the targets
// lifted into an orbit, flights, a charge shot and a beam, a cloud of
// crystal shards burst over the targets, and the targets dropped back with
// one hit each. One 819-frame script drives it; this header holds the
// effect's state record and the routines its files share.
#pragma once

#include <stdint.h>

#include "effects/families/scripted_stage/scripted_stage.h"
#include "frame/fmath.h"
#include "frame/types.h"
#include "fxlib/battle_context.h"
#include "fxlib/command_list.h"
#include "fxlib/fades.h"
#include "fxlib/ppp_records.h"
#include "fxlib/screen_zoom.h"
#include "fxlib/script.h"
#include "fxlib/task_pool.h"
#include "fxlib/trail_ribbon.h"

// Every target the battle context holds (up to 32) is lifted, dropped and
// hit; each has its own record, landing and shake (kMaxTargets of each).
constexpr int kSpell0307Shards = 18;
constexpr int kSpell0307Programs = 14;
struct Spell0307Target {
  CommandListState commands;
  Mat4 matrix;
  Vec4 velocity;
  Vec4 acceleration;
  float angles[3];
  float position[3];  // x, height, z
  float rowScale[3];
  float orbitAngle, orbitSpeed, startRadius, finalRadius;
  int32_t riseFrames;
  int32_t delay;
  int32_t slowSpin;
  int32_t orbit;
  int32_t landed;
};

struct Spell0307State {
  PppInstance landing[kMaxTargets];
  PppInstance handGlow[2];
  Mat4 placement;
  float casterAngles[3];  // pitch, yaw, roll
  Vec4 stage;
  Vec4 flightEnd;
  Vec4 gather;
  Vec4 raisedGather;
  Vec4 casting;
  Vec4 aim;
  Vec4 rear;
  Vec4 riseVelocity;
  Vec4 riseAcceleration;
  Vec4 boxA, boxB;
  StageFlight flights[2];
  Spell0307Target targets[kMaxTargets];
  Vec4 chargeDirection;
  Vec4 chargeOffset;
  int32_t chargeCountdown;
  StageModelPart shards[kSpell0307Shards];
  Vec4 cloudVelocity;
  Vec4 cloudAcceleration;
  Mat4 cloudMatrix;
  Vec4 cloudPosition;
  float cloudAngles[3];
  float tilt;
  int32_t shardCountdown;
  int32_t shardMode;  // 0 held, 1 flying, 2 falling
  TrailShot beam;
  RgbaFadeTaskRecord rgbaFades[2];
  ValueFadeRecord valueFades[3];
  ScreenShakeRecord shakes[kMaxTargets];
  ColorFadeRecord colorFades[2];
  ScreenZoom zooms[2];
  StageBlockRecord shardDraw;
  TaskNode* targetsTask;
  TaskNode* shardTask;
  float facing;
  int32_t targetsDone;
  int32_t done;
  // The beam's impact made the ring; the timeline came to the ring's swap
  // before it did (a host frame step larger than the beam's flight allows).
  int32_t ringMade;
  int32_t ringSwapped;
};

// The effect's one state record.
Spell0307State& S();
// The instance of particle program k lives in record k.
extern PppInstance Instances[kSpell0307Programs];
extern void* CuePackage;
extern void* FrameBuffer;

// Small shared steps.
// out = v turned about x by ax and about y by ay (w of v set to 1).
void Turn(Vec4* out, float ax, float ay, Vec4 v);
int TargetId(int i);


// The ring's second program at `at`, in place of the growing ring.
void Spell0307SwappedRing(const Vec4& at);

// Script natives of the flights, shots, targets and shards.
int Spell0307FlightsStart(ScriptContext*);
int Spell0307ChargeStart(ScriptContext*);
int Spell0307BeamStart(ScriptContext*);
int Spell0307DustHook(ScriptContext*);
int Spell0307TargetsLift(ScriptContext*);
int Spell0307TargetsDrop(ScriptContext*);
int Spell0307ShardsStart(ScriptContext*);
int Spell0307ShardsEnd(ScriptContext*);
void Spell0307FootDustTask(TaskNode* node);
void Spell0307ShardCentroids();
void Spell0307ShardHold();
void Spell0307ShardFly();
void Spell0307ShardTask(TaskNode* node);
