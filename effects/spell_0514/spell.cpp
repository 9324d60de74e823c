// Effect 0514: the caster plays a chain of motions while volleys of 16 shots
// strike the first target. Each shot starts a particle program near the
// target's point 17, plays a hit reaction, reports a hit and flashes a small
// model in front of the caster; a long particle program burns at the caster
// and fades out at the end, and the screen values dim and recover.
//
// All the work is done by tasks whose records lie in the main record or in
// the volley records; a record is free when its step word is 20000. The
// main program ends once its four sub-tasks are done; the effect ends when
// the task list is empty and nothing is left under the screen root.
#include "effects/families/ego_member.h"
#include "effects/families/ego_slot_tasks.h"
#include "ego/ego.h"

void Spell0514MainProgram(EgoTaskContext* c);
void Spell0514MotionProgram(EgoTaskContext* c);
void Spell0514GlowProgram(EgoTaskContext* c);
void Spell0514VolleyDriverProgram(EgoTaskContext* c);
void Spell0514VolleyProgram(EgoTaskContext* c);
void Spell0514FlashProgram(EgoTaskContext* c);
void Spell0514HitProgram(EgoTaskContext* c);
void Spell0514PaceProgram(EgoTaskContext* c);

namespace {

constexpr int32_t kFree = EgoProgramSlotFree;
constexpr int32_t kLeadIn = 40;       // main calls before the glow
constexpr int32_t kDriverRun = 39;    // calls from the volley driver to the last motion
constexpr int32_t kVolleyRun = 90;    // calls from the last motion to the end of the volleys
constexpr int32_t kRecover = 20;      // calls from there to the screen values' return
constexpr int32_t kShots = 16;
constexpr int32_t kShotGap = 6;
constexpr int32_t kVolleyLeadIn = 40;
constexpr int32_t kVolleyGap = 10;
constexpr int32_t kPairs = 5;
constexpr int32_t kTargetPoint = 17;
constexpr int32_t kHitMode = 6;
constexpr int32_t kInstallTable = 7;
constexpr uint32_t kFlashAlpha = 0x40;
constexpr uint32_t kFlashAlphaStep = 16;
constexpr int32_t kGlowFade = 20;
constexpr int32_t kMotions[4] = {184, 185, 186, 187};
constinit const int32_t HitReactions[2] = {14, 13};

// --- Package: the program set (programs 0 to 2), the flash model, the
// installed item and one sound.
EGO_SINGLE_RESOURCES(514, PackageCounts({{2, 3}, {3, 3}, {4, 1}, {5, 1}, {6, 1}}), 3, 0x100000);

// The flash model: the node draws itself into the particle cursor's packet
// every frame and has nothing to give back.
constexpr EgoClassOf<2> FlashModelClass = EgoOmdClassOf<EgoOmdForm::Packet>;

struct MotionTask {
  EgoTask item;
  int32_t step;
  int32_t countdown;
  EgoChr* caster;
};

struct GlowTask {
  EgoTask item;
  int32_t step;
  int32_t countdown;
  ego_slots::Frame frame;
  EgoNdPart particle;
};

struct FlashTask {
  EgoTask item;
  int32_t step;
  int32_t countdown;
  ego_slots::Frame frame;
  EgoOmd model;
};

struct HitTask {
  EgoTask item;
  int32_t step;
  int32_t countdown;
  ego_slots::Frame frame;
  EgoNdPart particle;
};

// What a volley and its driver aim with.
struct Aim {
  EgoStdMat* casterMatrix;
  EgoChr* target;  // the first target, or the caster when there is none
  EgoIVec* turn;
  bool hits;       // false without a target: no reaction and no hit
};

struct VolleyTask {
  EgoTask item;
  int32_t step;
  int32_t countdown;
  int32_t shotsLeft;
  ego_slots::Frame frame;
  EgoNdPart particle;
  Aim aim;
  FlashTask flashes[kPairs];
  HitTask hits[kPairs];
};

struct VolleyDriverTask {
  EgoTask item;
  int32_t step;
  int32_t countdown;
  int32_t volleys;
  Aim aim;
  VolleyTask volley;
};

struct PaceTask {
  EgoTask item;
  int32_t step;
  int32_t countdown;
  int32_t beats;
  uint8_t a;
  uint8_t b;
};

struct MainTask {
  EgoTask item;
  int32_t step;
  int32_t frames;     // + 1 at the end of every call
  int32_t countdown;  // - 1 at the end of every call
  ego_member::Targets targets;
  EgoChr caster;
  EgoVec casterPoint;
  EgoVec casterScale;
  EgoIVec casterTurn;
  EgoStdMat casterMatrix;
  MotionTask motion;
  GlowTask glow;
  VolleyDriverTask driver;
  PaceTask pace;
};
constinit MainTask Main = {};
constinit EgoSe Sound0 = {};

using ego_slots::Finish;
using ego_slots::Spawn;

void Install(int32_t slot) {
  Host::ResourceItemInstall(kInstallTable, slot, Host::ResourceGetItem(EgoPackage, 5, 0));
}

float Random() { return Host::RandomFloat(); }

// --- Spawners.
void Spell0514GlowSpawn(GlowTask* t, EgoStdMat* casterMatrix) {
  t->frame.point.value = Vec4{0.0f, -4.5f, -1.5f, 1.0f};
  ego_slots::FrameInit(&t->frame, casterMatrix, &EgoRootRotation, 120.0f);
  EgoNdPartCreate(&t->particle, &t->frame.matrix, 0);
  Spawn(t, &Spell0514GlowProgram);
}

// The volley record starts free, so that the driver's first look finds it so.
void Spell0514VolleyDriverSpawn(VolleyDriverTask* t, const Aim& aim) {
  t->aim = aim;
  t->volleys = 0;
  t->volley.step = kFree;
  Spawn(t, &Spell0514VolleyDriverProgram);
}

void Spell0514VolleySpawn(VolleyTask* t, const Aim& aim) {
  t->aim = aim;
  t->frame.point.value = Vec4{0.0f, -4.5f, -3.2f, 1.0f};
  ego_slots::FrameInit(&t->frame, aim.casterMatrix, &EgoRootRotation, 75.0f);
  EgoNdPartCreate(&t->particle, &t->frame.matrix, 1);
  for (int32_t k = 0; k < kPairs; ++k) {
    t->flashes[k].step = kFree;
    t->hits[k].step = kFree;
  }
  Spawn(t, &Spell0514VolleyProgram);
}

void Spell0514FlashSpawn(FlashTask* t, EgoStdMat* casterMatrix, const EgoVec* volleyPoint) {
  t->frame.point.value = Vec4{volleyPoint->value.x, -0.5f, volleyPoint->value.z, 1.0f};
  ego_slots::FrameInit(&t->frame, casterMatrix, &EgoRootRotation, 0.05f);
  EgoOmdInit(&t->model, &t->frame.matrix, Host::ResourceGetItem(EgoPackage, 4, 0));
  t->model.cls = &FlashModelClass;
  t->model.colour = (t->model.colour & 0x00FFFFFFu) | kFlashAlpha << 24;
  Spawn(t, &Spell0514FlashProgram);
}

// The shot at the target: a particle program around its point 17, spread by
// its body width (at most 20), the reaction, the hit and the installed item.
void Spell0514HitSpawn(HitTask* t, const Aim& aim) {
  EgoChr* target = aim.target;
  float width = Host::CharacterGetBodyWidth(target->character);
  if (width > 20.0f) width = 20.0f;
  const float k = width * 0.1f;
  Vec4& p = t->frame.point.value;
  Host::ActorGetPointPosition(target->object, kTargetPoint, &p);
  p.w = 1.0f;
  p.x += ((Random() - 0.99f) * 14.0f - 7.0f) * k;
  p.y += ((Random() - 0.99f) * 14.0f - 7.0f) * k;
  p.z -= ((Random() - 0.99f) * 5.0f + 4.0f) * k;
  ego_slots::FrameInit(&t->frame, &EgoRootMatrix, aim.turn, (Random() - 0.99f) + 0.5f);
  EgoNdPartCreate(&t->particle, &t->frame.matrix, 2);
  if (aim.hits) {
    Host::CharacterPlayHitReaction(target->character, HitReactions[Host::RandomInt() & 1], 1);
    Host::BattleHit(EgoCasterId, target->character, kHitMode);
  }
  Install(1);
  Spawn(t, &Spell0514HitProgram);
}

void Spell0514PaceSpawn(PaceTask* t) {
  t->beats = 0;
  t->a = 0;
  t->b = 0;
  Spawn(t, &Spell0514PaceProgram);
}

void Setup(MainTask& m) {
  Install(0);
  m.caster.cls = &EgoChrClass;
  EgoChrInit({&m.caster, &SceneRoot, EgoCasterId, 0});
  ego_member::TargetsInit(&m.targets, &SceneRoot, static_cast<int32_t>(EgoEffectHandle), 0, 0);
  Vec4& at = m.casterPoint.value;
  EgoVecInit(&m.casterPoint, &SceneRoot);
  Host::ActorGetPosition(m.caster.object, &at.x, &at.y, &at.z);
  at.w = 1.0f;
  EgoVecInit(&m.casterScale, &SceneRoot);
  EgoChrGetScale({&m.caster, &m.casterScale.value.x});
  EgoIVecInit(&m.casterTurn, &SceneRoot);
  m.casterTurn.value = EgoIVec4{0, EgoChrFacingAngle(&m.caster), 0, 0};
  EgoStdMatCreate(&m.casterMatrix, &SceneRoot, &EgoRootMatrix, &m.casterPoint, &m.casterTurn, &m.casterScale);
  EgoBgValStatic.cls = &EgoBgValClass;
  EgoBgValInit({&EgoBgValStatic, &ScreenRoot});
  ego_member::SetBackgroundTargets(0.5f);
  EgoBgValFade(0.03f);
  EgoSeCreate(&Sound0, &m.casterMatrix, 0);
  Sound0.flags = kEgoSeStartPending;
  Sound0.delay = 0;
  m.motion.caster = &m.caster;
  Spawn(&m.motion, &Spell0514MotionProgram);
  Spell0514PaceSpawn(&m.pace);
}

// The shots aim at the first target; without one at the caster, with no
// reaction and no hit.
Aim AimOf(MainTask& m) {
  const bool target = m.targets.count > 0;
  return Aim{&m.casterMatrix, target ? &m.targets.Record(0) : &m.caster, &m.casterTurn, target};
}

}  // namespace

void Spell0514MainProgram(EgoTaskContext*) {
  MainTask& m = Main;
  switch (m.step) {
    case 0:
      Setup(m);
      m.step = 10;
      break;
    case 10:
      if (m.frames < kLeadIn) break;
      Spell0514GlowSpawn(&m.glow, &m.casterMatrix);
      m.step = 11;
      break;
    case 11:
      if (m.frames < kLeadIn) break;
      m.step = 30;
      [[fallthrough]];
    case 30:
      Spell0514VolleyDriverSpawn(&m.driver, AimOf(m));
      m.countdown = kDriverRun;
      m.step = 31;
      break;
    case 31:
      if (m.countdown > 0) break;
      m.motion.step = 10;
      m.countdown = kVolleyRun;
      m.step = 32;
      break;
    case 32:
      if (m.countdown > 0) break;
      m.glow.step = 20;
      m.driver.step = EgoProgramEnd;
      m.step = 20;
      [[fallthrough]];
    case 20:
      m.countdown = kRecover;
      m.step = 21;
      break;
    case 21:
      if (m.countdown > 0) break;
      ego_member::SetBackgroundTargets(1.0f);
      EgoBgValFadeOut(0.02f, 1.0f);
      m.step = EgoProgramEnd;
      [[fallthrough]];
    case EgoProgramEnd:
      // All four at 20000 pass, and so does the driver still at 10000 with
      // the other three done: its volley then runs on alone.
      if (((m.pace.step & m.driver.step & m.glow.step & m.motion.step) & kFree) == 0) break;
      EgoNodeDetach(&m.targets.group);
      EgoNodeDetach(&m.caster);
      EgoChrRelease(&m.caster);
      ego_member::Unlink(&m.item);
      return;
    default:
      break;
  }
  ++m.frames;
  --m.countdown;
}

void Spell0514MotionProgram(EgoTaskContext* c) {
  MotionTask& t = *static_cast<MotionTask*>(c->data);
  const int32_t caster = t.caster->character;
  switch (t.step) {
    case 0:
      Host::CharacterStartMotion(caster, kMotions[0]);
      t.step = 1;
      break;
    case 1:
      if (Host::CharacterMotionDone(caster) == 0) break;
      Host::CharacterStartMotion(caster, kMotions[1]);
      t.step = 2;
      break;
    case 10:
      Host::CharacterStartMotion(caster, kMotions[2]);
      t.countdown = 96;
      t.step = 11;
      break;
    case 11:
      if (t.countdown > 0) break;
      t.step = 20;
      [[fallthrough]];
    case 20:
      Host::CharacterStartMotion(caster, kMotions[3]);
      t.step = 21;
      break;
    case 21:
      if (Host::CharacterMotionDone(caster) == 0) break;
      Host::CharacterSetState(caster, 0);
      Finish(&t);
      return;
    default:  // 2 to 9: until the main program writes 10
      break;
  }
  --t.countdown;
}

void Spell0514GlowProgram(EgoTaskContext* c) {
  GlowTask& t = *static_cast<GlowTask*>(c->data);
  EgoNdPart& p = t.particle;
  switch (t.step) {
    case 20: {
      float* start = &p.fadeStart.x;
      for (int i = 0; i < 4; ++i) start[i] = static_cast<float>(static_cast<uint16_t>(p.instance.color[i])) * (1.0f / 4096.0f);
      p.fadeEnd = Vec4{1.0f, 1.0f, 1.0f, 0.0f};
      p.fadeLeft = kGlowFade;
      p.fadeFrames = kGlowFade;
      p.flags |= kEgoPartFading;
      t.step = 21;
      break;
    }
    case 21:
      // A node whose program has ended has left the tree and is never
      // evaluated again: its fade counts as done.
      if ((p.flags & kEgoPartFading) && !(p.flags & kEgoPartReleased)) break;
      if (!(p.flags & kEgoPartReleased)) EgoNdPartRemove(&p);
      Finish(&t);
      return;
    default:  // 0 to 19: until the main program writes 20
      break;
  }
  --t.countdown;
}

void Spell0514VolleyDriverProgram(EgoTaskContext* c) {
  VolleyDriverTask& t = *static_cast<VolleyDriverTask*>(c->data);
  switch (t.step) {
    case 0:
      t.countdown = 0;
      t.step = 1;
      [[fallthrough]];
    case 1:
      if (t.countdown > 0 || t.volley.step != kFree) break;
      Spell0514VolleySpawn(&t.volley, t.aim);
      ++t.volleys;
      t.countdown = kVolleyGap;
      break;
    case EgoProgramEnd:
      // 10000 passes as well: a volley waiting for its particles lets the
      // driver go.
      if ((t.volley.step & kFree) == 0) break;
      Finish(&t);
      return;
    default:
      break;
  }
  --t.countdown;
}

void Spell0514VolleyProgram(EgoTaskContext* c) {
  VolleyTask& t = *static_cast<VolleyTask*>(c->data);
  switch (t.step) {
    case 0:
      t.countdown = kVolleyLeadIn;
      t.step = 1;
      break;
    case 1:
      if (t.countdown > 0) break;
      t.shotsLeft = kShots;
      t.countdown = 0;
      t.step = 2;
      [[fallthrough]];
    case 2: {
      if (t.countdown > 0) break;
      const int32_t k = t.shotsLeft % kPairs;
      if (t.flashes[k].step != kFree || t.hits[k].step != kFree) break;
      Spell0514FlashSpawn(&t.flashes[k], t.aim.casterMatrix, &t.frame.point);
      Spell0514HitSpawn(&t.hits[k], t.aim);
      --t.shotsLeft;
      if (t.shotsLeft > 0) {
        t.countdown = kShotGap;
        break;
      }
      t.step = EgoProgramEnd;
      break;
    }
    case EgoProgramEnd: {
      if (!(t.particle.flags & kEgoPartReleased)) break;
      int32_t all = kFree;
      for (const FlashTask& f : t.flashes) all &= f.step;
      if ((all & kFree) == 0) break;
      ego_slots::FrameDetach(&t.frame);
      Finish(&t);
      return;
    }
    default:
      break;
  }
  --t.countdown;
}

void Spell0514FlashProgram(EgoTaskContext* c) {
  FlashTask& t = *static_cast<FlashTask*>(c->data);
  switch (t.step) {
    case 0:
      t.step = 1;
      break;
    case 1: {
      const uint32_t alpha = (t.model.colour >> 24) - kFlashAlphaStep;
      t.model.colour = (t.model.colour & 0x00FFFFFFu) | (alpha & 0xFFu) << 24;
      if ((alpha & 0xFFu) != 0) break;
      t.step = EgoProgramEnd;
      [[fallthrough]];
    }
    case EgoProgramEnd:
      EgoNodeDetach(&t.model);
      ego_slots::FrameDetach(&t.frame);
      Finish(&t);
      return;
    default:
      break;
  }
  --t.countdown;
}

void Spell0514HitProgram(EgoTaskContext* c) {
  HitTask& t = *static_cast<HitTask*>(c->data);
  switch (t.step) {
    case 0:
      t.countdown = 2;
      t.step = 1;
      break;
    case 1:
      if (t.countdown > 0) break;
      t.step = EgoProgramEnd;
      [[fallthrough]];
    case EgoProgramEnd:
      if (!(t.particle.flags & kEgoPartReleased)) break;
      ego_slots::FrameDetach(&t.frame);
      Finish(&t);
      return;
    default:
      break;
  }
  --t.countdown;
}

// A timer whose lifetime holds the main program's end.
void Spell0514PaceProgram(EgoTaskContext* c) {
  PaceTask& t = *static_cast<PaceTask*>(c->data);
  switch (t.step) {
    case 0:
      t.a = static_cast<uint8_t>(t.a - 2);
      if (t.a != 96) break;
      t.countdown = 26;
      t.step = 1;
      break;
    case 1:
      if (t.countdown > 0) break;
      t.step = 30;
      [[fallthrough]];
    case 30:
      t.countdown = 40;
      t.step = 31;
      break;
    case 31:
      if (t.countdown > 0) break;
      t.beats = 16;
      t.countdown = 0;
      t.step = 32;
      [[fallthrough]];
    case 32:
      if (t.b != 0) t.b = static_cast<uint8_t>(t.b - 32);
      if (t.countdown <= 0) {
        --t.beats;
        t.b = 128;
        if (t.beats > 0) t.countdown = 6;
      }
      if (t.beats > 0) break;
      t.step = 33;
      break;
    case 33:
      if (t.b != 0) t.b = static_cast<uint8_t>(t.b - 32);
      if (t.b != 0) break;
      t.step = 10;
      [[fallthrough]];
    case 10:
      t.countdown = 20;
      t.step = 11;
      break;
    case 11:
      if (t.countdown > 0) break;
      t.step = 12;
      break;
    case 12:
      t.a = static_cast<uint8_t>(t.a + 2);
      if (t.a != 128) break;
      t.countdown = 2;
      t.step = 13;
      break;
    case 13:
      if (t.countdown > 0) break;
      Finish(&t);
      return;
    default:
      break;
  }
  --t.countdown;
}

namespace {
constexpr EgoStartForm kStart = EGO_SINGLE_FORM(&Main.item, &Spell0514MainProgram, 2);  // the frame count and the countdown
}  // namespace

EGO_SINGLE_OVERLAY(kStart, EgoGateForm::NoWait, kEgoFrameBegin);
