// The shard-field skeleton: start, set-up on load, scene set-up steps, the
// camera frame, the timeline step, the restore and the shared natives.
#include "effects/families/shard_field/shard_field.h"

#include "frame/fmath.h"
#include "frame/frame.h"
#include "frame/host_table.h"
#include "frame/lifecycle.h"
#include "fxlib/actor_utils.h"
#include "fxlib/battle_context.h"
#include "fxlib/camera_track.h"
#include "fxlib/command_list.h"
#include "fxlib/effect.h"
#include "fxlib/matrix_translation.h"
#include "fxlib/particle_pool.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/ppp_update.h"
#include "fxlib/sprites.h"
#include "fxlib/standard_frame.h"

namespace {

// Static buffers handed out on load: the manager's work buffer, the step
// buffer published to the host, the sprite draw buffer, the particles.
alignas(16) constinit uint8_t PppWork[0x40000] = {};
alignas(16) constinit uint8_t StepBuffer[0x180000] = {};
alignas(16) constinit uint8_t SpriteBuffer[0x20000] = {};
constinit ParticleRecord Particles[512] = {};

constexpr int32_t kCasterHeightScene = 0x18b0046;

ShardFieldWorkArea& W() { return *ShardFieldWork; }

}  // namespace

constinit ShardFieldWorkArea ShardFieldWorkRecord = {};
constinit ShardFieldWorkArea* ShardFieldWork = nullptr;
constinit ScriptContext ShardFieldCameraScript = {};
alignas(16) constinit uint8_t ShardFieldGlowDrawBuffer[0x40000] = {};

void ShardFieldTargetsSpeed(int32_t speed) {
  for (int i = 0; i < Battle.targetCount; ++i) ActorApplyListValue(i, speed);
}

void ShardFieldTargetsColor(float r, float g, float b, int32_t frames) {
  for (int i = 0; i < Battle.targetCount; ++i)
    Host::ActorSetColorScale(BattleContextActorObject(i), r, g, b, frames);
}

void ShardFieldCasterBone(Vec4* out) {
  Host::ActorGetBonePosition(Battle.casterObject, 138, nullptr, out);
  out->w = 1.0f;
}

void ShardFieldProgram6Place(PppInstance* p) {
  ShardFieldCasterBone(&p->translation);
  p->translation.y -= 0.5f;
  p->angles.x = kPi / 4.0f;
  p->angles.y = WrapAngleOnce(W().facing + kPi / 4.0f);
}

Vec4 ShardFieldPlacementInCamera() {
  Mat4 t;
  Host::MatTranspose(&t, &CameraTracks.tracks[0].matrix);
  Vec4 q;
  Host::VecTransform(&q, &t, &W().placement);
  return q;
}

void ShardFieldFinalKeys(float* d, float* e, float ahead) {
  const Vec4 q = ShardFieldPlacementInCamera();
  d[0] = q.x + 15.0f;
  d[1] = q.y - 14.0f;
  d[2] = q.z + ahead;
  e[0] = q.x;
  e[1] = q.y - 28.0f;
  e[2] = q.z;
}

int ShardFieldStart(EffectHandle handle) {
  StandardStartBeginAgain(handle);
  const ShardFieldMember& m = ShardFieldThis;
  PackageHandOver(m.packageA, 1);
  PackageHandOverRegisterOnly(m.packageB, 1);
  Host::ResourcePackagePrepare(m.packageB);
  for (int32_t slot = 0; m.soundItems[slot] >= 0; ++slot)
    Host::SoundBankLoad(Host::ResourceGetItem(m.packageB, 6, m.soundItems[slot]), slot, 1);
  StandardStartFinish();
  return 0;
}

void ShardFieldOnLoaded() {
  const ShardFieldMember& m = ShardFieldThis;
  EffectSpriteWorkBuffer = SpriteBuffer;
  PppStepBuffer = static_cast<int32_t>(reinterpret_cast<uintptr_t>(StepBuffer));
  ShardFieldWork = &ShardFieldWorkRecord;
  EffectPppManager.programSet = Host::ResourceGetItem(m.packageA, 8, 0);
  PppManagerSetup(PppWork);
  m.sceneSetup();
  CameraTrackResetAt(W().facing, W().casterStart);
  ScriptStart(&GlobalScript, m.actionScript);
  ScriptStart(&ShardFieldCameraScript, m.cameraScript);
  Host::SceneFlagsSet(4);
  TaskStart(&ShardFieldTimelineTask, 0, 1);
  ParticlePoolInit(Particles, 512);
  TaskStart(m.endWatchTask, 0, 2);
}

void ShardFieldSceneSetupCommon(int32_t scene) {
  ShardFieldWorkArea& w = W();
  float x, y, z;
  Host::ActorGetPosition(Battle.casterObject, &x, &y, &z);
  w.casterPosition = Vec4{x, y, z, 1.0f};
  const float facing = InstanceFacing(Battle.casterObject);
  w.casterRotation = Vec4{0.0f, facing, 0.0f, 0.0f};
  w.casterStart = Vec4{x, y, z, 1.0f};
  ActorMatrixSave(&w.casterMatrix);
  const float angles[3] = {0.0f, facing, 0.0f};
  ActorScaleMatrix(&w.casterMatrix, angles);
  Host::ActorSetFlags(Battle.casterObject, 0);
  const int p = PlaceAtTargets(&w.placement);
  // With no target there is no actor to take the height of: the field keeps
  // the targets' centre's.
  void* actor = p == kCasterPosition ? Battle.casterObject : BattleContextActorObject(p);
  if (scene == kCasterHeightScene)
    w.placement.y = w.casterPosition.y;
  else if (actor != nullptr)
    w.placement.y = Host::ActorGetHeightY(actor);
  w.facing = facing;
  GroupSetVisibleExceptCaster(0);
  ShardFieldShardsInit();
}

void ShardFieldSceneSetupEnd() {
  W().shardTask = nullptr;
  W().glowTask = nullptr;
  W().done = 0;
  GlobalCommandList.ended = 1;
}

void ShardFieldTimelineTask(TaskNode* node) {
  SpriteDrawParamsReset(node);
  const int ended = ScriptVmRun(&GlobalScript);
  ScriptVmRun(&ShardFieldCameraScript);
  if (ended == 0) {
    MatTranslationSet(&W().casterMatrix, W().casterStart);
    CommandListStepGlobal();
    CameraTrackStep();
    return;
  }
  W().done = 1;
  ShardFieldActorsRestore();
  TaskFree(node);
}

void ShardFieldActorsRestore() {
  Host::ActorSetFlags(Battle.casterObject, 1);
  // The caster is given its own matrix back: the host must not draw it
  // through the plug-in's record once the effect has ended.
  ActorMatrixSave(nullptr);
  for (int i = 0; i < Battle.targetCount; ++i) {
    Host::ActorSetColorScale(BattleContextActorObject(i), 1.0f, 1.0f, 1.0f, 1);
    ActorApplyListValue(i, -1);
  }
  // The scene set-up hides the actor group but the caster, and no step of
  // the scripts shows it again: it is shown here, so that no target is left
  // invisible once the effect has ended.
  GroupSetVisibleExceptCaster(1);
}

void ShardFieldFlash(RgbaFadeTaskRecord* r) {
  RgbaFadeTaskStart(r, RgbaFadeRecord{{255, 255, 255, 128}, {255, 255, 255, 0}, 0, 24, 24, 0, 0x48, {}});
}

void ShardFieldBurstStart() {
  ShardFieldWorkArea& w = W();
  ShardFieldFlash(&w.flashB);
  ValueFadeStart(&w.levelB, 80, 20, 0, 90);
  w.hitCountdown = 12;
  w.shardTask = TaskStart(&ShardFieldTask, 0, 0);
}

int ShardFieldTargetMotionsReset(ScriptContext*) {
  ShardFieldTargetsSpeed(-1);
  return 0;
}

int ShardFieldTargetsColorReset(ScriptContext*) {
  ShardFieldTargetsColor(1.0f, 1.0f, 1.0f, 60);
  ColorFadeStart(&W().undim, 30, 0.5f, 1.0f, 50);
  return 0;
}

int ShardFieldShardsRelease(ScriptContext*) {
  ShardSpritePoolRelease(&W().shardTask, W().shards);
  return 0;
}
