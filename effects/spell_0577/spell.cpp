// Effect 0577's start, end and frame routines and the static objects the
// start builds.
#include "effects/spell_0577/spell0577.h"
#include "frame/host_table.h"
#include "frame/info_block.h"
#include "frame/overlay.h"
#include "frame/program_set.h"
#include "frame/resource_package.h"

namespace {

// Programs 0 to 12. Every program ends by itself: the effect waits for 0, 4
// and 5, and 6 and 8 are never removed. The glow's 3 outlasts its pause, and
// the model's 1, 2, 10 and 11 are still running when the model removes them.
constexpr uint32_t kProgramCount = 13;
constexpr uint16_t kLifetimes[kProgramCount] = {40, 200, 200, 200, 70, 80, 60, 60, 90, 60, 120, 90, 50};
constexpr auto kPrograms =
    MakePppTable(ppp::pppAccele, ppp::pppAngAccele, ppp::pppColAccele, ppp::pppMove, ppp::pppAngMove,
                 ppp::pppColMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale, ppp::pppColor, ppp::pppRandFV,
                 ppp::pppSMatrix, ppp::pppMatrixXYZ, ppp::pppDrawMatrix, ppp::pppDrawMdl2, ppp::pppDrawShape);
constexpr program_set::Plan kSets[] = {program_set::PlanOf(kPrograms, kProgramCount, kLifetimes)};
constexpr PackageComposition kFirstItems =
    program_set::WithProgramSets(PackageCounts({{2, 2}, {3, 2}}), kSets, 1);

constinit auto Programs = FULL_PPP_TABLE(kPrograms);
constinit ResourcePackageImage<PackageSize(kFirstItems)> FirstPackage =
    program_set::BuildPackage<PackageSize(kFirstItems)>(kFirstItems, kSets, 1);
RESOURCE_PACKAGE(SecondPackage, PackageCounts({{2, 26}, {3, 26}, {6, 4}}));
constexpr InfoBlockDesc kInfo = InfoBlockOf(577);
EFFECT_INFO_BLOCK(InfoBlock, kInfo);
constexpr int32_t kWorkSize = 0x100000;
constinit EgoWorkBuffer<kWorkSize> Work = {};

}  // namespace

namespace {

int Spell0577Start(EffectHandle handle) {
  EgoEffectSetup(handle);
  ParticleCursorBase = Work.scratch;
  ParticleCursor = ParticleCursorBase;
  EgoTaskListInit(&EgoFirstTaskList);
  EgoTaskListInit(&EgoSecondTaskList);
  EgoRootInit(&SceneRoot, 1);
  EgoRootInit(&CameraRoot, 1);
  EgoRootInit(&ScreenRoot, 0);
  Spell0577Caster.cls = &EgoChrClass;
  EgoChrInit({&Spell0577Caster, &SceneRoot, EgoCasterId, 0});
  EgoShakeInitWith<kEgoShakeScaled>(&Spell0577Shake, &SceneRoot);
  Spell0577Shake.scale = 0.0f;
  EgdBlur2Init<kEgdBlur2Pulling>(&Spell0577Blur, &EgoRootPosition);
  Spell0577Blur.color = Spell0577Blur.targetColor = Vec4{128.0f, 128.0f, 128.0f, 0.0f};
  Spell0577Blur.scale = Spell0577Blur.targetScale = 1.0f;
  Spell0577FirstPackage = &FirstPackage;
  Spell0577SecondPackage = &SecondPackage;
  EgoPackage = &FirstPackage;
  Host::ResourcePackagePrepare(&FirstPackage);
  Host::ResourcePackagePrepare(&SecondPackage);
  EgoProgramSet = PppBindProgramSet(&FirstPackage, 0, Programs.entry, &EgoPppManager, Work.work, kWorkSize);
  Host::ResourceLoadRange(&SecondPackage, 0, 10, 2);
  Host::ResourceRegisterRange(&SecondPackage, 0, 1000, 2);
  Host::ExtraResourceLoadPart(kSpell0577Model, 1);
  Host::ExtraResourceLoad(kSpell0577Model);
  // A new run waits for its resources again.
  EgoLoadCount = 0;
  Spell0577CameraBlock& cam = Spell0577Camera;
  EgoTaskInsert(&EgoSecondTaskList, &cam, &Spell0577CameraProgram, &cam);
  cam.step = 0;
  Spell0577MainBlock& m = Spell0577Main;
  EgoTaskInsert(&EgoSecondTaskList, &m, &Spell0577MainProgram, &m);
  m.step = 0;
  m.age = 0;
  return 0;
}

int Spell0577End() {
  EgoChrHandBack(&Spell0577Caster);
  EgoNodeDetach(&Spell0577Shake);
  Host::ScreenShakeSet(0.0f, 0.0f);
  Host::ExtraResourceRelease(kSpell0577Model, 0);
  Host::ExtraResourceReleasePart(kSpell0577Model, 1);
  return 0;
}

// The gate requests with mode 0 and does not wait for the load state; from
// then on the stamp advances here and again in the draw routine.
int Spell0577UpdateRoutine() {
  if (!EgoLoadGateStep(EgoGateForm::NoWait)) return 0;
  Host::EffectFrameBegin();
  ++EgoFrameStamp;
  EgoTaskListRun(&EgoFirstTaskList);
  EgoRootEvaluate(&CameraRoot);
  return 0;
}

int Spell0577DrawRoutine() {
  if (EgoLoadCount < 4) return 0;
  ++EgoFrameStamp;
  *CurrentPppManager = &EgoPppManager;
  ParticleCursor = ParticleCursorBase;
  EgoFrameHostState();
  EgoTaskListRun(&EgoSecondTaskList);
  EgoEvalContext c = {&EgoRootMatrix, 0, EgoFrameStamp, {0, 0}};
  EgoStdMatEvaluate(&c);
  EgoRootEvaluate(&SceneRoot);
  EgoRootEvaluate(&ScreenRoot);
  if (EgoFirstTaskList.Empty() && EgoSecondTaskList.Empty() && ScreenRoot.childCount == 0)
    Host::EffectReportFinished(EgoEffectHandle);
  return 0;
}

}  // namespace

EFFECT_OVERLAY_TABLE(MakeOverlayTable(OverlayGroup::G6,
                                      {.start = &Spell0577Start, .end = &Spell0577End,
                                       .calc = &Spell0577UpdateRoutine, .draw = &Spell0577DrawRoutine},
                                      &InfoBlock));
