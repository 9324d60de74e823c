// Start and end of the two-list members: the node graph over the caster's
// home and the first target, the two packages, the capture switched on for
// the effect's life, and the two programs spawned.
#include "effects/families/free_model_stage/free_model_stage.h"

#include "frame/host_table.h"

namespace {

// The caster's facing: its yaw turned into an EgoAngle about y, truncated.
int32_t CasterFacing() {
  float yaw = 0.0f;
  Host::CharacterGetYaw(EgoCasterId, &yaw);
  return EgoFacingFromYaw(yaw);
}

// The member's two packages prepared, its program set bound in its work
// buffer, the first models and the sounds loaded, the two sound banks
// filled.
void PackagesLoad(const FreeModelStageMember& m, const FreeModelStartForm& form) {
  FreeModelPackage = m.package;
  FreeModelSoundPackage = m.soundPackage;
  ParticleCursorBase = m.workBuffer + kFreeModelWorkSize;
  ParticleCursor = ParticleCursorBase;
  Host::ResourcePackagePrepare(m.package);
  Host::ResourcePackagePrepare(m.soundPackage);
  EgoProgramSet = PppBindProgramSet(m.package, 0, m.table, &EgoPppManager, m.workBuffer, kFreeModelWorkSize);
  Host::ResourceLoadRange(m.package, 0, 11, 2);
  Host::ResourceRegisterRange(m.soundPackage, 0, 1000, 2);
  for (int32_t bank = 0; bank < 2; ++bank)
    Host::SoundBankLoad(Host::ResourceGetItem(m.soundPackage, 6, form.soundBanks[bank]), bank, 2);
}

// The runtime's lists and roots emptied; no model shown yet. A new run
// waits for its own resources again.
void RuntimeReset() {
  EgoLoadCount = 0;
  EgoTaskListInit(&EgoFirstTaskList);
  EgoTaskListInit(&EgoSecondTaskList);
  EgoRootInit(&SceneRoot, 1);
  EgoRootInit(&CameraRoot, 1);
  EgoRootInit(&ScreenRoot, 0);
  EgoRootInit(&BackgroundRoot, 0);
  ModelA = nullptr;
  ModelB[0] = ModelB[1] = nullptr;
}

// The caster's home (and the point 600 above it), the caster's own frame at
// its scale and facing, its bone and the facing frame at home.
void CasterNodesBuild() {
  Host::CharacterGetHomePosition(EgoCasterId, &HomePosition);
  HomePosition.w = 1.0f;

  EgoVecCreate(&HighHomeNode, HomePosition);
  HighHomeNode.value.y -= 600.0f;
  EgoVecCreate(&HomePosNode, HomePosition);
  StageMat(&HomeMatNode, &HomePosNode, &EgoRootRotation, &EgoRootScale, &EgoRootMatrix, 0);
  CasterActor = Host::CharacterGetActor(EgoCasterId);
  EgoVecCreate(&CasterPosNode, HomePosition);
  EgoVecInit(&CasterScaleNode, &SceneRoot);
  Host::CharacterGetScale(EgoCasterId, &CasterScaleNode.value);
  CasterScaleNode.value.w = 0.001f;
  EgoIVecInit(&CasterAngleNode, &SceneRoot);
  CasterAngleNode.value = EgoIVec4{0, CasterFacing(), 0, 0};
  StageMat(&CasterMatNode, &CasterPosNode, &CasterAngleNode, &CasterScaleNode, &EgoRootMatrix, 1);
  EgoBonePosInit({&CasterBoneNode, &SceneRoot, CasterActor, kFreeModelBone});
  EgoIVecInit(&FacingAngleNode, &SceneRoot);
  FacingAngleNode.value = CasterAngleNode.value;
  StageMat(&FacingMatNode, &HomePosNode, &FacingAngleNode, &EgoRootScale, &EgoRootMatrix, 0);
}

// The first target's frame in the facing frame, at its scale (the standard
// scale without a target).
void TargetNodesBuild(bool target) {
  TargetActor = target ? Host::CharacterGetActor(EgoTargetIds[0]) : nullptr;
  EgoVecCreate(&TargetPosNode, Vec4{0.0f, 0.0f, 0.0f, 1.0f});
  EgoVecCreate(&TargetScaleNode, Vec4{1000.0f, 1000.0f, 1000.0f, 1.0f});
  if (target) Host::CharacterGetScale(EgoTargetIds[0], &TargetScaleNode.value);
  TargetScaleNode.value.w = 0.001f;
  EgoIVecInit(&TargetAngleNode, &SceneRoot);
  TargetAngleNode.value = EgoIVec4{0, 0, 0, 0};
  StageMat(&TargetMatNode, &TargetPosNode, &TargetAngleNode, &TargetScaleNode, &FacingMatNode, 1);
}

// Model A's resources asked for and its frame built at the caster's high
// home, raised by 350 times the caster's y scale, at four times the
// caster's scale; model B's resources asked for where the member has them.
void ModelNodesBuild(const FreeModelStartForm& form) {
  Host::ExtraResourceLoadPart(kFreeModelA, 1);
  Host::ExtraResourceLoad(kFreeModelA);
  EgoIVecInit(&ModelAAngleNode, &SceneRoot);
  ModelAAngleNode.value = EgoIVec4{0, 0, 0, 0};
  EgoVecCreate(&ModelAScaleNode, CasterScaleNode.value);
  ModelAScaleNode.value.w *= 4.0f;
  EgoVecCreate(&ModelAOffsetNode, Vec4{0.0f, CasterScaleNode.value.y * -350.0f, 0.0f, 0.0f});
  EgoSumVecInit(&ModelAPosNode, &SceneRoot, &ModelAOffsetNode, &HighHomeNode);
  StageMat(&ModelAMatNode, &ModelAPosNode, &ModelAAngleNode, &ModelAScaleNode, &EgoRootMatrix, 1);
  if (form.modelB) {
    Host::ExtraResourceLoadPart(kFreeModelB, 1);
    Host::ExtraResourceLoad(kFreeModelB);
  }
}

// The member's main program in the second list and its camera program in
// the first, both at their start.
void ProgramsSpawn(const FreeModelStageMember& m, const FreeModelStartForm& form) {
  FreeModelMainBlock& main = FreeModelMain;
  EgoTaskInsert(&EgoSecondTaskList, &main.item, m.mainProgram, &main);
  main.step = 0;
  main.secondsA = 0.0f;
  main.secondsB = 0.0f;
  main.atSoundWait = 0;
  FreeModelCameraBlock& camera = FreeModelCamera;
  EgoTaskInsert(&EgoFirstTaskList, &camera.item, m.cameraProgram);
  CameraProgramStep = form.cameraStep;
  camera.seconds = 0.0f;
  camera.frameCounter = 0;
}

}  // namespace

int FreeModelStart(EffectHandle handle) {
  const FreeModelStageMember& m = FreeModelStageThisMember;
  const FreeModelStartForm& form = *m.start;
  EgoEffectSetup(handle);
  PackagesLoad(m, form);
  RuntimeReset();
  CasterNodesBuild();
  const bool target = FreeModelHasTarget();
  TargetNodesBuild(target);
  ModelNodesBuild(form);

  Host::CameraTakeControl(1);
  Host::SceneSetCapture(1, 0, 0, 0);
  if (form.targetNode && target) {
    TargetChrNode.cls = &EgoChrClass;
    EgoChrInit({&TargetChrNode, &SceneRoot, static_cast<int32_t>(EgoTargetIds[0]), 0});
  }
  ProgramsSpawn(m, form);
  return 0;
}

bool FreeModelHasTarget() { return !FreeModelStageThisMember.start->targetNode || EgoTargetCount > 0; }

int FreeModelEnd() {
  Host::SceneSetCapture(0, 0, 0, 0);
  Host::ActorRestore(ModelA);
  Host::ExtraResourceRelease(kFreeModelA, 0);
  Host::ExtraResourceReleasePart(kFreeModelA, 1);
  if (FreeModelStageThisMember.start->modelB) {
    Host::ActorRestore(ModelB[0]);
    Host::ActorRestore(ModelB[1]);
    Host::ExtraResourceRelease(kFreeModelB, 0);
    Host::ExtraResourceReleasePart(kFreeModelB, 1);
  }
  Host::ActorAttachMatrix(CasterActor, nullptr);
  if (FreeModelHasTarget()) Host::ActorAttachMatrix(TargetActor, nullptr);
  Host::CaptureRelease(EgoCasterId);
  Host::CharacterSetState(EgoCasterId, 0);
  return 0;
}
