// Effect 0165: the natives and hook of its scripts and the tasks they start
// (the bone trail and the glow pass on the caster's model).
#include "effects/spell_0165/spell.h"

#include "effects/families/scripted_stage/scripted_stage.h"
#include "frame/fmath.h"
#include "frame/frame.h"
#include "frame/host_table.h"
#include "fxlib/battle_context.h"
#include "fxlib/camera_track.h"
#include "fxlib/command_list.h"
#include "fxlib/model_pass.h"
#include "fxlib/particle_pool.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/trail_ribbon.h"

// Carries out the scripts' cues: natives start, pause, move and release particle programs, run two
// tasks and write camera keys into the arrays below. State passes between calls through one shared
// work area, where slot k plays program k and the number of the main slot is itself stored. Some
// natives depend on earlier ones: a program must have been started before it is paused, moved or
// released, and the trail and glow tasks read fields that their starters set. Keys A to C are
// worked out from the placement at the time of the call.
constinit float Spell0165TargetA[3] = {};
constinit float Spell0165TargetB[6] = {};
constinit float Spell0165TargetC[3] = {};
// Here and in the next array the first three floats are a fixed key; Spell0165CameraKeyD fills the
// last three, which start at zero.
constinit float Spell0165EyeD[6] = {16.599f, -15.1101f, 2.9162f, 0.0f, 0.0f, 0.0f};
constinit float Spell0165TargetE[6] = {2.5927f, -16.0f, 0.4559f, 0.0f, 0.0f, 0.0f};

namespace {

ShardFieldWorkArea& W() { return *ShardFieldWork; }

constexpr int32_t kNearScene = 0x1590000;

PppInstance& Slot(int k) { return W().instances[k]; }
PppInstance& Main() { return Slot(W().mainSlot); }

// Program k in slot k at a work-area point lowered by d, turned by the
// facing, with the local offset o ahead.
PppInstance* StartAt(int k, float scale, const Vec4& at, float d, float o) {
  PppInstance* p = PppInstanceCreateImmediate(&Slot(k), scale, k);
  p->translation = Vec4{at.x, at.y - d, at.z, 1.0f};
  p->angles.y = W().facing;
  p->offset.z = o;
  return p;
}

void Pause(PppInstance& p) { p.flags |= kPppPaused; }
void Resume(PppInstance& p) { p.flags &= static_cast<uint16_t>(~kPppPaused); }
void Release(PppInstance& p) { PppInstanceDrop(&EffectPppManager, &p); }

void Scale(PppInstance& p, float s) { p.scale = Vec4{s, s, s, s}; }

// Moves only the translation, so the facing set when program 2 started is kept while it follows
// the bone.
void Spell0165FollowBone(PppInstance* p) { ShardFieldCasterBone(&p->translation); }

// Covers all 160 ids the trail started with, not the current sprite count, which has shrunk to 1
// or less by the time this runs. The lock is held for one key at a time.
void Spell0165BoneTrailRelease(TrailRibbon* ribbon) {
  for (int32_t id = 0; id < 160; ++id) {
    const uint64_t key = Host::PrimCacheMakeKey(ribbon, id);
    HostLock lock;
    Host::PrimCacheRelease(key);
  }
}

void Spell0165BoneTrailTask(TaskNode* node) {
  ShardFieldWorkArea& w = W();
  // 500 frames at full length, then two sprites shorter a frame until at
  // most one is left; the frame after that the trail ends.
  if (w.ribbonTimer > 0) {
    --w.ribbonTimer;
  } else {
    if (w.ribbon.spriteCount <= 1) {
      Spell0165BoneTrailRelease(&w.ribbon);
      ParticlePoolRestoreModels();
      TaskFree(node);
      return;
    }
    // From 160 sprites this takes 80 frames: after 500 at full length the count reaches 0 on frame
    // 580, and frame 581 releases the trail and frees the task.
    w.ribbon.spriteCount -= 2;
  }
  Vec4 pos;
  ShardFieldCasterBone(&pos);
  Mat4 m = TrailScaleMatrix(0.03f);
  TrailRibbonDraw(&w.ribbon, &m, &pos);
  // The budget of 544 outlasts the 500 full-length frames by 44, so particles stop when 72 sprites
  // are left. It is spent even on a frame when no particle can be had.
  if (w.ribbonBudget <= 0) return;
  --w.ribbonBudget;
  ParticleRecord* p = StageEmit(1);
  if (p == nullptr) return;
  const float jx = Host::RandomFloatScaled(1.0f), jy = Host::RandomFloatScaled(1.0f),
              jz = Host::RandomFloatScaled(1.0f);
  p->position = Vec4{pos.x + jx, pos.y + jy, pos.z + jz, 1.0f};
  for (float& v : p->velocity) v = Host::RandomFloatScaled(0.1f);
  p->spin = Host::RandomFloatScaled(kPi);
  // One hundredth of the velocity on each axis, so the acceleration points the way the particle
  // already moves.
  for (int a = 0; a < 3; ++a) p->acceleration[a] = p->velocity[a] * 0.01f;
  p->baseScale = (Host::RandomFloatScaled(0.2f) + 1.0f) * 0.01f;
  p->lifetime = 19;
}

void Spell0165GlowDraw() {
  ShardFieldWorkArea& w = W();
  if (w.glowCountdown > 0) --w.glowCountdown;
  const int32_t c = w.glowCountdown;
  void* caster = Battle.casterObject;
  Mat4 p, v, world, vw, pvw;
  ModelPassBegin(caster, &p, &v);
  Host::MatCopy(&world, &w.casterMatrix);
  Host::MatMultiply(&vw, &v, &world);
  Host::MatMultiply(&pvw, &p, &vw);
  Mat4 lights = {}, point = {};
  lights.m[0] = lights.m[1] = lights.m[2] = 0.5f;
  Vec4 bone;
  ShardFieldCasterBone(&bone);
  point.m[0] = bone.x;
  point.m[1] = bone.y;
  point.m[2] = bone.z;
  point.m[3] = 20.0f;
  lights.m[3] = 1.0f;
  for (int r = 1; r < 4; ++r) lights.m[4 * r + 3] = point.m[4 * r + 3] = 1.0f;
  // Both levels meet at 64: the first call has c at 19 and gives 124 and 3 after integer division,
  // and c at 0 gives 64 and 64. The draw then holds there until the task is freed.
  const ModelPassRecord rec = ModelPassRecordOf(&pvw, &lights, &point, &world, static_cast<uint8_t>((c + 20) * 64 / 20),
                                                static_cast<uint8_t>((20 - c) * 64 / 20));
  Host::DrawRecordSubmit(ShardFieldGlowDrawBuffer, &rec, &world, &v, &p);
  ModelPassEnd(caster);
}

void Spell0165GlowTask(TaskNode*) { Spell0165GlowDraw(); }

}  // namespace

// --- the action script ---

int Spell0165DimScene(ScriptContext*) {
  ColorFadeStart(&W().dim, 30, 1.0f, 0.5f, 0);
  Host::SceneSetDistance(0, 0x10000);
  Host::SceneSetDistance(1, 0x20000);
  return 0;
}

int Spell0165StartBoneTrail(ScriptContext*) {
  ShardFieldWorkArea& w = W();
  Vec4 pos;
  ShardFieldCasterBone(&pos);
  TrailRibbonInit(&w.ribbon, PppManagerSpriteItem(2), &pos);
  for (uint8_t& b : w.ribbon.colorHead) b = 64;
  w.ribbon.scaleTail = 0.0f;
  w.ribbon.spacing = 0.15f;
  // Must not exceed the 160 ids that Spell0165BoneTrailRelease walks, or cache entries past them
  // would stay held.
  w.ribbon.spriteCount = 160;
  w.ribbonTimer = 500;
  w.ribbonBudget = 544;
  TaskStart(&Spell0165BoneTrailTask, 0, 0);
  return 0;
}

int Spell0165StartProgramMain(ScriptContext*) {
  StartAt(W().mainSlot, 0.18f, W().placement, 1.0f, 90.0f);
  return 0;
}

int Spell0165StartProgram1(ScriptContext*) {
  StartAt(1, 0.13f, W().casterPosition, 0.5f, -5.0f);
  return 0;
}

int Spell0165StartProgram2(ScriptContext*) {
  // Made without StartAt because the callback supplies the position from the bone. The main
  // program, which must already be running, pauses meanwhile and resumes when programs 3 and 5
  // take over.
  PppInstance* p = PppInstanceCreateImmediate(&Slot(2), 0.11f, 2);
  p->angles.y = W().facing;
  p->updateCallback = &Spell0165FollowBone;
  Pause(Main());
  ValueFadeStart(&W().levelA, 80, 20, 0, 60);
  return 0;
}

int Spell0165SwitchToPrograms3And5(ScriptContext*) {
  Release(Slot(2));
  StartAt(3, 0.13f, W().casterPosition, 15.0f, -5.0f);
  StartAt(5, 0.08f, W().casterPosition, 15.0f, -5.0f);
  Resume(Main());
  ShardFieldFlash(&W().flashA);
  ScreenZoomTrackStart(&W().zoomA, 48, {0.0f, 0.05f, 0.0f}, 0, 50);
  return 0;
}

int Spell0165StartProgram4(ScriptContext*) {
  StartAt(4, 0.12f, W().placement, 1.0f, 95.0f);
  return 0;
}

int Spell0165TintTargets(ScriptContext*) {
  ShardFieldTargetsColor(0.7f, 0.7f, 1.4f, 60);
  return 0;
}

int Spell0165PausePrograms(ScriptContext*) {
  Pause(Main());
  Pause(Slot(4));
  return 0;
}

int Spell0165ResumePrograms(ScriptContext*) {
  Resume(Main());
  Resume(Slot(4));
  return 0;
}

int Spell0165ReleasePrograms(ScriptContext*) {
  Release(Main());
  Release(Slot(3));
  Release(Slot(4));
  ScreenZoomTrackStart(&W().zoomA, 48, {0.04f, 0.02f, 0.0f}, 0, 20);
  return 0;
}

int Spell0165StartProgram6(ScriptContext*) {
  ShardFieldProgram6Place(PppInstanceCreateImmediate(&Slot(6), 0.015f, 6));
  return 0;
}

int Spell0165StartShardBurst(ScriptContext*) {
  ShardFieldBurstStart();
  return 0;
}

// Register 1 counts the 60 frames of the slow-down down; every target runs
// at its set-up value scaled by what is left.
int Spell0165SlowTargetsHook(ScriptContext* context) {
  int32_t& left = context->registers[1];
  if (left > 0) --left;
  // Works from the stored set-up value rather than the current one, so the slowing does not
  // compound: a value of 100 with 45 left gives 75, and 0 left gives 0.
  for (int i = 0; i < Battle.targetCount; ++i) ActorApplyListValue(i, W().targetValues[i] * left / 60);
  return 0;
}

// --- the camera script ---

int Spell0165CameraKeyA(ScriptContext*) {
  const Vec4 q = ShardFieldPlacementInCamera();
  Spell0165TargetA[0] = q.x;
  Spell0165TargetA[1] = -4.0f;
  Spell0165TargetA[2] = q.z;
  return 0;
}

int Spell0165StartGlow(ScriptContext*) {
  W().glowCountdown = 20;
  W().glowTask = TaskStart(&Spell0165GlowTask, 0, 0);
  return 0;
}

int Spell0165StopGlow(ScriptContext*) {
  if (W().glowTask != nullptr) {
    TaskFree(W().glowTask);
    // Cleared so that a second call finds nothing to free.
    W().glowTask = nullptr;
  }
  return 0;
}

int Spell0165MoveProgram3ToTargets(ScriptContext*) {
  // Reuses the running instance, so the program is moved and resized without being started over.
  PppInstance& p = Slot(3);
  Scale(p, 0.26f);
  const Vec4& at = W().placement;
  p.translation = Vec4{at.x, at.y - 15.0f, at.z, 1.0f};
  p.offset.z = 140.0f;
  return 0;
}

int Spell0165CameraKeyB(ScriptContext*) {
  const Vec4 q = ShardFieldPlacementInCamera();
  // The two keys differ only in z, by 44: with q.z at 10 they lie at 57.7334 and 13.7334.
  const float z[2] = {47.7334f, 3.7334f};
  for (int k = 0; k < 2; ++k) {
    Spell0165TargetB[3 * k] = q.x - 0.3558f;
    Spell0165TargetB[3 * k + 1] = q.y - 20.0f;
    Spell0165TargetB[3 * k + 2] = q.z + z[k];
  }
  return 0;
}

int Spell0165MoveProgram3ToCaster(ScriptContext*) {
  PppInstance& p = Slot(3);
  Scale(p, 0.13f);
  const Vec4& at = W().casterPosition;
  p.translation = Vec4{at.x, at.y - 15.0f, at.z, 1.0f};
  p.offset.z = -5.0f;
  ScreenZoomTrackStart(&W().zoomB, 48, {0.03f, 0.03f, 0.03f}, 0, 117);
  return 0;
}

int Spell0165CameraKeyC(ScriptContext*) {
  const Vec4 q = ShardFieldPlacementInCamera();
  Spell0165TargetC[0] = q.x + 0.6442f;
  Spell0165TargetC[1] = q.y - 20.0f;
  Spell0165TargetC[2] = q.z + 9.7999f;
  return 0;
}

// In the near setting the final eye key lies 130.0 ahead and moves a fifth
// of the way toward the final target key.
int Spell0165CameraKeyD(ScriptContext*) {
  float* d = &Spell0165EyeD[3];
  const float* e = &Spell0165TargetE[3];
  const bool near = Host::BattleGetSceneId() == kNearScene;
  ShardFieldFinalKeys(d, &Spell0165TargetE[3], near ? 130.0f : 151.0f);
  // Needs both final keys, so it follows the call that fills them. On an axis with d at 0 and e at
  // 10, d becomes 2.
  if (near)
    for (int k = 0; k < 3; ++k) d[k] += (e[k] - d[k]) / 5.0f;
  return 0;
}
