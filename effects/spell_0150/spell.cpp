// Effect 0150: its package and table, its start routine, which builds the
// runtime and the caster's and targets' nodes and places the beam by the
// first target's kind, its end routine and its overlay table.
#include "effects/spell_0150/spell0150.h"
#include "frame/host_table.h"
#include "frame/info_block.h"
#include "frame/overlay.h"
#include "frame/program_set.h"
#include "frame/resource_package.h"

namespace {

constexpr auto kPrograms =
    MakePppTable(ppp::pppAccele, ppp::pppMove, ppp::pppAngMove, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle,
                 ppp::pppScale, ppp::pppColor, ppp::pppRandFV, ppp::pppSMatrix, ppp::pppDrawMatrix,
                 ppp::pppDrawMatrixFront, ppp::pppDrawShape);
// The programs the effect starts: 0 at the hand, 1 and 4 the explosions
// (small and large targets), 3 over the caster; 2 is started by none.
constexpr uint32_t kProgramCount = 5;
constexpr uint16_t kLifetimes[kProgramCount] = {150, 40, 30, 60, 45};
constexpr program_set::Plan kSets[] = {program_set::PlanOf(kPrograms, kProgramCount, kLifetimes)};
// Kind 4: the spark mesh; 5: the three install items; 6: five sounds (the
// fifth is also the sound bank); 9: the particles' frame table.
constexpr PackageComposition kItems = program_set::WithProgramSets(
    PackageCounts({{2, 6}, {3, 6}, {4, 1}, {5, 3}, {6, kSpell0150Sounds}, {9, 1}}), kSets, 1);

constinit auto Programs = FULL_PPP_TABLE(kPrograms);
constinit ResourcePackageImage<PackageSize(kItems)> Package =
    program_set::BuildPackage<PackageSize(kItems)>(kItems, kSets, 1);
constexpr InfoBlockDesc kInfo = InfoBlockOf(150);
EFFECT_INFO_BLOCK(InfoBlock, kInfo);
constexpr int32_t kManagerBytes = 0x80000;
alignas(16) constinit uint8_t ManagerBuffer[kManagerBytes] = {};

// The caster's facing as an angle about y.
int32_t CasterFacing() {
  float yaw = 0.0f;
  Host::CharacterGetYaw(EgoCasterId, &yaw);
  return EgoFacingFromYaw(yaw);
}

void CasterNodes() {
  Host::CharacterGetPosition(EgoCasterId, &CasterPosition);
  CasterPosition.w = 1.0f;
  EgoVecCreate(&CasterTopNode, Vec4{CasterPosition.x, EgoCasterHeight, CasterPosition.z, 1.0f});
  CasterActor = Host::CharacterGetActor(EgoCasterId);
  EgoVecInit(&TargetsCentreNode, &SceneRoot);
  TargetsCentre<&CasterPosition>(&TargetsCentreNode.value.x);
  EgoIVecInit(&CasterYawNode, &SceneRoot);
  CasterYawNode.value = EgoIVec4{0, CasterFacing(), 0, 0};
  EgoVecInit(&CasterActorPosNode, &SceneRoot);
  Vec4& p = CasterActorPosNode.value;
  Host::ActorGetPosition(CasterActor, &p.x, &p.y, &p.z);
  p.w = 1.0f;
  EgoVecCreate(&CasterActorScaleNode, Vec4{Host::ActorGetScaleX(CasterActor), Host::ActorGetScaleY(CasterActor),
                                           Host::ActorGetScaleZ(CasterActor), Host::ActorGetScale(CasterActor)});
  EgoChrMatInit({&CasterActorMatNode, &SceneRoot, &EgoRootMatrix, &CasterActorPosNode, &CasterYawNode,
                 &CasterActorScaleNode});
  CasterActorMatNode.order = 1;
  EgoEvalContext c = {&CasterActorMatNode, 0, EgoFrameStamp, {0, 0}};
  EgoChrMatEvaluate(&c);
  EgoBoneMatInit(&CasterBoneMatNode);
  CasterBoneMatNode.actor = CasterActor;
  CasterBoneMatNode.bone = 16;
  EgoRtPos2Init(&CasterHandNode, &SceneRoot, &CasterBoneMatNode);
  CasterHandNode.offset = Vec4{-0.3f, -0.2f, 0.0f, 1.0f};
}

// Where the beam starts and the way its origin slides across the targets.
void Placement() {
  Vec4 l;
  Host::VecNormalize(&l, &TargetsOffset);
  const Vec4 side = {l.z, l.y, -l.x, 0.0f};
  const int32_t first = static_cast<int32_t>(EgoTargetIds[0]);
  Spell0150TargetKind = Host::CharacterGetKind(first);
  const int32_t index = Spell0150TargetKind == 4209 ? Host::CharacterGetTableIndex(first) : 0;
  const Spell0150Placement at = Spell0150PlacementOf(Spell0150TargetKind, index);
  Spell0150Mode = at.mode;
  TargetsCentreNode.value.y -= at.lower;
  const Vec4& c = TargetsCentreNode.value;
  const float h = EgoCasterHeight;
  BeamStart = Vec4{c.x + side.x * at.k1, c.y + h, c.z + side.z * at.k1, c.w};
  const Vec4 end = {c.x - side.x * at.k2, c.y - h, c.z - side.z * at.k2, c.w};
  BeamPath = Vec4{end.x - BeamStart.x, 0.0f, end.z - BeamStart.z, end.w - BeamStart.w};
}

}  // namespace

int Spell0150Start(EffectHandle handle) {
  EgoEffectSetup(handle);
  // Keeps the effect's own class records in its data.
  __asm__ volatile("" : : "r"(Spell0150Classes));
  EgoPackage = &Package;
  ModelWorkArea = Host::WorkAreaAlloc(0x80000, 16);
  ParticleCursorBase = static_cast<uint8_t*>(Host::WorkAreaAlloc(0x48000, 16));
  ParticleCursor = ParticleCursorBase;
  EgoLoadCount = 0;
  EgoTaskListInit(&EgoFirstTaskList);
  EgoTaskListInit(&EgoSecondTaskList);
  EgoRootInit(&SceneRoot, 1);
  EgoRootInit(&CameraRoot, 1);
  EgoRootInit(&ScreenRoot, 0);
  EgoRootInit(&BackgroundRoot, 0);
  CasterNodes();
  const Vec4& c = TargetsCentreNode.value;
  TargetsOffset = Vec4{c.x - CasterPosition.x, c.y - CasterPosition.y, c.z - CasterPosition.z, c.w - CasterPosition.w};
  EgoVecInit(&BeamOriginNode, &SceneRoot);
  Placement();
  Host::ResourcePackagePrepare(&Package);
  EgoProgramSet = PppBindProgramSet(&Package, 0, Programs.entry, &EgoPppManager, ManagerBuffer, kManagerBytes);
  Host::ResourceLoadRange(&Package, 0, 1000, 2);
  Host::ResourceRegisterRange(&Package, 0, 1000, 2);
  Host::SoundBankLoad(Host::ResourceGetItem(&Package, 6, 4), 0, 2);
  Spell0150MainTaskSpawn();
  Spell0150CameraSpawn();
  Host::ActorSetHostDriven(CasterActor, 0);
  return 0;
}

int Spell0150End() {
  Host::ActorSetHostDriven(CasterActor, 1);
  // The camera program drew the caster with a matrix of this effect; the
  // actor lets go of it before the matrix's storage is given up.
  Host::ActorAttachMatrix(CasterActor, nullptr);
  Host::WorkAreaFree(ModelWorkArea);
  Host::WorkAreaFree(ParticleCursorBase);
  ModelWorkArea = nullptr;
  ParticleCursorBase = nullptr;
  return 0;
}

EFFECT_OVERLAY_TABLE(MakeOverlayTable(OverlayGroup::G6,
                                      {.start = &Spell0150Start, .end = &Spell0150End, .calc = &EgoUpdateRoutine<>,
                                       .draw = &EgoDrawRoutine<>},
                                      &InfoBlock));
