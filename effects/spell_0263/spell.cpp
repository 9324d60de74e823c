// Effect 0263: the caster plays motion 186 and glides up to a height that
// grows with its distance from the targets' centre; an aura with two sounds
// gathers at its bone 12. The target the host names for the caster is
// pulled into the caster's hand, shrunk, spun and grown again, then thrown
// to the centre of all targets, where a burst starts and the hit follows;
// the caster's state is handed back once its motion has ended.
#include "effects/families/ego_member.h"
#include "ego/ego.h"
#include "frame/fmath.h"
#include "frame/host_table.h"
#include "frame/info_block.h"
#include "frame/overlay.h"
#include "frame/program_set.h"
#include "frame/resource_package.h"

namespace {

constexpr int32_t kMotion = 186;
constexpr int32_t kBone = 12;
constexpr int32_t kHandPoint = 15;  // the actor point the target is pulled from
constexpr int32_t kLeapAngle = -1820;
constexpr float kLeapRate = 0.02f;
constexpr float kShrinkStep = 0.06666667f;  // 1/15
constexpr int32_t kHeldMotion = 16;

// --- Package: programs 0 to 3, two sounds.
EGO_SINGLE_RESOURCES(263, PackageCounts({{2, 4}, {3, 4}, {6, 2}}), 4, 0x100000);

using Task = EgoStepTask;
constinit Task Main = {};
constinit Task TargetTask = {};

constinit EgoChr CasterNode = {};
constinit EgoBoneMat CasterBoneMat = {};
constinit EgoVec HandOffset = {};
constinit EgoRtPos HandPoint = {};
constinit EgoBonePos CasterBonePoint = {};
constinit EgoChrAng CasterTurn = {};
constinit EgoOfsIVec TiltedTurn = {};
constinit EgoVec BackOffset = {};
constinit EgoRtPos BackPoint = {};
constinit EgoTgtsWide Targets = {};
constinit EgoChr* HeldTarget = nullptr;  // none when no target matches the host's index
constinit EgoVec AuraScale = {};
constinit EgoStdMat AuraFrame = {};
constinit EgoVec GlowScale = {};
constinit EgoStdMat GlowFrame = {};
constinit EgoVec SparkScale = {};
constinit EgoStdMat SparkFrame = {};
constinit EgoMoveVec MovePoint = {};
constinit EgoVec CarryScale = {};
constinit EgoStdMat CarryFrame = {};
constinit EgoSpinAng Spin = {};
constinit EgoVec CentrePoint = {};
constinit EgoVec BurstScale = {};
constinit EgoStdMat BurstFrame = {};
constinit EgoNdPart P0 = {};
constinit EgoNdPart P1 = {};
constinit EgoNdPart P2 = {};
constinit EgoNdPart P3 = {};
constinit EgoSe Sound0 = {};
constinit EgoSe Sound1 = {};

void* CasterObject() { return CasterNode.object; }

void Frame(EgoStdMat* frame, EgoVec* position, EgoIVec* rotation, EgoVec* scale, uint8_t order) {
  EgoStdMatInit({frame, &SceneRoot, &EgoRootMatrix, position, rotation, scale});
  frame->order = order;
}

void Sound(EgoSe* node, int32_t index) {
  EgoSeCreate(node, &AuraFrame, &EgoRootPosition, 0, index);
  EgoSeStartNow(node);
}

float Spell0263ActorScale(void* actor) { return Host::ActorGetScale(actor); }

struct TargetCentreRecord {
  EgoTgtsWide* group;
  float* out;
  const float* reference;
};
// reference + the mean of (home - reference) over the group; w 1.0. An
// empty group has no centre: the caster's place stands in for it.
void Spell0263TargetCentre(const TargetCentreRecord& r) {
  const int32_t n = r.group->count;
  if (n <= 0) {
    Host::CharacterGetPosition(EgoCasterId, r.out);
    r.out[3] = 1.0f;
    return;
  }
  float sum[3] = {0.0f, 0.0f, 0.0f};
  for (int32_t i = 0; i < n; ++i) {
    Vec4 home;
    Host::CharacterGetHomePosition(r.group->records[i].character, &home);
    sum[0] += home.x - r.reference[0];
    sum[1] += home.y - r.reference[1];
    sum[2] += home.z - r.reference[2];
  }
  for (int k = 0; k < 3; ++k) r.out[k] = r.reference[k] + sum[k] / static_cast<float>(n);
  r.out[3] = 1.0f;
}

struct LeapHeightRecord {
  EgoChr* chr;
  float* out;
  const Vec4* point;
  int32_t angle;  // EgoAngle units
};
// The rise that puts the character |d| x tan(angle) / cos(angle) above the point.
void Spell0263LeapHeight(const LeapHeightRecord& r) {
  if (EgoChrIsModel(r.chr)) return;
  Vec4 p;
  Host::CharacterGetPosition(r.chr->character, &p);
  Vec4 d;
  Host::VecSub(&d, &p, r.point);
  const float len = FSqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  const float c = EgoCos(r.angle);
  *r.out = len * (EgoSin(r.angle) / c) / c - d.y;
}

// The eased glide by `offset` from where the character stands.
void Spell0263LeapStart(EgoChr* chr, const Vec4* offset, float rate) {
  if (EgoChrIsModel(chr)) return;
  Host::CharacterGetPosition(chr->character, &chr->start);
  Host::VecAdd(&chr->end, &chr->start, offset);
  chr->end.w = 0.0f;
  chr->flags = static_cast<uint16_t>(chr->flags | kEgoChrEasing);
  chr->easeRate = rate;
}

void Spell0263HeldTargetDrop() {
  EgoChr* t = HeldTarget;
  if (t == nullptr || EgoChrIsModel(t)) return;
  Host::ActorAttachMatrix(t->object, nullptr);
  t->flags = static_cast<uint16_t>(t->flags & ~kEgoChrDrawMatrix);
  Host::CharacterSetPosition(t->character, EgoRow(&t->matrix->world, 3));
}

void Spell0263TargetProgram(EgoTaskContext*);

void Spell0263TargetSpawn() {
  Task& t = TargetTask;
  EgoTaskInsert(&EgoFirstTaskList, &t, &Spell0263TargetProgram);
  t.clock = 0;
  Targets.cls = &EgoTgtsClass;
  EgoTgtsInitWide(&Targets, {&Targets, &SceneRoot, static_cast<int32_t>(EgoEffectHandle), 0, 1});
  const int32_t held = Host::ActorGetColorMode(EgoCasterId);
  HeldTarget = nullptr;
  for (int32_t i = 0; i < Targets.count; ++i)
    if (Targets.records[i].character == held) {
      HeldTarget = &Targets.records[i];
      break;
    }
  t.step = 0;
}

void Setup() {
  EgoChrCreate(&CasterNode, &SceneRoot, EgoCasterId);
  EgoBoneMatInit({&CasterBoneMat, &SceneRoot, &EgoRootPosition, &EgoRootRotation, &EgoRootScale});
  CasterBoneMat.actor = CasterObject();
  CasterBoneMat.bone = kBone;
  EgoVecCreate(&HandOffset, Vec4{0.0f, 0.0f, 15.0f, 1.0f});
  EgoRtPosInit<&CasterBoneMat>(&HandPoint, &HandOffset);
  EgoBonePosInit({&CasterBonePoint, &SceneRoot, Host::CharacterGetActor(EgoCasterId), kBone});
  EgoChrAngInit(&CasterTurn);
  CasterTurn.character = static_cast<uint8_t>(EgoCasterId);
  EgoOfsIVecInit(&TiltedTurn, &CasterTurn);
  TiltedTurn.offset[0] = 0x1555;
  TiltedTurn.offset[1] = TiltedTurn.offset[2] = 0;
  EgoVecCreate(&BackOffset, Vec4{0.0f, 0.0f, -15.0f / Spell0263ActorScale(CasterObject()), 1.0f});
  EgoRtPosInit<&CasterBoneMat>(&BackPoint, &BackOffset);
  Spell0263TargetSpawn();
}

void Leap() {
  Host::CharacterStartMotion(EgoCasterId, kMotion);
  Vec4 centre;
  Spell0263TargetCentre({&Targets, &centre.x, &EgoRootPosition.value.x});
  float h = 0.0f;
  Spell0263LeapHeight({&CasterNode, &h, &centre, kLeapAngle});
  const Vec4 rise = {0.0f, h, 0.0f, 0.0f};
  Spell0263LeapStart(&CasterNode, &rise, kLeapRate);
}

// The caster's timeline: the glide, then the aura, the glow and the sparks
// at their calls, and its state handed back once its motion has ended.
void Aura(Task&) {
  EgoScaleCreate(&AuraScale, 0.05f);
  Frame(&AuraFrame, &CasterBonePoint, &TiltedTurn, &AuraScale, 1);
  EgoNdPartCreate(&P3, &AuraFrame, 3);
  Sound(&Sound0, 0);
  Sound(&Sound1, 1);
}

void Glow(Task&) {
  EgoScaleCreate(&GlowScale, 1.0f);
  Frame(&GlowFrame, &BackPoint, &EgoRootRotation, &GlowScale, 1);
  EgoNdPartCreate(&P0, &GlowFrame, 0);
}

// The sparks; the glow leaves the caster's back for the point that carries
// the target.
void Sparks(Task&) {
  EgoScaleCreate(&SparkScale, 0.12f);
  Frame(&SparkFrame, &CasterBonePoint, &TiltedTurn, &SparkScale, 1);
  EgoNdPartCreate(&P1, &SparkFrame, 1);
  GlowFrame.position = &MovePoint;
  EgoNodeDetach(&BackPoint);
}

bool CasterMotionDone(Task&) { return Host::CharacterMotionDone(EgoCasterId) != 0; }
void HandBackCaster(Task&) { Host::CharacterSetState(EgoCasterId, 0); }

using Then = EgoStepThen;
constexpr EgoStep<Task> kMainSteps[] = {
    {.step = 0, .run = [](Task&) { Setup(); }, .next = 10, .then = Then::SameCall},
    {.step = 10, .run = [](Task&) { Leap(); }, .restart = true, .next = 11},
    {.step = 11, .calls = 5, .run = Aura, .restart = true, .next = 12},
    {.step = 12, .calls = 25, .restart = true, .next = 60},
    {.step = 60, .calls = 20, .run = Glow, .restart = true, .next = 61},
    {.step = 61, .calls = 45, .run = Sparks, .restart = true, .next = 62},
    {.step = 62, .calls = 12, .next = 63},
    {.step = 63, .ready = CasterMotionDone, .run = HandBackCaster, .next = EgoProgramEnd},
    {.step = EgoProgramEnd, .then = Then::Finish},
};

void Spell0263MainProgram(EgoTaskContext*) {
  if (EgoStepsRun<kMainSteps>(Main)) EgoTaskUnlink(&Main);
}

// Each swing axis gets its sign from bit 1 of its own random word.
int32_t Swing(int32_t size, bool negativeWhenSet) {
  const bool set = (Host::RandomInt() & 2) != 0;
  return set == negativeWhenSet ? -size : size;
}

void Grab() {
  EgoMoveVecInit<&MovePoint, &HandPoint>();
  Host::ActorGetPointPosition(CasterObject(), kHandPoint, &MovePoint.start);
  MovePoint.speed = 0.02f;
  EgoVecCreate(&CarryScale, Vec4{0.001f, 0.001f, 0.001f, 1.0f});
  EgoStdMatCreate(&CarryFrame, &EgoRootMatrix, &MovePoint, &CasterTurn, &CarryScale);
  CarryFrame.order = 1;
  EgoChr* t = HeldTarget;
  if (t == nullptr) return;  // nothing to grab: the points move without it
  Host::ActorSetColorMode(t->object, -1, 15);
  EgoChrAttachMatrix(t, &CarryFrame);
}

void Throw() {
  MovePoint.start = CasterBonePoint.value;
  EgoMoveVecReset<&MovePoint>(&BackPoint);
  MovePoint.progress = 0.4f;
  MovePoint.speed = 0.0f;
  MovePoint.acceleration = 0.0f;
  EgoSpinAngInit<&Spin>(0.95f);
  Spin.base[0] = CasterTurn.value.x;
  Spin.base[1] = CasterTurn.value.y;
  Spin.base[2] = CasterTurn.value.z;
  Spin.swing[0] = Swing(0x40000, true);
  Spin.swing[1] = Swing(0x20000, false);
  Spin.swing[2] = Swing(0x10000, true);
  CarryFrame.rotationInput = &Spin;
  if (HeldTarget != nullptr) EgoChrStartMotionWith(HeldTarget, kHeldMotion, kEgoChrMotionLooping);
}

// The carried point turns from where it is toward the targets' centre.
void ThrowToCentre() {
  EgoVecCreate(&CentrePoint, Vec4{0.0f, 0.0f, 0.0f, 1.0f});
  Spell0263TargetCentre({&Targets, &CentrePoint.value.x, &EgoRootPosition.value.x});
  MovePoint.start = MovePoint.value;
  EgoMoveVecReset<&MovePoint>(&CentrePoint);
  MovePoint.progress = 0.4f;
  MovePoint.speed = -0.001f;
  MovePoint.acceleration = 0.0f;
}

// The held target's timeline: pulled in and shrunk, spun and grown, thrown
// to the centre, the burst with the drop, the hit, and the glow halving.
void Burst(Task&) {
  EgoScaleCreate(&BurstScale, 0.28f);
  Frame(&BurstFrame, &CentrePoint, &EgoRootRotation, &BurstScale, 0);
  EgoNdPartCreate(&P2, &BurstFrame, 2);
  Spell0263HeldTargetDrop();
}

// The carried target grows back to full size, a tenth a call.
void GrowBack(Task&) {
  CarryScale.value.w += 0.1f;
  if (CarryScale.value.w > 1.0f) CarryScale.value.w = 1.0f;
}

void GiveBackTarget(Task&) {
  if (HeldTarget != nullptr) EgoChrHandBack(HeldTarget);
}

constexpr EgoStep<Task> kTargetSteps[] = {
    {.step = 0, .restart = true, .next = 1},
    {.step = 1, .calls = 30, .next = 10},
    {.step = 10, .calls = 45, .run = [](Task&) { Grab(); }, .restart = true, .next = 11},
    {.step = 11, .each = [](Task&) { CarryScale.value.w -= kShrinkStep; }, .calls = 15, .next = 20},
    {.step = 20, .run = [](Task&) { Throw(); }, .restart = true, .next = 21},
    {.step = 21, .each = GrowBack, .calls = 10, .restart = true, .next = 22},
    {.step = 22, .calls = 25, .restart = true, .next = 30},
    {.step = 30, .run = [](Task&) { ThrowToCentre(); }, .restart = true, .next = 50},
    {.step = 50, .calls = 6, .run = Burst, .restart = true, .next = 51},
    {.step = 51, .calls = 5, .run = [](Task&) { Host::BattleHit(EgoCasterId, -5, 0); }, .restart = true, .next = 52},
    {.step = 52, .each = [](Task&) { GlowScale.value.w *= 0.5f; }, .calls = 30, .next = EgoProgramEnd},
    {.step = EgoProgramEnd, .run = GiveBackTarget, .then = Then::Finish},
};

void Spell0263TargetProgram(EgoTaskContext*) {
  if (EgoStepsRun<kTargetSteps>(TargetTask)) EgoTaskUnlink(&TargetTask);
}

constinit EgoStartForm kStart = EGO_SINGLE_FORM(&Main, &Spell0263MainProgram, 1);

}  // namespace

EGO_SINGLE_OVERLAY(kStart, EgoGateForm::NoWaitFrameBegin, 0)
