/*
 * Plays a battle effect in which the caster, and for one member also the first target, follows a
 * height curve and is set down again amid rings, debris, dust, shakes and camera moves.
 * LiftDropOnLoaded ties the shared work area to three particle managers and two scripts, then
 * starts two tasks. The timeline task runs the scripts each frame; the main script's natives write
 * heights into the work area, and the task carries the caster's into its matrix. The rings must
 * start before the bob and debris steps, which use their records. The end-watch task updates the
 * managers and reports the finish.
 */
#include "effects/families/lift_drop/lift_drop.h"

#include <stdlib.h>

#include "frame/fmath.h"
#include "frame/frame.h"
#include "frame/lifecycle.h"
#include "frame/ppp_table.h"
#include "fxlib/actor_utils.h"
#include "fxlib/camera_track.h"
#include "fxlib/effect.h"
#include "fxlib/matrix_translation.h"
#include "fxlib/particle_pool.h"
#include "fxlib/sprites.h"

using namespace lift_drop;

// Null until LiftDropOnLoaded sets it. W() and Record() dereference it unchecked, so nothing that
// uses them may run earlier.
constinit LiftDropWorkArea* LiftDropArea = nullptr;
constinit PppManager lift_drop::Manager2 = {};
constinit PppManager lift_drop::Manager3 = {};
constinit ScriptContext lift_drop::MainContext = {};
constinit ScriptContext lift_drop::CameraContext = {};
constinit CommandListState lift_drop::TargetState = {};
constinit CommandListState lift_drop::CasterState = {};
constinit TaskNode* lift_drop::ZoomTask = nullptr;

namespace {

// LiftDropDebrisStart asks for up to 120 caster burst particles and 200 of dust at once, 320 of
// these 512.
constexpr int kParticles = 512;
constexpr int32_t kBufferSize1 = 0x50000;
constexpr int32_t kBufferSize2 = 0x10000;
constexpr int32_t kBufferSize3 = 0x20000;
// The step and draw buffers are handed over as bare pointers, while buffers 1 to 3 travel with
// their sizes. A change here therefore reaches no callee.
constexpr int32_t kStepBufferSize = 0xe0000;
constexpr int32_t kDrawBufferSize = 0x40000;

constinit LiftDropWorkArea Area = {};
constinit ParticleRecord Particles[kParticles] = {};
alignas(16) constinit uint8_t Buffer1[kBufferSize1] = {};
alignas(16) constinit uint8_t Buffer2[kBufferSize2] = {};
alignas(16) constinit uint8_t Buffer3[kBufferSize3] = {};
alignas(16) constinit uint8_t StepBuffer[kStepBufferSize] = {};
alignas(16) constinit uint8_t DrawBuffer[kDrawBufferSize] = {};

constexpr float kBobKeys[5] = {0.0f, -19.5f, -39.0f, -58.5f, -65.0f};

// The target's height in its position and its matrix together.
void SetTargetY(float y) {
  W().targetPosition.y = y;
  // Element 13 is the y of the translation row. The timeline task refreshes only the caster's
  // matrix from its position, so a new target height has to be written in both places.
  W().targetMatrix.m[13] = y;
}

}  // namespace


// ---------------------------------------------------------------------------
// Frame.

void LiftDropStart(EffectHandle handle, const int32_t (&banks)[2]) {
  StandardStartBegin(handle, true);
  void* a = ThisEffect.package;
  void* b = LiftDropThis.soundPackage;
  PackageHandOver(a, 1);
  Host::ResourcePackagePrepare(b);
  Host::ResourceRegisterRange(b, 0, 1000, 1);
  Host::ResourcePackagePrepare(b);
  for (int slot = 0; slot < 2; ++slot)
    if (banks[slot] >= 0) Host::SoundBankLoad(Host::ResourceGetItem(b, 6, banks[slot]), slot, 1);
  StandardStartFinish();
}

void LiftDropOnLoaded() {
  // Comes first because the camera base, the natives and the tasks all reach their state through
  // this pointer.
  LiftDropArea = &Area;
  PppStepBuffer = static_cast<int32_t>(reinterpret_cast<uintptr_t>(StepBuffer));
  EffectSpriteWorkBuffer = DrawBuffer;
  PppManager* managers[3] = {Manager1(), &Manager2, &Manager3};
  uint8_t* buffers[3] = {Buffer1, Buffer2, Buffer3};
  const int32_t sizes[3] = {kBufferSize1, kBufferSize2, kBufferSize3};
  // Index k ties together a manager, its program set, its binding table and its buffer. The arrays
  // above must keep the same order, or a manager would run programs against another set's table.
  for (int k = 0; k < 3; ++k) {
    managers[k]->programSet = Host::ResourceGetItem(ThisEffect.package, 8, k);
    PppManagerSetupOn(managers[k], LiftDropThis.tables[k], buffers[k], sizes[k]);
  }
  LiftDropThis.sceneSetup();
  // Reads the facing and a position from the work area, so it has to follow the member's scene
  // set-up.
  LiftDropCameraBase();
  ScriptStart(&MainContext, LiftDropThis.mainScript);
  ScriptStart(&CameraContext, LiftDropThis.cameraScript);
  Host::SceneFlagsSet(4);
  TaskStart(&LiftDropTimelineTask, 0, 1);
  ParticlePoolInit(Particles, kParticles);
  TaskStart(&LiftDropEndWatchTask, 0, 2);
}

void LiftDropSetupFinish() {
  // Expects base and facing to be filled in already, since the front point is computed from both.
  // With a facing of 0 it is simply base + (0, 0, -5).
  LiftDropWorkArea& w = W();
  Host::CharacterSetEffectFlag(Battle.caster, 1);
  if (BattleUsesCharacterForm(kCasterPosition))
    Host::CharacterSetVisible(Battle.caster, 0);
  else
    Host::ActorSetHidden(BattleContextCasterObject(), 1);
  w.front = FacingOffset(w.base, Vec4{0.0f, 0.0f, -5.0f, 1.0f});
  w.done = 0;
  // The timeline task steps the caster's list, and the target's where one is held, from its first
  // frame on, so both start out marked as ended.
  TargetState.ended = 1;
  CasterState.ended = 1;
}

void LiftDropCameraBase() {
  // The camera is centred on the target when the member holds one, otherwise on the caster.
  CameraTrackResetAt(W().facing, LiftDropThis.holdsTarget != 0 ? W().targetPosition : W().casterPosition);
}

void LiftDropTimelineTask(TaskNode* node) {
  SpriteDrawParamsReset(node);
  LiftDropWorkArea& w = W();
  // The scripts run before the matrix is written, so a height set by a native shows in the same
  // frame. Only the main script's result decides when the timeline ends; the camera script's is
  // ignored.
  const int r = ScriptVmRun(&MainContext);
  ScriptVmRun(&CameraContext);
  if (r == 0) {
    MatTranslationSetW(&w.casterMatrix, w.casterPosition, 1.0f);
    if (LiftDropThis.holdsTarget != 0) CommandListStep(&TargetState);
    CommandListStep(&CasterState);
    CameraTrackStep();
    return;
  }
  w.done = 1;
  // LiftDropLanding stores this task. The pointer is cleared after the free so that it never names
  // a freed task.
  if (ZoomTask != nullptr) {
    TaskFree(ZoomTask);
    ZoomTask = nullptr;
  }
  ParticlePoolRestoreModels();
  // The host draws the actors through the effect's matrices until they are
  // given back: give them back before the effect can end.
  if (LiftDropThis.holdsTarget != 0 && BattleContextFirstTargetObject() != nullptr) ActorMatrixSaveAt(0, nullptr);
  ActorMatrixSaveAt(kCasterPosition, nullptr);
  TaskFree(node);
}

void LiftDropEndWatchTask(TaskNode*) {
  // All three results are taken before the test. Calling the updates inside the && chain would
  // skip managers 2 and 3 whenever an earlier one did not return 1. The done flag keeps idle
  // managers from ending the effect while the main script still runs.
  const int a = PppUpdateList(Manager1(), StepBuffer);
  const int b = PppUpdateList(&Manager2, nullptr);
  const int c = PppUpdateList(&Manager3, nullptr);
  if (a == 1 && b == 1 && c == 1 && W().done == 1) Host::EffectReportFinished(CurrentEffectHandle);
}

// ---------------------------------------------------------------------------
// Shared steps.

void lift_drop::BuildMatrix(int position, Mat4* m, const Vec4& angles, const Vec4& at) {
  ActorScaleMatrixAt(position, m);
  // Turns do not commute: another order than z, x, y would give a different pose for the same
  // angles.
  Host::MatRotateZ(m, m, angles.z);
  Host::MatRotateX(m, m, angles.x);
  Host::MatRotateY(m, m, angles.y);
  MatTranslationSetW(m, at, 1.0f);
}

Vec4 lift_drop::FacingOffset(const Vec4& base, const Vec4& offset) {
  Mat4 m;
  Host::MatIdentity(&m);
  Host::MatRotateX(&m, &m, 0.0f);
  Host::MatRotateY(&m, &m, W().facing);
  Vec4 o;
  const Vec4 in = {offset.x, offset.y, offset.z, 1.0f};
  Host::VecTransform(&o, &m, &in);
  Vec4 out;
  Host::VecAdd(&out, &base, &o);
  // Both inputs to the addition are points with w 1, so w is set afresh instead of being taken
  // from the sum.
  out.w = 1.0f;
  return out;
}

PppInstance* lift_drop::StartIn(PppManager* manager, int k, float scale, int32_t program, int32_t delay,
                                const Vec4& at) {
  // k must be 0 to 7 and is not checked. A start on the same k reuses that record, so instances
  // that overlap need different ones: here the rings use 3 and 5, the flare 6 and the landing 7.
  PppInstance* p = PppInstanceCreateIn(manager, Record(k), scale, program, delay);
  p->translation = at;
  p->translation.w = 1.0f;
  p->angles.y = W().facing;
  return p;
}

void lift_drop::ShakeStart(ScreenShakeRecord* r, const float (&x)[2], const float (&y)[2], float step,
                           int32_t delay, int32_t frames) {
  // Frames and delay change places between this function's parameters and the record's. Both calls
  // in this file choose step * frames = 1: 0.025 * 40 for the debris and 0.04 * 25 for the
  // landing.
  ScreenShakeStartCurve(r, {{x[0], x[1], 0.0f}, {y[0], y[1], 0.0f}, step, frames, kShakeRandomX | kShakeRandomY, delay});
}

void LiftDropSounds(PppInstance* p, const SoundCueItem* items) {
  // The work area has a single cue list and the instance keeps a pointer to it. A second call
  // resets the list that an earlier instance still points at.
  SoundCueList& s = W().sounds;
  s = SoundCueList{};
  s.package = LiftDropThis.soundPackage;
  s.items = items;
  p->soundCues = &s;
}

// ---------------------------------------------------------------------------
// Natives both main scripts run.

int LiftDropSceneDistance(ScriptContext*) {
  Host::SceneSetDistance(0, 0x10000);
  Host::SceneSetDistance(1, 0x20000);
  return 0;
}

int LiftDropRingsStart(ScriptContext*) {
  LiftDropWorkArea& w = W();
  Vec4 at = w.front;
  // The front point has the same y as the base, because its offset has none. The rings thus start
  // at base.y + 65, the level to which LiftDropBobStep adds its curve.
  at.y += 65.0f;
  StartIn(&Manager2, 3, 0.04f, 0, 0, at);
  StartIn(&Manager3, 5, 0.04f, 0, 0, at);
  if (LiftDropThis.holdsTarget != 0) SetTargetY(w.targetPosition.y + 1.5f);
  w.bobCounter = 0.0f;
  return 0;
}

int LiftDropBobStep(ScriptContext*) {
  LiftDropWorkArea& w = W();
  // Samples before advancing, so the calls after LiftDropRingsStart read the curve at 0, 0.1, 0.2
  // and so on. For a sample of -39 the rings stand at base.y + 26, and a held target at base.y -
  // 39 with the caster at base.y + 8; without a target the caster itself is at base.y - 39.
  const float k = CurveSample(kBobKeys, 5, w.bobCounter, 1);
  w.bobCounter += 0.1f;
  Record(3)->translation.y = w.base.y + 65.0f + k;
  Record(5)->translation.y = w.base.y + 65.0f + k;
  if (LiftDropThis.holdsTarget != 0) {
    SetTargetY(w.base.y + k);
    w.casterPosition.y = w.base.y + 47.0f + k;
  } else {
    w.casterPosition.y = w.base.y + k;
  }
  return 0;
}

int LiftDropCasterFlare(ScriptContext*) {
  // Takes the caster's height at this moment; later bob steps move records 3 and 5 but not this
  // one.
  Vec4 at = W().casterPosition;
  at.y += 20.0f;
  StartIn(&Manager3, 6, 0.055f, 1, 0, at);
  return 0;
}

int LiftDropDebrisStart(ScriptContext*) {
  LiftDropWorkArea& w = W();
  // Slots below the first debris number stay null, so those particles get no debris motion.
  // Clearing the started flags makes each piece draw a new offset and spin on its first callback.
  for (PppNumberedCallback& c : w.callbacksA) c = nullptr;
  for (int n = kLiftDropDebrisFirstA; n < kLiftDropDebrisSlotsA; ++n) w.callbacksA[n] = &LiftDropDebrisA;
  for (LiftDropDebrisState& s : w.debrisA) s.started = 0;
  Record(3)->callbackTable = w.callbacksA;
  for (PppNumberedCallback& c : w.callbacksB) c = nullptr;
  for (int n = kLiftDropDebrisFirstB; n < kLiftDropDebrisSlotsB; ++n) w.callbacksB[n] = &LiftDropDebrisB;
  for (LiftDropDebrisState& s : w.debrisB) s.started = 0;
  Record(5)->callbackTable = w.callbacksB;
  LiftDropCasterBurst();
  LiftDropRisingDust();
  ValueFadeStart(&w.scalarA, 100, 40, 0, 80);
  ShakeStart(&w.shakeA, {4.0f, 2.0f}, {4.0f, 2.0f}, 0.025f, 0, 40);
  return 0;
}

int LiftDropLanding(ScriptContext*) {
  LiftDropWorkArea& w = W();
  Vec4 at = w.base;
  at.y -= 2.0f;
  // Record 7 is given a delay of 21 and the shake below one of 22, so the two are timed as a pair;
  // move them together.
  StartIn(&Manager3, 7, 0.3f, 2, 21, at);
  w.casterPosition.y = w.base.y;
  if (LiftDropThis.holdsTarget != 0) SetTargetY(w.base.y - 9.0f);
  ValueFadeStart(&w.scalarB, 40, 0, 50, 1);
  ShakeStart(&w.shakeB, {1.0f, 1.0f}, {4.0f, 4.0f}, 0.04f, 22, 25);
  ZoomTask = ScreenZoomBoneStart(&w.zoom, 0x40, kCasterPosition, 92, {0.0f, 0.05f, 0.0f}, 118, 48);
  ColorFadeStart(&w.dim, 16, 0.5f, 1.0f, 180);
  return 0;
}

namespace {
// Particles numbered outside a table's range have no state: they are left
// alone.
void DebrisOf(PppNumberedParticle* p, LiftDropDebrisState* states, int first, int slots) {
  const int n = p->number;
  if (n < first || n >= slots) return;
  // The state arrays cover only the debris range, hence the subtraction: in table A particle 22
  // uses state 0 and particle 47 uses state 25, the last of 26.
  LiftDropDebrisMotion(&states[n - first], p->position, p->rotation);
}
}  // namespace

// A callback receives nothing but the particle, so each table has its own wrapper to supply the
// matching states and range.
void LiftDropDebrisA(PppNumberedParticle* p) { DebrisOf(p, W().debrisA, kLiftDropDebrisFirstA, kLiftDropDebrisSlotsA); }
void LiftDropDebrisB(PppNumberedParticle* p) { DebrisOf(p, W().debrisB, kLiftDropDebrisFirstB, kLiftDropDebrisSlotsB); }

void LiftDropDebrisMotion(LiftDropDebrisState* s, float* position, int32_t* angles) {
  if (s->started == 0) {
    const float* d = position + 4;  // the direction after the position's vector
    const double dx = d[0], dy = d[1], dz = d[2];
    const float pitch = static_cast<float>(atan2(dy, sqrt(dx * dx + dz * dz)));
    // Turns the -z axis towards the direction's heading. For dx = 0 and dz = -1, atan2 gives -pi/2
    // and the sum is 2 pi, a whole turn, which leaves an offset along -z where it is. Only half
    // the pitch is applied, so a vertical direction tilts the offset by 45 degrees.
    const float heading = WrapAngleOnce(static_cast<float>(1.5 * kPiDouble - atan2(dz, dx)));
    Mat4 m;
    Host::MatIdentity(&m);
    Host::MatRotateX(&m, &m, pitch * 0.5f);
    Host::MatRotateY(&m, &m, heading);
    const Vec4 out = {0.0f, 0.0f, Host::RandomFloatScaled(10.0f) - 50.0f, 1.0f};
    Host::VecTransform(&s->offset, &m, &out);
    s->offset.w = 0.0f;
    // Both the x and the z speed follow the offset's x.
    s->velocity = Vec4{s->offset.x * -0.01f, 4.0f, s->offset.x * -0.01f, 0.0f};
    // Gives a step from -1024 to 1024 for each axis, both ends included.
    for (int16_t& a : s->angleSteps) a = static_cast<int16_t>(rand() % 2049 - 1024);
    s->started = 1;
  }
  // The stored offset moves first, then all of it is added to the position passed in. An x offset
  // of 40 has a speed of -0.4 and is back at 0 after 100 calls, while y gains 4 on each call.
  s->offset.x += s->velocity.x;
  s->offset.y += s->velocity.y;
  s->offset.z += s->velocity.z;
  position[0] += s->offset.x;
  position[1] += s->offset.y;
  position[2] += s->offset.z;
  // The mask wraps angles at 0x10000 in both directions: 100 with a step of -1024 becomes 64612,
  // not -924.
  for (int i = 0; i < 3; ++i) angles[i] = (angles[i] + s->angleSteps[i]) & 0xffff;
}

namespace {

// The sprite fields every burst particle shares.
void BurstSprite(ParticleRecord* d, int32_t model) {
  d->anim.handle = model;
  d->anim.playing = 1;
  d->anim.frameIndex = -1;
  d->anim.timer = 0x200;
  d->drag = 1.0f;
  d->colorFrames = 0;
}

// `v` turned about y by `angle` (w 1).
Vec4 TurnY(float angle, const Vec4& v) {
  Mat4 m;
  Host::MatIdentity(&m);
  Host::MatRotateY(&m, &m, angle);
  Vec4 o;
  const Vec4 in = {v.x, v.y, v.z, 1.0f};
  Host::VecTransform(&o, &m, &in);
  return o;
}

}  // namespace

void LiftDropCasterBurst() {
  const int32_t model = PppManagerSpriteItemOf(&Manager3, 3);
  for (int pass = 0; pass < 2; ++pass) {
    Vec4 centre = W().casterPosition;
    if (pass == 0) centre.y -= 42.0f;
    for (int i = 0; i < 60; ++i) {
      ParticleRecord* d = ParticleAlloc();
      // An empty pool makes the burst smaller instead of failing.
      if (d == nullptr) break;
      BurstSprite(d, model);
      const float r = Host::RandomFloatScaled(kPi);
      // Two draws are added so that values near the middle of 10 to 110 come up more often than
      // the ends. The reach sets only the speed, not the starting place: 60 gives 4.2 before the
      // jitter.
      const float reach = Host::RandomFloatUpTo(50.0f) + Host::RandomFloatUpTo(50.0f) + 10.0f;
      const Vec4 dir = TurnY(r, Vec4{0.0f, 0.0f, reach, 1.0f});
      d->position.x = centre.x + Host::RandomFloatScaled(10.0f);
      d->position.y = centre.y + Host::RandomFloatScaled(10.0f);
      d->position.z = centre.z + Host::RandomFloatScaled(10.0f);
      d->position.w = 1.0f;
      d->velocity[0] = dir.x * 0.07f + Host::RandomFloatScaled(1.0f);
      d->velocity[1] = Host::RandomFloatScaled(0.3f);
      d->velocity[2] = dir.z * 0.07f + Host::RandomFloatScaled(1.0f);
      d->spin = Host::RandomFloatScaled(kPi);
      d->acceleration[0] = 0.0f;
      d->acceleration[1] = 0.05f;
      d->acceleration[2] = 0.0f;
      d->lifetime = 70;
      d->baseScale = (Host::RandomFloatScaled(0.4f) + 1.0f) * 0.02f;
      d->delay = rand() % 5;
      d->spinSpeed = Host::RandomFloatScaled(0.628318548f);
    }
  }
}

void LiftDropRisingDust() {
  const int32_t model = PppManagerSpriteItemOf(&Manager2, 2);
  const Vec4 at = W().casterPosition;
  for (int pass = 0; pass < 25; ++pass) {
    for (int i = 0; i < 8; ++i) {
      ParticleRecord* d = ParticleAlloc();
      // Leaves only this pass; the next one asks the pool again.
      if (d == nullptr) break;
      BurstSprite(d, model);
      d->position.y = at.y + Host::RandomFloatScaled(20.0f) - 30.0f;
      const float spread = Host::RandomFloatScaled(25.0f);
      // The same turned vector places the particle and drives its drift, so dust moves away from
      // the centre line: 20 units out gives a speed of 0.3 before the jitter.
      const Vec4 o = TurnY(Host::RandomFloatScaled(kPi), Vec4{0.0f, 0.0f, spread, 1.0f});
      d->position.x = at.x + o.x;
      d->position.z = at.z + o.z;
      d->position.w = 1.0f;
      d->velocity[0] = o.x * 0.015f + Host::RandomFloatScaled(0.02f);
      d->velocity[1] = -Host::RandomFloatUpTo(2.0f);
      d->velocity[2] = o.z * 0.015f + Host::RandomFloatScaled(0.02f);
      d->spin = Host::RandomFloatScaled(kPi);
      d->acceleration[0] = 0.0f;
      // Opposes the starting y speed, which is zero or negative. At 0.035 a speed of -1.4 is used
      // up after 40 steps.
      d->acceleration[1] = Host::RandomFloatScaled(0.01f) + 0.035f;
      d->acceleration[2] = 0.0f;
      d->scaleFactor = 0.0f;
      // Equal to the lifetime below, so the scale change spans the particle's whole life; change
      // the two together.
      d->scaleFrames = 140;
      d->scaleCounter = 0;
      d->baseScale = (Host::RandomFloatScaled(0.2f) + 1.0f) * 0.03f;
      d->lifetime = 140;
      // All records are taken at once, but the delays of 0 to 24 release them in groups of eight.
      d->delay = pass;
    }
  }
}

// ---------------------------------------------------------------------------
// Camera keys, in the base actor's frame.

constinit const float LiftDropCameraFov[1] = {1024.0f};
// Points are x, y, z triples, and the camera macro passes their count by hand: six floats go with
// a count of 2. The frame in each name is the sum of the waits before it, for example 165 + 78 =
// 243.
constinit const float LiftDropCameraEyeFrame165[6] = {0.0f, -16.0f, -29.0f, 0.0f, -20.0f, -60.0f};
constinit const float LiftDropCameraTargetFrame165[3] = {0.0f, -5.0f, 0.0f};
constinit const float LiftDropCameraEyeFrame243[9] = {0.0f, -28.0f, -69.0f, -40.0f, -14.0f, -60.0f,
                                                      -85.0f, -1.0f, -53.0f};
constinit const float LiftDropCameraTargetFrame243[9] = {0.0f, -5.0f, 0.0f, 0.0f, -20.0f, -2.5f, 0.0f, -37.0f, -5.0f};
constinit const float LiftDropCameraRollFrame243[3] = {0.0f, -0.1003f, -0.2007f};
constinit const float LiftDropCameraEyeFrame323[6] = {0.0f, -28.0f, -59.0f, 0.0f, -10.0f, -90.0f};
constinit const float LiftDropCameraTargetFrame323[3] = {0.0f, -37.0f, 0.0f};
// The roll keys of frame 243 end at -0.2007, so the row of frame 323 needs this single key to
// level the camera again.
constinit const float LiftDropCameraRollZero[1] = {0.0f};
constinit const float LiftDropCameraTargetFrame393[6] = {0.0f, -37.0f, 0.0f, 0.0f, -110.0f, 0.0f};
// Not x, y, z points: each key holds two angles in radians and a third value that falls from 80 to
// 30. The second angle runs through 30, 120 and 210 degrees, half a turn.
constinit const float LiftDropCameraOrbitFrame430[9] = {-0.3491f, 0.5236f, 80.0f, -0.3491f, 2.0944f, 55.0f,
                                                        -0.3491f, 3.6652f, 30.0f};
constinit const float LiftDropCameraTargetFrame430[9] = {0.0f, -140.0f, -8.0f, -1.5f, -98.75f, -8.0f,
                                                         -3.0f, -42.5f, -8.0f};
constinit const float LiftDropCameraRollFrame430[3] = {0.73f, 0.365f, 0.0f};
// The first point is given twice, here and in the matching target keys, so both moves begin late
// and stay in step.
constinit const float LiftDropCameraEyeFrame495[9] = {0.0f, -20.0f, 47.0f, 0.0f, -20.0f, 47.0f, 0.0f, -7.0f, 47.0f};
constinit const float LiftDropCameraTargetFrame495[9] = {0.0f, -60.0f, 0.0f, 0.0f, -60.0f, 0.0f, 0.0f, -9.0f, 0.0f};
constinit const float LiftDropCameraEyeFrame544[3] = {-26.3f, -3.0f, -31.5f};
constinit const float LiftDropCameraTargetFrame544[3] = {0.0f, -10.0f, 0.0f};
// Starts on the pose of frame 544 and ends on the one where frame 660 starts, for eye and target
// alike. Changing one end alone would make the camera jump.
constinit const float LiftDropCameraEyeFrame578[6] = {-26.3f, -3.0f, -31.5f, -20.0f, -15.0f, -16.0f};
constinit const float LiftDropCameraTargetFrame578[6] = {0.0f, -10.0f, 0.0f, 0.0f, -20.0f, 0.0f};
constinit const float LiftDropCameraEyeFrame660[6] = {-20.0f, -15.0f, -16.0f, -17.3f, -4.0f, -37.7f};
constinit const float LiftDropCameraTargetFrame660[6] = {0.0f, -20.0f, 0.0f, -3.0f, -8.0f, -6.0f};
