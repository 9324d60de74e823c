// The bone-trail effects' frame: start, on-loaded set-up, the two actor
// matrices, the camera base, the timeline and end-watch tasks, the clean-up
// at the main script's end and the ambient colour fade.
#include "effects/families/bone_trail/bone_trail.h"

#include "frame/fmath.h"
#include "frame/frame.h"
#include "frame/host_table.h"
#include "fxlib/actor_utils.h"
#include "fxlib/battle_context.h"
#include "fxlib/camera_track.h"
#include "fxlib/matrix_translation.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/ppp_update.h"
#include "fxlib/sprites.h"
#include "fxlib/standard_frame.h"

// Null until BoneTrailOnLoadedBegin points it at WorkRecord. W() doesn't check it, so every
// routine that goes through W() must run after that.
constinit BoneTrailWorkArea* Work = nullptr;
constinit ScriptContext MainScript = {};
constinit ScriptContext CameraScript = {};
constinit CommandListState CasterCommands = {};
constinit CommandListState TargetCommands = {};
constinit SpriteDrawParams TrailDrawRecord = {};

namespace {

constinit BoneTrailWorkArea WorkRecord = {};
// The manager's work buffer, the particle step buffer handed to the host each
// frame and the trails' draw buffer.
alignas(16) constinit uint8_t PppWork[kPppWorkSize] = {};
alignas(16) constinit uint8_t StepBuffer[0x100000] = {};
alignas(16) constinit uint8_t DrawBuffer[0x40000] = {};

BoneTrailWorkArea& W() { return *Work; }

void* Caster() { return Battle.casterObject; }
void* FirstTarget() { return BattleContextActorObject(0); }

// Identity with the actor's scales on the diagonal, turned about z, x and y.
void ScaledMatrix(Mat4* m, int position, const Vec4& rotation) {
  // Builds the matrix afresh, so an earlier translation is lost and has to be set again
  // afterwards. The turns don't commute: keep the order z, x, y.
  ActorScaleMatrixAt(position, m);
  Host::MatRotateZ(m, m, rotation.z);
  Host::MatRotateX(m, m, rotation.x);
  Host::MatRotateY(m, m, rotation.y);
}

}  // namespace

// Leaves the translation out; in the scripts' frames BoneTrailTimelineTask writes it after the
// natives have run.
void BoneTrailRebuildCasterMatrix() { ScaledMatrix(&W().casterMatrix, kCasterPosition, W().casterRotation); }

int BoneTrailStartLoading(EffectHandle handle, int32_t load_count, int32_t sound_banks) {
  const BoneTrailMemberData& d = BoneTrailMember;
  StandardStartBeginAgain(handle);
  Host::ResourcePackagePrepare(d.programPackage);
  Host::ResourceLoadRange(d.programPackage, 0, load_count, 1);
  Host::ResourceRegisterRange(d.programPackage, 0, 1000, 1);
  Host::ResourcePackagePrepare(d.cuePackage);
  for (int32_t k = 0; k < sound_banks; ++k) Host::SoundBankLoad(Host::ResourceGetItem(d.cuePackage, 6, k), k, 1);
  StandardStartFinish();
  return 0;
}

int BoneTrailStart(EffectHandle handle) { return BoneTrailStartLoading(handle, 4, 2); }

void BoneTrailSceneSetup() {
  void* t = FirstTarget();
  void* c = Caster();
  // Without a target the scene is set up about the origin, facing as a
  // target of yaw 0 would.
  Vec4 p = {0.0f, 0.0f, 0.0f, 1.0f};
  if (t != nullptr) Host::ActorGetPosition(t, &p.x, &p.y, &p.z);
  p.w = 1.0f;
  W().targetBase = p;
  // A target yaw of half pi gives a facing of pi. The one value serves the target, the caster and
  // the camera base.
  const float facing = WrapAngleOnce(1.5f * kPi - (t != nullptr ? Host::ActorGetYaw(t) : 0.0f));
  W().facing = facing;
  W().targetRotation = Vec4{0.0f, facing, 0.0f, 0.0f};
  W().targetPosition = p;
  if (t != nullptr) {
    Host::ActorGetMatrix(t, &W().targetMatrix);
    // The host keeps using this matrix in the work record, so later writes to it move the drawn
    // actor until the clean-up detaches it.
    Host::ActorAttachMatrix(t, &W().targetMatrix);
  }
  ScaledMatrix(&W().targetMatrix, 0, W().targetRotation);
  MatTranslationSet(&W().targetMatrix, W().targetPosition);
  W().casterRotation = Vec4{0.0f, facing, 0.0f, 0.0f};
  // The caster starts on the target's own place with the same facing; the script natives move it
  // from there.
  W().casterPosition = p;
  Host::ActorGetMatrix(c, &W().casterMatrix);
  Host::ActorAttachMatrix(c, &W().casterMatrix);
  BoneTrailRebuildCasterMatrix();
  MatTranslationSet(&W().casterMatrix, W().casterPosition);
  BoneTrailCasterHide();
  BoneTrailSceneStateReset();
  // No list is bound yet, but the timeline steps both states each frame, so they begin as ended.
  CasterCommands.ended = 1;
  TargetCommands.ended = 1;
}

void BoneTrailCasterHide() {
  Host::CharacterSetEffectFlag(Battle.caster, 1);
  if (BattleUsesCharacterForm(kCasterPosition))
    Host::CharacterSetVisible(Battle.caster, 0);
  else
    Host::ActorSetHidden(Caster(), 1);
}

void BoneTrailSceneStateReset() {
  BoneTrailAmbientFade& a = W().ambient;
  const int32_t dark[4] = {0, 0, 0, 128};
  for (int i = 0; i < 4; ++i) a.current[i] = a.start[i] = a.end[i] = dark[i];
  // The total must not be 0, as BoneTrailAmbientFadeStep divides by it; with start and end equal,
  // this one-frame fade changes nothing.
  a.total = a.counter = 1;
  W().trailTask = nullptr;
  W().drawTask = nullptr;
  W().done = 0;
}

void BoneTrailCameraReset() { CameraTrackResetAt(W().facing, W().targetPosition); }

void BoneTrailOnLoadedBegin(const BoneTrailMemberData& d) {
  Host::ResourcePackagePrepare(d.cuePackage);
  EffectPppManager.programSet = Host::ResourceGetItem(d.programPackage, 8, 0);
  PppStepBuffer = static_cast<int32_t>(reinterpret_cast<uintptr_t>(StepBuffer));
  EffectSpriteWorkBuffer = DrawBuffer;
  // Has to come before BoneTrailSceneSetup and the tasks, which all reach the record through Work.
  Work = &WorkRecord;
  PppManagerSetup(PppWork);
}

void BoneTrailOnLoaded(const BoneTrailMemberData& d) {
  BoneTrailOnLoadedBegin(d);
  BoneTrailSceneSetup();
  void* c = Caster();
  Host::ModelDrawParamA(c, -1, 15360);
  Host::ModelDrawParamB(c, -1, 12000);
  Host::ModelDrawParamA(c, -1, -1);
  Host::ModelDrawParamB(c, -1, -1);
  // Reads the facing and target position, so it must follow the scene set-up.
  BoneTrailCameraReset();
  ScriptStart(&MainScript, d.mainScript);
  ScriptStart(&CameraScript, d.cameraScript);
  Host::SceneFlagsSet(4);
  TaskStart(d.timelineTask, 0, 1);
  TaskStart(&BoneTrailEndWatchTask, 0, 2);
  BoneTrailSceneKeysAdjust();
}

// Blends from the stored ends each time, so integer rounding doesn't build up. From 0 to 100 with
// total and counter at 20, the first step gives 5, the tenth 50 and the twentieth 100. After that
// the counter stays at 0 and the end colour is sent again each frame.
void BoneTrailAmbientFadeStep(BoneTrailAmbientFade* a) {
  if (a->counter > 0) a->counter -= 1;
  for (int i = 0; i < 3; ++i)
    a->current[i] = (a->start[i] * a->counter + a->end[i] * (a->total - a->counter)) / a->total;
  a->current[3] = 128;
  Host::AmbientColorSet(a->current);
}

void BoneTrailDrawRecordReset() {
  // Clearing the record also drops its flag and buffer, so both are set again each frame before
  // the scripts run.
  TrailDrawRecord = SpriteDrawParams{};
  TrailDrawRecord.drawFlags |= kSpriteDrawFlag;
  TrailDrawRecord.workBuffer = DrawBuffer;
}

int BoneTrailScriptsRun() {
  BoneTrailDrawRecordReset();
  // Only the main script's result decides the end; the camera script may end earlier, and it still
  // gets its step on the main script's last frame.
  const int r = ScriptVmRun(&MainScript);
  ScriptVmRun(&CameraScript);
  return r;
}

void BoneTrailTimelineTask(TaskNode* node) {
  if (BoneTrailScriptsRun() == 0) {
    // Runs after the scripts, so both matrices take the positions this frame's natives left, even
    // when a native has rebuilt a matrix.
    MatTranslationSet(&W().targetMatrix, W().targetPosition);
    MatTranslationSet(&W().casterMatrix, W().casterPosition);
    CommandListStep(&TargetCommands);
    CommandListStep(&CasterCommands);
    BoneTrailAmbientFadeStep(&W().ambient);
    // Follows the camera script, so a move begun this frame gets its first step at once.
    CameraTrackStep();
    return;
  }
  // Tells the end watch that the scripts are over. The steps above are skipped on this frame, so
  // nothing writes the matrices between here and their detaching.
  W().done = 1;
  BoneTrailScriptEndCleanup(true);
  TaskFree(node);
}

// Started by the on-loaded routines once Work is set.
void BoneTrailEndWatchTask(TaskNode*) { StandardEndWatchFor(W().done); }

void BoneTrailCasterRestore() {
  void* c = Caster();
  Host::ActorSetLockState(c, 0);
  Host::ActorReset(c);
  Host::CharacterSetDrawParam(Battle.caster, -1);
  BoneTrailCasterFade(1.0f, 1);
}

void BoneTrailsRelease() {
  for (int k = 0; k < kBoneTrails; ++k) {
    const BoneTrailRecord& t = W().trails[k];
    void* owner = Host::HandleResolve(t.sprite.handle);
    // The trail number sits above the low 16 bits, so keys of different trails can't meet: point 5
    // of trail 2 is 131077. The keys must match those the sprites were cached under.
    for (int i = 0; i < t.length; ++i) SpritePrimRelease(owner, k * 65536 + i);
  }
}

void BoneTrailScriptEndCleanup(bool with_target) {
  void* c = Caster();
  BoneTrailCasterRestore();
  Host::SceneSetFlagC(1);
  Host::SceneSetFlagD(1);
  if (with_target) Host::SceneNotifyA();
  Host::ModelActivate(c);
  Host::SceneFlagsSet(1);
  BoneTrailsRelease();
  // The host draws the actors through the effect's matrices until they are
  // detached: give them back before the effect ends.
  if (with_target && FirstTarget() != nullptr) Host::ActorAttachMatrix(FirstTarget(), nullptr);
  // Done with or without a target, as BoneTrailSceneSetup attaches the caster's matrix in both
  // cases.
  Host::ActorAttachMatrix(c, nullptr);
}
