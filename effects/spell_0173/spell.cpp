// Effect 0173: the caster's motion and a particle at its bone 22, then one
// host-drawn thread from that bone to every target; each target gets its
// impact particle and its hit in the frame its thread reports arrival, then
// the threads fade out and the program waits for the caster's motion.
#include "effects/families/ego_member.h"
#include "ego/ego_thcst.h"
#include "frame/host_table.h"

namespace {

// The two programs are 0 at the bone and 1 at each impact. workSize sizes both Work and the buffer
// in the start form, so it is changed here alone.
constexpr ego_member::Row kRow = {.number = 173,
                                  .pairs = 6,
                                  .sounds = 2,
                                  .programs = 2,
                                  .workSize = 0x200000,
                                  .gate = EgoGateForm::NoWait};
EGO_MEMBER_PARTS(kRow, ego_member::kShapePrograms);
constinit EgoWorkBuffer<kRow.workSize> Work = {};

constexpr int32_t kStepMotion = 10;
constexpr int32_t kStepBone = 11;
constexpr int32_t kStepThreads = 20;
constexpr int32_t kStepArrivals = 21;
constexpr int32_t kStepFadeStart = 30;
constexpr int32_t kStepFade = 31;

constexpr uint16_t kArrived = 0x800;       // in the resolved thread record's flag word
// A byte offset, not a word index: Arrived reads the two bytes at 62 and 63 of the record.
constexpr uint32_t kThreadFlagWord = 62;
constexpr uint8_t kThreadHostFlag = 0x10;  // OR-ed into the curve record's host flag byte

// The thread parameter block the host reads through every thread. Bytes 3
// and 7 fade out; the float of word 9 grows while the threads fly.
union ThreadBlock {
  // Three views of the same 64 bytes. With the low byte first, byte 3 is the top byte of word 0
  // and byte 7 that of word 1, while f[9] is word 9.
  uint32_t word[16];
  uint8_t byte[64];
  float f[16];
};
constexpr uint32_t Bytes(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  return a | (uint32_t{b} << 8) | (uint32_t{c} << 16) | (uint32_t{d} << 24);
}
constexpr uint32_t Bits(float f) { return __builtin_bit_cast(uint32_t, f); }
constexpr ThreadBlock kThreadBlockAtStart = {{Bytes(0x80, 0x80, 0x80, 0xff), Bytes(0x00, 0x00, 0x96, 0x40), 0,
                                              Bits(1500.0f), 0, 2u | (254u << 16), 0, Bits(10.0f), Bits(2.5f),
                                              Bits(0.5f), Bits(0.698132f), Bits(0.1f), Bits(0.2f), Bits(96.0f),
                                              Bits(0.9f), Bits(0.1f)}};
constexpr int kAlphaA = 3, kAlphaB = 7, kGrowth = 9;
// One block for all the threads, so a change to it counts for every thread at once. It is altered
// during a play and set back by FindTargets.
constinit ThreadBlock ThreadParams = kThreadBlockAtStart;

// The host record ThCstSetup prepares for the threads: 6 of 96 bytes.
alignas(16) constinit uint8_t ThreadHostRecord[6 * 96] = {};

struct Spell0173Task : EgoProgramTask {
  float fadeA, fadeB, fade;
  int32_t clock;
};
constinit Spell0173Task MainTask = {};

struct TargetNodes {
  EgoChrPos2 point;
  EgoThTgt aim;
  EgoThCst thread;
  EgoVec impactScale;
  EgoStdMat impactMatrix;
  EgoNdPart impact;
  uint8_t hit;
};

struct Nodes {
  EgoTgtsWide targets;
  EgoBonePos bone;
  EgoChrAng casterAngles;
  EgoVec boneScale;
  EgoStdMat boneMatrix;
  EgoNdPart boneParticle;
  EgoSe firstSound, secondSound;
  TargetNodes target[kEgoGroupWideRecords];
};
constinit Nodes N = {};

void Matrix(EgoStdMat* m, EgoVec* position, EgoIVec* rotation, EgoVec* scale) {
  EgoStdMatInit({m, &SceneRoot, &EgoRootMatrix, position, rotation, scale});
  m->order = 1;
}

void Sound(EgoSe* s, int32_t index) {
  EgoSeCreate(s, &N.bone, index);
  EgoSeStartNow(s);
}

// Has to run before the threads start: N.bone is the place of the particle and of both sounds and
// the point the threads leave from, and N.casterAngles goes to each thread as well.
void StartBone() {
  EgoBonePosInit({&N.bone, &SceneRoot, Host::CharacterGetActor(EgoCasterId), 22});
  N.bone.offset = Vec4{0.0f, -1.0f, 0.0f, 0.0f};
  EgoChrAngInit(&N.casterAngles);
  N.casterAngles.character = static_cast<uint8_t>(EgoCasterId);
  EgoScaleCreate(&N.boneScale, 0.3f);
  Matrix(&N.boneMatrix, &N.bone, &N.casterAngles, &N.boneScale);
  EgoNdPartCreate(&N.boneParticle, &N.boneMatrix, 0);
  Sound(&N.firstSound, 0);
}

// hit is cleared because the nodes are static and keep the 1 of an earlier play. The class is set
// before EgoThCstInit, and the two flag bits are OR-ed in after it so that the bits already there
// are kept.
void StartThread(TargetNodes& t, EgoChr* chr) {
  t.hit = 0;
  EgoChrPos2Init({&t.point, &SceneRoot, chr});
  t.point.mode = kEgoChrPos2Alt;
  EgoThTgtInit(&t.aim, &t.point);
  t.aim.point.params[0] = 15.0f;
  t.aim.point.params[1] = 1.0f;
  t.aim.point.params[2] = 6.0f;
  t.thread.cls = &EgoThCstClassOf<kEgoThCstAhead>;
  EgoThCstInit({&t.thread, &SceneRoot, &t.aim, &N.bone, ThreadHostRecord, &ThreadParams, &N.casterAngles});
  t.thread.curve.hostFlags = static_cast<uint8_t>(t.thread.curve.hostFlags | kThreadHostFlag);
  t.thread.flags = static_cast<uint8_t>(t.thread.flags | kEgoThCstReaim);
}

bool Arrived(const TargetNodes& t) {
  const auto* record = static_cast<const uint8_t*>(Host::HandleResolve(t.thread.curve.keyTable));
  // A handle that does not resolve counts as not arrived, so the target is asked again on the next
  // call.
  if (record == nullptr) return false;
  uint16_t flags;
  __builtin_memcpy(&flags, record + kThreadFlagWord, 2);
  return (flags & kArrived) != 0;
}

// Needs t.point from StartThread. Setting hit at the end keeps Arrivals from coming here again for
// this target, so a target takes at most one hit a play.
void Impact(TargetNodes& t, EgoChr* chr) {
  EgoScaleCreate(&t.impactScale, 1.3f);
  Matrix(&t.impactMatrix, &t.point, &EgoRootRotation, &t.impactScale);
  EgoNdPartCreate(&t.impact, &t.impactMatrix, 1);
  // The effect's handle comes first here, where other hits name the caster.
  Host::BattleHit(EgoEffectHandle, chr->character, 0);
  t.hit = 1;
}

void Arrivals() {
  for (int32_t i = 0; i < N.targets.count; ++i) {
    TargetNodes& t = N.target[i];
    if (t.hit == 0 && Arrived(t)) Impact(t, &N.targets.records[i]);
  }
  // Grown once a call, not once a target, since the block is shared. From 0.5 it goes to 0.6, 0.72
  // and then 0.864, which is cut to 0.8, so it stops after three calls.
  float& growth = ThreadParams.f[kGrowth];
  if (growth < 0.8f) {
    growth *= 1.2f;
    if (growth > 0.8f) growth = 0.8f;
  }
}

uint8_t Faded(float start, float f) { return static_cast<uint8_t>(start * f); }

void FindTargets(Spell0173Task&) {
  // Every play starts from the block's first values.
  ThreadParams = kThreadBlockAtStart;
  N.targets.cls = &EgoTgtsClass;
  EgoTgtsInitWide(&N.targets, {&N.targets, &SceneRoot, EgoEffectHandle, 0, 1});
}

void StartThreads(Spell0173Task&) {
  // Prepares six records of 96 bytes, which must agree with the size of ThreadHostRecord, before a
  // thread is given that record.
  Host::ThCstSetup(ThreadHostRecord, 6, 96);
  for (int32_t i = 0; i < N.targets.count; ++i) StartThread(N.target[i], &N.targets.records[i]);
  Sound(&N.secondSound, 1);
}

// Keeps the starting alphas, 255 and 64, so that each fade step is taken from them and not from an
// already faded value.
void FadeStart(Spell0173Task& m) {
  m.fadeA = static_cast<float>(ThreadParams.byte[kAlphaA]);
  m.fadeB = static_cast<float>(ThreadParams.byte[kAlphaB]);
  m.fade = 1.0f;
}

// The threads' two alpha bytes fade by 0.15 of their start a call.
void Fade(Spell0173Task& m) {
  // Seven calls bring the factor from 1 to 0: the sixth leaves about 0.1 and the seventh would go
  // below zero. The cut to exactly 0 is what lets the step's test for 0.0f succeed. The first call
  // turns alpha 64 into 54, the fraction being dropped.
  m.fade -= 0.15f;
  if (m.fade < 0.0f) m.fade = 0.0f;
  ThreadParams.byte[kAlphaA] = Faded(m.fadeA, m.fade);
  ThreadParams.byte[kAlphaB] = Faded(m.fadeB, m.fade);
}

using Then = EgoStepThen;
// FadeStart must put fade back to 1 before kStepFade tests it: in a fresh task, and after an
// earlier play, fade is 0 and the step would be ready at once. Hits come only from Arrivals, so
// only while kStepArrivals is waiting.
constexpr EgoStep<Spell0173Task> kSteps[] = {
    {.step = 0, .run = FindTargets, .next = kStepMotion, .then = Then::SameCall},
    {.step = kStepMotion,
     .run = [](Spell0173Task&) { Host::CharacterStartMotion(EgoCasterId, 194); },
     .restart = true,
     .next = kStepBone},
    {.step = kStepBone, .calls = 5, .run = [](Spell0173Task&) { StartBone(); }, .restart = true, .next = kStepThreads},
    {.step = kStepThreads, .calls = 20, .run = StartThreads, .restart = true, .next = kStepArrivals},
    {.step = kStepArrivals, .calls = 15, .waiting = [](Spell0173Task&) { Arrivals(); }, .next = kStepFadeStart},
    {.step = kStepFadeStart, .run = FadeStart, .next = kStepFade, .then = Then::SameCall},
    {.step = kStepFade,
     .ready = [](Spell0173Task& m) { return m.fade == 0.0f; },
     .waiting = Fade,
     .next = EgoProgramEnd},
    {.step = EgoProgramEnd,
     .ready = [](Spell0173Task&) { return Host::CharacterMotionDone(EgoCasterId) != 0; },
     .run = [](Spell0173Task&) { Host::CharacterSetState(EgoCasterId, 0); },
     .then = Then::Finish},
};

void Spell0173Program(EgoTaskContext* c) {
  auto* m = static_cast<Spell0173Task*>(c->data);
  // True once the step marked Finish is done; the task is then unlinked and the program is not run
  // again.
  if (EgoStepsRun<kSteps>(*m)) EgoTaskUnlink(m);
}

constexpr EgoStartForm StartForm() {
  EgoStartForm f = ego_member::StartForm(&Resources.package, Resources.table.entry, &MainTask, &Spell0173Program,
                                         Work.work, kRow.workSize, 0);
  f.soundBankItem = 1;
  return f;
}
// Used as a template argument below, so it needs static storage and cannot become a local.
constinit const EgoStartForm kStart = StartForm();

}  // namespace

EGO_MEMBER_OVERLAY(kRow, &EgoStandardStart<kStart>)
