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
constexpr int32_t kBeats = 16;
constexpr int32_t kBeatGap = 6;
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
  int32_t clock;
  EgoChr* caster;
};

struct GlowTask {
  EgoTask item;
  int32_t step;
  ego_slots::Frame frame;
  EgoNdPart particle;
};

struct FlashTask {
  EgoTask item;
  int32_t step;
  ego_slots::Frame frame;
  EgoOmd model;
};

struct HitTask {
  EgoTask item;
  int32_t step;
  int32_t clock;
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
  int32_t clock;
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
  int32_t clock;
  Aim aim;
  VolleyTask volley;
};

struct PaceTask {
  EgoTask item;
  int32_t step;
  int32_t clock;
  int32_t beats;
  uint8_t a;
  uint8_t b;
};

struct MainTask {
  EgoTask item;
  int32_t step;
  int32_t total;  // + 1 at the end of every call
  int32_t clock;  // + 1 at the end of every call; a restart sets it to 0 before that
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
  EgoSeStartNow(&Sound0);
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

using Then = EgoStepThen;

// --- The main program: the glow after the lead-in, the volleys, the last
// motion, the glow's fade and the screen's return; it ends once its four
// sub-tasks are done.
bool LeadInOver(MainTask& m) { return m.total >= kLeadIn; }

void LastMotion(MainTask& m) { m.motion.step = 10; }

void EndVolleys(MainTask& m) {
  m.glow.step = 20;
  m.driver.step = EgoProgramEnd;
}

void Brighten(MainTask&) {
  ego_member::SetBackgroundTargets(1.0f);
  EgoBgValFadeOut(0.02f, 1.0f);
}

// All four at 20000 pass, and so does the driver still at 10000 with the
// other three done: its volley then runs on alone.
bool SubTasksDone(MainTask& m) { return ((m.pace.step & m.driver.step & m.glow.step & m.motion.step) & kFree) != 0; }

void HandBackCaster(MainTask& m) {
  EgoNodeDetach(&m.targets.group);
  EgoChrHandBack(&m.caster);
}

constexpr EgoStep<MainTask> kMainSteps[] = {
    {.step = 0, .run = Setup, .next = 10},
    {.step = 10,
     .ready = LeadInOver,
     .run = [](MainTask& m) { Spell0514GlowSpawn(&m.glow, &m.casterMatrix); },
     .next = 11},
    {.step = 11, .ready = LeadInOver, .next = 30, .then = Then::SameCall},
    {.step = 30,
     .run = [](MainTask& m) { Spell0514VolleyDriverSpawn(&m.driver, AimOf(m)); },
     .restart = true,
     .next = 31},
    {.step = 31, .calls = kDriverRun, .run = LastMotion, .restart = true, .next = 32},
    {.step = 32, .calls = kVolleyRun, .run = EndVolleys, .next = 20, .then = Then::SameCall},
    {.step = 20, .restart = true, .next = 21},
    {.step = 21, .calls = kRecover, .run = Brighten, .next = EgoProgramEnd, .then = Then::SameCall},
    {.step = EgoProgramEnd, .ready = SubTasksDone, .run = HandBackCaster, .then = Then::Finish},
};

// --- The caster's motions: two at once, the third when the main program
// writes 10, the last 96 calls later; the caster's state back at its end.
void StartMotion(const MotionTask& t, int32_t i) { Host::CharacterStartMotion(t.caster->character, kMotions[i]); }
bool MotionDone(MotionTask& t) { return Host::CharacterMotionDone(t.caster->character) != 0; }

constexpr EgoStep<MotionTask> kMotionSteps[] = {
    {.step = 0, .run = [](MotionTask& t) { StartMotion(t, 0); }, .next = 1},
    {.step = 1, .ready = MotionDone, .run = [](MotionTask& t) { StartMotion(t, 1); }, .next = 2},
    // 2 to 9: until the main program writes 10.
    {.step = 10, .run = [](MotionTask& t) { StartMotion(t, 2); }, .restart = true, .next = 11},
    {.step = 11, .calls = 96, .next = 20, .then = Then::SameCall},
    {.step = 20, .run = [](MotionTask& t) { StartMotion(t, 3); }, .next = 21},
    {.step = 21,
     .ready = MotionDone,
     .run = [](MotionTask& t) { Host::CharacterSetState(t.caster->character, 0); },
     .then = Then::Finish},
};

// --- The glow: it burns until the main program writes 20, then fades out.
void FadeOut(GlowTask& t) {
  EgoNdPart& p = t.particle;
  float* start = &p.fadeStart.x;
  for (int i = 0; i < 4; ++i)
    start[i] = static_cast<float>(static_cast<uint16_t>(p.instance.color[i])) * (1.0f / 4096.0f);
  p.fadeEnd = Vec4{1.0f, 1.0f, 1.0f, 0.0f};
  p.fadeLeft = kGlowFade;
  p.fadeFrames = kGlowFade;
  p.flags |= kEgoPartFading;
}

// A node whose program has ended has left the tree and is never evaluated
// again: its fade counts as done.
bool FadeDone(GlowTask& t) { return !(t.particle.flags & kEgoPartFading) || (t.particle.flags & kEgoPartReleased); }

void Remove(GlowTask& t) {
  if (!(t.particle.flags & kEgoPartReleased)) EgoNdPartRemove(&t.particle);
}

constexpr EgoStep<GlowTask> kGlowSteps[] = {
    // 0 to 19: until the main program writes 20.
    {.step = 20, .run = FadeOut, .next = 21},
    {.step = 21, .ready = FadeDone, .run = Remove, .then = Then::Finish},
};

// --- The volley driver: a volley at once, then one whenever the last is
// done and 10 calls have passed, until the main program writes 10000.
bool VolleyFree(VolleyDriverTask& t) { return t.volley.step == kFree; }
void NextVolley(VolleyDriverTask& t) { Spell0514VolleySpawn(&t.volley, t.aim); }

constexpr EgoStep<VolleyDriverTask> kDriverSteps[] = {
    {.step = 0, .next = 1, .then = Then::SameCall},
    {.step = 1, .ready = VolleyFree, .run = NextVolley, .restart = true, .next = 2},
    {.step = 2, .calls = kVolleyGap, .ready = VolleyFree, .run = NextVolley, .restart = true, .next = 2},
    // 10000 passes as well: a volley waiting for its particles lets the
    // driver go.
    {.step = EgoProgramEnd,
     .ready = [](VolleyDriverTask& t) { return (t.volley.step & kFree) != 0; },
     .then = Then::Finish},
};

// --- A volley: after its lead-in a shot at once, then one every 6 calls
// whenever the pair of records it takes is free; it ends once its particle
// and its flashes are done.
bool PairFree(VolleyTask& t) {
  const int32_t k = t.shotsLeft % kPairs;
  return t.flashes[k].step == kFree && t.hits[k].step == kFree;
}

void Shot(VolleyTask& t) {
  const int32_t k = t.shotsLeft % kPairs;
  Spell0514FlashSpawn(&t.flashes[k], t.aim.casterMatrix, &t.frame.point);
  Spell0514HitSpawn(&t.hits[k], t.aim);
  --t.shotsLeft;
}

bool VolleyDone(VolleyTask& t) {
  if (!(t.particle.flags & kEgoPartReleased)) return false;
  int32_t all = kFree;
  for (const FlashTask& f : t.flashes) all &= f.step;
  return (all & kFree) != 0;
}

static_assert(kShots > 1, "the first shot and the ones after it");
constexpr EgoStep<VolleyTask> kVolleySteps[] = {
    {.step = 0, .restart = true, .next = 1},
    {.step = 1,
     .calls = kVolleyLeadIn,
     .run = [](VolleyTask& t) { t.shotsLeft = kShots; },
     .next = 2,
     .then = Then::SameCall},
    {.step = 2, .ready = PairFree, .run = Shot, .restart = true, .next = 3},
    {.step = 3,
     .calls = kShotGap,
     .ready = PairFree,
     .run = Shot,
     .restart = true,
     .again = [](VolleyTask& t) { return t.shotsLeft > 0; },
     .next = EgoProgramEnd},
    {.step = EgoProgramEnd,
     .ready = VolleyDone,
     .run = [](VolleyTask& t) { ego_slots::FrameDetach(&t.frame); },
     .then = Then::Finish},
};

// --- A flash: its model fades by 16 of alpha a call from the second call.
void FadeAlpha(FlashTask& t) {
  const uint32_t alpha = (t.model.colour >> 24) - kFlashAlphaStep;
  t.model.colour = (t.model.colour & 0x00FFFFFFu) | (alpha & 0xFFu) << 24;
}

void DetachFlash(FlashTask& t) {
  EgoNodeDetach(&t.model);
  ego_slots::FrameDetach(&t.frame);
}

constexpr EgoStep<FlashTask> kFlashSteps[] = {
    {.step = 0, .next = 1},
    {.step = 1,
     .each = FadeAlpha,
     .ready = [](FlashTask& t) { return (t.model.colour >> 24) == 0; },
     .next = EgoProgramEnd,
     .then = Then::SameCall},
    {.step = EgoProgramEnd, .run = DetachFlash, .then = Then::Finish},
};

// --- A hit: its record is held two calls and until its particle is done.
constexpr EgoStep<HitTask> kHitSteps[] = {
    {.step = 0, .restart = true, .next = 1},
    {.step = 1, .calls = 2, .next = EgoProgramEnd, .then = Then::SameCall},
    {.step = EgoProgramEnd,
     .ready = [](HitTask& t) { return (t.particle.flags & kEgoPartReleased) != 0; },
     .run = [](HitTask& t) { ego_slots::FrameDetach(&t.frame); },
     .then = Then::Finish},
};

// --- A timer whose lifetime holds the main program's end: counter a runs
// down to 96, two waits, 16 beats of b six calls apart, b fades, a wait,
// a runs back up to 128.
void Dim(PaceTask& t) {
  if (t.b != 0) t.b = static_cast<uint8_t>(t.b - 32);
}

void Beat(PaceTask& t) {
  --t.beats;
  t.b = 128;
}

constexpr EgoStep<PaceTask> kPaceSteps[] = {
    {.step = 0,
     .each = [](PaceTask& t) { t.a = static_cast<uint8_t>(t.a - 2); },
     .ready = [](PaceTask& t) { return t.a == 96; },
     .restart = true,
     .next = 1},
    {.step = 1, .calls = 26, .next = 30, .then = Then::SameCall},
    {.step = 30, .restart = true, .next = 31},
    {.step = 31, .calls = 40, .run = [](PaceTask& t) { t.beats = kBeats; }, .next = 32, .then = Then::SameCall},
    // The first beat at once, then one every 6 calls.
    {.step = 32, .each = Dim, .run = Beat, .restart = true, .next = 33},
    {.step = 33,
     .each = Dim,
     .calls = kBeatGap,
     .run = Beat,
     .restart = true,
     .again = [](PaceTask& t) { return t.beats > 0; },
     .next = 34},
    {.step = 34, .each = Dim, .ready = [](PaceTask& t) { return t.b == 0; }, .next = 10, .then = Then::SameCall},
    {.step = 10, .restart = true, .next = 11},
    {.step = 11, .calls = 20, .next = 12},
    {.step = 12,
     .each = [](PaceTask& t) { t.a = static_cast<uint8_t>(t.a + 2); },
     .ready = [](PaceTask& t) { return t.a == 128; },
     .restart = true,
     .next = 13},
    {.step = 13, .calls = 2, .then = Then::Finish},
};

}  // namespace

void Spell0514MainProgram(EgoTaskContext*) {
  if (EgoStepsRun<kMainSteps>(Main)) EgoTaskUnlink(&Main.item);
}

void Spell0514MotionProgram(EgoTaskContext* c) { EgoStepsProgram<MotionTask, kMotionSteps, Finish>(c); }
void Spell0514GlowProgram(EgoTaskContext* c) { EgoStepsProgram<GlowTask, kGlowSteps, Finish>(c); }
void Spell0514VolleyDriverProgram(EgoTaskContext* c) { EgoStepsProgram<VolleyDriverTask, kDriverSteps, Finish>(c); }
void Spell0514VolleyProgram(EgoTaskContext* c) { EgoStepsProgram<VolleyTask, kVolleySteps, Finish>(c); }
void Spell0514FlashProgram(EgoTaskContext* c) { EgoStepsProgram<FlashTask, kFlashSteps, Finish>(c); }
void Spell0514HitProgram(EgoTaskContext* c) { EgoStepsProgram<HitTask, kHitSteps, Finish>(c); }
void Spell0514PaceProgram(EgoTaskContext* c) { EgoStepsProgram<PaceTask, kPaceSteps, Finish>(c); }

namespace {
constexpr EgoStartForm kStart = EGO_SINGLE_FORM(&Main.item, &Spell0514MainProgram, 2);  // the total and the clock
}  // namespace

EGO_SINGLE_OVERLAY(kStart, EgoGateForm::NoWait, kEgoFrameBegin);
