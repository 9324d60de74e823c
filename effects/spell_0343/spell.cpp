// Effect 0343 on the caster alone: a repeating motion with a particle at its
// bone 1; after a long wait a second motion, three more package items loaded
// and a second particle at bone 1 once they are in; the caster glides 30
// units along y, a third particle starts at its body height, the background
// comes back and the caster fades out.
#include "effects/families/ego_member.h"
#include "ego/ego.h"
#include "ego/ego_model.h"

void Spell0343Program(EgoTaskContext* c);
void Spell0343BonePoint(Vec4* out);
void Spell0343MoveBy(Vec4* offset, float rate);

namespace {

constexpr int32_t kBone = 1;
constexpr int32_t kRepeatedMotion = 73;
constexpr int32_t kSecondMotion = 74;
constexpr int32_t kLateFirst = 8;  // the items loaded after the start
constexpr int32_t kLateLast = 10;

// --- Package: items 0 to 10, programs 0 to 2 and three sounds.
EGO_SINGLE_RESOURCES(343, PackageCounts({{2, 4}, {3, 3}, {6, 3}}), 3, 0x100000);

struct MainTask : EgoStepTask {
  int32_t total;  // +1 at the end of every call
};
constinit MainTask Main = {};
constinit EgoChr Caster = {};
constinit EgoVec Points[3] = {};
constinit EgoVec Scales[3] = {};
constinit EgoStdMat Frames[3] = {};
constinit EgoNdPart Particles[3] = {};
constinit EgoSe Sounds[3] = {};

constexpr int32_t kPrograms3[3] = {1, 0, 2};
constexpr float kScaleW[3] = {0.26f, 0.25f, 0.35f};

// Particle k (program 1, 0 or 2) and sound k on frame k at point k, whose
// value the caller has read.
void Burst(int32_t k) {
  Points[k].value.w = 1.0f;
  EgoScaleCreate(&Scales[k], kScaleW[k]);
  EgoStdMatCreate(&Frames[k], &EgoRootMatrix, &Points[k], &EgoRootRotation, &Scales[k]);
  Frames[k].order = 1;
  EgoNdPartCreate(&Particles[k], &Frames[k], kPrograms3[k]);
  EgoSeCreate(&Sounds[k], &Frames[k], k);
  EgoSeStartNow(&Sounds[k]);
}

void AtTheBone(int32_t k) {
  EgoVecInit(&Points[k], &SceneRoot);
  Spell0343BonePoint(&Points[k].value);
  Burst(k);
}

}  // namespace

void Spell0343BonePoint(Vec4* out) { Host::ActorGetBonePosition(Caster.object, kBone, nullptr, out); }

// An eased move of the caster by an offset from where it stands (battle
// characters only).
void Spell0343MoveBy(Vec4* offset, float rate) {
  EgoChr& n = Caster;
  if (n.flags & kEgoChrModel) return;
  Host::CharacterGetPosition(n.character, &n.start);
  offset->w = 0.0f;
  Host::VecAdd(&n.end, &n.start, offset);
  n.flags = static_cast<uint16_t>(n.flags | kEgoChrEasing);
  n.easeRate = rate;
}

namespace {

void Setup(MainTask&) {
  Caster.cls = &EgoChrClass;
  EgoChrInit({&Caster, &SceneRoot, EgoCasterId, 0});
  EgoBgValStatic.cls = &EgoBgValClass;
  EgoBgValInit({&EgoBgValStatic, &ScreenRoot});
  EgoChrStartMotionOn<&Caster, kRepeatedMotion, kEgoChrMotionLooping>();
}

void Dim(MainTask&) {
  ego_member::SetBackgroundTargets(0.5f);
  EgoBgValFade(0.02f);
  AtTheBone(0);
}

void SecondMotion(MainTask&) {
  Host::CharacterStartMotion(EgoCasterId, kSecondMotion);
  Host::ResourceLoadRange(EgoPackage, kLateFirst, kLateLast, 2);
}

void Glide(MainTask&) {
  Vec4 glide = {0.0f, 30.0f, 0.0f, 0.0f};
  Spell0343MoveBy(&glide, 0.02f);
}

void AtTheBodyHeight(MainTask&) {
  EgoVecInit(&Points[2], &SceneRoot);
  EgoModelPositionOf(Caster.object, &Points[2].value);
  Points[2].value.y -= 4.0f;
  Burst(2);
}

void Brighten(MainTask&) {
  ego_member::SetBackgroundTargets(1.0f);
  EgoBgValFadeOut(0.01f, 1.0f);
}

void FadeOut(MainTask&) { EgoChrShowAndApply({&Caster, 0.0f, 30}); }

// Whether the call count has reached N.
template <int32_t N>
bool After(MainTask& m) {
  return m.total >= N;
}

using Then = EgoStepThen;
constexpr EgoStep<MainTask> kMainSteps[] = {
    {.step = 0, .run = Setup, .next = 10},
    {.step = 10, .run = Dim, .restart = true, .next = 30},
    {.step = 30, .calls = 170, .run = SecondMotion, .restart = true, .next = 60},
    {.step = 60,
     .ready = [](MainTask&) { return Host::ResourceGroupBusy2(2) == 0; },
     .run = [](MainTask&) { AtTheBone(1); },
     .restart = true,
     .next = 50},
    {.step = 50, .ready = After<280>, .run = Glide, .restart = true, .next = 51},
    {.step = 51, .ready = After<330>, .run = AtTheBodyHeight, .restart = true, .next = 52},
    {.step = 52, .calls = 90, .run = Brighten, .next = 53},  // the clock runs on
    {.step = 53, .calls = 120, .run = FadeOut, .restart = true, .next = EgoProgramEnd},
    {.step = EgoProgramEnd, .calls = 30, .run = [](MainTask&) { EgoChrHandBack(&Caster); }, .then = Then::Finish},
};

}  // namespace

void Spell0343Program(EgoTaskContext*) {
  if (EgoStepsRun<kMainSteps>(Main)) EgoTaskUnlink(&Main);
}

namespace {
constexpr EgoStartForm kStart = [] {
  EgoStartForm f = EGO_SINGLE_FORM(&Main, &Spell0343Program, 2);  // the call count and the clock
  f.loadLast = 7;           // items 8 to 10 come later
  return f;
}();
}  // namespace

EGO_SINGLE_OVERLAY(kStart, EgoGateForm::NoWait, 0);
