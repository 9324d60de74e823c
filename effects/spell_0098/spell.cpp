// Effect 0098: a prop model stands in front of the first target, its z axis
// along the line from the target's point 16 to the prop, and plays a list of
// motions; the screen dims; a base program plays at the prop; the target
// reacts and a program bursts at the prop's bones; the hit lands; then the
// prop fades out with a red textured shape on its model while the screen
// brightens. The first target's hit flag (bit 0) chooses the table: with it
// two more programs play at the prop's bone 42, the hit comes at frame 148
// and the fade at 175; without it the hit comes at 65 and the fade at 80.
#include "effects/families/event_table/event_table.h"
#include "frame/fmath.h"
#include "frame/host_table.h"

namespace {

TIMED_RESOURCES(Resources, PackageCounts({{2, 4}, {6, 4}}),
                MakePppTable(ppp::pppAccele, ppp::pppMove, ppp::pppPoint, ppp::pppScale, ppp::pppColor,
                             ppp::pppMatrixXYZ, ppp::pppDrawMatrix, ppp::pppDrawShape),
                4, nullptr);
constexpr int32_t kShapeItem = 3;
constexpr float kCornerReach = 10.39994f;
constexpr float kHeightRule = 19.2f;

constinit int32_t HitFlag = 0;
constinit Vec4 TargetPoint = {};
constinit Vec4 ShapeCentre = {};
constinit Mat4 ShapeMatrix = {};
constinit TimedCallbackState StateA = {};  // with the hit flag
constinit TimedCallbackState StateB = {};  // without it
constinit TimedCallbackState* Chosen = &StateB;
constinit MotionListPlayer PlayerA = {}, PlayerB = {};
constinit PppHostInstance BaseRecord = {}, ReactionRecord = {};
constinit PppHostInstance PairRecords[2] = {};
constinit Mat4 ReactionMatrix = {};
constinit int32_t PairLevel = 0;

constexpr MotionListEntry kMotionsA[] = {{193, 0, nullptr, 0}, {195, 0, nullptr, 0}, {196, 0, nullptr, 0}, {0, 0, nullptr, 0}};
constexpr MotionListEntry kMotionsB[] = {{193, 0, nullptr, 0}, {194, 0, nullptr, 0}, {0, 0, nullptr, 0}};
constexpr Mat4 kIdentity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
constexpr Vec4 kPairOffset = {0.0f, 0.0f, 2000.0f, 1.0f};

MotionListPlayer* Player() { return HitFlag != 0 ? &PlayerA : &PlayerB; }

// --- placement ---

float TargetRadius() {
  const int32_t kind = Host::CharacterGetKind(EventTarget);
  const float w = Host::ActorGetBaseWidth(Host::CharacterGetActor(EventTarget));
  if (kind == 4117 || kind == 4391) return w + 20.0f;
  if (kind == 4215) return w - 40.0f;
  return w;
}

// The prop stands in front of the target's point 16 by its radius and 12,
// along the target's facing (same side) or toward the caster.
void PlaceShape(int same_side) {
  const float radius = TargetRadius();
  Mat4 m = {};
  Host::ActorGetMatrix(EventTargetActor, &m);
  const Vec4 base = MatRow(m, 3);
  Vec4 dir;
  if (same_side != 0) {
    const Vec4 z = Vec3Normalised(MatRow(m, 2));
    dir = Vec4{-z.x, -z.y, -z.z, 0.0f};
  } else {
    dir = EventTowardCaster(EventCaster, EventTarget);
  }
  Vec4 p = {};
  Host::ActorGetPointPosition(EventTargetActor, 16, &p);
  const float reach = (radius + 6.0f) + 6.0f;
  ShapeCentre = Vec4{p.x + dir.x * reach, p.y + dir.y * reach, p.z + dir.z * reach, 1.0f};
  int32_t dy = static_cast<int32_t>(p.y - base.y);
  if (dy < 0) dy = -dy;
  if (static_cast<float>(dy) < kHeightRule)
    ShapeCentre.y = base.y - kHeightRule;
  else
    ShapeCentre.y -= 8.0f;
}

// z from the target's point to the prop, scaled to the model's units.
void BuildShapeMatrix(const Vec4& scale) {
  const Vec4 z = Vec3Normalised(
      Vec4{ShapeCentre.x - TargetPoint.x, ShapeCentre.y - TargetPoint.y, ShapeCentre.z - TargetPoint.z, 0.0f});
  const Mat4 l = BasisFromZ(z);
  Host::MatMultiply(&ShapeMatrix, &l, &kIdentity);
  Host::MatTranslate(&ShapeMatrix, &ShapeMatrix, &ShapeCentre);
  const Mat4 s = TimedDiagonal(scale.x, scale.y, scale.z);
  Host::MatMultiply(&ShapeMatrix, &ShapeMatrix, &s);
}

// The shape's basis levelled (its z axis without the height).
Mat4 LevelBasis() {
  Vec4 z = MatRow(ShapeMatrix, 2);
  z.y = 0.0f;
  Mat4 b = BasisFromZ(Vec3Normalised(z));
  for (int i = 12; i < 16; ++i) b.m[i] = ShapeMatrix.m[i];
  return b;
}

// The fifteen placement values: the centre, the target's point, four corners
// around the centre on the level and the elevation of the shape's axis.
void HandOverPlacement() {
  const Mat4 b = LevelBasis();
  const Vec4 corners[4] = {{0.0f, 0.0f, -kCornerReach, 1.0f},
                           {0.0f, 0.0f, kCornerReach, 1.0f},
                           {kCornerReach, 0.0f, 0.0f, 1.0f},
                           {-kCornerReach, 0.0f, 0.0f, 1.0f}};
  Vec4 out[4] = {};
  for (int i = 0; i < 4; ++i) Host::VecTransform(&out[i], &b, &corners[i]);
  const float d = Vec3Dot(Vec3Normalised(MatRow(ShapeMatrix, 2)), Vec3Normalised(MatRow(b, 2)));
  float q = 1.0f - d * d;
  if (q < 0.0f) q = 0.0f;
  const float angle = (kPi / 2.0f - FAtan2(d, FSqrt(q))) * 180.0f / kPi;
  Host::EffectParamSet(0, ShapeCentre.x);
  Host::EffectParamSet(1, ShapeCentre.y);
  Host::EffectParamSet(2, ShapeCentre.z);
  Host::EffectParamSet(3, TargetPoint.x);
  Host::EffectParamSet(4, TargetPoint.y);
  Host::EffectParamSet(5, TargetPoint.z);
  for (int i = 0; i < 4; ++i) {
    Host::EffectParamSet(6 + 2 * i, out[i].x);
    Host::EffectParamSet(7 + 2 * i, out[i].z);
  }
  Host::EffectParamSet(14, angle);
}

// --- rows ---

int DimStep(void*) { return ScreenDimStep(Chosen->frame > (HitFlag != 0 ? 175 : 80) ? 1 : 0, 0); }

int BaseStart(void* record) {
  TimedInstanceStart(record, 0, Vec4{ShapeCentre.x, ShapeCentre.y + 1.0f, ShapeCentre.z, 1.0f}, 0.057f);
  return 1;
}

int PropStart(void*) {
  PropDone = 0;
  PropMake(PropMaking::BindFirst);
  MotionListStart(Player(), HitFlag != 0 ? kMotionsA : kMotionsB, PropObject);
  return 1;
}

int PropStep(void*) {
  Host::ActorAttachMatrix(PropObject, &ShapeMatrix);
  MotionListStep(Player());
  return PropDone == 0 ? 1 : 0;
}

int ShapeStart(void*) {
  Host::ActorSetLevel(PropObject, 1);
  PropFade = 1.0f;
  return 1;
}

int ShapeStep(void*) {
  PropFadeStep(HitFlag != 0 ? 0.033333f : 0.04f);
  Host::ActorFadeTo(PropObject, PropFade, 0);
  Host::DrawSetPass(1);
  const TexturedShape shape = {Host::ActorGetModelData(PropObject),
                               1.5625f,
                               0.234375f,
                               0.390625f,
                               static_cast<int32_t>(PropFade * 128.0f),
                               1.0f,
                               &kPropShapeScale,
                               0,
                               0};
  TexturedShapeDraw(kShapeItem, shape);
  return PropFade == 0.0f ? 0 : 1;
}

int ShapeEnd(void*) {
  Host::ActorSetLevel(PropObject, 0);
  PropDone = 1;
  return 1;
}

// Bursts at the prop's bones 46 and 37 while the target reacts.
int ReactionStart(void* record) {
  TimedInstanceStart(record, 1, Vec4{0.0f, 0.0f, 0.0f, 1.0f}, 0.04f);
  Host::CharacterPlayHitReaction(EventTarget, 5, 1);
  Vec4 p = {};
  Host::ActorGetBonePosition(PropObject, 46, nullptr, &p);
  Mat4 m = kIdentity;
  if (const Mat4* bone = static_cast<const Mat4*>(Host::ActorGetBoneMatrix(PropObject, 37))) m = *bone;
  const Mat4 up = TimedDiagonal(1000.0f), down = TimedDiagonal(0.048f);
  Host::MatMultiply(&m, &m, &up);
  const Vec4 reach = {1.5f, 0.0f, 0.0f, 0.0f};
  Vec4 o = {};
  Host::VecTransform(&o, &m, &reach);
  p = Vec4{o.x + p.x, o.y + p.y, o.z + p.z, 1.0f};
  Host::MatMultiply(&m, &m, &down);
  for (int c = 0; c < 4; ++c) {
    const float t = m.m[c];
    m.m[c] = m.m[8 + c];
    m.m[8 + c] = t;
  }
  m.m[12] = m.m[13] = m.m[14] = 0.0f;
  Host::MatTranslate(&ReactionMatrix, &m, &p);
  Host::SoundPlayAt(TimedSounds[HitFlag != 0 ? 1 : 3], &ShapeCentre, 256);
  return 1;
}

int ReactionStep(void* record) {
  Host::MatCopy(WorldMatrix, &ReactionMatrix);
  return TimedStepInWorld(record);
}

int PairIndex(const void* record) {
  return static_cast<int>(static_cast<const PppHostInstance*>(record) - &PairRecords[0]);
}

int PairStart(void* record) {
  if (PairIndex(record) == 0) {
    TimedInstanceStartHere(record, 2, 0.04f);
  } else {
    PppHostInstance* r = TimedInstanceStartHere(record, 3, 0.056f);
    Host::ActorGetBonePosition(PropObject, 42, &kPairOffset, &r->position);
    PairLevel = 128;
  }
  return 1;
}

// Pair 0 follows bone 42; pair 1 sounds once and fades the draw colour.
int PairStep(void* record) {
  if (PairIndex(record) == 0) {
    Host::ActorGetBonePosition(PropObject, 42, &kPairOffset, &static_cast<PppHostInstance*>(record)->position);
  } else {
    if (PairLevel == 128) Host::SoundPlayAt(TimedSounds[2], &ShapeCentre, 256);
    int32_t level = PairLevel - 12;
    if (level < 0) level = 0;
    if (level > 128) level = 128;
    PairLevel = level;
    Host::DrawColorSet(96, 96, 96, level);
  }
  return TimedRowInstanceStep(record);
}

constexpr TimedCallbackRow kRowsA[] = {
    {15, kTimedUntilDone, &ScreenDimStart, &DimStep, &ScreenDimEnd, nullptr},
    {0, kTimedUntilDone, &BaseStart, &TimedRowInstanceStep, &TimedRowInstanceRelease, &BaseRecord},
    {15, kTimedUntilDone, &PropStart, &PropStep, &RowReturnOne, nullptr},
    {175, kTimedUntilDone, &ShapeStart, &ShapeStep, &ShapeEnd, nullptr},
    {66, kTimedUntilDone, &ReactionStart, &ReactionStep, &TimedRowInstanceRelease, &ReactionRecord},
    {96, 65, &PairStart, &PairStep, &TimedRowInstanceRelease, &PairRecords[0]},
    {143, kTimedUntilDone, &PairStart, &PairStep, &TimedRowInstanceRelease, &PairRecords[1]},
    {148, kTimedUntilDone, &TargetHitStart, &RowReturnZero, nullptr, nullptr},
};
constexpr TimedCallbackRow kRowsB[] = {
    {15, kTimedUntilDone, &ScreenDimStart, &DimStep, &ScreenDimEnd, nullptr},
    {0, kTimedUntilDone, &BaseStart, &TimedRowInstanceStep, &TimedRowInstanceRelease, &BaseRecord},
    {15, kTimedUntilDone, &PropStart, &PropStep, &RowReturnOne, nullptr},
    {80, kTimedUntilDone, &ShapeStart, &ShapeStep, &ShapeEnd, nullptr},
    {65, 1, &TargetHitStart, nullptr, nullptr, nullptr},
    {66, kTimedUntilDone, &ReactionStart, &ReactionStep, &TimedRowInstanceRelease, &ReactionRecord},
};

int Start(EffectHandle handle) {
  TimedTableStartSequence(handle, TimedStartForm{.registerRange = 1, .sounds = 4});
  Host::ExtraResourceLoadPart(kPropResource, 1);
  Host::ExtraResourceLoad(kPropResource);
  EventCaster = Host::EffectGetCasterId(handle);
  EventTarget = EventFirstTarget();
  EventTargetActor = Host::CharacterGetActor(EventTarget);
  PlaceShape(EventSameSide(EventCaster, EventTarget));
  Host::ActorGetPointPosition(EventTargetActor, 16, &TargetPoint);
  BuildShapeMatrix(Vec4{0.001f, 0.001f, 0.001f, 1.0f});
  HandOverPlacement();
  int32_t value = 0;
  Host::BattleGetHitFlags(handle, EventTarget, &value, 0, nullptr, 0, 0, 0);
  HitFlag = (value & 1) != 0 ? 1 : 0;
  if (HitFlag != 0) {
    Chosen = &StateA;
    TimedCallbackSetup(&StateA, kRowsA, sizeof kRowsA / sizeof kRowsA[0]);
  } else {
    Chosen = &StateB;
    TimedCallbackSetup(&StateB, kRowsB, sizeof kRowsB / sizeof kRowsB[0]);
  }
  return 1;
}

constexpr TimedSelfEndingForm kDraw = {
    .state = &Chosen,
    .pauseFlag = 1,
    .flushAtEnd = 1,
    .soundItem = &TimedSounds[0],
    .soundAt = &ShapeCentre,
};

}  // namespace

TIMED_TABLE_EFFECT(98, Resources, OverlayGroup::G7, &Start, &ExtraObjectEnd, &FrameStartupWaitAlt,
                   &TimedTableSelfEndingDraw<kDraw>);
