// Effect 0351: a prop model is shown at a fixed point and plays three
// motions while the screen dims. From each of the first three targets the
// host flags, a bolt flies along a randomly bent curve into a gather point
// below the prop; once the bolts have arrived a gather program plays, the
// flagged targets take their hit 40 frames later, the screen brightens back
// and the prop fades out with a scrolling texture drawn on it. Targets the
// host does not flag take their hit at once. One table of 16 rows, ending
// itself.
//
// Only the first three targets have impact, bolt and reaction rows; the
// targets after them still take their hit: an unflagged one with the third
// target's impact, a flagged one with the flagged targets' hit.
#include "effects/families/event_table/event_table.h"
#include "frame/host_table.h"

namespace {

// The gather program must outlast the hit counter's 61 frames.
constexpr uint16_t kLifetimes[5] = {0, 0, 0, 0, 120};
TIMED_RESOURCES(Resources, PackageCounts({{2, 6}, {6, 3}}),
                MakePppTable(ppp::pppAccele, ppp::pppMove, ppp::pppPoint, ppp::pppScale, ppp::pppColor,
                             ppp::pppMatrixXYZ, ppp::pppDrawMatrix, ppp::pppDrawShape, ppp::pppKeShpTail),
                5, kLifetimes);

constexpr int32_t kShapeItem = 5;
constexpr int32_t kRowTargets = 3;   // targets with impact, bolt and reaction rows
constexpr int32_t kMaxHitList = 32;  // targets the effect keeps flags for
constexpr float kBoltSpeed = 0.05f;
constexpr Vec4 kBasePoint = {0.0f, -30.0f, -54.0f, 0.0f};
constexpr Vec4 kOverheadAt = {0.0f, -30.0f + 7.59375f, -54.0f, 1.0f};

constinit const uint8_t* HitList = nullptr;
constinit int32_t HitCount = 0;
constinit int32_t TargetFlag[kMaxHitList] = {};
constinit int32_t NoTargetFlagged = 0;
constinit Vec4 GatherPoint = {};
constinit Vec4 PropScale = {};
constinit Vec4 PropRotation = {};
constinit Mat4 PropMatrix = {};
constinit PppHostInstance OverheadRecord = {}, PointRecord = {}, GatherRecord = {};
constinit PppHostInstance ImpactRecords[kRowTargets] = {};
constinit PppHostInstance BoltRecords[kRowTargets] = {};
constinit Vec4 BoltPosition[kRowTargets] = {};
constinit Vec4 BoltPoints[kRowTargets][4] = {};
constinit Mat4 BoltCurve[kRowTargets] = {};
constinit float BoltProgress[kRowTargets] = {};
constinit float BoltSpeed[kRowTargets] = {};
constinit int32_t HitCounter = 0;
constinit int32_t GatherAlpha = 0;
constinit int32_t RowTarget[kRowTargets] = {0, 1, 2};  // data words of the reaction rows

int32_t RowTargets() { return HitCount < kRowTargets ? HitCount : kRowTargets; }
int Present(int i) { return i < HitCount ? 1 : 0; }
int Flagged(int i) { return Present(i) != 0 && TargetFlag[i] != 0 ? 1 : 0; }
int32_t Target(int i) { return HitList[i]; }
void Hit(int i) { Host::BattleHit(CurrentEffectHandle, Target(i), 0); }

// --- rows 0 and 1: the programs overhead and at the point ---

int OverheadStart(void* record) {
  TimedInstanceStartHere(record, 0, 0.07125f);
  Host::SoundPlay(TimedSounds[0], 64, 256);
  return 1;
}

int OverheadStep(void* record) {
  Mat4 t = {};
  Host::MatIdentity(&t);
  Host::MatTranslate(&t, &t, &kOverheadAt);
  const Mat4 s = TimedDiagonal(0.0534375f);
  Host::MatMultiply(WorldMatrix, &t, &s);
  return TimedStepInWorld(record);
}

int PointStart(void* record) {
  TimedInstanceStart(record, 1, Vec4{kBasePoint.x, kBasePoint.y + 1.0f, kBasePoint.z, 1.0f}, 0.04275f);
  return 1;
}

// --- row 2: the prop ---

int PropStart(void*) {
  PropDone = 0;
  PropMake(PropMaking::CreateFirst);
  PropScale = Vec4{0.75f, 0.75f, 0.75f, 1.0f};
  PropRotation = Vec4{0.0f, 0.0f, 0.0f, 0.0f};
  MotionListStart(&GlobalMotionPlayer, kPropMotions, PropObject);
  GatherPoint = Vec4{kBasePoint.x, kBasePoint.y - 10.0f, kBasePoint.z - 10.0f, kBasePoint.w};
  return 1;
}

int PropStep(void*) {
  PropScale = Vec4{0.75f, 0.75f, 0.75f, 1.0f};
  Host::MatIdentity(&PropMatrix);
  Mat4 r = {};
  Host::MatIdentity(&r);
  Host::MatRotateY(&r, &r, PropRotation.y);
  Host::MatMultiply(&PropMatrix, &r, &PropMatrix);
  Host::MatTranslate(&PropMatrix, &PropMatrix, &kBasePoint);
  const Mat4 s = TimedDiagonal(PropScale.x * 0.001f, PropScale.y * 0.001f, PropScale.z * 0.001f);
  Host::MatMultiply(&PropMatrix, &PropMatrix, &s);
  Host::ActorAttachMatrix(PropObject, &PropMatrix);
  MotionListStepGlobal();
  return PropDone == 0 ? 1 : 0;
}

// --- row 3: the screen dims to 0.8 and comes back once the hits count ---

int DimStart(void*) {
  Host::SceneFlagsSet(4);
  ScreenDim.level = 1.0f;
  ScreenDim.savedLevel = Host::ScreenGetLevel();
  return 1;
}

int DimStep(void*) {
  float& l = ScreenDim.level;
  if (HitCounter > 0 || (NoTargetFlagged != 0 && GlobalTimedCallbacks.frame > 220)) {
    l = l + 0.01f;
    if (l < 0.8f) {
      l = 0.8f;
    } else if (l > 1.0f) {
      l = 1.0f;
      return 0;
    } else if (l == 1.0f) {
      return 0;
    }
  } else {
    l = l - 0.013333f;
    if (l < 0.8f) l = 0.8f;
    if (l > 1.0f) l = 1.0f;
  }
  const Vec4 factors = {l, l, l, l};
  Host::ColorFactorsSet(&factors);
  const float r = l / ScreenDim.previousFactor;
  Host::ScreenApplyFactors(r, r, r, r, r, r);
  ScreenDim.previousFactor = l;
  Host::ScreenSetLevel(ScreenDim.savedLevel * l);
  const int32_t color[4] = {128 + static_cast<int32_t>((1.0f - l) * 128.0f), 128, 128, 128};
  Host::RenderColorSet(color);
  return 1;
}

int DimEnd(void*) {
  Host::SceneFlagsClear(4);
  const float f = 1.0f / ScreenDim.previousFactor;
  Host::ScreenApplyFactors(f, f, f, f, f, f);
  ScreenDim.previousFactor = 1.0f;
  Host::ScreenSetLevel(ScreenDim.savedLevel);
  Host::ScreenSetLevel(ScreenDim.savedLevel);
  return 1;
}

// --- row 4: the prop fades with its scrolling shape ---

void PropLightOn() {
  Host::ModelSetLighting(PropObject, 1);
  Host::ModelQueryValue(PropObject, 2, 1);
  Host::DrawFlush(0, 0);
  PropShapeScrollReset();
}

int PropFadeRowStep(void*) {
  if (HitCounter <= 60 && !(NoTargetFlagged != 0 && GlobalTimedCallbacks.frame > 185)) return 1;
  return PropShapeFadeStep(kShapeItem, 0.022222f);
}

// --- rows 5 to 7: impacts of the first three targets ---

int ImpactIndex(const void* record) {
  return static_cast<int>(static_cast<const PppHostInstance*>(record) - &ImpactRecords[0]);
}

int ImpactStart(void* record) {
  const int i = ImpactIndex(record);
  if (Present(i) == 0) return 1;
  if (TargetFlag[i] == 0) {
    Hit(i);
  } else {
    PppHostInstance* r = TimedInstanceStartHere(record, 2, 0.15f);
    Host::ActorGetPointPosition(Host::CharacterGetActor(Target(i)), 16, &r->position);
  }
  // The targets after the third have no rows: the unflagged ones take their
  // hit with the third target's impact.
  if (i == kRowTargets - 1)
    for (int k = kRowTargets; k < HitCount; ++k)
      if (TargetFlag[k] == 0) Hit(k);
  return 1;
}

int ImpactStep(void* record) {
  if (Flagged(ImpactIndex(record)) == 0) return 0;
  static_cast<PppHostInstance*>(record)->scale = Vec4{0.15f, 0.15f, 0.15f, 1.0f};
  return TimedRowInstanceStep(record);
}

int ImpactEnd(void* record) {
  if (Flagged(ImpactIndex(record)) != 0) TimedRowInstanceRelease(record);
  return 1;
}

// --- rows 8 to 10: bolts from the flagged targets to the gather point ---

int BoltIndex(const void* record) {
  return static_cast<int>(static_cast<const PppHostInstance*>(record) - &BoltRecords[0]);
}

// Four points from the start to the gather point, the middle two pushed
// sideways and up or down at random.
void BoltPath(const Vec4& s, Vec4 p[4]) {
  const Vec4 d = {GatherPoint.x - s.x, GatherPoint.y - s.y, GatherPoint.z - s.z, 0.0f};
  const Vec4 up = {0.0f, 1.0f, 0.0f, 1.0f};
  float t = 0.0f;
  for (int k = 0; k < 4; ++k) {
    p[k] = Vec4{s.x + t * d.x, s.y + t * d.y, s.z + t * d.z, s.w + t * d.w};
    if (k == 1 || k == 2) {
      Vec4 n = {};
      Host::VecCross(&n, &up, &d);
      Host::VecNormalize(&n, &n);
      const float side = (TimedRandomUnit() - 0.5f) * 2.0f * 22.0f;
      p[k].x += n.x * side;
      p[k].y += n.y * side;
      p[k].z += n.z * side;
      p[k].y += (TimedRandomUnit() - 0.5f) * 2.0f * 10.0f;
    }
    t += 0.33333334f;
  }
}

int BoltStart(void* record) {
  const int i = BoltIndex(record);
  if (Flagged(i) == 0) return 1;
  Vec4 p = {};
  Host::ActorGetPointPosition(Host::CharacterGetActor(Target(i)), 16, &p);
  TimedInstanceStart(record, 3, p, 0.089f);
  BoltPosition[i] = p;
  BoltPath(BoltPosition[i], BoltPoints[i]);
  Host::MatrixTableSetup(&BoltCurve[i], BoltPoints[i], 4);
  BoltProgress[i] = 0.0f;
  BoltSpeed[i] = kBoltSpeed;
  Host::MatrixTableApply(&BoltPosition[i], 0.0f, BoltPoints[i], &BoltCurve[i], 4);
  BoltPosition[i].w = 1.0f;
  Host::SoundPlayAt(TimedSounds[1], &BoltPosition[i], 256);
  return 1;
}

// Every bolt row ends on the frame the last flagged bolt arrives.
int BoltStep(void* record) {
  const int i = BoltIndex(record);
  if (Flagged(i) == 0) return 0;
  float progress = BoltProgress[i] + BoltSpeed[i];
  if (progress > 1.0f) progress = 1.0f;
  BoltProgress[i] = progress;
  Host::MatrixTableApply(&BoltPosition[i], progress, BoltPoints[i], &BoltCurve[i], 4);
  BoltPosition[i].w = 1.0f;
  PppHostInstance* r = static_cast<PppHostInstance*>(record);
  r->position = BoltPosition[i];
  r->scale = Vec4{0.089f, 0.089f, 0.089f, 1.0f};
  if (HitCounter != 0) TimedAlpha(record) = static_cast<int16_t>(static_cast<float>(TimedAlpha(record)) * 0.8f);
  if (TimedRowInstanceStep(record) == 0) TimedInstanceRestart(record, 3);
  for (int j = 0; j < RowTargets(); ++j)
    if (TargetFlag[j] != 0 && BoltProgress[j] != 1.0f) return 1;
  Host::SoundUpdateAt(TimedSounds[1], &GatherPoint, 256);
  return 0;
}

int BoltEnd(void* record) {
  if (Flagged(BoltIndex(record)) != 0) TimedRowInstanceRelease(record);
  return 1;
}

// --- rows 11 to 13 ---

int HitReaction(void* data) {
  const int i = *static_cast<const int32_t*>(data);
  if (Flagged(i) != 0) Host::CharacterPlayHitReaction(Target(i), 5, 1);
  return 1;
}

// --- rows 14 and 15: the gather program counts the frames to the hits ---

int GatherStart(void* record) {
  TimedInstanceStart(record, 4, GatherPoint, 0.035f);
  GatherAlpha = 128;
  return 1;
}

int GatherStep(void* record) {
  if (NoTargetFlagged != 0) return 0;
  static_cast<PppHostInstance*>(record)->scale = Vec4{0.035f, 0.035f, 0.035f, 1.0f};
  for (int j = 0; j < RowTargets(); ++j)
    if (TargetFlag[j] != 0 && BoltProgress[j] < 0.9f) return 1;
  if (HitCounter == 0) Host::SoundPlay(TimedSounds[2], 64, 256);
  HitCounter += 1;
  if (HitCounter > 40) {
    int32_t a = GatherAlpha - 12;
    if (a < 0) a = 0;
    if (a > 128) a = 128;
    GatherAlpha = a;
    Host::DrawColorSet(96, 96, 96, a);
  }
  return TimedRowInstanceStep(record);
}

int HitStep(void*) {
  if (NoTargetFlagged != 0) return 0;
  if (HitCounter < 40) return 1;
  for (int i = 0; i < HitCount; ++i)
    if (TargetFlag[i] != 0) Hit(i);
  return 0;
}

constexpr TimedCallbackRow kRows[] = {
    {0, kTimedUntilDone, &OverheadStart, &OverheadStep, &TimedRowInstanceRelease, &OverheadRecord},
    {20, kTimedUntilDone, &PointStart, &TimedRowInstanceStep, &TimedRowInstanceRelease, &PointRecord},
    {35, kTimedUntilDone, &PropStart, &PropStep, &RowReturnOne, nullptr},
    {35, kTimedUntilDone, &DimStart, &DimStep, &DimEnd, nullptr},
    {135, kTimedUntilDone, &PropFadeRowStart<&PropLightOn>, &PropFadeRowStep, &PropLightOffEnd, nullptr},
    {135, kTimedUntilDone, &ImpactStart, &ImpactStep, &ImpactEnd, &ImpactRecords[0]},
    {150, kTimedUntilDone, &ImpactStart, &ImpactStep, &ImpactEnd, &ImpactRecords[1]},
    {165, kTimedUntilDone, &ImpactStart, &ImpactStep, &ImpactEnd, &ImpactRecords[2]},
    {135, kTimedUntilDone, &BoltStart, &BoltStep, &BoltEnd, &BoltRecords[0]},
    {150, kTimedUntilDone, &BoltStart, &BoltStep, &BoltEnd, &BoltRecords[1]},
    {165, kTimedUntilDone, &BoltStart, &BoltStep, &BoltEnd, &BoltRecords[2]},
    {135, 1, &HitReaction, nullptr, nullptr, &RowTarget[0]},
    {150, 1, &HitReaction, nullptr, nullptr, &RowTarget[1]},
    {165, 1, &HitReaction, nullptr, nullptr, &RowTarget[2]},
    {135, kTimedUntilDone, &GatherStart, &GatherStep, &TimedRowInstanceRelease, &GatherRecord},
    {135, kTimedUntilDone, nullptr, &HitStep, nullptr, nullptr},
};

int Start(EffectHandle handle) {
  TimedTableStartSequence(handle, TimedStartForm{.registerRange = 1, .sounds = 3});
  Host::ExtraResourceLoad(kPropResource);
  Host::ExtraResourceLoadPart(kPropResource, 1);
  int32_t count = 0;
  HitList = static_cast<const uint8_t*>(Host::HitListGet(handle, &count, 0));
  if (HitList == nullptr || count < 0) count = 0;
  HitCount = count < kMaxHitList ? count : kMaxHitList;
  NoTargetFlagged = 1;
  for (int i = 0; i < kMaxHitList; ++i) TargetFlag[i] = 0;
  for (int i = 0; i < HitCount; ++i) {
    int32_t flags = 0;
    Host::BattleGetHitFlags(handle, Target(i), &flags, 0, nullptr, 0, 0, 0);
    TargetFlag[i] = flags & 1;
    if (TargetFlag[i] != 0) NoTargetFlagged = 0;
  }
  HitCounter = 0;
  for (int i = 0; i < kRowTargets; ++i) BoltProgress[i] = 0.0f;
  TimedCallbackSetup(&GlobalTimedCallbacks, kRows, sizeof kRows / sizeof kRows[0]);
  Host::EffectParamSet(0, kBasePoint.x);
  Host::EffectParamSet(1, kBasePoint.y);
  Host::EffectParamSet(2, kBasePoint.z);
  return 1;
}

constexpr TimedSelfEndingForm kDraw = {
    .state = nullptr,
    .pauseFlag = 1,
    .flushAtEnd = 0,
    .soundItem = nullptr,
    .soundAt = nullptr,
};

}  // namespace

TIMED_TABLE_EFFECT(351, Resources, OverlayGroup::G7, &Start, &ExtraObjectEnd, &FrameStartupWaitAlt,
                   &TimedTableSelfEndingDraw<kDraw>);
