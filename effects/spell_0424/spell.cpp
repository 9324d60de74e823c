// Effect 0424: the whole scene darkens while one particle program plays at
// the centre of the targets, stepped by a host render pass; every battle
// character that is not a target fades out at frame 50 and back in at frame
// 216, with the hit on all targets; two sounds, at frames 0 and 136; then
// the scene brightens again.
#include "effects/families/ego_member.h"
#include "effects/families/party_fade/party_fade.h"
#include "effects/spell_0424/ego_wot_part.h"
#include "ego/ego_se.h"
#include "frame/host_table.h"

namespace {

constexpr ego_member::Row kRow = {.number = 424, .pairs = 10, .sounds = 2, .programs = 1};
EGO_MEMBER_PARTS(kRow, ego_member::kShapePrograms);
constinit EgoWorkBuffer<kRow.workSize> Work = {};

constexpr int32_t kBystanders = 32;

struct Spell0424Task : EgoProgramTask {
  int32_t counter;
  uint16_t bystanders[kBystanders];
  uint16_t bystanderCount;
  EgoSe firstSound;
  EgoSe secondSound;
};
constinit Spell0424Task MainTask = {};

struct Nodes {
  ego_member::Targets targets;
  EgoVec centre;
  EgoVec scale;
  EgoStdMat matrix;
  EgoWotPart particle;
};
constinit Nodes N = {};

PartyFadeList Bystanders(Spell0424Task* m) { return {m->bystanders, &m->bystanderCount, kBystanders}; }

// The centre of the live targets about EgoRootMatrix's origin, 10 above it;
// with no live target the caster's home position stands in.
void Centre() {
  EgoVecInit(&N.centre, &SceneRoot);
  if (TargetsCentre(&N.centre.value.x, &EgoRootPosition.value.x) == 0)
    Host::CharacterGetHomePosition(EgoCasterId, &N.centre.value);
  N.centre.value.y -= 10.0f;
  N.centre.value.w = 1.0f;
}

void Sound(EgoSe* s, int32_t index) {
  EgoSeCreate(s, &N.centre, index);
  EgoSeStartNow(s);
}

// The screen values move linearly toward `level`, at `rate` a frame.
void ScreenTo(float level, float rate) {
  ego_member::SetBackgroundTargets(level);
  EgoBgValFade(rate);
}

void Spell0424Program(EgoTaskContext* c) {
  auto* m = static_cast<Spell0424Task*>(c->data);
  switch (m->step) {
    case 0: {
      Host::RenderPassEnable(1);
      Host::SceneSetSpecial(0);
      ego_member::TargetsInit(&N.targets, &SceneRoot, EgoEffectHandle, 0, 1);
      Centre();
      Host::EffectParamSet(0, N.centre.value.x);
      Host::EffectParamSet(1, N.centre.value.y);
      Host::EffectParamSet(2, N.centre.value.z);
      EgoBgVal& bg = EgoBgValStatic;
      bg.cls = &EgoBgValClass;
      EgoBgValInit({&bg, &ScreenRoot});
      bg.colour = bg.colourTarget = Vec4{1.0f, 1.0f, 1.0f, 1.0f};
      Sound(&m->firstSound, 0);
      m->bystanderCount = 0;
      m->step = 70;
      [[fallthrough]];
    }
    case 70:
      EgoScaleCreate(&N.scale, 0.56f);
      EgoStdMatCreate(&N.matrix, &EgoRootMatrix, &N.centre, &EgoRootRotation, &N.scale);
      N.particle.cls = &EgoWotPartClass;
      EgoWotPartInit({&N.particle, &ScreenRoot, &N.matrix, EgoProgramSet, &EgoPppManager, 0});
      // Linear to dark: the float sum of the rate first reaches 1.0 after 76 evaluations.
      ScreenTo(0.0f, 1.0f / 75.0f);
      m->step = 71;
      m->counter = 0;
      return;
    case 71:
      if (++m->counter < 50) return;
      PartyFadeOut(N.targets, Bystanders(m), 25);
      m->step = 72;
      m->counter = 0;
      return;
    case 72:
      if (++m->counter < 4) return;
      m->step = 81;  // through step 80
      m->counter = 0;
      return;
    case 81:
      if (++m->counter < 82) return;
      Sound(&m->secondSound, 1);
      m->step = 61;  // through step 60
      m->counter = 0;
      return;
    case 61:
      if (++m->counter < 80) return;
      PartyFadeIn(Bystanders(m), 15, false);
      Host::BattleHit(EgoCasterId, -5, 0);
      m->step = 62;
      m->counter = 0;
      return;
    case 62:
      if (++m->counter < 15) return;
      // Back to the saved values; the node leaves by itself 20 frames on.
      ego_member::SetBackgroundTargets(1.0f);
      EgoBgValFadeOut(0.05f, 1.0f);
      m->step = EgoProgramEnd;
      [[fallthrough]];
    case EgoProgramEnd:
      Host::RenderPassEnable(0);
      EgoTaskUnlink(m);
      return;
    default:
      ++m->counter;
      return;
  }
}

constexpr EgoStartForm StartForm() {
  return ego_member::StartForm(&Resources.package, Resources.table.entry, &MainTask, &Spell0424Program, Work.work,
                               kRow.workSize, 0);
}
constinit const EgoStartForm kStart = StartForm();

}  // namespace

EGO_MEMBER_OVERLAY(kRow, &EgoStandardStart<kStart>)
