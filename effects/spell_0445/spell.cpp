// Effect 0445: the darkened stage filled with a series of hits, one
// particle slot per hit of the action; each shot flashes the screen and,
// 90 calls later, reports the hit on every target. The first shot plays at
// the centre of the targets, the others scattered about it; after the last
// the caster plays motion 114 and the stage is restored.
#include "effects/families/dark_stage/dark_stage.h"
#include "frame/host_table.h"
#include "frame/overlay.h"

namespace {

constexpr int32_t kSlots = 6;      // slots of the record; hits left mod 5 picks one
constexpr int32_t kSlotsUsed = 5;
constexpr int32_t kWaiting = 0, kHitDone = 1, kFree = 255;

struct HitSlot {
  EgoTask item;
  EgoVec point;
  EgoVec scale;    // (1, 1, 1, size x 0.56)
  EgoStdMat frame;
  EgoNdPart particle;  // program 0
  EgoSe sound;         // sound 2 at the hit point
  ego_member::Targets* targets;
  int32_t state;
  int32_t counter;
};

struct MainRecord : EgoStepTask {
  int32_t countdown;  // calls until the next shot
  int32_t hitsLeft;
  int32_t shot;
  HitSlot slots[kSlots];
};
constinit MainRecord Main = {};
constinit EgoSe BurstSound = {};

float Draw() { return Host::RandomFloat() - 0.99f; }

void Spell0445HitSlotProgram(EgoTaskContext* c) {
  HitSlot* s = static_cast<HitSlot*>(c->data);
  s->counter += 1;
  if (s->state == kWaiting) {
    if (s->counter < 90) return;
    ego_member::Targets& g = *s->targets;
    for (int32_t i = 0; i < g.count; ++i) Host::BattleHit(EgoCasterId, g.Record(i).character, 32);
    s->state = kHitDone;
  } else if (s->state == kHitDone) {
    if (!(s->particle.flags & kEgoPartReleased)) return;
    EgoNodeDetach(&s->point);
    EgoNodeDetach(&s->scale);
    EgoNodeDetach(&s->frame);
    EgoNodeDetach(&s->sound);
    EgoTaskUnlink(&s->item);
    s->state = kFree;
  }
}

void Spell0445HitSpawn(HitSlot* s, ego_member::Targets* targets, float size, const Vec4* point, bool exact) {
  EgoTaskInsert(&EgoFirstTaskList, &s->item, &Spell0445HitSlotProgram, s);
  EgoVecInit(&s->point, &SceneRoot);
  Host::VecCopy(&s->point.value, point);
  EgoScaleCreate(&s->scale, size * 0.56f);
  EgoStdMatCreate(&s->frame, &EgoRootMatrix, &s->point, &EgoRootRotation, &s->scale);
  EgoNdPartCreate(&s->particle, &s->frame, 0);
  EgoSeCreate(&s->sound, &EgoRootMatrix, &s->point, 2);
  EgoSeStartNow(&s->sound);
  if (!exact) {
    s->point.value.x += Draw() * 80.0f - 40.0f;
    s->point.value.y += Draw() * 40.0f - 20.0f;
    s->point.value.z += Draw() * 80.0f - 40.0f;
  }
  s->targets = targets;
  s->state = kWaiting;
  s->counter = 0;
}

using Then = EgoStepThen;

void Burst(MainRecord&) {
  DarkStageBurst(&DarkStageNodes.centre);
  DarkStageBurstSound(&BurstSound, 1);
}

// After the last shot, or at once with no hit to deal, the caster plays
// motion 114.
void LastShot() { Host::CharacterStartMotion(EgoCasterId, 114); }

// The hits the action deals, and every slot free.
void StartShots(MainRecord& m) {
  m.countdown = 0;
  m.shot = 0;
  ego_member::Targets& g = DarkStageNodes.targets;
  int32_t a = 0, b = 0, e = 0;
  // With no target the host is asked about the caster.
  const int32_t first = g.count > 0 ? g.Record(0).character : EgoCasterId;
  m.hitsLeft = Host::BattleGetHitCount(EgoCasterId, first, &a, &b, &e);
  for (HitSlot& s : m.slots) s.state = kFree;
  if (m.hitsLeft <= 0) {
    m.hitsLeft = 0;
    LastShot();
  }
}

// Every call until the hits are dealt: a shot once the countdown has run
// out and the slot of the hits left is free, with the flash from white.
void Shots(MainRecord& m) {
  DarkStage& d = DarkStageNodes;
  const int32_t due = m.countdown;
  m.countdown = due - 1;
  HitSlot* slot = &m.slots[m.hitsLeft % kSlotsUsed];
  if (due > 0 || slot->state != kFree) return;
  DarkStageFlashColours();
  // EgoFlashPass, but with the colour step taken here rather than by the host.
  EgoFlash& f = d.flash;
  f.delta = Vec4{f.endColor.x - f.color.x, f.endColor.y - f.color.y, f.endColor.z - f.color.z,
                 f.endColor.w - f.color.w};
  f.passCount = 1;
  f.rate = 0.05f;
  f.progress = 0.0f;
  Spell0445HitSpawn(slot, &d.targets, Host::RandomFloat(), &d.centre.value, m.shot == 0);
  m.hitsLeft -= 1;
  m.shot += 1;
  if (m.hitsLeft > 0)
    m.countdown = 85;
  else
    LastShot();
}

bool HitsDealt(MainRecord& m) { return m.hitsLeft <= 0; }
bool CasterMotionDone(MainRecord&) { return Host::CharacterMotionDone(EgoCasterId) != 0; }
void CasterStateBack(MainRecord&) { Host::CharacterSetState(EgoCasterId, 0); }

void Restore(MainRecord&) {
  DarkStageRestore();
  EgoNodeDetach(&DarkStageNodes.flash);
}

constexpr EgoStep<MainRecord> kMainSteps[] = {
    {.step = 0, .run = [](MainRecord&) { DarkStageSetup(10.0f); }, .next = 70, .then = Then::SameCall},
    // The stage darkens.
    DarkStageOpeningRow<MainRecord>(70, 71),
    DarkStageDarkenRow<MainRecord>(71, 72),
    DarkStageHideRow<MainRecord>(72, 80),
    {.step = 80, .run = Burst, .restart = true, .next = 81},
    {.step = 81, .calls = 122, .next = 10, .then = Then::SameCall},
    // The shots: the step after the last one is taken in the next call.
    {.step = 10, .run = StartShots, .next = 11, .then = Then::SameCall},
    {.step = 11, .ready = HitsDealt, .waiting = Shots, .next = 60, .then = Then::SameCall},
    // The stage is given back once the caster's motion is over.
    {.step = 60, .restart = true, .next = 61, .then = Then::SameCall},
    {.step = 61, .ready = CasterMotionDone, .run = CasterStateBack, .next = 62, .then = Then::SameCall},
    {.step = 62, .calls = 105, .run = EgoStepDo<DarkStageShowParty>, .restart = true, .next = 63},
    {.step = 63, .calls = 15, .run = Restore, .next = EgoProgramEnd, .then = Then::SameCall},
    {.step = EgoProgramEnd, .then = Then::Finish},
};

void Spell0445MainProgram(EgoTaskContext*) {
  if (EgoStepsRun<kMainSteps>(Main)) EgoTaskUnlink(&Main);
}

constexpr ego_member::Row kRow = {.number = 445, .pairs = 3, .sounds = 3, .programs = 3};
EGO_MEMBER_PARTS(kRow, ego_member::kShapePrograms);

}  // namespace

EGO_MEMBER_SCENE_OVERLAY(kRow, &Main, &Spell0445MainProgram);
