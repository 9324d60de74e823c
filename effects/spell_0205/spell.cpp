// Effect 0205: an extra actor, made from an extra resource the host loads for
// the effect, comes down from above the first target. It is placed 50 units
// above its resting point, holds there for 45 frames, sinks to the resting
// point over 80 frames along an eased curve while it runs its own motions,
// waits 70 frames, fades out over 24 frames and is given back. Sparks rise
// around it the whole time, the scene dims and comes back, and three
// particle programs start at fixed moments; the last lands the hit on all
// targets.
//
// Frames counted from the state task's first run: the actor placed on frame
// 1, the hold on frames 2 to 46, the descent on 47 to 126, the fade-out from
// 197, the release on 222.
#include "effects/spell_0205/spell.h"

#include "effects/families/on_loaded/on_loaded.h"
#include "frame/lifecycle.h"
#include "fxlib/matrix_translation.h"
#include "fxlib/particle_pool.h"
#include "fxlib/sprites.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 205, .start = OnLoadedStart::Own};

constexpr auto kPrograms = MakePppTable(
    ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele, ppp::pppMove, ppp::pppAngMove,
    ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale, ppp::pppColor, ppp::pppRandFV,
    ppp::pppRandDownFV, ppp::pppRandIV, ppp::pppSRandFV, ppp::pppSMatrix, ppp::pppMatrixXYZ, ppp::pppMatrixZXY,
    ppp::pppMatrixScl, ppp::pppParMatrix, ppp::pppDrawMatrix, ppp::pppDrawMatrixFront, ppp::pppDrawMatrixWood,
    ppp::pppKeZCrct, ppp::pppKeZCrctShp, ppp::pppDrawMdl3, ppp::pppDrawMdlTs3, ppp::pppDrawShapeX, ppp::pppVertexAp,
    ppp::pppVertexApLc);
constexpr uint16_t kLifetimes[] = {60, 40, 120};
ON_LOADED_RESOURCES(kPrograms, 3, kLifetimes, PackageCounts({{2, 1}, {3, 2}, {6, 3}, {9, 1}}));

constexpr int kStepAreaSize = 0x100000;
constexpr int kScratchSize = 0x20000;
constexpr int kSparks = 256;

constexpr int32_t kHoldFrames = 45;
constexpr int32_t kDescentFrames = 80;
constexpr int32_t kWaitFrames = 70;
constexpr int32_t kFadeOutFrames = 24;
constexpr float kDescent = 50.0f;
constexpr float kEase = 5.0f;
constexpr float kDimLevel = 0.3f;

enum State : int32_t { kPlace = 0, kDescend = 1, kRest = 2, kFadeOut = 3, kGone = 4 };

constexpr SoundCueItem kCuesC[] = {{kCuePlayTracked, 0, 0, 256}, {kCueEnd, 0, 0, 0}};
constexpr SoundCueItem kCuesB[] = {{kCuePlayTracked, 1, 0, 256}, {kCueEnd, 0, 0, 0}};
constexpr SoundCueItem kCuesA[] = {{kCuePlayTracked, 2, 0, 256}, {kCueEnd, 0, 0, 0}};

constinit OnLoadedWork<kPppWorkSize, kStepAreaSize> Work = {};
alignas(16) constinit uint8_t Scratch[kScratchSize] = {};
constinit ParticleRecord Sparks[kSparks] = {};

Spell0205WorkRecord& W() { return Spell0205Work; }

// One spark rising around the actor.
void Spell0205Spark() {
  ParticleRecord* p = ParticleAlloc();
  if (p == nullptr) return;
  p->anim.handle = static_cast<int32_t>(reinterpret_cast<uintptr_t>(Host::ResourceGetItem(&Package, 9, 0)));
  p->anim.playing = 1;
  p->anim.frameIndex = -1;
  p->anim.timer = kSpriteTimerStep;
  const Vec4& at = W().position;
  p->position.x = at.x + Host::RandomFloatScaled(4.0f);
  p->position.y = at.y + Host::RandomFloatScaled(4.0f);
  p->position.z = at.z + Host::RandomFloatScaled(4.0f);
  p->position.w = at.w;
  p->velocity[0] = Host::RandomFloatScaled(0.001f);
  p->velocity[1] = -Host::RandomFloatUpTo(0.001f);
  p->velocity[2] = Host::RandomFloatScaled(0.001f);
  p->spin = 0.0f;
  p->acceleration[0] = 0.0f;
  p->acceleration[1] = Host::RandomFloatScaled(0.005f) - 0.01f;
  p->acceleration[2] = 0.0f;
  p->drag = 1.0f;
  p->baseScale = (0.7f + Host::RandomFloatScaled(0.3f)) * 0.01f;
  p->scaleFactor = 0.5f;
  p->scaleFrames = 24;
  p->scaleCounter = 0;
  p->lifetime = 24;
  p->colorFrames = 24;
  p->colorCounter = 0;
  for (int i = 0; i < 3; ++i) {
    p->colorFrom[i] = 128;
    p->colorTo[i] = 128;
  }
  p->colorFrom[3] = 128;
  p->colorTo[3] = 0;
}

void Place(PppInstance* p, Vec4 at, SoundCueList* cues, const SoundCueItem* items) {
  InstancePlace(p, at, W().rotation.y);
  InstanceCues(p, cues, items);
}

// The first frame: the actor, the dimming and the three programs.
void Spell0205Begin() {
  Spell0205WorkRecord& w = W();
  Spell0205ActorSetup();
  ColorFadeStartFixed<30>(&w.dimFade, 1.0f, kDimLevel, 0);

  PppInstanceCreateWithCallback(&w.instanceC, 0.035f, 2, 0, 0, nullptr);
  Place(&w.instanceC, Vec4{w.base.x, w.base.y - 70.0f, w.base.z, 1.0f}, &w.cuesC, kCuesC);

  PppInstanceCreateWithCallback(&w.instanceA, 0.03f, 0, 125, 0, nullptr);
  Place(&w.instanceA, Vec4{w.base.x, w.base.y - 1.5f, w.base.z, 1.0f}, &w.cuesA, kCuesA);
  w.instanceA.offset.z = -3.0f;

  PppInstanceCreateWithCallback(&w.instanceB, 0.5f, 1, 189, 0, &HitEventAll);
  Vec4 target = {0.0f, 0.0f, 0.0f, 1.0f};
  if (void* first = BattleContextActorObject(0)) ActorPlace(first, &target);
  target.y -= 1.0f;
  Place(&w.instanceB, target, &w.cuesB, kCuesB);

  w.descent = kDescentFrames;
  w.hold = kHoldFrames;
  w.state = kDescend;
}

void Spell0205StateTask(TaskNode*) {
  Spell0205WorkRecord& w = W();
  switch (w.state) {
    case kPlace:
      Spell0205Begin();
      break;
    case kDescend:
      if (w.descent == 0) {
        w.wait = kWaitFrames;
        w.state = kRest;
      } else if (w.hold > 0) {
        w.hold -= 1;
      } else {
        w.descent -= 1;
        const float t = static_cast<float>(w.descent) / static_cast<float>(kDescentFrames);
        const float u = 1.0f - t;
        const float y = w.base.y;
        w.position.y = (u * u * u + 3.0f * u * u * t) * y + 3.0f * u * t * t * (y - kEase) + t * t * t * (y - kDescent);
      }
      break;
    case kRest:
      w.wait -= 1;
      if (w.wait == 0) {
        Host::ActorFadeTo(Spell0205Actor(), 0.0f, kFadeOutFrames);
        w.fade = kFadeOutFrames + 1;
        w.state = kFadeOut;
      }
      break;
    case kFadeOut:
      w.fade -= 1;
      if (w.fade == 0) {
        EffectActorSetState(0);
        Host::ActorRestore(Spell0205Actor());
        Host::ExtraResourceReleasePart(kSpell0205Resource, kSpell0205ResourcePart);
        Host::ExtraResourceRelease(kSpell0205Resource, 0);
        ColorFadeStartFixed<30>(&w.returnFade, kDimLevel, 1.0f, 10);
        w.done = 1;
        w.state = kGone;
      }
      break;
    default:
      break;
  }
  if (w.state >= kDescend && w.state <= kFadeOut) Spell0205Spark();
  MatTranslationSet(&w.matrix, w.position);
  CommandListStepGlobal();
}

void Spell0205EndWatch(TaskNode* node) {
  if (PppUpdateAll() == 1 && W().done == 1 && W().returnFade.framesLeft <= 0) {
    OnLoadedCountdown(node);
    ParticlePoolRestoreModels();
  }
}

void Spell0205OnLoaded() {
  EffectSpriteWorkBuffer = Scratch;
  OnLoadedBindPrograms(Work);
  W().state = kPlace;
  W().done = 0;
  GlobalCommandList.ended = 1;
  Host::SceneFlagsSet(4);
  SpriteDrawParamsResetStart();
  TaskStart(&Spell0205StateTask, 0, 1);
  ParticlePoolInit(Sparks, kSparks);
  TaskStart(&Spell0205EndWatch, 0, 2);
}

// The standard start with the extra resource and its part asked for before
// the package is handed over.
int Spell0205Start(EffectHandle handle) {
  StandardStartBegin(handle, true);
  Host::ExtraResourceLoad(kSpell0205Resource);
  Host::ExtraResourceLoadPart(kSpell0205Resource, kSpell0205ResourcePart);
  PackageHandOver(&Package, 1);
  StandardStartFinish();
  return 0;
}

// The standard start-up wait, which also waits for the extra resource.
int Spell0205StartupWait() { return StartupWaitForExtra(kSpell0205Resource); }

}  // namespace

ON_LOADED_EFFECT_OWN_FRAME(kForms, Work, Spell0205OnLoaded, &Spell0205Start, &Spell0205StartupWait);
