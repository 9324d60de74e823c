// Effect 0661: fourteen alternative tables (variants 0 to 13) chosen by the
// host: variant k runs while signal 2k holds and is flushed, once, when
// signal 2k + 1 holds; signal 28 ends the effect. Every variant switches
// off the model of fixed host actor 20 and places marks at points of its
// own (the variants come in pairs sharing their points; even variants use
// programs 0 to 2, odd ones 3 to 5); most set an effect colour, and
// variants 0 and 1 draw a scrolling textured shape on the actor's model.
#include "effects/families/event_table/event_table.h"
#include "effects/families/timed_table/timed_table.h"
#include "frame/host_table.h"

namespace {

TIMED_RESOURCES(Resources, PackageCounts({{2, 9}}),
                MakePppTable(ppp::pppAccele, ppp::pppMove, ppp::pppAngMove, ppp::pppPoint, ppp::pppAngle,
                             ppp::pppScale, ppp::pppColor, ppp::pppSRandHCV, ppp::pppDrawShape),
                6, nullptr);

constexpr int32_t kVariants = 14;
constexpr int32_t kSignals = 2 * kVariants;
constexpr int32_t kEndSignal = 28;
constexpr int32_t kActorId = 20;
constexpr uint32_t kActorStatusOffset = 0x180;
constexpr int32_t kShapeItem = 8;
constexpr float kMarkScale = 0.127597f;

// The points of each pair of variants (variant k uses pair k / 2).
constexpr Vec4 kPointsP[kVariants / 2] = {
    {-166.8996f, -246.8f, -144.5996f, 1.0f},    {-166.8996f, -249.8999f, -144.5996f, 1.0f},
    {-171.4993f, -249.0996f, -144.5996f, 1.0f}, {-166.8996f, -249.8f, -144.5996f, 1.0f},
    {-166.8996f, -248.8f, -144.5996f, 1.0f},    {-166.8996f, -249.8f, -144.5996f, 1.0f},
    {-164.7995f, -252.8f, -144.5996f, 1.0f}};
constexpr Vec4 kPointsQ[kVariants / 2] = {
    {-166.8996f, -246.8f, -144.5996f, 1.0f},    {-166.8996f, -249.8999f, -144.5996f, 1.0f},
    {-171.4993f, -249.0996f, -144.5996f, 1.0f}, {-166.8996f, -249.8f, -144.5996f, 1.0f},
    {-166.8996f, -249.8f, -144.5996f, 1.0f},    {-166.8996f, -249.8f, -144.5996f, 1.0f},
    {-164.7995f, -252.8f, -144.5996f, 1.0f}};
constexpr Vec4 kPointsB[kVariants / 2] = {
    {-166.4995f, -242.8f, -144.5996f, 1.0f},    {-167.9991f, -250.3985f, -144.5996f, 1.0f},
    {-166.9991f, -250.6992f, -144.9996f, 1.0f}, {-166.8988f, -244.0995f, -144.5996f, 1.0f},
    {-166.5992f, -250.0996f, -144.5996f, 1.0f}, {-166.5992f, -250.0996f, -144.5996f, 1.0f},
    {-163.0994f, -245.7996f, -143.5995f, 1.0f}};
constexpr Vec4 kPointsA[kVariants / 2] = {
    {-166.5994f, -248.7996f, -144.5996f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, {-174.8988f, -249.0995f, -144.5996f, 1.0f},
    {-166.9991f, -257.6992f, -144.9996f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f},
    {0.0f, 0.0f, 0.0f, 1.0f}};

constinit PppHostInstance MarkRecords[4] = {};  // marks 1 to 4, shared by the variants
constinit TimedCallbackState Tables[kVariants] = {};
constinit int32_t Done[kVariants] = {};
constinit int32_t Signals[kSignals] = {};
constinit int32_t SteppedVariant = 0;  // the variant whose table is being stepped
constinit void* ModelOffActor = nullptr;
constinit int32_t TintCounter = 0;

// --- model off ---

int ModelOffStart(void*) {
  ModelOffActor = Host::ActorLookup(kActorId);
  return 1;
}

// Keeps the actor's model switched off every frame; ends at once without the actor.
int ModelOffStep(void*) {
  uint8_t* actor = static_cast<uint8_t*>(ModelOffActor);
  if (actor == nullptr) return 0;
  if (actor[kActorStatusOffset] == 1) actor[kActorStatusOffset] = 0;
  Host::ModelFlagsReset();
  void* model = ActorModelWord(actor);
  Host::ModelSetFlag(model, 0);
  Host::ModelSetDrawHook(model, nullptr);
  Host::ModelSetEnabled(model, 0);
  return 1;
}

int ModelOffEnd(void*) {
  ModelOffActor = nullptr;
  return 1;
}

// --- marks ---

// Mark `program` of the stepped variant in its record: records 0 and 1 at
// the variant's P and Q points, records 2 and 3 (the last mark start) at B
// and A, turned as the variant says.
int MarkStart(void* record, int32_t program) {
  const int32_t v = SteppedVariant;
  const int32_t pair = v / 2;
  const int32_t mark = static_cast<int32_t>(static_cast<PppHostInstance*>(record) - MarkRecords);
  const Vec4* points[4] = {kPointsP, kPointsQ, kPointsB, kPointsA};
  PppHostInstance* r = TimedInstanceStart(record, program, points[mark][pair], kMarkScale);
  if (program == 2 || program == 5) {
    if (v >= 2 && v <= 5) r->rotation[2] = -16384;
    if (program == 2 && v >= 12) r->rotation[1] = r->rotation[2] = 18200;
  }
  return 1;
}
template <int32_t Program>
int MarkStartOf(void* record) {
  return MarkStart(record, Program);
}

// --- tint and shape ---

int TintStart(void*) {
  TintCounter = 128;
  Host::EffectColorSet(44, 220, 242, 255);
  return 1;
}

int TintStep(void*) {
  TintCounter -= 2;
  return TintCounter <= 0 ? 0 : 1;
}

int ShapeStart(void*) {
  PropObject = Host::ActorLookup(kActorId);
  return 1;
}

// The shape scrolls over the actor's model at a fixed 1/1000 scale; the
// actor's matrix is read but does not place it.
int ShapeStep(void*) {
  Mat4 m = {};
  Host::ActorGetMatrix(PropObject, &m);
  constexpr float kFull = 255.0f / 128.0f;
  ScrollingShapeDraw(kShapeItem, TexturedShape{Host::ActorGetModelData(PropObject), kFull, kFull, kFull, 64, 1.0f,
                                               &kPropShapeScale, 0, 0});
  return 1;
}

// --- the tables ---

#define ROW(frame, start, step, end, data) \
  { frame, kTimedUntilDone, start, step, end, data }
#define MODEL_OFF ROW(0, &ModelOffStart, &ModelOffStep, &ModelOffEnd, nullptr)
#define MARK(frame, program, k) \
  ROW(frame, &MarkStartOf<program>, &TimedRowInstanceStep, &TimedRowInstanceReleaseStarted, &MarkRecords[k])
#define TINT ROW(280, &TintStart, &TintStep, &RowReturnOne, nullptr)
#define SHAPE ROW(0, &ShapeStart, &ShapeStep, &PropLightOffEnd, nullptr)
// Even variants use programs 0 to 2, odd ones 3 to 5 (o = 0 or 3).
#define MARKS3(o) MARK(175, 0 + (o), 0), MARK(275, 1 + (o), 1), MARK(275, 2 + (o), 2)
#define FULL(o) {MODEL_OFF, MARKS3(o), MARK(290, 2 + (o), 3), TINT, SHAPE}
#define NO_A(o) {MODEL_OFF, MARKS3(o), TINT}
#define WITH_A(o) {MODEL_OFF, MARKS3(o), MARK(290, 2 + (o), 3), TINT}
#define LATE(o) {MODEL_OFF, MARK(120, 0 + (o), 0), MARK(220, 1 + (o), 1), MARK(230, 2 + (o), 2)}
constinit const TimedCallbackRow kRows0[] = FULL(0), kRows1[] = FULL(3), kRows2[] = NO_A(0), kRows3[] = NO_A(3),
                                 kRows4[] = WITH_A(0), kRows5[] = WITH_A(3), kRows6[] = WITH_A(0),
                                 kRows7[] = WITH_A(3), kRows8[] = NO_A(0), kRows9[] = NO_A(3), kRows10[] = NO_A(0),
                                 kRows11[] = NO_A(3), kRows12[] = LATE(0), kRows13[] = LATE(3);
#undef ROW
#undef MODEL_OFF
#undef MARK
#undef TINT
#undef SHAPE
#undef MARKS3
#undef FULL
#undef NO_A
#undef WITH_A
#undef LATE
constexpr int32_t kRowCounts[kVariants] = {7, 7, 5, 5, 6, 6, 6, 6, 5, 5, 5, 5, 4, 4};
constinit const TimedCallbackRow* const kVariantRows[kVariants] = {kRows0, kRows1, kRows2,  kRows3,  kRows4,
                                                                  kRows5, kRows6, kRows7,  kRows8,  kRows9,
                                                                  kRows10, kRows11, kRows12, kRows13};
static_assert(sizeof kRows0 / sizeof kRows0[0] == 7 && sizeof kRows2 / sizeof kRows2[0] == 5 &&
              sizeof kRows4 / sizeof kRows4[0] == 6 && sizeof kRows12 / sizeof kRows12[0] == 4);

// --- frame ---

int Start(EffectHandle handle) {
  TimedTableStartSequence(handle, TimedStartForm{});
  for (int32_t k = 0; k < kVariants; ++k) {
    TimedCallbackSetup(&Tables[k], kVariantRows[k], kRowCounts[k]);
    Done[k] = 0;
  }
  ModelOffActor = nullptr;
  PropObject = nullptr;
  PropShapeScrollReset();
  return 1;
}

// Variants step while their run signal holds, then those whose flush
// signal holds are flushed and done.
void SignalsStep() {
  for (int32_t i = 0; i < kSignals; ++i) Signals[i] = Host::EffectSignalTest(i);
  for (int32_t k = 0; k < kVariants; ++k) {
    if (Signals[2 * k] == 0 || Done[k] != 0) continue;
    SteppedVariant = k;
    TimedCallbackStep(&Tables[k]);
  }
  for (int32_t k = 0; k < kVariants; ++k) {
    if (Signals[2 * k + 1] == 0 || Done[k] != 0) continue;
    TimedCallbackFlush(&Tables[k]);
    Done[k] = 1;
  }
}

int Draw() {
  if (FrameLoaded == 0) return 0;
  TimedDrawHead();
  SignalsStep();
  if (Host::EffectSignalTest(kEndSignal) != 0) {
    Host::EffectReportFinished(CurrentEffectHandle);
    return 1;
  }
  FrameDrawCount += 1;
  return 1;
}

// The end comes without a flush: the marks still held are released before
// the work area that holds the manager's buffer is given back.
int End() {
  for (PppHostInstance& r : MarkRecords) TimedRowInstanceReleaseStarted(&r);
  return WorkAreaFreeEnd();
}

}  // namespace

TIMED_TABLE_EFFECT_NO_INFO(Resources, OverlayGroup::G5, &Start, &End, &FrameStartupWait, &Draw);
