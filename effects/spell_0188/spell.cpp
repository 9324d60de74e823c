// Effect 0188: a program plays at a point in front of the first target,
// raised a little, a second one at the point itself; the screen dims; a prop
// model stands at the point, its z axis pointing away from the target, and
// plays three motions; the prop later fades out with a red textured shape
// on its model whose texture scrolls. The first target's hit flag (bit 14)
// decides the ending: without it the hit comes at frame 138 and the prop
// fades from 131; with it no hit is sent, a program plays at the target's
// point 16 from frame 88 and the fade waits until frame 153.
#include "effects/families/event_table/event_table.h"
#include "frame/frame.h"
#include "frame/host_table.h"

namespace {

TIMED_RESOURCES(Resources, PackageCounts({{2, 4}, {5, 1}, {6, 1}}),
                MakePppTable(ppp::pppAccele, ppp::pppMove, ppp::pppPoint, ppp::pppScale, ppp::pppMatrixXYZ,
                             ppp::pppDrawShape),
                3, nullptr);

constexpr int32_t kShapeItem = 3;
constexpr int32_t kHitFlagBit = 1 << 14;
constexpr float kReach = 11.19995f;
constexpr float kRaise = 7.59375f;

constinit int32_t HitFlag = 0;
constinit int32_t SameSide = 0;  // caster and target on one side, as the start found them
constinit void* InstallItem = nullptr;
constinit Vec4 TargetOrigin = {};
constinit Vec4 LookPoint = {};
constinit Vec4 ShapeCentre = {};
constinit Vec4 FacingSoundAt = {};
constinit Mat4 ShapeMatrix = {};
constinit Vec4 PropScale = {0.75f, 0.75f, 0.75f, 1.0f};
constinit PppHostInstance FacingRecord = {}, BaseRecord = {}, TargetRecord = {};
constinit void* DrawRecord = nullptr;


void FetchItems() { InstallItem = Host::ResourceGetItem(ThisEffect.package, 5, 0); }

float TargetRadius() {
  const float w = Host::ActorGetBaseWidth(Host::CharacterGetActor(EventTarget));
  switch (Host::CharacterGetKind(EventTarget)) {
    case 4117: return w + 18.0f;
    case 4141: return w + 45.0f;
    case 4236: return w + 110.0f;
    case 4378: return w + 25.0f;
    case 4391: return w + 20.0f;
    case 4396: return w + 40.0f;
    default: return w;
  }
}

void PlaceCentre() {
  Mat4 m = {};
  Host::ActorGetMatrix(EventTargetActor, &m);
  const Vec4 t = MatRow(m, 3);
  SameSide = EventSameSide(EventCaster, EventTarget);
  Vec4 dir;
  if (SameSide != 0) {
    const Vec4 z = Vec3Normalised(MatRow(m, 2));
    dir = Vec4{-z.x, -z.y, -z.z, 0.0f};
  } else {
    dir = EventTowardCaster(EventCaster, EventTarget);
  }
  const float r = TargetRadius();
  ShapeCentre = Vec4{t.x + dir.x * (r + kReach), t.y + dir.y * (r + kReach), t.z + dir.z * (r + kReach), 1.0f};
  ShapeCentre.y -= 21.199924f;
  Host::EffectParamSet(0, kReach);
  Host::EffectParamSet(1, r);
  Host::EffectParamSet(2, ShapeCentre.x);
  Host::EffectParamSet(3, ShapeCentre.y);
  Host::EffectParamSet(4, ShapeCentre.z);
}

// The prop looks away from the target (same side: from the target's point
// at the prop's height; otherwise along the line from the target to the
// caster, read again every frame).
void BuildShapeMatrix() {
  Host::MatIdentity(&ShapeMatrix);
  Vec4 z;
  if (SameSide != 0) {
    const Vec4 from = {LookPoint.x, ShapeCentre.y, LookPoint.z, LookPoint.w};
    z = Vec3Normalised(Vec4{ShapeCentre.x - from.x, ShapeCentre.y - from.y, ShapeCentre.z - from.z, 0.0f});
  } else {
    z = EventTowardCaster(EventCaster, EventTarget);
  }
  const Mat4 l = BasisFromZ(z);
  Host::MatMultiply(&ShapeMatrix, &l, &ShapeMatrix);
  Host::MatTranslate(&ShapeMatrix, &ShapeMatrix, &ShapeCentre);
  const Mat4 s = TimedDiagonal(PropScale.x * 0.001f, PropScale.y * 0.001f, PropScale.z * 0.001f);
  Host::MatMultiply(&ShapeMatrix, &ShapeMatrix, &s);
}

// --- rows ---

int FacingStart(void* record) {
  TimedInstanceStartHere(record, 0, 0.07125f);
  FacingSoundAt = Vec4{ShapeCentre.x, ShapeCentre.y + kRaise, ShapeCentre.z, 1.0f};
  Host::SoundPlayAt(TimedSounds[0], &FacingSoundAt, 256);
  return 1;
}

// Raised above the centre, turned to face the target across the ground.
int FacingStep(void* record) {
  const Vec4 p = {ShapeCentre.x, ShapeCentre.y + kRaise, ShapeCentre.z, 1.0f};
  const Vec4 d = {TargetOrigin.x - ShapeCentre.x, 0.0f, TargetOrigin.z - ShapeCentre.z, 0.0f};
  Mat4 l = BasisFromZ(Vec3Normalised(d));
  Host::MatTranslate(&l, &l, &p);
  const Mat4 s = TimedDiagonal(0.0534375f);
  Host::MatMultiply(WorldMatrix, &l, &s);
  return TimedStepInWorld(record);
}

int DimStep(void*) { return ScreenDimStep(GlobalTimedCallbacks.frame > 175 ? 1 : 0, 1); }

int BaseStart(void* record) {
  TimedInstanceStart(record, 2, Vec4{ShapeCentre.x, ShapeCentre.y + 1.0f, ShapeCentre.z, 1.0f}, 0.04275f);
  Host::ResourceItemInstall(7, 0, InstallItem);
  return 1;
}

int PropStart(void*) {
  PropDone = 0;
  PropMake(PropMaking::BindFirst);
  MotionListStart(&GlobalMotionPlayer, kPropMotions, PropObject);
  PropScale = Vec4{0.75f, 0.75f, 0.75f, 1.0f};
  Host::ActorGetPointPosition(EventTargetActor, 16, &LookPoint);
  return 1;
}

int PropStep(void*) {
  PropScale = Vec4{0.75f, 0.75f, 0.75f, 1.0f};
  BuildShapeMatrix();
  Host::ActorAttachMatrix(PropObject, &ShapeMatrix);
  MotionListStepGlobal();
  return PropDone == 0 ? 1 : 0;
}

// The prop's model draw record, made once in block 3, and the scroll reset.
void ShapeBind() {
  if (DrawRecord == nullptr) {
    DrawRecord = TimedBlock(3);
    Host::DrawRecordModel(DrawRecord, PropObject, 2, static_cast<int32_t>(*DrawContextWord));
  }
  PropShapeScrollReset();
}

int ShapeStep(void*) {
  if (HitFlag != 0 && GlobalTimedCallbacks.frame < 153) return 1;
  return PropShapeFadeStep(kShapeItem, 0.033333f);
}

int TargetStart(void* record) {
  PppHostInstance* r = TimedInstanceStartHere(record, 1, 0.05f);
  Host::ActorGetPointPosition(EventTargetActor, 16, &r->position);
  return 1;
}

// Only a flagged target keeps the program; otherwise the row ends on its
// first frame and its end releases it.
int TargetStep(void* record) {
  if (HitFlag == 0) return 0;
  static_cast<PppHostInstance*>(record)->scale = Vec4{0.05f, 0.05f, 0.05f, 1.0f};
  return TimedRowInstanceStep(record);
}

int HitStart(void* data) {
  if (HitFlag == 0) TargetHitStart(data);
  return 1;
}

constexpr TimedCallbackRow kRows[] = {
    {0, kTimedUntilDone, &FacingStart, &FacingStep, &TimedRowInstanceRelease, &FacingRecord},
    {15, kTimedUntilDone, &ScreenDimStart, &DimStep, &ScreenDimEnd, nullptr},
    {0, kTimedUntilDone, &BaseStart, &TimedRowInstanceStep, &TimedRowInstanceRelease, &BaseRecord},
    {15, kTimedUntilDone, &PropStart, &PropStep, &RowReturnOne, nullptr},
    {131, kTimedUntilDone, &PropFadeRowStart<&ShapeBind>, &ShapeStep, &RowReturnOne, nullptr},
    {88, kTimedUntilDone, &TargetStart, &TargetStep, &TimedRowInstanceRelease, &TargetRecord},
    {138, 1, &HitStart, nullptr, nullptr, nullptr},
};

int Start(EffectHandle handle) {
  TimedTableStartSequence(handle, TimedStartForm{.registerRange = 1, .sounds = 1, .items = &FetchItems});
  Host::ExtraResourceLoad(kPropResource);
  Host::ExtraResourceLoadPart(kPropResource, 1);
  EventCaster = Host::EffectGetCasterId(handle);
  EventTarget = EventFirstTarget();
  EventTargetActor = Host::CharacterGetActor(EventTarget);
  Mat4 m = {};
  Host::ActorGetMatrix(EventTargetActor, &m);
  TargetOrigin = MatRow(m, 3);
  PlaceCentre();
  int32_t value = 0;
  Host::BattleGetHitFlags(handle, EventTarget, nullptr, 0, &value, 0, 0, 0);
  HitFlag = (value & kHitFlagBit) != 0 ? 1 : 0;
  EventTableInit(kRows, sizeof kRows / sizeof kRows[0]);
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

TIMED_TABLE_EFFECT(188, Resources, OverlayGroup::G7, &Start, &ExtraObjectEnd, &FrameStartupWaitAlt,
                   &TimedTableSelfEndingDraw<kDraw>);
