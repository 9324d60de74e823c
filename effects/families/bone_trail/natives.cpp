// The bone-trail effects' script natives and hooks: the opening flash and
// zoom, the glide, the rise, the hover, the spinning descents, the screen
// fade back and the strike.
#include "effects/families/bone_trail/bone_trail.h"

#include "frame/fmath.h"
#include "frame/host_table.h"
#include "fxlib/battle_context.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/standard_frame.h"

// Runs the effect's stages as script natives that share one work area. The start natives of the
// moving stages load casterPosition, casterRotation, step and pathPoint, and the step natives that
// follow change them a little on each call. The fields of step and pathPoint change meaning from
// stage to stage, so a step native relies on its own start native having run first. Subtracting
// from y raises a thing. The trails are drawn by a separate task, which these natives steer
// through trailHold and the head colours.
constexpr CommandItem BoneTrailTargetOpeningList[] = {{kCmdMotionFrame0, 0}, {225, kCmdEnd}};
constexpr CommandItem BoneTrailCasterFlyList[] = {{kCmdMotionFrame0, 0}, {178, kCmdEnd}};
constexpr CommandItem BoneTrailCasterRiseList[] = {
    {kCmdMotionFrame0, 0}, {177, kCmdWaitMotion}, {180, 30}, {181, kCmdEnd}};
constexpr CommandItem BoneTrailCasterStrikeList[] = {{kCmdMotionFrame0, 0}, {179, kCmdEnd}};
constexpr CommandItem BoneTrailTargetHitList[] = {{kCmdMotionFrame0, 0}, {224, kCmdEnd}};

namespace {

BoneTrailWorkArea& W() { return *Work; }
void* Caster() { return Battle.casterObject; }
PppInstance& Instance(int k) { return W().instances[k]; }

// Program k's instance on the target base raised by `up`, turned to the facing.
PppInstance& StartAt(int k, float scale, int32_t delay, float up) {
  // Slot and program share the index k, so a later native can find the instance again through
  // Instance(k) to move, resize or release it.
  PppInstance* p = PppInstanceCreate(&Instance(k), scale, k, delay);
  p->translation = W().targetBase;
  p->translation.y -= up;
  p->translation.w = 1.0f;
  p->angles.y = W().facing;
  return *p;
}

// out = (identity turned about y by the facing) x v.
Vec4 Turned(Vec4 v) {
  Mat4 m;
  Host::MatIdentity(&m);
  Host::MatRotateY(&m, &m, W().facing);
  Vec4 out;
  Host::VecTransform(&out, &m, &v);
  return out;
}

void SizeFields(PppInstance& p, int16_t v) {
  for (int i = 0; i < 3; ++i) p.levels[i] = v;
}

// Counts the draw counter down; it draws nothing.
void BoneTrailDrawCountTask(TaskNode*) {
  if (W().drawCounter > 0) W().drawCounter -= 1;
}

// One frame of the spare point: every 40 frames a new direction and random
// fraction u (distance 30 + 10 u from the caster); over the 40 frames the
// point rises from 100 below the caster to 100 above it and its scale grows
// as 2 x u x t, t the share of the 40 frames gone.
constexpr int32_t kSpareFrames = 40;
void SparePointStep() {
  BoneTrailWorkArea& w = W();
  // BoneTrailSpinStart sets the countdown to 1, so the first step draws a new choice at once. t
  // then runs from 0 to 39/40, because the count is refilled as soon as it reaches 0. At a count
  // of 20, t is 0.5, the point is level with the caster and the scale equals u.
  w.spareCountdown -= 1;
  if (w.spareCountdown <= 0) {
    const float angle = Host::RandomFloatScaled(kPi);
    const float u = Host::RandomFloatUpTo(1.0f);
    const float d = 30.0f + 10.0f * u;
    // x and y are the offsets along world x and z; the z field carries u, which the scale needs on
    // the later frames.
    w.spareChoice = Vec4{d * FCos(angle), d * FSin(angle), u, 0.0f};
    w.spareCountdown = kSpareFrames;
  }
  const float t = static_cast<float>(kSpareFrames - w.spareCountdown) / static_cast<float>(kSpareFrames);
  const Vec4& c = w.casterPosition;
  const float point[4] = {c.x + w.spareChoice.x, c.y + 100.0f - 200.0f * t, c.z + w.spareChoice.y, 20.0f};
  const float scale = 2.0f * w.spareChoice.z * t;
  const float scales[4] = {scale, scale, scale, 1.0f};
  for (int i = 0; i < 4; ++i) w.pointBlock.m[i] = point[i], w.scaleBlock.m[i] = scales[i];
}

}  // namespace

void BoneTrailFlashStart(RgbaFadeTaskRecord* f, uint8_t from_alpha, uint8_t to_alpha, int32_t delay,
                         int32_t frames) {
  RgbaFadeTaskStart(f, RgbaFadeRecord{{255, 255, 255, from_alpha}, {255, 255, 255, to_alpha}, delay, frames, frames,
                                      0, 0x48, {}});
}

void BoneTrailCasterFade(float alpha, int32_t frames) {
  if (BattleUsesCharacterForm(kCasterPosition))
    Host::CharacterFade(Battle.caster, alpha, frames);
  else
    Host::ActorFadeTo(Caster(), alpha, frames);
}

void BoneTrailInstanceRelease(int k) { PppInstanceDrop(&EffectPppManager, &Instance(k)); }

void BoneTrailTaskEnsure() {
  // The null check keeps a second call from starting another task, which would record and draw the
  // trails twice a frame.
  if (W().trailTask == nullptr) W().trailTask = TaskStart(&BoneTrailsTask, 0, 0);
}

int BoneTrailHostSwitchOff(ScriptContext*) {
  Host::SceneSetFlagC(0);
  Host::SceneSetFlagD(0);
  Host::SceneNotifyB();
  return 0;
}

int BoneTrailOpeningFlash(ScriptContext*) {
  Host::SceneSetDistance(0, 0x10000);
  Host::SceneSetDistance(1, 0x20000);
  // The first fade ends at 90 + 20 = 110, where the second starts from the same alpha of 128, so
  // the flash has no jump at the join.
  BoneTrailFlashStart(&W().flashes[0], 0, 128, 90, 20);
  BoneTrailFlashStart(&W().flashes[1], 128, 0, 110, 40);
  ScreenZoomBoneStart(&W().zoom, 80, 0, 0x80, {0.01f, 0.04f, 0.02f}, 0, 110);
  return 0;
}

int BoneTrailAmbientFadeSetup(ScriptContext* c) {
  BoneTrailAmbientFade& a = W().ambient;
  // Starting from the current colour lets a new fade cut into a running one without a jump.
  // Registers 0 to 2 hold the goal colour and register 3 the number of frames.
  for (int i = 0; i < 4; ++i) a.start[i] = a.current[i];
  for (int i = 0; i < 3; ++i) a.end[i] = c->registers[i];
  a.end[3] = 128;
  a.total = a.counter = c->registers[3];
  return 0;
}

int BoneTrailApproachStart(ScriptContext*) {
  PppInstance& p = StartAt(5, 4.2f, 0, 0.0f);
  const Vec4 v = Turned(Vec4{0.0f, 0.0f, 3700.0f, 1.0f});
  p.translation.x += v.x;
  p.translation.z += v.z;
  // y and w hold the sweep's movement per call: from 3700 units out, 110 calls bring it to the
  // target base. x and z are kept for the caster's own path.
  W().pathPoint.y = v.x / 110.0f;
  W().pathPoint.w = v.z / 110.0f;
  Vec4& r = W().casterRotation;
  r.x = WrapAngleOnce(r.x - 0.5f * kPi);
  r.z = WrapAngleOnce(r.z + kPi);
  BoneTrailRebuildCasterMatrix();
  W().step = Turned(Vec4{50.0f, 0.0f, -1200.0f, 1.0f});
  const Vec4& b = W().targetBase;
  W().casterPosition = Vec4{b.x + W().step.x, b.y + W().step.y, b.z + W().step.z, 1.0f};
  const Vec4 u = Turned(Vec4{10.0f, 0.0f, 0.0f, 1.0f});
  // The path starts 10 units to the side of the caster. As step is a hundredth of the caster's
  // offset from the target, 100 calls of BoneTrailApproachStep end the path at the target base
  // plus u.
  W().pathPoint.x = W().casterPosition.x + u.x;
  W().pathPoint.z = W().casterPosition.z + u.z;
  W().step.x /= 100.0f;
  W().step.z /= 100.0f;
  Host::ActorSetColorScale(Caster(), 0.5f, 0.5f, 0.5f, 1);
  BoneTrailsReset(4.0f);
  W().trailHold = 1;
  BoneTrailTaskEnsure();
  return 0;
}

int BoneTrailApproachStep(ScriptContext*) {
  Vec4& path = W().pathPoint;
  path.x -= W().step.x;
  path.z -= W().step.z;
  // The jitter goes on the position and not on pathPoint, so it does not build up from call to
  // call.
  W().casterPosition.x = path.x + Host::RandomFloatScaled(0.1f);
  W().casterPosition.z = path.z + Host::RandomFloatScaled(0.1f);
  BoneTrailRebuildCasterMatrix();
  // step.y holds the spin angle, which starts at 0 because the turned offset had no height. 100
  // calls of 0.0628319 make one full turn. casterRotation does not contain this spin, so it is
  // multiplied in after the rebuild.
  const float spin = WrapAngleOnce(W().step.y + 0.0628319f);
  W().step.y = spin;
  Mat4 turn;
  Host::MatIdentity(&turn);
  Host::MatRotateY(&turn, &turn, spin);
  Host::MatMultiply(&W().casterMatrix, &W().casterMatrix, &turn);
  PppInstance& p = Instance(5);
  SizeFields(p, static_cast<int16_t>(p.levels[2] - 17));
  p.translation.x -= path.y;
  p.translation.z -= path.w;
  return 0;
}

int BoneTrailTargetBurstStart(ScriptContext*) {
  StartAt(4, 0.8f, 0, 0.0f);
  return 0;
}

int BoneTrailRiseStart(ScriptContext*) {
  BoneTrailInstanceRelease(5);
  StartAt(3, 0.8f, 0, 0.0f);
  // Rising speed and its loss per call for BoneTrailRiseSlowStep; 15 / 0.75 gives 20 calls to a
  // standstill.
  W().step.y = 15.0f;
  W().pathPoint.y = 0.75f;
  W().casterRotation = Vec4{0.0f, W().facing, 0.0f, 0.0f};
  BoneTrailRebuildCasterMatrix();
  W().casterPosition = W().targetBase;
  W().casterPosition.y += 100.0f;
  BoneTrailsReset(4.0f);
  Host::ActorSetColorScale(Caster(), 1.0f, 1.0f, 1.0f, 1);
  ValueFadeStart(&W().scalarFades[0], 80, 0, 0, 45);
  return 0;
}

int BoneTrailRiseStep(ScriptContext*) {
  W().casterPosition.y -= 15.0f;
  return 0;
}

int BoneTrailRiseSlowStep(ScriptContext*) {
  // The speed drops before the move, so the first call climbs 14.25 and the twentieth 0, 142.5 in
  // all. Further calls would lower the caster again.
  W().step.y -= W().pathPoint.y;
  W().casterPosition.y -= W().step.y;
  return 0;
}

int BoneTrailTrailsFade(ScriptContext*) {
  // With the hold off, BoneTrailsTask takes 1 from each head alpha per frame, so a full 24 is gone
  // after 24 frames.
  W().trailHold = 0;
  return 0;
}

int BoneTrailBurstsShrink(ScriptContext* c) {
  // Register 0 is the count of calls and must start at 1 or more, since only an exact 0 ends the
  // shrinking. From 10, the sizes go 3686, 3276 and so on down to 409, and the tenth call releases
  // both bursts.
  const int32_t n = c->registers[0] - 1;
  if (n != 0) {
    c->registers[0] = n;
    const int16_t size = static_cast<int16_t>(n * 4096 / 10);
    SizeFields(Instance(3), size);
    SizeFields(Instance(4), size);
    return 0;
  }
  BoneTrailInstanceRelease(3);
  BoneTrailInstanceRelease(4);
  c->state = kScriptRunning;
  return 0;
}

int BoneTrailHoverStart(ScriptContext*) {
  PppInstance& p = StartAt(1, 0.25f, 0, 200.0f);
  W().casterPosition = p.translation;
  // Puts the caster 200 + 260 = 460 above the target base.
  W().casterPosition.y -= 260.0f;
  BoneTrailCasterFade(0.0f, 1);
  W().casterRotation.y = WrapAngleOnce(W().facing + 0.628319f);
  // Turning speed and its loss per call for BoneTrailDescendStep, which reaches a standstill after
  // 50 calls.
  W().step.y = 0.15708f;
  W().pathPoint.y = 0.00314159f;
  W().trailHold = 1;
  return 0;
}

int BoneTrailCasterFadeIn(ScriptContext*) {
  BoneTrailCasterFade(1.0f, 10);
  return 0;
}

int BoneTrailDescendStep(ScriptContext*) {
  W().step.y -= W().pathPoint.y;
  W().casterRotation.y = WrapAngleOnce(W().casterRotation.y + W().step.y);
  BoneTrailRebuildCasterMatrix();
  W().casterPosition.y += 15.0f;
  // Brings faded trails back up to 24, the head alpha that BoneTrailsReset sets. trailHold must be
  // on here, or the task's loss of 1 a frame would work against this gain.
  for (BoneTrailRecord& t : W().trails)
    if (t.headColor[3] < 24) t.headColor[3] += 1;
  return 0;
}

int BoneTrailSpinStart(ScriptContext*) {
  BoneTrailsReset(2.0f);
  W().trailHold = 1;
  BoneTrailInstanceRelease(1);
  StartAt(6, 0.3f, 0, 850.0f).scale.y *= 1.5f;
  StartAt(7, 0.075f, 0, 1070.0f);
  // The caster starts 250 above program 6 and 30 above program 7. BoneTrailSpinStep lowers all
  // three by the same amount, which keeps these gaps.
  W().casterPosition.y = W().targetBase.y - 1100.0f;
  // 2.82743 is 162 degrees and each spin step adds 1.8, so after 110 calls the caster is back at
  // its facing.
  W().casterRotation.y = WrapAngleOnce(W().facing + 2.82743f);
  BoneTrailRebuildCasterMatrix();
  W().drawCounter = 100;
  W().spareCountdown = 1;
  // A member without its own draw task gets the plain countdown, so drawCounter still falls.
  const TaskRoutine draw = BoneTrailMember.drawTask != nullptr ? BoneTrailMember.drawTask : &BoneTrailDrawCountTask;
  W().drawTask = TaskStart(draw, 0, 0);
  return 0;
}

int BoneTrailSpinStep(ScriptContext*) {
  W().casterRotation.y = WrapAngleOnce(W().casterRotation.y + 0.0314159f);
  BoneTrailRebuildCasterMatrix();
  Instance(6).translation.y += 8.33333f;
  Instance(7).translation.y += 8.33333f;
  W().casterPosition.y += 8.33333f;
  const int32_t r1 = rand();
  const int32_t r2 = rand();
  // Both distances get raw random values on every call; BoneTrailStrikeBegin puts the fixed ones
  // back.
  Host::SceneSetDistance(0, r1);
  Host::SceneSetDistance(1, r2);
  if (BoneTrailMember.sparePoint) SparePointStep();
  return 0;
}

int BoneTrailFadeBackStart(ScriptContext*) {
  // BoneTrailScreenRestore sets this level again, so this native has to run before it.
  SavedRenderState.screenLevel = Host::ScreenGetLevel();
  BoneTrailAmbientFadeBack();
  return 0;
}

void BoneTrailAmbientFadeBack() {
  BoneTrailAmbientFade& a = W().ambient;
  for (int i = 0; i < 4; ++i) a.start[i] = a.current[i];
  for (int i = 0; i < 4; ++i) a.end[i] = static_cast<int32_t>(SavedRenderState.ambient[i]);
  a.total = a.counter = 20;
  ColorFadeStart(&W().colorFade, 20, 0.0f, 1.0f, 0);
  Host::HostFlagsSet(Host::HostFlagsGet() & ~4);
}

int BoneTrailScreenRestore(ScriptContext*) {
  Host::ScreenSetColorScale(1.0f, 1.0f, 1.0f, 1.0f);
  Host::ScreenSetLevel(SavedRenderState.screenLevel);
  Host::ScreenSetLevel(SavedRenderState.screenLevel);
  BoneTrailDrawTaskFree();
  return 0;
}

void BoneTrailDrawTaskFree() {
  if (W().drawTask != nullptr) TaskFree(W().drawTask);
  // Clearing the pointer makes a second call harmless and keeps the task from being freed twice.
  W().drawTask = nullptr;
}

void BoneTrailStrikeBegin() {
  Host::SceneSetDistance(0, 0x10000);
  Host::SceneSetDistance(1, 0x20000);
  BoneTrailInstanceRelease(6);
  BoneTrailInstanceRelease(7);
}

int BoneTrailStrikeAndPush(ScriptContext*) {
  BoneTrailStrikeBegin();
  Vec4 v = {0.0f, 0.0f, -50.0f, 1.0f};
  if (Host::BattleGetSceneId() == 0x18b0046) v.y = 1.8f;
  Mat4 m;
  Host::MatIdentity(&m);
  Host::MatRotateX(&m, &m, 0.0f);
  Host::MatRotateY(&m, &m, W().facing);
  Vec4 back;
  Host::VecTransform(&back, &m, &v);
  // The push moves targetPosition and leaves targetBase alone, so the strike's instances, which
  // StartAt places on the base, do not shift with it. At a facing of 0 the move is -50 in z.
  Vec4& t = W().targetPosition;
  t.x += back.x;
  t.y += back.y;
  t.z += back.z;
  t.w = 1.0f;
  BoneTrailStrikeFinish();
  return 0;
}

void BoneTrailStrikeFinish() {
  W().casterRotation.y = W().facing;
  // Sets the exact end height, however far the spin steps have brought the caster down.
  W().casterPosition.y = W().targetBase.y;
  BoneTrailRebuildCasterMatrix();
  StartAt(2, 0.15f, 21, 120.0f);
  StartAt(0, 0.225f, 58, 1.0f);
  ValueFadeStart(&W().scalarFades[1], 40, 0, 40, 150);
  ScreenShakeStartCurve(&W().shake,
                        {{1.0f, 1.0f, 0.0f}, {4.0f, 2.0f, 0.0f}, 1.0f / 30.0f, 30, kShakeRandomX | kShakeRandomY, 58});
  // Turns on the flag bit that BoneTrailAmbientFadeBack cleared.
  Host::HostFlagsSet(Host::HostFlagsGet() | 4);
}
