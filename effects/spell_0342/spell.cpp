// Effect 0342: one particle program and one sound at the caster's bone 1
// while the caster's colour runs through six tints, 15 frames apart, and is
// set back to normal at frame 90; the caster is handed back at frame 91 and
// the effect ends once the particle program has finished.
#include "effects/families/ego_member.h"
#include "ego/ego.h"

namespace {

constexpr int32_t kBone = 1;
constexpr int32_t kTintFrames = 15;  // each tint's transition, and the time between two

// The colours of steps 30 to 36, in order.
struct Tint {
  float r, g, b;
};
constexpr Tint kTints[] = {
    {1.0f, 0.4f, 0.4f}, {1.0f, 1.0f, 0.4f}, {0.4f, 1.0f, 0.4f}, {0.4f, 1.0f, 1.0f},
    {0.4f, 0.4f, 1.0f}, {1.0f, 0.4f, 1.0f}, {1.0f, 1.0f, 1.0f},
};
constexpr int32_t kFirstTintStep = 30;
constexpr int32_t kTintCount = sizeof(kTints) / sizeof(kTints[0]);

// --- Package: 5 + 5 items of kinds 2 and 3, one sound, the program set and one cue item.
EGO_SINGLE_RESOURCES(342, PackageCounts({{2, 5}, {3, 5}, {6, 1}, {9, 1}}), 1, 0x100000);

struct MainTask : EgoStepTask {
  EgoVec boneScale;
  EgoStdMat boneMatrix;
  EgoNdPart particle;
};
constinit MainTask Main = {};
constinit EgoChr Caster = {};
constinit EgoBonePos BonePoint = {};
constinit EgoSe Sound = {};

void Build(MainTask& m) {
  Caster.cls = &EgoChrClass;
  EgoChrInit({&Caster, &SceneRoot, EgoCasterId, 0});
  EgoBonePosInit({&BonePoint, &SceneRoot, Caster.object, kBone});
  EgoScaleCreate(&m.boneScale, 0.2f);
  EgoStdMatCreate(&m.boneMatrix, &EgoRootMatrix, &BonePoint, &EgoRootRotation, &m.boneScale);
  EgoNdPartCreate(&m.particle, &m.boneMatrix, 0);
  EgoSeCreate(&Sound, &EgoRootMatrix, &BonePoint, 0);
  EgoSeStartNow(&Sound);
}

void SetTint(int32_t index) {
  const Tint& t = kTints[index];
  Host::ActorSetColorScale(Caster.object, t.r, t.g, t.b, kTintFrames);
}

// Tint I, 15 calls after the one before; the caster is handed back after
// the last.
template <int32_t I>
constexpr EgoStep<MainTask> kTintStep = {.step = kFirstTintStep + I,
                                         .calls = kTintFrames,
                                         .run = [](MainTask&) { SetTint(I); },
                                         .restart = true,
                                         .next = I == kTintCount - 1 ? EgoProgramEnd : kFirstTintStep + I + 1};
static_assert(kTintCount == 7, "one step for each tint");

using Then = EgoStepThen;
constexpr EgoStep<MainTask> kMainSteps[] = {
    {.step = 0, .run = Build, .next = kFirstTintStep, .then = Then::SameCall},
    {.step = kFirstTintStep, .run = [](MainTask&) { SetTint(0); }, .restart = true, .next = kFirstTintStep + 1},
    kTintStep<1>,
    kTintStep<2>,
    kTintStep<3>,
    kTintStep<4>,
    kTintStep<5>,
    kTintStep<6>,
    {.step = EgoProgramEnd, .run = [](MainTask&) { EgoChrHandBack(&Caster); }, .then = Then::Finish},
};

}  // namespace

void Spell0342Program(EgoTaskContext*) {
  if (EgoStepsRun<kMainSteps>(Main)) EgoTaskUnlink(&Main);
}

namespace {
constexpr EgoStartForm kStart = EGO_SINGLE_FORM(&Main, &Spell0342Program, 1);  // the clock
}  // namespace

EGO_SINGLE_OVERLAY(kStart, EgoGateForm::StateWait, 0);
