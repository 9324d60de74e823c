// Effect 0379 on the first target: a large particle program turned with the
// caster's facing at the target's second position while the background
// darkens and the target plays motion 64; then motion 24; then motion 25
// with a second particle program at the target's body height, sized by the
// caster's scale, while the background comes back; the target fades out and
// is hidden. The target is left as the effect leaves it.
#include "effects/families/ego_member.h"
#include "ego/ego.h"

namespace {

constexpr int32_t kFirstMotion = 64;
constexpr int32_t kSecondMotion = 24;
constexpr int32_t kThirdMotion = 25;
constexpr int32_t kHalfTurn = 0x8000;

// --- Package: two particle programs and two sounds.
EGO_SINGLE_RESOURCES(379, PackageCounts({{2, 2}, {3, 2}, {6, 2}}), 2, 0x200000);

using MainTask = EgoStepTask;
constinit MainTask Main = {};
constinit ego_member::Targets Group = {};
constinit EgoChrAng CasterFacing = {};
constinit EgoChrScl CasterScale = {};
constinit EgoVec Point1 = {};
constinit EgoVec Scale1 = {};
constinit EgoStdMat Frame1 = {};
constinit EgoNdPart Particle1 = {};
constinit EgoSe Sound0 = {};
constinit EgoChrPos2 Point2 = {};
constinit EgoMulVec Scale2 = {};
constinit EgoStdMat Frame2 = {};
constinit EgoNdPart Particle2 = {};
constinit EgoSe Sound1 = {};

EgoChr& Target() { return Group.Record(0); }

bool TargetMotionDone(MainTask&) { return Host::CharacterMotionDone(Target().character) != 0; }

// Step 0: the group, the caster's facing (half a turn round) and scale, the background.
void Sources() {
  ego_member::TargetsInit(&Group, &SceneRoot, EgoEffectHandle, 0, 1);
  EgoChrAngInit(&CasterFacing);
  CasterFacing.character = static_cast<uint8_t>(EgoCasterId);
  CasterFacing.offset = kHalfTurn;
  EgoChrSclInit(&CasterScale);
  CasterScale.character = static_cast<uint8_t>(EgoCasterId);
  EgoBgValStatic.cls = &EgoBgValClass;
  EgoBgValInit({&EgoBgValStatic, &ScreenRoot});
}

// Step 10: program 0 and sound 0 at the target's second position, motion 64, the dim.
void FirstParticle() {
  EgoVecInit(&Point1, &SceneRoot);
  Host::CharacterGetAltPosition(Target().character, &Point1.value);
  EgoScaleCreate(&Scale1, 2.3f);
  EgoStdMatCreate(&Frame1, &EgoRootMatrix, &Point1, &CasterFacing, &Scale1);
  Frame1.order = 1;
  EgoNdPartCreate(&Particle1, &Frame1, 0);
  Host::CharacterStartMotion(Target().character, kFirstMotion);
  EgoSeCreate(&Sound0, &Frame1, 0);
  EgoSeStartNow(&Sound0);
  ego_member::SetBackgroundTargets(0.1f);
  EgoBgValFade(0.07f);
}

// Step 21: program 1 and sound 1 following the target's body height, motion 25, the restore.
void SecondParticle() {
  Point2.cls = &EgoChrPos2Class;
  EgoChrPos2Init({&Point2, &SceneRoot, &Target()});
  Point2.mode = kEgoChrPos2Height;
  Point2.offset[1] = -0.1f;
  EgoMulVecInit(&Scale2, &CasterScale);
  Scale2.factor.y = 1.2f;
  Scale2.factor.w = 0.1f;
  EgoStdMatCreate(&Frame2, &EgoRootMatrix, &Point2, &EgoRootRotation, &Scale2);
  Frame2.order = 1;
  EgoNdPartCreate(&Particle2, &Frame2, 1);
  Host::CharacterStartMotion(Target().character, kThirdMotion);
  EgoSeCreate(&Sound1, &Frame2, 1);
  EgoSeStartNow(&Sound1);
  ego_member::SetBackgroundTargets(1.0f);
  EgoBgValFadeOut(0.02f, 1.0f);
}

void FadeOutTarget(MainTask&) { EgoChrShowAndApply({&Target(), 0.0f, 20}); }

using Then = EgoStepThen;
constexpr EgoStep<MainTask> kMainSteps[] = {
    {.step = 0, .run = EgoStepDo<Sources>, .next = 10},
    {.step = 10, .run = EgoStepDo<FirstParticle>, .next = 11},
    {.step = 11, .ready = TargetMotionDone, .next = 20, .then = Then::SameCall},
    {.step = 20, .run = [](MainTask&) { Host::CharacterStartMotion(Target().character, kSecondMotion); }, .next = 21},
    {.step = 21, .ready = TargetMotionDone, .run = EgoStepDo<SecondParticle>, .restart = true, .next = 22},
    {.step = 22, .calls = 30, .run = FadeOutTarget, .restart = true, .next = 23},
    {.step = 23, .calls = 30, .next = EgoProgramEnd, .then = Then::SameCall},
    {.step = EgoProgramEnd, .then = Then::Finish},
};

}  // namespace

void Spell0379Program(EgoTaskContext*) {
  MainTask& m = Main;
  // Without a target there is nothing to play on.
  if (m.step == 0 && EgoTargetCount <= 0) {
    EgoTaskUnlink(&m);
    return;
  }
  if (EgoStepsRun<kMainSteps>(m)) EgoTaskUnlink(&m);
}

namespace {
constexpr EgoStartForm kStart = EGO_SINGLE_FORM(&Main, &Spell0379Program, 1);  // the clock
}  // namespace

EGO_SINGLE_OVERLAY(kStart, EgoGateForm::StateWait, 0);
