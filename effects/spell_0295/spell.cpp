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

bool MotionDone() { return Host::CharacterMotionDone(kActor) != 0; }
void Motion(int32_t motion) { Host::CharacterStartMotion(kActor, motion); }

void Frame(EgoStdMat* frame, EgoVec* scale, EgoVec* position, const Vec4& size) {
  EgoVecInit(scale, &SceneRoot);
  scale->value = size;
  EgoStdMatCreate(frame, &EgoRootMatrix, position, &EgoRootRotation, scale);
  frame->order = 1;
}

}  // namespace

void Spell0295MainProgram(EgoTaskContext*) {
  MainTask& m = Main;
  m.seconds += kCallSeconds;
  switch (m.step) {
    case 0:
      EgoChrPosInit(&TargetPoint);
      TargetPoint.character = static_cast<uint8_t>(FirstTarget());
      TargetPoint.option = 1;
      EgoOptposInitWith(&Point13, Host::CharacterGetActor(kActor));
      m.step = 10;
      [[fallthrough]];
    case 10:
      Motion(176);
      Host::EffectSpawnObject(kActor, 11, FirstTarget(), 0, 30, 64, 16, 70.0f, 1.0f, 0, 0);
      Host::CharacterActToward(kActor, 2, 0, FirstTarget(), 5, 15);
      m.step = 20;
      [[fallthrough]];
    case 20:
      if (!MotionDone()) break;
      Motion(177);
      m.step = 30;
      m.seconds = 0.0f;
      [[fallthrough]];
    case 30:
      if (m.seconds < 1.0f) break;
      Frame(&GlowFrame, &GlowScale, &Point13, Vec4{1.1f, 1.3f, 1.1f, 0.17f});
      EgoNdPartCreate(&Glow, &GlowFrame, 1);
      for (int32_t i = 0; i < 2; ++i) {
        EgoSeCreate(&Sounds[i], &GlowFrame, i);
        Sounds[i].flags |= kEgoSeStartPending;
        Sounds[i].delay = 0;
      }
      m.step = 40;
      m.seconds = 0.0f;
      [[fallthrough]];
    case 40:
      if (!MotionDone()) break;
      Motion(178);
      // The glow stays where point 13 is now.
      EgoVecInit(&FrozenPoint, &SceneRoot);
      Host::VecCopy(&FrozenPoint.value, &Point13.value);
      GlowFrame.position = &FrozenPoint;
      m.step = 50;
      [[fallthrough]];
    case 50:
      if (m.seconds < 0.4f) break;
      Frame(&HitFrame, &HitScale, &TargetPoint, Vec4{1.0f, 1.0f, 1.0f, 0.16f});
      EgoNdPartCreate(&HitParticle, &HitFrame, 0);
      Host::BattleHit(EgoCasterId, kEveryTarget, 0);
      m.step = 51;
      m.seconds = 0.0f;
      [[fallthrough]];
    case 51:
      if (m.seconds < 1.0f) break;
      Motion(179);
      m.step = 60;
      [[fallthrough]];
    case 60:
      if (!MotionDone()) break;
      Motion(180);
      Host::EffectSpawnObject(kActor, 1, FirstTarget(), 0, 28, 64, 16, 0.0f, 0.7f, 0, 0);
      m.step = 61;
      [[fallthrough]];
    case 61:
      if (!MotionDone()) break;
      Motion(181);
      m.step = 62;
      [[fallthrough]];
    case 62:
      if (!MotionDone()) break;
      m.step = EgoProgramEnd;
      [[fallthrough]];
    case EgoProgramEnd:
      Host::CharacterSetState(kActor, 0);
      ego_member::Unlink(&m.item);
      return;
    default:
      break;
  }
}

namespace {
constexpr EgoStartForm kStart = EGO_SINGLE_FORM(&Main.item, &Spell0295MainProgram, 1);  // the timer
}  // namespace

EGO_SINGLE_OVERLAY(kStart, EgoGateForm::StateWait, 0);
