// Effect 0563: the caster rises, two curved bolts fly from its hands to a
// point above the targets and strike there, the caster turns, carries a
// model of 18 parts, throws it and shatters it over the targets, and each
// target is hit once. A 621-frame main script and a 620-frame camera script
// drive it.
#include "effects/families/breaking_model/breaking_model.h"
#include "frame/fmath.h"
#include "frame/host_table.h"
#include "frame/info_block.h"
#include "fxlib/battle_context.h"
#include "fxlib/command_list.h"
#include "fxlib/particle_pool.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/script_writer.h"

namespace {

// ---------------------------------------------------------------------------
// Resources: the main package of the family's members and the cue package
// (three sounds, a cue item and eight items each of kinds 2 and 3 that the
// script loads in ranges).

BREAKING_MODEL_RESOURCES();

// The eight items of kinds 2 and 3 are split by the Timeline into loads 0 to 1, 2 to 3, 4, and 5
// to 7. A change to these counts has to be matched in those PackageLoad ranges.
constexpr PackageComposition kCueItems = PackageCounts({{2, 8}, {3, 8}, {6, 3}, {9, 1}});
RESOURCE_PACKAGE(CuePackage, kCueItems);

constexpr InfoBlockDesc kInfo{.number = {'0', '5', '6', '3'}};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// The natives below share their state through this one work area, so WorkArea must point at a live
// one before either script runs.
BreakingWorkArea& W() { return *WorkArea; }
float Rnd(float r) { return Host::RandomFloatScaled(r); }
float Up(float r) { return Host::RandomFloatUpTo(r); }

// ---------------------------------------------------------------------------
// Natives of this effect's own timeline.

int Spell0563OpeningDim(ScriptContext*) {
  BreakingOpeningDim(30);
  return 0;
}

int Spell0563RiseStart(ScriptContext*) {
  // Negative y is up. The rise starts at 6 units a frame and loses 0.1 a frame, so thirty steps,
  // the wait from frame 24 to 54, lift the caster by 133.5 units.
  W().riseVelocity = Vec4{0.0f, -6.0f, 0.0f, 0.0f};
  W().riseAcceleration = Vec4{0.0f, 0.1f, 0.0f, 0.0f};
  return 0;
}

int Spell0563RiseStep(ScriptContext*) {
  // The velocity is updated before it moves the caster, so the first step of the opening rise is
  // 5.9 units, not 6. Both phases of the rise use this step and differ only in the values put into
  // the work area.
  W().riseVelocity.y += W().riseAcceleration.y;
  W().casterPosition.y += W().riseVelocity.y;
  return 0;
}

int Spell0563CasterProgramStart(ScriptContext*) {
  PppInstance* p = PppInstanceCreate(&W().slots[0], 0.12f, 0, 0);
  // Placed from casterStart, not casterPosition, so the program stays one unit above the starting
  // point while the caster rises away from it.
  p->translation = Vec4{W().casterStart.x, W().casterStart.y - 1.0f, W().casterStart.z, 1.0f};
  p->angles.y = W().facing;
  return 0;
}

int Spell0563RiseSlow(ScriptContext*) {
  // The height is set outright to 60 above the start, whatever the first phase reached. The
  // Timeline hides the other actors in the same frame.
  W().casterPosition.y = W().casterStart.y - 60.0f;
  W().riseVelocity = Vec4{0.0f, -2.0f, 0.0f, 0.0f};
  // Thirty steps of 0.0666666 use up the velocity of 2, which is the span from frame 54 to the
  // ClearHook at 84. The caster gains about 29 more units and stops. Left hooked for longer, it
  // would start to sink.
  W().riseAcceleration = Vec4{0.0f, 0.0666666f, 0.0f, 0.0f};
  return 0;
}

int Spell0563BoneProgramsStart(ScriptContext*) {
  // The same two bones are the starting points in Spell0563FlightsLaunch, so the bolts leave from
  // where these programs sit. Change the pair in both places.
  const int32_t bones[2] = {17, 55};
  for (int k = 0; k < 2; ++k) {
    PppInstance* p = PppInstanceCreate(&W().slots[kBreakingBoneSlots[k]], 0.05f, 1, 0);
    p->updateCallback = &StageBoneFollow;
    p->userWord = bones[k];
  }
  return 0;
}

void Spell0563FlightTask(TaskNode* node) {
  // A nonzero result from the flight step ends the task, which frees its own node.
  if (StageFlightsStep(W().flights, 2, 5) != 0) TaskFree(node);
}

void CasterBone(int32_t bone, Vec4* out) {
  Host::ActorGetBonePosition(Battle.casterObject, bone, nullptr, out);
  out->w = 1.0f;
}

int Spell0563FlightsLaunch(ScriptContext*) {
  Vec4 e = W().placement;
  // Both bolts share this end point, 30 units above the placement. Their side angles of 90 and -90
  // are opposite, so the two paths bend apart and meet again.
  e.y -= 30.0f;
  Vec4 s1, s2;
  CasterBone(17, &s1);
  StageFlightStart(&W().flights[0], s1, 90.0f, e, 2);
  CasterBone(55, &s2);
  StageFlightStart(&W().flights[1], s2, -90.0f, e, 2);
  // The flights are filled in before the task that steps them starts. The impact doesn't wait for
  // them: the Timeline starts it 28 frames after the launch, so a change to the flight time needs
  // a change to that wait.
  TaskStart(&Spell0563FlightTask, 0, 0);
  ValueFadeStart(&W().valueFades[0], 60, 0, 2, 14);
  return 0;
}

PppInstance* StartAtPlacement(int slot, float scale, int32_t program, float dy) {
  PppInstance* p = PppInstanceCreate(&W().slots[slot], scale, program, 0);
  // dy is subtracted, so a positive value lifts the instance: 60 puts it 60 units above the
  // placement.
  p->translation = Vec4{W().placement.x, W().placement.y - dy, W().placement.z, 1.0f};
  p->angles.y = W().facing;
  return p;
}

int Spell0563ImpactStart(ScriptContext*) {
  StageStrikeFlash(&W().flashes[0], RgbaFadeRecord{{255, 255, 255, 128}, {255, 255, 255, 0}, 0, 16, 16, 0, 0x48, {}},
                 &W().valueFades[1], &W().shakes[0]);
  // The position of the slot 5 instance is kept as the centre for Spell0563ImpactDustStep, whose
  // hook the Timeline sets in this same frame.
  W().impact = StartAtPlacement(5, 0.15f, 5, 60.0f)->translation;
  StartAtPlacement(4, 0.5f, 4, 20.0f);
  for (int i = 0; i < Battle.targetCount; ++i) Host::CharacterPlayHitReaction(BattleContextActorIndex(i), 6, 1);
  return 0;
}

int Spell0563ImpactDustStep(ScriptContext*) {
  const Vec4& at = W().impact;
  for (int k = 0; k < 8; ++k) {
    ParticleRecord* r = StageEmit(5);
    // When no particle is to be had, the rest of this frame's eight are dropped and the effect
    // goes on without them.
    if (r == nullptr) break;
    Mat4 t;
    Host::MatIdentity(&t);
    // A point at a random distance along z is turned about y, which spreads the dust over a disc
    // around the impact.
    Host::MatRotateY(&t, &t, Rnd(kPi));
    const Vec4 out = {0.0f, 0.0f, Rnd(80.0f), 1.0f};
    Vec4 o;
    Host::VecTransform(&o, &t, &out);
    const float y = Rnd(40.0f);
    r->position = Vec4{at.x + o.x, at.y + y, at.z + o.z, 1.0f};
    // The sideways speed grows with the distance from the centre, so the cloud opens outward. An
    // offset of 50 gives 1.5 plus a random share of up to 0.5.
    const float vx = (Up(0.01f) + 0.03f) * o.x;
    const float vy = -Up(5.0f);
    const float vz = (Up(0.01f) + 0.03f) * o.z;
    StageSetVec3(r->velocity, vx, vy, vz);
    r->spin = Rnd(kPi);
    // The sideways drag is a hundredth of the starting velocity, so 64 frames of it take away 64
    // percent and the dust slows without turning back. The 0.1 on y pulls it down again.
    StageSetVec3(r->acceleration, -0.01f * vx, 0.1f, -0.01f * vz);
    r->baseScale = (Rnd(0.2f) + 1.0f) * 0.15f;
    r->scaleFactor = 0.5f;
    r->scaleFrames = 64;
    // Scale, colour and life share the span of 64, so the alpha reaches 0 just as the particle
    // ends. Change the three together.
    r->lifetime = 64;
    r->colorFrames = 64;
    r->colorTo[3] = 0;
  }
  return 0;
}

int Spell0563ImpactPause(ScriptContext*) {
  // Called from the camera script at frames 238 and 322, where the targets are hidden too.
  // Spell0563ImpactResume undoes it at 272 and 362, so the impact program stands still for 34 and
  // then 40 frames.
  W().slots[5].flags |= kPppPaused;
  return 0;
}

int Spell0563ImpactResume(ScriptContext*) {
  W().slots[5].flags &= static_cast<uint16_t>(~kPppPaused);
  return 0;
}

void Spell0563FootDustTask(TaskNode* node) { StageFootDust(node, 9); }

int Spell0563TurnStart(ScriptContext*) {
  // The turn comes first because its angle orients the instance made below.
  const float angle = BreakingCasterTurn();
  const Vec4& f = W().forward;
  PppInstance* p = PppInstanceCreate(&W().slots[6], 0.12f, 6, 17);
  p->translation = Vec4{f.x, f.y - 1.0f, f.z, 1.0f};
  p->angles.y = angle;
  p->offset = Vec4{10.0f, 0.0f, 30.0f, 1.0f};
  // In both shakes the small fraction is one over the frame count beside it: 0.0625 is 1/16 and
  // 0.00990099 is 1/101. Change them as pairs.
  ScreenShakeStartCurve(&W().shakes[0], {{2.0f, 1.0f, 0.0f}, {2.0f, 1.0f, 0.0f}, 0.0625f, 16,
                                             kShakeRandomX | kShakeRandomY, 15});
  ScreenShakeStartCurve(&W().shakes[1], {{1.5f, 0.0f, 1.0f}, {1.5f, 0.0f, 1.0f}, 0.00990099f, 101,
                                             kShakeRandomX | kShakeRandomY, 124});
  BreakingZoom(0, 124, 80);
  TaskStart(&Spell0563FootDustTask, 10u | (46u << 16), 0);
  return 0;
}

// ---------------------------------------------------------------------------
// Camera keys, in camera track 0's frame (the caster's start and facing).

constinit float Eye0[] = {4.7672f, -4.0f, -22.2041f, 15.0486f, -4.0f, -51.4494f};
constinit float Target0[] = {-2.9404f, -10.6642f, -0.28f};
constinit float Roll0[1] = {-0.1831f};
constinit float Fov1024[1] = {1024.0f};
// The first key repeats Target0, so the path starts from the pose already on screen and then
// climbs with the rising caster.
constinit float Target29[] = {-2.9404f, -10.6642f, -0.28f, -4.0277f, -120.0f, 2.7494f};
constinit float Orbit54[] = {-0.5413f, 1.0663f, 80.0f, -0.5413f, 3.011f, 80.0f};
constinit float Target54[] = {0.0f, -119.0f, 0.0f};
constinit float Eye110[] = {22.3986f, -81.0173f, -69.0744f, 8.4116f, -80.0f, 50.0249f};
// The second key is the placement point's, set by the first aim.
constinit float Target110[] = {0.0f, -118.0f, 0.0f, 0.0f, 0.0f, 0.0f};
constinit float Fov110[] = {884.0f, 714.0f};
constinit float Roll110[] = {0.0f, 0.5572f};
constinit float Eye238[] = {30.9745f, -88.0f, -119.1876f, 27.4876f, -5.0f, -90.0164f};
constinit float Target238[] = {-10.0041f, -4.3311f, -61.4587f, -43.3215f, -8.3458f, 19.7345f};
constinit float Fov854[1] = {854.0f};
constinit float Roll238[1] = {0.2007f};
constinit float Eye272[] = {-36.9951f, -2.0f, 30.0f};
constinit float Target272[] = {-31.3214f, -12.3067f, 0.7344f};
constinit float Fov414[1] = {414.0f};
constinit float Roll272[1] = {-0.4276f};

int Spell0563CameraAim1(ScriptContext*) {
  // Index 3 is the x of the second key. The camera script runs this at frame 110 ahead of the path
  // over Target110, which would otherwise head for the zeros the key starts with.
  BreakingAimKey(&Target110[3], -28.0f);
  return 0;
}

// ---------------------------------------------------------------------------
// The caster's command lists and the two scripts.

constexpr CommandItem kList1[] = {{-3, 0}, {184, -2}, {186, -2}, {187, -4}};
constexpr CommandItem kList2[] = {{188, -4}};
constexpr CommandItem kList3[] = {{-3, 0}, {190, -4}};

constexpr uint32_t kSoundLevel = script::Halves(64, 256);
constexpr int32_t kCaster = 0xffff;

using namespace script;

// Each frame number is the sum of the waits before it, so altering one wait moves everything after
// it, and the camera script must be moved to match. The hook serves three steps in turn: the rise
// from 24 to 84, the impact dust from 138 to 158 and the settling dust from 521 to 581. The loads
// at 61, 64 and 178 are each followed by a wait and a HostPoll before the script goes on.
SCRIPT(Timeline,
       // 0
       Cue(0, &CuePackage, 0), Native(&Spell0563OpeningDim), script::TargetsSetVisible(0),
       CommandListActor(kCaster, &GlobalCommandList, kList1), Wait(24),
       // 24
       SoundPlay(0, &CuePackage, kSoundLevel), Native(&Spell0563RiseStart), SetHook(&Spell0563RiseStep),
       Native(&Spell0563CasterProgramStart), Wait(30),
       // 54
       script::GroupSetVisibleExceptCaster(0), Native(&Spell0563RiseSlow), Wait(7),
       // 61
       PackageLoad(&CuePackage, Halves(0, 1)), Wait(3),
       // 64
       HostPoll(), Native(&Spell0563BoneProgramsStart), PackageLoad(&CuePackage, Halves(2, 3)), Wait(20),
       // 84
       HostPoll(), ClearHook(), CommandListActor(kCaster, &GlobalCommandList, kList2), Wait(26),
       // 110
       Native(&Spell0563FlightsLaunch), script::TargetsSetVisible(1), Wait(28),
       // 138
       SetHook(&Spell0563ImpactDustStep), Native(&Spell0563ImpactStart), Wait(20),
       // 158
       ClearHook(), Wait(20),
       // 178
       PackageLoad(&CuePackage, Halves(4, 4)), Wait(60),
       // 238
       HostPoll(), CommandListActor(kCaster, &GlobalCommandList, kList3), Native(&Spell0563TurnStart), Wait(124),
       // 362
       Native(&BreakingModelStart), Wait(91),
       // 453
       PackageLoad(&CuePackage, Halves(5, 7)), Wait(30), Wait(38),
       // 521
       Native(&BreakingModelStop), Native(&BreakingTargetHitsStart), SetHook(&BreakingSettleDustStep), Wait(60),
       // 581
       ClearHook(), Wait(40),
       // 621
       End());

// Runs beside the Timeline with no link but equal frame counts: its cut at 238 falls on
// Spell0563TurnStart and its row at 362 on BreakingModelStart. It also pauses the impact program
// and hides the targets for the shots of the caster.
SCRIPT(Camera,
       // 0
       CameraSetEye(Eye0), CameraSetTarget(Target0), CameraSetRoll(Roll0), CameraSetFov(Fov1024), CameraSelect(0),
       CameraPath(0, Eye0, 2, 20), Wait(29),
       // 29
       CameraPath(1, Target29, 2, 20), Wait(25),
       // 54
       CameraOrbit(0, Orbit54, 2, 50), CameraPath(1, Target54, 1, 1), CameraSetRoll(BreakingRollZero), Wait(30),
       Wait(26),
       // 110
       Native(&Spell0563CameraAim1), CameraPath(0, Eye110, 2, 22), CameraPath(1, Target110, 2, 22),
       CameraFovCurve(Fov110, 2, 22), CameraRollCurve(Roll110, 2, 22), Wait(128),
       // 238
       SoundPlay(2, &CuePackage, kSoundLevel), Native(&Spell0563ImpactPause), script::TargetsSetVisible(0),
       CameraPath(0, Eye238, 2, 30), CameraPath(1, Target238, 2, 30), CameraSetFov(Fov854), CameraSetRoll(Roll238),
       Wait(34),
       // 272
       Native(&Spell0563ImpactResume), script::TargetsSetVisible(1), CameraPath(0, Eye272, 1, 1),
       CameraPath(1, Target272, 1, 1), CameraSetFov(Fov414), CameraSetRoll(Roll272), Wait(50),
       // 322
       Native(&Spell0563ImpactPause), script::TargetsSetVisible(0), Cue(0, &CuePackage, 1),
       SoundPlay(1, &CuePackage, kSoundLevel), CameraPath(0, BreakingEyeClose, 4, 35),
       CameraPath(1, BreakingTargetClose, 4, 35), CameraSetFov(BreakingFov714), CameraRollCurve(BreakingRollClose, 7, 25),
       Wait(40),
       // 362
       Native(&Spell0563ImpactResume), script::TargetsSetVisible(1), Wait(82),
       // 444
       CameraPath(0, BreakingEyeThrow, 1, 1), CameraPath(1, BreakingTargetThrow, 1, 1), CameraSetFov(BreakingFov484),
       Wait(8), Wait(5),
       // 457
       BREAKING_MODEL_CAMERA_CLOSE(),
       // 620
       End());

}  // namespace

constinit const BreakingModelForm kBreakingModelForm = {
    .mainPackage = &MainPackage,
    .cuePackage = &CuePackage,
    .mainScript = Timeline.First(),
    .cameraScript = Camera.First(),
    .regionInSetup = 0,
    .carryBones = 2,
};
BREAKING_MODEL_MEMBER(&MainPackage, InfoBlock, Programs.entry);
