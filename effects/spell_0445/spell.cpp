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

struct MainRecord : EgoProgramTask {
  int32_t counter;
  int32_t countdown;  // calls until the next shot
  int32_t hitsLeft;
  int32_t shot;
  HitSlot slots[kSlots];
};
constinit MainRecord Main = {};
constinit EgoSe BurstSound = {};

using ego_member::Unlink;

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
    Unlink(&s->item);
    s->state = kFree;
  }
}

void Spell0445HitSpawn(HitSlot* s, ego_member::Targets* targets, float size, const Vec4* point, bool exact) {
  EgoTaskInsert(&EgoFirstTaskList, &s->item, &Spell0445HitSlotProgram, s);
  EgoVecInit(&s->point, &SceneRoot);
  Host::VecCopy(&s->point.value, point);
  EgoVecInit(&s->scale, &SceneRoot);
  s->scale.value = Vec4{1.0f, 1.0f, 1.0f, size * 0.56f};
  EgoStdMatInit({&s->frame, &SceneRoot, &EgoRootMatrix, &s->point, &EgoRootRotation, &s->scale});
  s->particle.cls = &EgoNdPartClass;
  EgoNdPartInit({&s->particle, &ScreenRoot, &s->frame, EgoProgramSet, &EgoPppManager, 0});
  EgoSeInit({&s->sound, &SceneRoot, &EgoRootMatrix, &s->point, EgoPackage, 2});
  s->sound.cls = &EgoSeClass;
  s->sound.flags = kEgoSeStartPending;
  s->sound.delay = 0;
  if (!exact) {
    s->point.value.x += Draw() * 80.0f - 40.0f;
    s->point.value.y += Draw() * 40.0f - 20.0f;
    s->point.value.z += Draw() * 80.0f - 40.0f;
  }
  s->targets = targets;
  s->state = kWaiting;
  s->counter = 0;
}

void Shots(MainRecord* m) {
  DarkStage& d = DarkStageNodes;
  const int32_t due = m->countdown;
  m->countdown = due - 1;
  HitSlot* slot = &m->slots[m->hitsLeft % kSlotsUsed];
  if (due > 0 || slot->state != kFree) return;
  DarkStageFlashColours();
  EgoFlash& f = d.flash;
  f.delta = Vec4{f.endColor.x - f.color.x, f.endColor.y - f.color.y, f.endColor.z - f.color.z,
                 f.endColor.w - f.color.w};
  f.passCount = 1;
  f.rate = 0.05f;
  f.progress = 0.0f;
  Spell0445HitSpawn(slot, &d.targets, Host::RandomFloat(), &d.centre.value, m->shot == 0);
  m->hitsLeft -= 1;
  m->shot += 1;
  if (m->hitsLeft > 0) {
    m->countdown = 85;
  } else {
    Host::CharacterStartMotion(EgoCasterId, 114);
    m->step = 60;
  }
}

void Spell0445MainProgram(EgoTaskContext* c) {
  MainRecord* m = static_cast<MainRecord*>(c->data);
  for (bool again = true; again;) {
    again = false;
    switch (m->step) {
      case 0:
        DarkStageSetup(10.0f);
        m->step = 70;
        again = true;
        break;
      case 70:
        DarkStageOpening();
        m->step = 71;
        m->counter = 0;
        break;
      case 71:
        if (m->counter < 10) break;
        DarkStageDarken();
        m->step = 72;
        m->counter = 0;
        break;
      case 72:
        if (m->counter == 1) DarkStageDrawMode(1);
        if (m->counter < 40) break;
        DarkStageHideParty();
        m->step = 80;
        again = true;
        break;
      case 80:
        DarkStageBurst(&DarkStageNodes.centre);
        DarkStageBurstSound(&BurstSound, 1);
        m->step = 81;
        m->counter = 0;
        break;
      case 81:
        if (m->counter < 122) break;
        m->step = 10;
        again = true;
        break;
      case 10: {
        m->step = 11;
        m->countdown = 0;
        m->shot = 0;
        ego_member::Targets& g = DarkStageNodes.targets;
        int32_t a = 0, b = 0, e = 0;
        // With no target the host is asked about the caster.
        const int32_t first = g.count > 0 ? g.Record(0).character : EgoCasterId;
        m->hitsLeft = Host::BattleGetHitCount(EgoCasterId, first, &a, &b, &e);
        for (HitSlot& s : m->slots) s.state = kFree;
        // No hit to deal: the stage is restored at once, as after the last shot.
        if (m->hitsLeft <= 0) {
          m->hitsLeft = 0;
          Host::CharacterStartMotion(EgoCasterId, 114);
          m->step = 60;
        }
        again = true;
        break;
      }
      case 11:
        Shots(m);
        break;
      case 60:
        m->step = 61;
        m->counter = 0;
        again = true;
        break;
      case 61:
        if (Host::CharacterMotionDone(EgoCasterId) == 0) break;
        Host::CharacterSetState(EgoCasterId, 0);
        m->step = 62;
        again = true;
        break;
      case 62:
        if (m->counter < 105) break;
        DarkStageShowParty();
        m->step = 63;
        m->counter = 0;
        break;
      case 63:
        if (m->counter < 15) break;
        DarkStageRestore();
        EgoNodeDetach(&DarkStageNodes.flash);
        m->step = EgoProgramEnd;
        again = true;
        break;
      case EgoProgramEnd:
        Unlink(m);
        break;
      default:
        break;
    }
  }
  m->counter += 1;
}

constexpr ego_member::Row kRow = {.number = 445, .pairs = 3, .sounds = 3, .programs = 3};
EGO_MEMBER_PARTS(kRow, ego_member::kShapePrograms);
constinit EgoWorkBuffer<0x100000> Work = {};

constexpr EgoStartForm Start() {
  EgoStartForm f = ego_member::StartForm(&Resources.package, Resources.table.entry, &Main, &Spell0445MainProgram, Work.work,
                                         0x100000, 0);
  f.sceneNotify = true;
  return f;
}
constinit const EgoStartForm kStart = Start();

}  // namespace

EFFECT_OVERLAY_TABLE(MakeOverlayTable(OverlayGroup::G6,
                                      {.start = &EgoStandardStart<kStart>, .end = &EgoStandardEnd,
                                       .calc = &EgoLoadGate<>, .draw = &EgoFrameRoutine<>},
                                      &InfoBlock));
