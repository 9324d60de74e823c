/*
 * Holds the state and routines that prop effects share: one host-made prop with its motions and
 * fade, one screen dim, one scrolling shape and the target lookup. All of it sits in globals, so
 * the callers' order matters. PropMake must fill PropObject before the fade and shape routines use
 * it, and MotionListStart must precede the steps. ScreenParamsSave must run before the level is
 * applied, because both the dimming and the restore work from the saved values. Step routines
 * return 1 to keep their row running and 0 to end it.
 */
#include "effects/families/event_table/event_table.h"

#include "frame/fmath.h"
#include "frame/frame.h"
#include "frame/host_table.h"
#include "fxlib/battle_context.h"
#include "fxlib/effect.h"
#include "fxlib/standard_frame.h"

constinit int32_t EventCaster = 0;
constinit int32_t EventTarget = kEventNoTarget;
constinit void* EventTargetActor = nullptr;
constinit void* PropObject = nullptr;
constinit int32_t PropDone = 0;
constinit float PropFade = 1.0f;
constinit MotionListPlayer GlobalMotionPlayer = {};
// previousFactor starts at 1.0, not 0, because both ScreenDimApply and ScreenParamsRestore divide
// by it.
constinit ScreenDimState ScreenDim = {1.0f, 1.0f, {0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0.0f, 0.0f};

constinit const MotionListEntry kPropMotions[4] = {
    {177, 0, nullptr, 0},
    {187, 0, nullptr, 0},
    {188, 0, nullptr, 0},
    {0, 0, nullptr, 0},
};

namespace {

constexpr uint32_t kDimSceneFlag = 4;
constexpr float kDimFloor = 0.3f;
constexpr float kDimFall = 0.046667f;  // 0.7 over 15 frames
constexpr float kDimRise = 0.035f;     // 0.7 over 20 frames
constexpr int32_t kNeutralColor[4] = {128, 128, 128, 128};

}  // namespace

int32_t EventFirstTarget() {
  int32_t count = 0;
  const uint8_t* list = static_cast<const uint8_t*>(Host::EffectGetTargets(CurrentEffectHandle, &count));
  return list != nullptr && count > 0 ? list[0] : kEventNoTarget;
}

int TargetHitStart(void*) {
  if (EventTarget != kEventNoTarget) Host::BattleHit(CurrentEffectHandle, EventTarget, 0);
  return 1;
}

// Only a shared result of 1 or of 0 counts as the same side; two actors that both give some other
// value yield 0.
int EventSameSide(int32_t caster, int32_t target) {
  const int a = ActorSideTest(caster), b = ActorSideTest(target);
  return (a == 1 && b == 1) || (a == 0 && b == 0) ? 1 : 0;
}

Vec4 EventTowardCaster(int32_t caster, int32_t target) {
  Vec4 c = {}, t = {};
  Host::CharacterGetPosition(caster, &c);
  Host::CharacterGetPosition(target, &t);
  return Vec3Normalised(Vec4{c.x - t.x, c.y - t.y, c.z - t.z, 0.0f});
}

void* ActorModelWord(void* actor) {
  if (actor == nullptr) return nullptr;
  return *reinterpret_cast<void**>(static_cast<uint8_t*>(actor) + kActorModelWordOffset);
}

// The first successful call decides the order, and `how` is ignored after that. If creation fails,
// PropObject stays null and the next call tries again, binding included under BindFirst.
void* PropMake(PropMaking how) {
  if (PropObject != nullptr) return PropObject;
  if (how == PropMaking::BindFirst) {
    Host::ExtraResourceBindPart(kPropResource, 1);
    PropObject = Host::ObjectCreate(kPropResource);
  } else {
    PropObject = Host::ObjectCreate(kPropResource);
    Host::ExtraResourceBindPart(kPropResource, 1);
  }
  if (PropObject == nullptr) return nullptr;
  Host::ActorSetOption1(PropObject, 1);
  Host::ActorSetOption2(PropObject, 1);
  Host::ActorSetOption3(PropObject, 0);
  if (how == PropMaking::BindFirst) Host::ModelSetEnabled(ActorModelWord(PropObject), 0);
  return PropObject;
}

int ExtraObjectEnd() { return ExtraActorEndWith(PropObject); }

int PropLightOffEnd(void*) {
  if (PropObject != nullptr) Host::ModelSetLighting(PropObject, 0);
  return 1;
}

// The clamp runs even while the scene is stopped. It makes the fade land on exactly 0.0, which
// PropShapeFadeStep compares against.
void PropFadeStep(float step) {
  if (Host::SceneIsRunning() != 0) PropFade = PropFade - step;
  if (PropFade < 0.0f) PropFade = 0.0f;
  if (PropFade > 1.0f) PropFade = 1.0f;
}

// An endFrame of 0 makes the next step start the first motion; nothing is played here.
void MotionListStart(MotionListPlayer* player, const MotionListEntry* list, void* actor) {
  *player = MotionListPlayer{list, actor, 0, 0};
}

void MotionListStep(MotionListPlayer* player) {
  if (player->list == nullptr) return;
  const MotionListEntry* e = &player->list[player->index];
  if (e->motion == 0) return;
  if (player->endFrame == 0) {
    Host::ActorStartMotionInSet(player->actor, 1, e->motion);
    player->endFrame = Host::ActorGetMotionEnd(player->actor);
    // Moving the index to the closing entry makes later steps return at the motion test, so the -1
    // is never used as an end frame.
    if (player->endFrame == -1) {
      while (player->list[player->index].motion != 0) player->index += 1;
      return;
    }
  }
  // The next motion starts once the frame has reached the end frame: a host
  // whose motion frame moves by more than one per step may pass over it.
  const int32_t f = (Host::ActorGetMotionFrame(player->actor) >> 8) + 1;
  // The host's frame carries 8 fraction bits: a raw 7424 is frame 29, and the added 1 makes it 30,
  // which meets an end frame of 30. An end frame given in the list overrides the motion's own.
  const int32_t target = e->endFrame != 0 ? e->endFrame : player->endFrame;
  if (target >= 1 && f >= target) {
    player->index += 1;
    e = &player->list[player->index];
    if (e->motion == 0) return;
    Host::ActorResetMotion(player->actor);
    Host::ActorStartMotionInSet(player->actor, 1, e->motion);
    player->endFrame = Host::ActorGetMotionEnd(player->actor);
  }
  // After an advance, `e` is already the new entry, so its routine runs in the same step that
  // starts its motion.
  if (e->routine != nullptr) e->routine(e->argument);
}

void MotionListStepGlobal() { MotionListStep(&GlobalMotionPlayer); }

void ScreenParamsSave() {
  ScreenDimState& s = ScreenDim;
  s.previousFactor = 1.0f;
  Host::ScreenGetParams3(&s.params3[0], &s.params3[1], &s.params3[2]);
  s.paramA = Host::ScreenGetParamA();
  s.paramB = Host::ScreenGetParamB();
  s.paramC = Host::ScreenGetParamC();
  s.savedLevel = Host::ScreenGetLevel();
}

void ScreenParamsRestore() {
  ScreenDimState& s = ScreenDim;
  Host::ScreenSetParamA(s.paramA);
  Host::ScreenSetParamB(s.paramB);
  Host::ScreenSetParamC(s.paramC);
  Host::ScreenSetParams3(s.params3[0], s.params3[1], s.params3[2]);
  Host::ScreenSetLevel(s.savedLevel);
  // The factors were applied as successive ratios whose product is previousFactor, so one inverse
  // undoes them all: after a dim to 0.3 it is about 3.33.
  const float f = 1.0f / s.previousFactor;
  Host::ScreenApplyFactors(f, f, f, f, f, f);
  Host::ScreenSetLevel(s.savedLevel);
  s.previousFactor = 1.0f;
}

int ScreenDimStart(void*) {
  Host::SceneFlagsSet(kDimSceneFlag);
  ScreenDim.level = 1.0f;
  ScreenParamsSave();
  return 1;
}

int ScreenDimEnd(void*) {
  Host::SceneFlagsClear(kDimSceneFlag);
  ScreenParamsRestore();
  return 1;
}

// From 1.0 the first falling frame gives 0.953333, and the 15th would give 0.299995, which is held
// at 0.3. A return of 0 makes ScreenDimStep skip the apply, so the last dimmed factor stays until
// ScreenDimEnd divides it out.
int ScreenDimLevelStep(int brighten) {
  float& l = ScreenDim.level;
  if (brighten != 0) {
    l = l + kDimRise;
    if (l < kDimFloor) {
      l = kDimFloor;
      return 1;
    }
    if (l > 1.0f) {
      l = 1.0f;
      return 0;
    }
    return l == 1.0f ? 0 : 1;
  }
  l = l - kDimFall;
  if (l < kDimFloor) l = kDimFloor;
  if (l > 1.0f) l = 1.0f;
  return 1;
}

void ScreenDimApplyColors() {
  const float l = ScreenDim.level;
  const Vec4 factors = {l, l, l, l};
  Host::ColorFactorsSet(&factors);
  Host::RenderColorSet(kNeutralColor);
}

void ScreenDimApply(int renderColorFirst) {
  ScreenDimState& s = ScreenDim;
  const float l = s.level;
  const Vec4 factors = {l, l, l, l};
  Host::ColorFactorsSet(&factors);
  if (renderColorFirst != 0) Host::RenderColorSet(kNeutralColor);
  const float x = l < kDimFloor ? kDimFloor : l;
  // The screen factors accumulate, so only the change since the last call is sent: going from 0.8
  // to 0.6 sends 0.75. The level below is absolute and is computed from the saved value each time.
  // The floor on x keeps the next division away from zero.
  const float r = x / s.previousFactor;
  Host::ScreenApplyFactors(r, r, r, r, r, r);
  s.previousFactor = x;
  Host::ScreenSetLevel(s.savedLevel * x);
  if (renderColorFirst == 0) Host::RenderColorSet(kNeutralColor);
}

constinit const Mat4 kPropShapeScale = {{0.001f, 0, 0, 0, 0, 0.001f, 0, 0, 0, 0, 0.001f, 0, 0, 0, 0, 1}};

namespace {
// Two speeds of 117960 add up to 235920 units per draw, about 3.6 texels at 65536 units each.
constexpr int32_t kScrollSpeed = 117960;
struct ShapeScroll {
  int32_t u, v, speedA, speedB;
};
constinit ShapeScroll Scroll = {};
}  // namespace

// The speeds are zero until this runs, so a shape drawn earlier does not scroll. Nothing else
// writes v, which stays 0.
void PropShapeScrollReset() {
  Scroll.u = Scroll.v = 0;
  Scroll.speedA = Scroll.speedB = kScrollSpeed;
}

// `shape` is a copy, so the caller's scroll words are untouched. The accumulator is shared, so
// every draw through here advances it, whichever shape is drawn.
void ScrollingShapeDraw(int32_t item, TexturedShape shape) {
  shape.scrollU = Scroll.u;
  shape.scrollV = Scroll.v;
  Scroll.u += Scroll.speedA + Scroll.speedB;
  TexturedShapeDraw(item, shape);
}

void PropShapeScrollDraw(int32_t item) {
  ScrollingShapeDraw(item, TexturedShape{ActorModelWord(PropObject), 1.5625f, 0.234375f, 0.390625f,
                                         static_cast<int32_t>(PropFade * 128.0f), PropFade, &kPropShapeScale, 0, 0});
}

// The zero test comes last, so the prop and shape are still updated once at fade 0 before PropDone
// is set for the rows that wait on it.
int PropShapeFadeStep(int32_t item, float step) {
  PropFadeStep(step);
  Host::ActorFadeTo(PropObject, PropFade, 0);
  PropShapeScrollDraw(item);
  if (PropFade == 0.0f) {
    PropDone = 1;
    return 0;
  }
  return 1;
}


Vec4 Vec3Normalised(const Vec4& v) {
  const float len = FSqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (len > 0.0f) return Vec4{v.x / len, v.y / len, v.z / len, v.w};
  return v;
}

Vec4 Vec3Cross(const Vec4& a, const Vec4& b) {
  return Vec4{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}

float Vec3Dot(const Vec4& a, const Vec4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// z must not be vertical, or its cross product with up is zero and the x and y rows vanish. For z
// = (0, 0, 1), x is (1, 0, 0) and y is (0, 1, 0), the identity.
Mat4 BasisFromZ(const Vec4& z) {
  const Vec4 up = {0.0f, 1.0f, 0.0f, 1.0f};
  const Vec4 x = Vec3Normalised(Vec3Cross(up, z));
  const Vec4 y = Vec3Normalised(Vec3Cross(z, x));
  return Mat4{{x.x, x.y, x.z, 0.0f, y.x, y.y, y.z, 0.0f, z.x, z.y, z.z, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}};
}
