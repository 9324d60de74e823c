// Effect 0159: the caster drawn by a matrix of its own plays motion 152; a
// particle program and a sound start at its bone 0, it fades out and slides
// forward 5 units per frame along its facing of the first frame until the
// motion has finished; then it is hidden and handed back with battle state 2.
#include "effects/families/ego_member.h"
#include "ego/ego.h"

namespace {

constexpr int32_t kMotion = 152;
constexpr int32_t kBone = 0;
constexpr float kSlidePerFrame = 5.0f;
constexpr int32_t kReleaseState = 2;

// --- Package: 6 + 6 items of kinds 2 and 3, one sound and the program set.
EGO_SINGLE_RESOURCES(159, PackageCounts({{2, 6}, {3, 6}, {6, 1}}), 1, 0x100000);

using MainTask = EgoStepTask;
constinit MainTask Main = {};
constinit EgoChr Caster = {};
constinit EgoVec Position = {};
constinit EgoIVec Facing = {};
constinit EgoStdMat BaseMatrix = {};  // the caster's place and facing at the first frame
constinit EgoVec Slide = {};
constinit EgoVec Size = {};
constinit EgoStdMat CasterMatrix = {};
constinit EgoVec BonePoint = {};
constinit EgoVec UnitScale = {};
constinit EgoStdMat BoneMatrix = {};
constinit EgoNdPart Particle = {};
constinit EgoSe Sound = {};

// The caster on a matrix of its own in the frame of its first place and
// facing, on motion 152.
void AttachCaster() {
  Caster.cls = &EgoChrClass;
  EgoChrInit({&Caster, &SceneRoot, EgoCasterId, 0});
  void* actor = Caster.object;
  EgoVecInit(&Position, &SceneRoot);
  Host::ActorGetPosition(actor, &Position.value.x, &Position.value.y, &Position.value.z);
  Position.value.y = Host::ActorGetHeightY(actor);
  Position.value.w = 1.0f;
  EgoIVecInit(&Facing, &SceneRoot);
  Facing.value = EgoIVec4{0, EgoChrFacingAngle(&Caster), 0, 0};
  EgoStdMatInit({&BaseMatrix, &SceneRoot, &EgoRootMatrix, &Position, &Facing, &EgoRootScale});
  EgoEvalContext c = {&BaseMatrix, 0, EgoFrameStamp, {0, 0}};
  EgoStdMatEvaluate(&c);
  EgoVecCreate(&Slide, Vec4{0.0f, 0.0f, 0.0f, 1.0f});
  EgoScaleCreate(&Size, Host::ActorGetScale(Host::CharacterGetActor(EgoCasterId)) * 0.001f);
  EgoStdMatInit({&CasterMatrix, &SceneRoot, &BaseMatrix, &Slide, &EgoRootRotation, &Size});
  EgoChrAttachMatrix(&Caster, &CasterMatrix);
  Host::CharacterStartMotion(EgoCasterId, kMotion);
}

// Program 0 and sound 0 at bone 0, a little raised.
void AtTheBone() {
  EgoVecInit(&BonePoint, &SceneRoot);
  Host::ActorGetBonePosition(Caster.object, kBone, nullptr, &BonePoint.value);
  BonePoint.value.y -= 0.2f;
  BonePoint.value.w = 1.0f;
  EgoScaleCreate(&UnitScale, 1.0f);
  EgoStdMatCreate(&BoneMatrix, &EgoRootMatrix, &BonePoint, &EgoRootRotation, &UnitScale);
  BoneMatrix.order = 1;
  EgoNdPartCreate(&Particle, &BoneMatrix);
  EgoSeCreate(&Sound, &BoneMatrix, 0);
  EgoSeStartNow(&Sound);
}

void FadeOut(MainTask&) { EgoChrShowAndApply({&Caster, 0.0f, 8}); }

bool CasterMotionDone(MainTask&) { return Host::CharacterMotionDone(EgoCasterId) != 0; }

// Hidden and handed back with its end state.
void HandBackCaster(MainTask&) {
  Host::ActorReleaseRecord(Caster.object);
  Caster.endState = kReleaseState;
  EgoChrHide(&Caster);
  EgoChrHandBack(&Caster);
}

using Then = EgoStepThen;
constexpr EgoStep<MainTask> kMainSteps[] = {
    {.step = 0, .next = 10, .then = Then::SameCall},
    {.step = 10, .run = EgoStepDo<AttachCaster>, .restart = true, .next = 11},
    {.step = 11, .calls = 15, .run = EgoStepDo<AtTheBone>, .restart = true, .next = 12},
    {.step = 12, .calls = 5, .run = FadeOut, .next = 13, .then = Then::SameCall},
    {.step = 13,
     .each = [](MainTask&) { Slide.value.z += kSlidePerFrame; },
     .ready = CasterMotionDone,
     .next = EgoProgramEnd},
    {.step = EgoProgramEnd, .run = HandBackCaster, .then = Then::Finish},
};

}  // namespace

void Spell0159Program(EgoTaskContext*) {
  if (EgoStepsRun<kMainSteps>(Main)) EgoTaskUnlink(&Main);
}

namespace {
constexpr EgoStartForm kStart = EGO_SINGLE_FORM(&Main, &Spell0159Program, 1);  // the clock
}  // namespace

EGO_SINGLE_OVERLAY(kStart, EgoGateForm::StateWait, 0);
