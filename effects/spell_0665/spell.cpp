// Effect 0665: marks, rings, a glow and bursts laid on bones of two fixed
// host actors over more than a thousand frames, ending with a final program.
// Host-signalled: signal 0 runs the table, signal 1 flushes it and ends the
// effect. The work blocks are the plug-in's own.
#include "effects/families/timed_table/bone_marks.h"
#include "effects/families/timed_table/timed_table.h"
#include "frame/host_table.h"

namespace {

// Runs one table of nine timed rows that place marks either at fixed points or at bones of the
// actors in BoneMarkActors. Start fills GlobalTimedCallbacks and takes the actors, after which the
// shared signal draw routine drives the rows. Some rows set a position once and use the plain
// instance step, while others look up their bone again on every step. RingRecords[0] serves two
// rows, which works because the first releases it long before the second starts.
TIMED_RESOURCES(Resources, PackageComposition{}, kBoneMarkPrograms, kBoneMarkProgramCount, nullptr);

// The rings and the glow share program 13 and differ in bone, scale and step function, so a change
// to that program's data shows in both.
constexpr int32_t kMarkProgram = 7, kPairProgram = 5, kRingProgram = 13, kGlowProgram = 13, kBurstProgram = 4;
constexpr int32_t kFinalProgram = 11;
constexpr int32_t kRingBone = 3, kPairBone = 116, kGlowBone = 7;

constinit PppHostInstance MarkARecord = {}, PairRecord = {}, RingRecords[2] = {}, MarkBRecord = {}, GlowRecord = {},
                          BurstRecord = {}, FinalRecord = {};

void* Actor(int k) { return BoneMarkActors[k]; }

int MarkAStart(void* record) {
  TimedInstanceStart(record, kMarkProgram, Vec4{-44.55f, kBoneMarkHeight, -0.529997f, 1.0f}, 0.015557f);
  return 1;
}

int PairStep(void* record) { return BoneGroundStep(record, Actor(0), kPairBone, kPairProgram, true); }

int RingStart(void* record) {
  TimedInstanceStart(record, kRingProgram, Vec4{0.0f, 0.0f, 0.0f, 1.0f},
                     record == &RingRecords[0] ? 0.055599f : 0.058899f);
  return 1;
}
// The pairing is crossed: the first ring record follows the second actor and the second record the
// first actor. RingStart picks the scale by the same address test, so both tests must change
// together.
int RingStep(void* record) {
  return BoneGroundStep(record, Actor(record == &RingRecords[0] ? 1 : 0), kRingBone, kRingProgram, true);
}

int MarkBStart(void* record) {
  PppHostInstance* r = TimedInstanceStartHere(record, kMarkProgram, 0.010597f);
  r->position = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
  // The bone is read once, at the start, so this mark stays where the bone was then. Without the
  // actor it keeps x and z at 0.
  if (Actor(0) != nullptr) Host::ActorGetBonePosition(Actor(0), kPairBone, nullptr, &r->position);
  // This must follow the bone lookup, which writes the whole position; the bone's own height is
  // dropped so that the mark lies at the common height.
  r->position.y = kBoneMarkHeight;
  return 1;
}

int GlowStart(void* record) {
  TimedInstanceStart(record, kGlowProgram, Vec4{0.0f, 0.0f, 0.0f, 1.0f}, 0.09f);
  return 1;
}
int GlowStep(void* record) { return BonePositionStep(record, Actor(0), kGlowBone, kGlowProgram); }

int BurstStart(void* record) {
  TimedInstanceStart(record, kBurstProgram, Vec4{0.0f, 0.0f, 0.0f, 1.0f}, 0.230595f);
  return 1;
}

// The burst's frame faces away from the bone's first row along the ground.
int BurstStep(void* record) {
  Mat4 bone = {}, frame = {};
  // Returning 1 when there is no bone matrix keeps the row alive, so the burst merely skips this
  // frame and tries again on the next.
  if (!BoneMatrixNormalised(&bone, Actor(0), kGlowBone)) return 1;
  // Only x and z of the row are negated and y is set to 0: a first row of (0.6, 0.5, -0.4) gives
  // the direction (-0.6, 0, 0.4).
  BoneGroundFrameAlong(&frame, bone, Vec4{-bone.m[0], 0.0f, -bone.m[2], 0.0f}, kBoneMarkHeight,
                       static_cast<PppHostInstance*>(record)->scale.x);
  // BoneGroundStepInWorld takes no matrix argument, so the frame has to be in the shared
  // WorldMatrix before the call.
  Host::MatCopy(WorldMatrix, &frame);
  return BoneGroundStepInWorld(record, kBurstProgram, false);
}

int FinalStart(void* record) {
  TimedInstanceStart(record, kFinalProgram, Vec4{1.91f, kBoneMarkHeight, -4.18f, 1.0f}, 0.005454f)->rotation[1] = 19110;
  return 1;
}

// Row 7 starts ring 1's record again after row 2 has released it (frame 589).
constinit const TimedCallbackRow kRows[] = {
    {30, kTimedUntilDone, &MarkAStart, &TimedRowInstanceStep, &TimedRowInstanceReleaseStarted, &MarkARecord},
    {30, 100, &BoneMarkPairStart, &PairStep, &TimedRowInstanceReleaseStarted, &PairRecord},
    {150, 440, &RingStart, &RingStep, &TimedRowInstanceReleaseStarted, &RingRecords[0]},
    {470, kTimedUntilDone, &MarkBStart, &TimedRowInstanceStep, &TimedRowInstanceReleaseStarted, &MarkBRecord},
    {500, kTimedUntilDone, &RingStart, &RingStep, &TimedRowInstanceReleaseStarted, &RingRecords[1]},
    {700, kTimedUntilDone, &GlowStart, &GlowStep, &TimedRowInstanceReleaseStarted, &GlowRecord},
    {730, kTimedUntilDone, &BurstStart, &BurstStep, &TimedRowInstanceReleaseStarted, &BurstRecord},
    {1100, kTimedUntilDone, &RingStart, &RingStep, &TimedRowInstanceReleaseStarted, &RingRecords[0]},
    {1140, kTimedUntilDone, &FinalStart, &TimedRowInstanceStep, &TimedRowInstanceReleaseStarted, &FinalRecord},
};

void TableInit() { TimedCallbackSetup(&GlobalTimedCallbacks, kRows, sizeof kRows / sizeof kRows[0]); }

int Start(EffectHandle handle) {
  TimedTableStartSequence(handle, TimedStartForm{.staticBlocks = TimedStaticBlockArea});
  TableInit();
  BoneMarkActorsTake();
  return 1;
}

}  // namespace

TIMED_TABLE_EFFECT_NO_INFO(Resources, OverlayGroup::G9, &Start, nullptr, &FrameStartupWait, &TimedTableSignalDraw);
