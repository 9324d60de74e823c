// Effect 0295: battle character 20 plays motions 176 to 181 toward the first
// target while the host spawns effect objects on it twice; a glow with two
// sounds runs at point 13 of its actor and stays where that point was when
// motion 177 finished; a second particle program starts at the first target
// with the hit on every target; character 20's state is handed back at the
// end. The program keeps its waits in seconds.
#include "effects/families/ego_member.h"
#include "ego/ego.h"

namespace {

constexpr int32_t kActor = 20;  // the character that acts
constexpr float kCallSeconds = 1.0f / 30.0f;
constexpr int32_t kEveryTarget = -5;

// --- Package: two particle programs and two sounds.
EGO_SINGLE_RESOURCES(295, PackageCounts({{2, 2}, {3, 2}, {6, 2}}), 2, 0x100000);

struct MainTask {
  EgoTask item;
  int32_t step;
  float seconds;  // + 1/30 at the start of every call
};
constinit MainTask Main = {};
constinit EgoChrPos TargetPoint = {};
constinit EgoOptpos Point13 = {};
constinit EgoVec GlowScale = {};
constinit EgoStdMat GlowFrame = {};
constinit EgoVec FrozenPoint = {};
constinit EgoVec HitScale = {};
constinit EgoStdMat HitFrame = {};
constinit EgoNdPart Glow = {};
constinit EgoNdPart HitParticle = {};
constinit EgoSe Sounds[2] = {};

// The first target; the caster when the host names none.
int32_t FirstTarget() { return EgoTargetCount > 0 ? static_cast<int32_t>(EgoTargetIds[0]) : EgoCasterId; }

bool ActorMotionDone(MainTask&) { return Host::CharacterMotionDone(kActor) != 0; }
void Motion(int32_t motion) { Host::CharacterStartMotion(kActor, motion); }

void Frame(EgoStdMat* frame, EgoVec* scale, EgoVec* position, const Vec4& size) {
  EgoVecCreate(scale, size);
  EgoStdMatCreate(frame, &EgoRootMatrix, position, &EgoRootRotation, scale);
  frame->order = 1;
}

// Whether S seconds have passed since the timer was last set to 0.
template <float S>
bool After(MainTask& m) {
  return !(m.seconds < S);
}

void Points(MainTask&) {
  EgoChrPosInit(&TargetPoint);
  TargetPoint.character = static_cast<uint8_t>(FirstTarget());
  TargetPoint.option = 1;
  EgoOptposInitWith(&Point13, Host::CharacterGetActor(kActor));
}

// Motion 176 toward the first target, with the first host objects.
void Advance(MainTask&) {
  Motion(176);
  Host::EffectSpawnObject(kActor, 11, FirstTarget(), 0, 30, 64, 16, 70.0f, 1.0f, 0, 0);
  Host::CharacterActToward(kActor, 2, 0, FirstTarget(), 5, 15);
}

template <int32_t M>
void StartMotion(MainTask&) {
  Motion(M);
}

// Motion 177; the timer starts again.
void Motion177(MainTask& m) {
  Motion(177);
  m.seconds = 0.0f;
}

// Motion 180 with the second host objects.
void Motion180(MainTask&) {
  Motion(180);
  Host::EffectSpawnObject(kActor, 1, FirstTarget(), 0, 28, 64, 16, 0.0f, 0.7f, 0, 0);
}

void GlowWithSounds(MainTask& m) {
  Frame(&GlowFrame, &GlowScale, &Point13, Vec4{1.1f, 1.3f, 1.1f, 0.17f});
  EgoNdPartCreate(&Glow, &GlowFrame, 1);
  for (int32_t i = 0; i < 2; ++i) {
    EgoSeCreate(&Sounds[i], &GlowFrame, i);
    EgoSeStartNow(&Sounds[i]);
  }
  m.seconds = 0.0f;
}

// Motion 178; the glow stays where point 13 is now.
void FreezeGlow(MainTask&) {
  Motion(178);
  EgoVecInit(&FrozenPoint, &SceneRoot);
  Host::VecCopy(&FrozenPoint.value, &Point13.value);
  GlowFrame.position = &FrozenPoint;
}

void Hit(MainTask& m) {
  Frame(&HitFrame, &HitScale, &TargetPoint, Vec4{1.0f, 1.0f, 1.0f, 0.16f});
  EgoNdPartCreate(&HitParticle, &HitFrame, 0);
  Host::BattleHit(EgoCasterId, kEveryTarget, 0);
  m.seconds = 0.0f;
}

// Every step goes on at once in the same call.
using Then = EgoStepThen;
constexpr auto kOn = Then::SameCall;
constexpr EgoStep<MainTask> kMainSteps[] = {
    {.step = 0, .run = Points, .next = 10, .then = kOn},
    {.step = 10, .run = Advance, .next = 20, .then = kOn},
    {.step = 20, .ready = ActorMotionDone, .run = Motion177, .next = 30, .then = kOn},
    {.step = 30, .ready = After<1.0f>, .run = GlowWithSounds, .next = 40, .then = kOn},
    {.step = 40, .ready = ActorMotionDone, .run = FreezeGlow, .next = 50, .then = kOn},
    {.step = 50, .ready = After<0.4f>, .run = Hit, .next = 51, .then = kOn},
    {.step = 51, .ready = After<1.0f>, .run = StartMotion<179>, .next = 60, .then = kOn},
    {.step = 60, .ready = ActorMotionDone, .run = Motion180, .next = 61, .then = kOn},
    {.step = 61, .ready = ActorMotionDone, .run = StartMotion<181>, .next = 62, .then = kOn},
    {.step = 62, .ready = ActorMotionDone, .next = EgoProgramEnd, .then = kOn},
    {.step = EgoProgramEnd, .run = [](MainTask&) { Host::CharacterSetState(kActor, 0); }, .then = Then::Finish},
};

}  // namespace

void Spell0295MainProgram(EgoTaskContext*) {
  MainTask& m = Main;
  m.seconds += kCallSeconds;
  if (EgoStepsRun<kMainSteps>(m)) EgoTaskUnlink(&m.item);
}

namespace {
constexpr EgoStartForm kStart = EGO_SINGLE_FORM(&Main.item, &Spell0295MainProgram, 1);  // the timer
}  // namespace

EGO_SINGLE_OVERLAY(kStart, EgoGateForm::StateWait, 0);
