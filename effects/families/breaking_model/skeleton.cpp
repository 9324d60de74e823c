// The breaking model effects: start, set-up, the two frame tasks, the box
// region and the camera keys both members share.
#include "effects/families/breaking_model/breaking_model.h"

#include "frame/frame.h"
#include "frame/host_table.h"
#include "fxlib/actor_utils.h"
#include "fxlib/battle_context.h"
#include "fxlib/camera_track.h"
#include "fxlib/command_list.h"
#include "fxlib/matrix_translation.h"
#include "fxlib/particle_pool.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/ppp_update.h"
#include "fxlib/sprites.h"

namespace {

// Static buffers: the manager's work buffer, the draw buffer of the instance
// update, the particle draw packets, the particles.
alignas(16) constinit uint8_t PppWork[kPppWorkSize] = {};
alignas(16) constinit uint8_t DrawBuffer[0x100000] = {};
alignas(16) constinit uint8_t PacketBuffer[0x30000] = {};
constinit ParticleRecord Particles[512] = {};
constinit BreakingWorkArea WorkAreaRecord = {};
// Calls of the end-watch task in this play.
constinit int32_t EndWatchCalls = 0;

constexpr int32_t kRegionCall = 130;
constexpr int32_t kLoweredScene = 0x24a0000;
// The eye keys of the throw as stored; every play copies them and lowers
// their z by 5 in the battle setting that needs it.
constexpr float kEyeThrow[3] = {-34.972f, -2.0f, 37.781f};
constexpr float kEyeFollow[6] = {-34.972f, -2.0f, 37.781f, -20.0f, -20.0f, 20.0f};

BreakingWorkArea& W() { return *WorkArea; }
const BreakingModelForm& F() { return kBreakingModelForm; }

void SceneKeys() {
  for (int k = 0; k < 3; ++k) BreakingEyeThrow[k] = kEyeThrow[k];
  for (int k = 0; k < 6; ++k) BreakingEyeFollow[k] = kEyeFollow[k];
  if (Host::BattleGetSceneId() == kLoweredScene) {
    BreakingEyeThrow[2] -= 5.0f;
    BreakingEyeFollow[2] = BreakingEyeThrow[2];
  }
}

void BreakingSceneSetup() {
  BreakingWorkArea& w = W();
  Host::ActorGetPosition(Battle.casterObject, &w.casterStart.x, &w.casterStart.y, &w.casterStart.z);
  w.casterStart.w = 1.0f;
  const int k = PlaceAtTargets(&w.placement);
  // Without targets the placement stands on the caster's height.
  void* actor = BattleContextActorObject(k);
  if (actor == nullptr) actor = Battle.casterObject;
  w.placement.y = Host::ActorGetHeightY(actor);
  w.facing = DirectionFacing(w.placement.x - w.casterStart.x, w.placement.z - w.casterStart.z);
  w.casterRotation[0] = 0.0f;
  w.casterRotation[1] = w.facing;
  w.casterRotation[2] = 0.0f;
  w.casterPosition = w.casterStart;
  ActorMatrixSave(&w.casterDraw);
  ActorScaleMatrix(&w.casterDraw, w.casterRotation);
  Mat4 m;
  Host::MatIdentity(&m);
  Host::MatRotateX(&m, &m, 0.0f);
  Host::MatRotateY(&m, &m, w.facing);
  const Vec4 ahead = {0.0f, 0.0f, -60.0f, 1.0f};
  Vec4 o;
  Host::VecTransform(&o, &m, &ahead);
  Host::VecAdd(&w.forward, &w.casterStart, &o);
  w.forward.w = 1.0f;
  w.modelTask = nullptr;
  w.timelineEnded = 0;
  GlobalCommandList.ended = 1;
  if (F().regionInSetup != 0) BreakingRegionSetup();
  BreakingPartCentres();
}

}  // namespace

constinit BreakingWorkArea* WorkArea = nullptr;
constinit ScriptContext MainScript = {};
constinit ScriptContext CameraScript = {};

constinit float BreakingEyeThrow[3] = {};
constinit float BreakingTargetThrow[3] = {-13.4958f, -88.9013f, -78.108f};
constinit float BreakingEyeFollow[6] = {};
constinit float BreakingTargetFollow[6] = {-13.4958f, -88.9013f, -78.108f, 0.0f, 0.0f, 0.0f};
constinit float BreakingEyeEnd[3] = {25.1038f, -16.0f, 20.9234f};
constinit float BreakingTargetEnd[3] = {};
constinit float BreakingFov484[1] = {484.0f};
constinit float BreakingFov554[1] = {554.0f};
constinit float BreakingRollZero[1] = {0.0f};
constinit float BreakingEyeClose[12] = {-4.409153f, -5.0f, 15.6762f, -4.409153f, -5.0f, 15.6762f,
                                        -4.409153f, -5.0f, 15.6762f, 23.3163f,  -8.0f, 21.972f};
constinit float BreakingTargetClose[12] = {-42.2339f, -21.3783f, 7.8996f, -42.2339f, -21.3783f, 7.8996f,
                                           -42.2339f, -21.3783f, 7.8996f, -42.2339f, -21.3783f, 7.8996f};
constinit float BreakingFov714[1] = {714.0f};
constinit float BreakingRollClose[7] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -0.2f, -0.7f};

void BreakingOnLoaded() {
  Host::ResourcePackagePrepare(F().cuePackage);
  EffectSpriteWorkBuffer = PacketBuffer;
  PppStepBuffer = static_cast<int32_t>(reinterpret_cast<uintptr_t>(DrawBuffer));
  WorkArea = &WorkAreaRecord;
  // Counted from each play's set-up: a second play in one load gets its box
  // region on its own call 130.
  EndWatchCalls = 0;
  EffectPppManager.programSet = Host::ResourceGetItem(F().mainPackage, 8, 0);
  PppManagerSetup(PppWork);
  BreakingSceneSetup();
  CameraTrackResetAt(W().facing, W().casterStart);
  Host::SceneFlagsSet(4);
  ScriptStart(&MainScript, F().mainScript);
  ScriptStart(&CameraScript, F().cameraScript);
  TaskStart(&BreakingTimelineTask, 0, 1);
  ParticlePoolInit(Particles, 512);
  TaskStart(&BreakingEndWatchTask, 0, 2);
  SceneKeys();
}

void BreakingTimelineTask(TaskNode* node) {
  SpriteDrawParamsReset(node);
  PppStepBuffer = static_cast<int32_t>(reinterpret_cast<uintptr_t>(DrawBuffer));
  const int ended = ScriptVmRun(&MainScript);
  ScriptVmRun(&CameraScript);
  if (ended != 0) {
    W().timelineEnded = 1;
    TaskFree(node);
    return;
  }
  MatTranslationSet(&W().casterDraw, W().casterPosition);
  CommandListStepGlobal();
  CameraTrackStep();
}

void BreakingEndWatchTask(TaskNode*) {
  if (F().regionInSetup == 0 && EndWatchCalls == kRegionCall) BreakingRegionSetup();
  // Started once WorkArea is set.
  if (StandardEndWatchFor(W().timelineEnded)) ParticlePoolRestoreModels();
  if (F().regionInSetup == 0) EndWatchCalls += 1;
}

void BreakingRegionSetup() {
  StageRegionBox(W().facing, W().casterPosition, Vec4{31.4334f, 0.0f, 0.418806f, 1.0f}, 0x3a00, true, &W().regionA,
                 &W().regionB);
}
