// Effect 0201: the caster runs up to the first target and strikes; the
// target is lifted high into the air, turned over and spun, then dropped
// back to its place with a shake, two sounds and the hit, while every
// battle character of group 16 is drawn in a separate pass; then the
// caster runs back home.
#include "effects/families/ego_member.h"
#include "ego/ego.h"
#include "frame/fmath.h"
#include "frame/host_table.h"
#include "frame/info_block.h"
#include "frame/overlay.h"
#include "frame/program_set.h"
#include "frame/resource_package.h"

namespace {

// The id passed to EgoChrsInit to fill AllChars. The lift draws that whole group in its own pass,
// and the first target's record is looked up among its members.
constexpr int32_t kGroup = 16;  // every battle character
constexpr int32_t kRunMotion = 186;
constexpr int32_t kStrikeMotion = 187;
constexpr int32_t kReturnMotion = 188;
constexpr int32_t kLandMotion = 189;
constexpr int32_t kLiftMotion = 16;
constexpr int32_t kStruckMotion = 56;
constexpr float kStopShort = 44.0f;
constexpr uint16_t kLeadFrames = 11;
constexpr float kRiseSpeed = 25.0f;
constexpr float kRiseFade = 0.05f;
constexpr float kFallGain = 0.4f;
// Angles here are integers with 65536 to a full turn, so 8192 is an eighth and the -32768 used for
// the turning over is a half.
constexpr int32_t kSpinStep = 8192;  // 1/8 turn per frame

// --- Package: programs 0 to 3, three sounds (the bank is item 2).
EGO_SINGLE_RESOURCES(201, PackageCounts({{2, 4}, {3, 4}, {6, 3}}), 4, 0x100000);

struct RegionRecord {
  EgoVec point;
  EgoStdMat frame;
};

struct MainTask {
  EgoTask item;
  int32_t step;
  EgoChr* target;  // the first target's record in the group
  int32_t clock;   // + 1 at the end of every call
  // Read once in Setup, before FaceTheTarget turns the caster, so the frames built from it keep
  // the facing the caster had at the start.
  EgoIVec casterTurn;
  RegionRecord region;
};
constinit MainTask Main = {};

struct LiftTask {
  EgoTask item;
  int32_t step;
  EgoChr* target;
  EgoChr* caster;
  EgoChrs* group;
  float riseSpeed;
  // The height of LiftPoint at which the fall ends. Smaller y is higher up.
  float landingHeight;
  float fadeStep;
  // Runs from 1 down to just below 0. It scales the speed of the rise and, as 1 - t, gives the
  // share of the half turn already made.
  float t;  // rise factor
  float startY;
  int32_t clock;  // + 1 at the end of every call
  EgoSe* sound;
};
constinit LiftTask Lift = {};

// The target pointers in Main and Lift point into this group's records, so it must not be set up
// again while either program runs.
constinit EgoChrs AllChars = {};
constinit EgoChr CasterNode = {};
constinit EgoVec TargetPoint = {};
constinit EgoVec StrikeScale = {};
constinit EgoStdMat TargetFrame = {};
constinit EgoVec ApproachPoint = {};
// One shake serves both programs: LiftStart starts it for 10 frames and Land starts it again for
// 20, overwriting the same fields.
constinit EgoShake Shake = {};
constinit EgoVec AltPoint = {};
constinit EgoIVec AltTurn = {};
constinit EgoVec AltScale = {};
constinit EgoStdMat AltFrame = {};
constinit EgoVec ModelPoint = {};
constinit EgoIVec ModelTurn = {};
constinit EgoVec ModelScale = {};
constinit EgoStdMat ModelFrame = {};
// The height that moves the target. LiftBase and FallFrame are both built on this node, so a
// change to its value moves the target and the falling particle together.
constinit EgoVec LiftPoint = {};
constinit EgoIVec LiftTurn = {};
constinit EgoVec LiftScale = {};
constinit EgoStdMat LiftBase = {};
constinit EgoIVec LiftSpin = {};
constinit EgoStdMat LiftFrame = {};
constinit EgoChrDrawGroup CharDraw = {};
constinit EgoIVec FallTurn = {};
constinit EgoVec FallScale = {};
constinit EgoStdMat FallFrame = {};
constinit EgoNdPart P0 = {};
constinit EgoNdPart P1 = {};
constinit EgoNdPart P2 = {};
constinit EgoNdPart P3 = {};
constinit EgoSe Sound0 = {};
constinit EgoSe Sound1 = {};
constinit EgoSe Sound2 = {};

void Turn(EgoIVec* node, int32_t y) {
  EgoIVecInit(node, &SceneRoot);
  node->value = EgoIVec4{0, y, 0, 0};
}

void Frame(EgoStdMat* frame, EgoVec* position, EgoIVec* rotation, EgoVec* scale, uint8_t order) {
  EgoStdMatInit({frame, &SceneRoot, &EgoRootMatrix, position, rotation, scale});
  frame->order = order;
}

void Sound(EgoSe* node, EgoMat* matrix, EgoVec* vector, int32_t index) {
  EgoSeCreate(node, matrix, vector, index);
  EgoSeStartNow(node);
}

void StartShake(uint8_t flags, float frames) {
  Shake.baseX = 0.0f;
  Shake.ampX = 1.0f;
  Shake.baseY = 0.3f;
  Shake.ampY = 9.7f;
  Shake.framesLeft = frames;
  Shake.flags = flags;
}

// The record of the first target among the group's members; none when the
// host names no target or the group lacks it.
EgoChr* FirstTargetRecord() {
  // The count is tested first because the id in slot 0 is read only when there is a target. The
  // result points into AllChars and is not a copy.
  if (EgoTargetCount <= 0) return nullptr;
  for (int32_t i = 0; i < AllChars.count; ++i)
    if (AllChars.records[i].character == static_cast<int32_t>(EgoTargetIds[0])) return &AllChars.records[i];
  return nullptr;
}

// --- Travel of a battle character while a motion plays.
struct ApproachRecord {
  EgoChr* chr;
  int32_t motion;
  const Vec4* point;
  float stop;        // distance short of the point
  uint16_t lead;     // frames before the travel starts
};

// The travel ends `stop` short of the point; a character already that close
// (or on the point) plays its motion where it stands.
void ApproachWith(const ApproachRecord& r) {
  // The motion is started even when no travel follows, so callers can wait for its end in either
  // case. A model is left alone altogether: neither motion nor travel.
  EgoChr* n = r.chr;
  if (EgoChrIsModel(n)) return;
  // The travel gets what remains of the motion after the lead, so both end together: a motion of
  // 30 frames with a lead of 11 leaves 19 frames of travel.
  const uint32_t frames = static_cast<uint32_t>(Host::CharacterStartMotion(n->character, r.motion)) - r.lead;
  n->delay = r.lead;
  n->framesLeft = static_cast<int32_t>(frames);
  n->totalFrames = static_cast<float>(frames);
  Host::CharacterGetPosition(n->character, &n->start);
  Vec4 d;
  Host::VecSub(&d, r.point, &n->start);
  const float len = FSqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  // This also keeps the division below from a zero length: with a stop of 0, a character standing
  // exactly on the point returns here.
  if (len <= r.stop) return;
  // Shortens the way by the stop distance: 100 units away with a stop of 44, the factor is 0.56
  // and the character travels 56 units.
  Host::VecScale(&d, &d, (len - r.stop) / len);
  Host::VecAdd(&n->end, &n->start, &d);
  // The timed move is switched on last, once start, end and frame counts are all filled in, and
  // any easing left from an earlier move is cleared.
  n->flags = static_cast<uint16_t>((n->flags & ~kEgoChrEasing) | kEgoChrTimedMove);
}

void Spell0201Approach(EgoChr* chr, int32_t motion, const Vec4* point, float stop) {
  ApproachWith({chr, motion, point, stop, 0});
}

void Spell0201ApproachLate(EgoChr* chr, int32_t motion, const Vec4* point, float stop, uint16_t lead) {
  ApproachWith({chr, motion, point, stop, lead});
}

void Spell0201FaceToward(EgoChr* chr, const Vec4* point) {
  if (EgoChrIsModel(chr)) return;
  Vec4 at;
  Host::CharacterGetPosition(chr->character, &at);
  Vec4 d;
  Host::VecSub(&d, point, &at);
  // The host call takes an integer but is given the bits of the float heading. A plain conversion
  // would cut 1.5 down to 1.
  Host::CharacterSetMode(chr->character, __builtin_bit_cast(int32_t, VecHeading(&d)));
}

void Spell0201RegionSetup(RegionRecord* r, const Vec4* point, EgoIVec* turn) {
  ego_member::RegionBoxAt(&r->point, &r->frame, point, turn, 4.9f);
}

bool MotionFinished(EgoChr* chr) {
  EgoChrMotionDoneRecord done = {chr, 0};
  EgoChrMotionDone(&done);
  return done.result != 0;
}

// --- The lift.
void Spell0201LiftProgram(EgoTaskContext*);

// Needs a target record that is not null; LiftOrSkip checks this. The lift runs as a task of its
// own beside the main program, which does not wait for it.
void Spell0201LiftSetup(EgoChrs* group, EgoChr* caster, EgoChr* target) {
  LiftTask& l = Lift;
  EgoTaskInsert(&EgoFirstTaskList, &l.item, &Spell0201LiftProgram);
  l.target = target;
  l.caster = caster;
  l.group = group;
  l.clock = 0;
  l.sound = &Sound2;

  EgoChrStartMotionWith(target, kLiftMotion, kEgoChrMotionLooping);

  // The 255 given to each record here is the same value as the pass of CharDraw below; change them
  // together.
  for (int32_t i = 0; i < group->count; ++i) EgoChrApplyToModels({&group->records[i], 255});
  CharDraw.cls = &EgoChrDrawGroupClass;
  EgoNodeLink(&CharDraw, &ScreenRoot);
  CharDraw.group = group;
  CharDraw.pass = 255;
  CharDraw.flags = 0;

  EgoVecCreate(&LiftPoint, Vec4{0.0f, 0.0f, 0.0f, 1.0f});
  Host::ActorGetPosition(target->object, &LiftPoint.value.x, &LiftPoint.value.y, &LiftPoint.value.z);
  Turn(&LiftTurn, EgoChrFacingAngle(target));
  EgoScaleCreate(&LiftScale, 1.0f);
  EgoChrGetScale({target, &LiftScale.value.x});
  Frame(&LiftBase, &LiftPoint, &LiftTurn, &LiftScale, 0);
  // The spin hangs under LiftBase, so the target tumbles about its own facing, while LiftBase
  // alone carries its position and scale.
  EgoIVecInit(&LiftSpin, &LiftBase);
  LiftSpin.value = EgoIVec4{0, 0, 0, 0};
  EgoStdMatInit({&LiftFrame, &SceneRoot, &LiftBase, &EgoRootPosition, &LiftSpin, &EgoRootScale});
  LiftFrame.order = 4;

  EgoChrAttachMatrix(target, &LiftFrame);

  // Both heights are taken before the first step of the rise changes LiftPoint, so Struck can put
  // the target back at exactly its old height.
  l.startY = LiftPoint.value.y;
  l.landingHeight = LiftPoint.value.y - Host::CharacterGetFactor(target->character) -
                    Host::CharacterGetBodyHeight(target->character) * 0.2f;
  l.riseSpeed = kRiseSpeed;
  l.fadeStep = kRiseFade;
  l.t = 1.0f;
  l.step = 0;
  // The first step up is made here at the full 25 units. Rise then adds 23.75, 22.5 and so on, for
  // about 262 units in all.
  LiftPoint.value.y -= kRiseSpeed;
}

// The rise eases out while the target turns over and spins.
void Rise(LiftTask& l) {
  // t drops before it is used, so the first call works with 0.95. At t = 0.5 the target has made a
  // quarter turn about x, -16384, and rises 12.5 units in that call.
  l.t -= l.fadeStep;
  LiftSpin.value.y += kSpinStep;
  LiftSpin.value.x = static_cast<int32_t>((1.0f - l.t) * -32768.0f);
  LiftPoint.value.y -= l.t * l.riseSpeed;
}

void Top(LiftTask& l) {
  // Repeated subtraction of 0.05 does not end on exactly 0, so the half turn is set to its exact
  // value. The speed is cleared because Fall builds it up again from rest.
  LiftSpin.value.x = -32768;
  l.riseSpeed = 0.0f;
}

void FallStart(LiftTask&) {
  // This frame shares LiftPoint but has its own zero turn, so the particle goes down with the
  // target without spinning.
  Turn(&FallTurn, 0);
  EgoScaleCreate(&FallScale, 1.0f);
  Frame(&FallFrame, &LiftPoint, &FallTurn, &FallScale, 0);
  EgoNdPartCreate(&P3, &FallFrame, 3);
}

void Fall(LiftTask& l) {
  // The speed goes negative, which makes y grow and the target drop. The position moves before the
  // speed changes, so the first three calls drop it by 0, 0.4 and 0.8 units.
  LiftPoint.value.y -= l.riseSpeed;
  l.riseSpeed -= kFallGain;
  LiftSpin.value.y += kSpinStep;
}

// The landing: a particle at the target, the shake and two sounds.
void Land(LiftTask& l) {
  // Particle and sounds use the ground point stored in Setup, not the lifted frame. The target
  // itself stays turned over with its motion halted until Struck, 40 calls later.
  EgoNdPartCreate(&P0, &TargetFrame, 0);
  Host::CharacterSetMotionSpeed(l.target->character, 0);
  StartShake(kEgoShakeRunning | kEgoShakeDetach, 20.0f);
  Sound(&Sound1, &TargetFrame, &EgoRootPosition, 1);
  Sound(l.sound, &TargetFrame, &EgoRootPosition, 2);
}

// The target back at its place, struck, and the hit.
void Struck(LiftTask& l) {
  // Clears the tumble and restores the height in the same call, so the target is upright at its
  // place when the struck motion starts. The motion speed set to 0 by Land has to come back first,
  // or that motion would stand still.
  LiftSpin.value = EgoIVec4{0, 0, 0, LiftSpin.value.w};
  LiftPoint.value.y = l.startY;
  Host::CharacterSetMotionSpeed(l.target->character, 256);
  Host::CharacterStartMotion(l.target->character, kStruckMotion);
  Host::BattleHit(l.caster->character, l.target->character, 2);
}

using Then = EgoStepThen;
// The hit falls 40 calls after the landing. The separate drawing of the group goes on for another
// 24 calls, and only then does the lift program finish.
constexpr EgoStep<LiftTask> kLiftSteps[] = {
    {.step = 0,
     .each = Rise,
     .ready = [](LiftTask& l) { return !(l.t >= 0.0f); },
     .run = Top,
     .restart = true,
     .next = 1},
    // The fall starts nine calls after the top.
    {.step = 1, .calls = 9, .run = FallStart, .next = 2, .then = Then::SameCall},
    {.step = 2,
     .each = Fall,
     .ready = [](LiftTask& l) { return !(LiftPoint.value.y < l.landingHeight); },
     .run = Land,
     .restart = true,
     .next = EgoProgramEnd},
    {.step = EgoProgramEnd, .calls = 40, .run = Struck, .restart = true, .next = EgoProgramEnd + 1},
    {.step = EgoProgramEnd + 1,
     .calls = 24,
     .run = [](LiftTask&) { CharDraw.flags = static_cast<uint8_t>(CharDraw.flags | kEgoChrDrawFinish); },
     .then = Then::Finish},
};

void Spell0201LiftProgram(EgoTaskContext*) {
  if (EgoStepsRun<kLiftSteps>(Lift)) EgoTaskUnlink(&Lift.item);
}

// --- The main program.
void Setup(MainTask& m) {
  AllChars.cls = &EgoChrsClass;
  EgoChrsInit({&AllChars, &SceneRoot, EgoCasterId, kGroup});
  m.target = FirstTargetRecord();
  // The caster's record must exist before the next lines, since it replaces a missing target there
  // and in PointsOf.
  EgoChrCreate(&CasterNode, &SceneRoot, EgoCasterId);
  // Without a target record the caster stands in for the points; the lift is skipped.
  EgoChr* target = m.target != nullptr ? m.target : &CasterNode;
  EgoVecCreate(&TargetPoint, Vec4{0.0f, 0.0f, 0.0f, 1.0f});
  Host::ActorGetPosition(target->object, &TargetPoint.value.x, &TargetPoint.value.y, &TargetPoint.value.z);
  TargetPoint.value.y = Host::ActorGetHeightY(target->object);
  EgoIVecInit(&m.casterTurn, &SceneRoot);
  m.casterTurn.value = EgoIVec4{0, EgoChrFacingAngle(&CasterNode), 0, 0};
  EgoScaleCreate(&StrikeScale, 1.4f);
  Frame(&TargetFrame, &TargetPoint, &m.casterTurn, &StrikeScale, 1);
  Spell0201RegionSetup(&m.region, &TargetPoint.value, &m.casterTurn);
  EgoShakeInit<&Shake, &ScreenRoot, kEgoShakeQuiet>();
}

// Gives Strike and FaceTheTarget a record that is never null. Code that acts on the target itself
// must test m.target instead, or it would act on the caster.
EgoChr* PointsOf(const MainTask& m) { return m.target != nullptr ? m.target : &CasterNode; }

void Strike(MainTask& m) {
  EgoChr* target = PointsOf(m);
  EgoVecCreate(&AltPoint, Vec4{0.0f, 0.0f, 0.0f, 1.0f});
  if (!EgoChrIsModel(target)) Host::CharacterGetAltPosition(target->character, &AltPoint.value);
  // Set again after the host call so that the value stays a point whatever was written to w.
  AltPoint.value.w = 1.0f;
  Turn(&AltTurn, m.casterTurn.value.y);
  EgoScaleCreate(&AltScale, 2.2f);
  Frame(&AltFrame, &AltPoint, &AltTurn, &AltScale, 1);
  EgoNdPartCreate(&P1, &AltFrame, 1);
  Sound(&Sound0, &EgoRootMatrix, &AltPoint, 0);
  if (m.target != nullptr) EgoChrStartMotion(m.target, kStruckMotion);
}

void LiftStart(MainTask& m) {
  EgoChr* target = m.target;
  EgoVecCreate(&ModelPoint, Vec4{0.0f, 0.0f, 0.0f, 1.0f});
  // The position is read before Spell0201LiftSetup raises the target, so the particle stays where
  // the target stood.
  EgoModelPosition(target, &ModelPoint.value);
  ModelPoint.value.y -= 0.1f;
  ModelPoint.value.w = 1.0f;
  Turn(&ModelTurn, m.casterTurn.value.y);
  EgoScaleCreate(&ModelScale, 3.0f);
  Frame(&ModelFrame, &ModelPoint, &ModelTurn, &ModelScale, 1);
  EgoNdPartCreate(&P2, &ModelFrame, 2);
  StartShake(kEgoShakeRunning, 10.0f);
  Spell0201LiftSetup(&AllChars, &CasterNode, target);
  Host::CharacterSetDrawParam(target->character, 0);
}

// The target lies out of reach (inactive, or no record of it in the group):
// one hit on all targets, and the shake stopped.
void LiftSkipped() {
  Host::BattleHit(CasterNode.character, -5, 0);
  // Setup linked the shake, and on this path no landing follows to start it with the detach flag,
  // so it is taken out here and the screen offset cleared.
  EgoNodeDetach(&Shake);
  Host::ScreenShakeSet(0.0f, 0.0f);
}

// The caster faces the point before the first target's home and runs there.
void FaceTheTarget(MainTask& m) {
  EgoVecCreate(&ApproachPoint, Vec4{0.0f, 0.0f, 0.0f, 1.0f});
  EgoChr* target = PointsOf(m);
  // If there is no target record this is the caster's own home. A caster standing there is within
  // the 44 units, so RunUp plays the run on the spot.
  if (!EgoChrIsModel(target)) Host::CharacterGetHomePosition(target->character, &ApproachPoint.value);
  ApproachPoint.value.y -= 0.1f;
  Spell0201FaceToward(&CasterNode, &ApproachPoint.value);
}

void RunUp(MainTask&) { Spell0201ApproachLate(&CasterNode, kRunMotion, &ApproachPoint.value, kStopShort, kLeadFrames); }

void LiftOrSkip(MainTask& m) {
  if (m.target != nullptr && Host::CharacterIsInactive(m.target->character) == 0) {
    LiftStart(m);
  } else {
    LiftSkipped();
  }
}

void GoHome(MainTask&) {
  Vec4 home = {0.0f, 0.0f, 0.0f, 1.0f};
  if (!EgoChrIsModel(&CasterNode)) Host::CharacterGetHomePosition(CasterNode.character, &home);
  // With a stop of 0 the caster covers the whole way home.
  Spell0201Approach(&CasterNode, kReturnMotion, &home, 0.0f);
}

bool CasterMotionDone(MainTask&) { return MotionFinished(&CasterNode); }

// The next fields set the order, not the numbers: 50 and 51 come before 20. Step 50 alone restarts
// the clock, so the 2 calls before Strike and the 17 before LiftOrSkip are both counted from the
// start of the strike motion.
constexpr EgoStep<MainTask> kMainSteps[] = {
    {.step = 0, .run = Setup, .next = 10, .then = Then::SameCall},
    {.step = 10, .run = FaceTheTarget, .next = 11, .then = Then::SameCall},
    {.step = 11, .run = RunUp, .next = 50},
    {.step = 50,
     .ready = CasterMotionDone,
     .run = [](MainTask&) { EgoChrStartMotion(&CasterNode, kStrikeMotion); },
     .restart = true,
     .next = 51},
    {.step = 51, .calls = 2, .run = Strike, .next = 20},
    {.step = 20, .next = 21, .then = Then::SameCall},
    {.step = 21, .calls = 17, .run = LiftOrSkip, .next = 22},
    {.step = 22, .ready = CasterMotionDone, .next = 30},
    {.step = 30, .run = GoHome, .next = 31, .then = Then::SameCall},
    {.step = 31,
     .ready = CasterMotionDone,
     .run = [](MainTask&) { EgoChrStartMotion(&CasterNode, kLandMotion); },
     .next = 32},
    {.step = 32, .ready = CasterMotionDone, .next = EgoProgramEnd},
    {.step = EgoProgramEnd, .run = [](MainTask&) { EgoChrHandBack(&CasterNode); }, .then = Then::Finish},
};

void Spell0201MainProgram(EgoTaskContext*) {
  if (EgoStepsRun<kMainSteps>(Main)) EgoTaskUnlink(&Main.item);
}

constexpr EgoStartForm StartForm() {
  EgoStartForm f = EGO_SINGLE_FORM(&Main.item, &Spell0201MainProgram, 2);
  // Item 2 of the package is the sound bank, so this index has to follow any change in the
  // package's order.
  f.soundBankItem = 2;
  return f;
}
constinit EgoStartForm kStart = StartForm();

}  // namespace

EGO_SINGLE_OVERLAY(kStart, EgoGateForm::NoWaitFrameBegin, 0)
