// Effect 0483: a data hand-over and three host-signalled phases. At start
// it takes a 1 MB work area and hands its whole package block to the host
// with it; the program set is bound on the first drawn frame after loading,
// with the work area's first half as the manager's buffer. Each frame the
// host says which phase plays (signal 2: C, else 1: B, else 0: A); each
// phase has its own counter and records around the host's actor 20. The
// end is reported when phase C has run 140 frames.
#include "effects/families/self_contained/self_contained.h"
#include "effects/families/timed_table/timed_resources.h"
#include "frame/host_table.h"
#include "fxlib/effect.h"
#include "fxlib/ppp_instances.h"

namespace {

constexpr uint32_t kPackageBytes = 179792;
constexpr auto kTable =
    MakePppTable(ppp::pppAccele, ppp::pppMove, ppp::pppPoint, ppp::pppMatrixXYZ, ppp::pppDrawShape);
constexpr program_set::Plan kPlan = program_set::PlanOf(kTable, 5, nullptr);
// The package is the whole block handed over: its head and entry areas, the
// description of its program set, and host data up to the block's size.
constexpr PackageComposition WholeBlock(PackageComposition c) {
  c.host_bytes = kPackageBytes - PackageAreasEnd(c);
  return c;
}
constexpr PackageComposition kItems =
    WholeBlock(program_set::WithProgramSets(PackageCounts({{2, 4}, {3, 4}}), &kPlan, 1));
static_assert(PackageSize(kItems) == kPackageBytes);
constinit auto Table = FULL_PPP_TABLE(kTable);
constinit ResourcePackageImage<kPackageBytes> PackageBlock =
    program_set::BuildPackage<kPackageBytes>(kItems, &kPlan, 1);

constexpr int32_t kWorkAreaSize = 0x100000;
constexpr int32_t kManagerSize = 0x80000;
constexpr int32_t kStepOffset = 0x80400;
constexpr int32_t kHostActor = 20;
constexpr int32_t kEndCount = 140;

enum Rec { kA1, kA2, kB1, kC1, kC2, kC3, kRecs };

constinit uint8_t* WorkArea = nullptr;
constinit void* Actor20 = nullptr;
constinit int32_t DrawCount = 0;
constinit int32_t FlagA = 0, FlagB = 0, FlagC = 0;
constinit int32_t CountA = 0, CountB = 0, CountC = 0;
constinit PppHostInstance Records[kRecs] = {};
constinit uint8_t Held[kRecs] = {};
constexpr SoloHeldRecords kAll = {Records, Held, kRecs};

int32_t Spell0483InstanceStep(PppHostInstance* record) {
  PppMakeCurrent(&EffectPppManager);
  HostLock lock;
  return Host::PppInstanceStep(record, kSoloStepParam);
}
void Spell0483WorldViewUpdate() { Host::MatMultiply(WorldViewMatrix, ViewMatrix, WorldMatrix); }
void Spell0483WorldViewCopy() { Host::MatCopy(CurrentWorldViewMatrix, WorldViewMatrix); }
Vec4 Spell0483BonePosition(int32_t bone) {
  Vec4 out = {};
  if (Actor20 != nullptr) Host::ActorGetBonePosition(Actor20, bone, nullptr, &out);
  return out;
}

// The lock is 1 during the step and 0 after it, whatever it was before.
void RecordStep(PppHostInstance& r) {
  if (r.hostState.active == 0) return;
  Host::ObjectLoadWorldMatrix(&r);
  Spell0483WorldViewUpdate();
  Spell0483WorldViewCopy();
  *LockFlag = 1;
  if (Spell0483InstanceStep(&r) != 0) r.hostState.active = 0;
  *LockFlag = 0;
}

// A program started in record k with rotation (0, ry, 0), the scale in x, y
// and z and the position's w 1.0.
void Start(Rec k, int32_t program, int32_t ry, float scale) {
  PppHostInstance& r = Records[k];
  SoloStart(&r, program);
  r.hostState.active = 1;
  r.rotation[0] = 0, r.rotation[1] = ry, r.rotation[2] = 0, r.rotation[3] = 1;
  r.scale = Vec4{scale, scale, scale, 1.0f};
  r.position.w = 1.0f;
  Held[k] = 1;
}

// A record released only when a program was started in it (and not yet released).
void Release(Rec k) {
  if (Held[k] == 0) return;
  SoloRelease(&Records[k]);
  Held[k] = 0;
  Records[k].hostState.active = 0;
}

void Spell0483BoneRecordStep(Rec k, int32_t bone, float dx) {
  PppHostInstance& r = Records[k];
  if (r.hostState.active == 0) return;
  r.scale = Vec4{0.25f, 0.25f, 0.25f, 1.0f};
  r.rotation[0] = r.rotation[1] = r.rotation[2] = 0;
  const Vec4 p = Spell0483BonePosition(bone);
  r.position = Vec4{p.x - dx, p.y - 4.0f, p.z - 6.0f, p.w};
  RecordStep(r);
}

void PhaseA() {
  if (CountA <= 80) {
    if (CountA == 0 && FlagA == 0) {
      float x = 0.0f, y = 0.0f, z = 0.0f;
      if (Actor20 != nullptr) Host::ActorGetPosition(Actor20, &x, &y, &z);
      Start(kA1, 2, 0, 0.08f);
      Start(kA2, 3, 16384, 0.078f);
      FlagA = 1;
      Records[kA2].position = Vec4{x + 30.7160f, y - 10.9254f, z - 16.4287f, 1.0f};
    }
    if (Records[kA1].hostState.active != 0) {
      const Vec4 b = Spell0483BonePosition(14);
      Records[kA1].position = Vec4{b.x - 1.0f, b.y - 3.0f, b.z - 2.0f, 1.0f};
      RecordStep(Records[kA1]);
    }
    if (CountA >= 60) RecordStep(Records[kA2]);
  }
  if (SoloUnpaused()) ++CountA;
}

void PhaseB() {
  if (CountB == 0 && FlagB == 0) {
    Release(kA1);
    Release(kA2);
    const Vec4 t = Spell0483BonePosition(21);
    Start(kB1, 1, -8192, 2.0f / 15.0f);
    FlagB = 1;
    Records[kB1].position = Vec4{t.x - 6.0f, t.y, t.z - 2.0f, 1.0f};
  }
  if (CountB >= 10) RecordStep(Records[kB1]);
  if (SoloUnpaused()) ++CountB;
}

void PhaseC() {
  if (CountC == 0 && FlagC == 0) {
    // Phase B's record, and phase A's when the host went from A straight to C.
    Release(kA1);
    Release(kA2);
    Release(kB1);
    Start(kC1, 0, 0, 0.1f);
    SoloStart(&Records[kC2], 4);
    Records[kC2].hostState.active = 1;
    Records[kC2].position.w = 1.0f;
    Held[kC2] = 1;
    SoloStart(&Records[kC3], 4);
    Records[kC3].hostState.active = 1;
    Records[kC3].position.w = 1.0f;
    Held[kC3] = 1;
    FlagC = 1;
  }
  if (Records[kC1].hostState.active != 0) {
    const Vec4 a = Spell0483BonePosition(52), b = Spell0483BonePosition(58);
    PppHostInstance& r = Records[kC1];
    r.position.x = (a.x + b.x) * 0.5f;
    r.position.y = (a.y + b.y) * 0.5f;
    r.position.z = (a.z + b.z) * 0.5f;
    RecordStep(r);
  }
  if (CountC >= 58) {
    Spell0483BoneRecordStep(kC2, 12, -2.0f);
    Spell0483BoneRecordStep(kC3, 8, 2.0f);
  }
  if (SoloUnpaused()) ++CountC;
}

int Spell0483Start(EffectHandle handle) {
  SoloHandle = handle;
  for (int32_t& l : SoloLatch) l = 0;
  WorkArea = static_cast<uint8_t*>(Host::WorkAreaAlloc(kWorkAreaSize, 16));
  Host::DataBlockLoad(WorkArea, &PackageBlock, kPackageBytes);
  Host::ActorTableUpdate();
  Actor20 = Host::ActorLookup(kHostActor);
  void* package = &PackageBlock;
  Host::ResourcePackagePrepare(package);
  Host::ResourceLoadRange(package, 0, 1000, kSoloGroup);
  Host::ResourceRegisterRange(package, 0, 1000, kSoloGroup);
  SoloProgramSetTake(package);
  FlagC = FlagB = FlagA = 0;
  CountC = CountB = CountA = 0;
  DrawCount = 0;
  for (int32_t k = 0; k < kRecs; ++k) {
    Records[k].hostState.active = 0;
    Held[k] = 0;
  }
  return 0;
}

int Spell0483Calc() {
  SoloLoadWait(0);
  return 0;
}

int Spell0483Draw() {
  if (!SoloLoaded()) return 0;
  // Without a work area there is nothing to bind the programs to or step.
  if (WorkArea == nullptr) return 0;
  if (DrawCount == 0) SoloProgramsBind(Table.entry, WorkArea, kManagerSize);
  SoloPauseFlagSet();
  Host::CameraGetProjectionMatrix(ProjectionMatrix);
  Host::CameraGetViewMatrix(ViewMatrix);
  *PppStepState = static_cast<int32_t>(reinterpret_cast<uintptr_t>(WorkArea + kStepOffset));
  if (Host::EffectSignalTest(2) != 0) {
    PhaseC();
  } else if (Host::EffectSignalTest(1) != 0) {
    PhaseB();
  } else if (Host::EffectSignalTest(0) != 0) {
    PhaseA();
  }
  if (CountC == kEndCount) Host::EffectReportFinished(SoloHandle);
  ++DrawCount;
  return 0;
}

int Spell0483End() {
  // Every record that holds a program (phase C's, and those of earlier
  // phases when the host ends the effect before C).
  SoloReleaseHeld(kAll);
  Host::WorkAreaFree(WorkArea);
  WorkArea = nullptr;
  return 0;
}

}  // namespace

constinit EffectDescription ThisEffect = {&PackageBlock, Table.entry, nullptr, kManagerSize};

EFFECT_OVERLAY_TABLE(MakeOverlayTable(kSoloGroupWithEndNoBlock,
                                      {.start = &Spell0483Start,
                                       .end = &Spell0483End,
                                       .calc = &Spell0483Calc,
                                       .draw = &Spell0483Draw},
                                      nullptr));
