// Effect 0307: the flights, the charge shot, the beam and its impact, the
// dust emitters, the lifted targets and the crystal shards.
#include <stdlib.h>

#include "effects/families/scripted_stage/scripted_stage.h"
#include "effects/spell_0307/spell.h"
#include "frame/fmath.h"
#include "frame/frame.h"
#include "frame/host_table.h"
#include "fxlib/actor_utils.h"
#include "fxlib/battle_context.h"
#include "fxlib/matrix_translation.h"
#include "fxlib/particle_pool.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/screen_zoom.h"

namespace {

// Moves what the effect's script sets going: flights, a charge shot, a beam, dust, the lifted
// targets and a crystal made of shards. Start functions fill records in the shared state S() and
// start tasks or set instance callbacks, which then advance those records step by step. The
// targets task started by the lift also carries the drop, and it reports the end once each
// target's landing callback has run. The crystal goes through hold, flight and burst, chosen by
// shardMode. Smaller y is higher throughout.
float Rnd(float r) { return Host::RandomFloatScaled(r); }
float Up(float r) { return Host::RandomFloatUpTo(r); }

// (0, 0, d, 1) turned about y by `angle`.
Vec4 AboutY(float d, float angle) {
  Vec4 o;
  Turn(&o, 0.0f, angle, Vec4{0.0f, 0.0f, d, 1.0f});
  return o;
}

void CasterBone(int32_t bone, Vec4* out) {
  Host::ActorGetBonePosition(Battle.casterObject, bone, nullptr, out);
  out->w = 1.0f;
}

void AllScale(PppInstance* p, float s) { p->scale = Vec4{s, s, s, s}; }

}  // namespace

namespace {

void Spell0307FlightTask(TaskNode* node) {
  // A nonzero result ends the task, which frees its own node.
  if (StageFlightsStep(S().flights, 2, 0) != 0) TaskFree(node);
}

}  // namespace

// The two flights leave different bones with opposite angles, 90 and -90, and meet at the same end
// point.
int Spell0307FlightsStart(ScriptContext*) {
  Vec4 s1, s2;
  CasterBone(17, &s1);
  StageFlightStart(&S().flights[0], s1, 90.0f, S().flightEnd, 1);
  CasterBone(55, &s2);
  StageFlightStart(&S().flights[1], s2, -90.0f, S().flightEnd, 1);
  TaskStart(&Spell0307FlightTask, 0, 0);
  ValueFadeStart(&S().valueFades[1], 60, 0, 2, 14);
  return 0;
}

// ---------------------------------------------------------------------------
// The charge shot.

namespace {

// The offset is turned by the caster's two angles before it is added to the bone, so the point
// keeps its place relative to the hand whichever way the caster aims.
void Spell0307HandPoint(Vec4* out) {
  CasterBone(92, out);
  Vec4 o;
  Turn(&o, S().casterAngles[0], S().casterAngles[1], Vec4{0.0f, -2.0f, -2.0f, 1.0f});
  out->x += o.x;
  out->y += o.y;
  out->z += o.z;
  out->w = 1.0f;
}

void Spell0307HandGlowFollow(PppInstance* p) {
  // Once the callback is removed the glow stays at the last hand point it was given.
  if (p->frame > 58) {
    p->updateCallback = nullptr;
    return;
  }
  Spell0307HandPoint(&p->translation);
}

// Length of the charge. It sets the countdown, the divisor of the growth and the length of the
// level fade, so the three end together.
constexpr int32_t kChargeFrames = 43;

// While the countdown runs the shot is put back on the hand each call and grows: at n = 43 the
// scale is 0, at n = 1 it is about 0.0488, and after that it stays at 0.05. Once the countdown
// reaches 0 the position is no longer reset, so the offset adds up from call to call.
void Spell0307ChargeFollow(PppInstance* p) {
  const int32_t n = S().chargeCountdown;
  float scale = 0.05f;
  if (n >= 1) {
    scale = (1.0f - static_cast<float>(n) / static_cast<float>(kChargeFrames)) * 0.05f;
    S().chargeCountdown = n - 1;
    if (n == 1) {
      // Runs once, on the last charging call. The tenfold direction is used from this same call
      // on, because the offset is advanced further down.
      Host::VecScale(&S().chargeDirection, &S().chargeDirection, 10.0f);
      ValueFadeStart(&S().valueFades[1], 60, 0, 0, 20);
    }
    Spell0307HandPoint(&p->translation);
  }
  AllScale(p, scale);
  // The offset itself grows by the direction each call. With a starting direction of d it is 42d
  // after 42 calls and 52d on the 43rd; the next call adds 62d to a position that is no longer
  // reset, so the released shot speeds up.
  Vec4& off = S().chargeOffset;
  off.x += S().chargeDirection.x;
  off.y += S().chargeDirection.y;
  off.z += S().chargeDirection.z;
  p->translation.x += off.x;
  p->translation.y += off.y;
  p->translation.z += off.z;
}

}  // namespace

int Spell0307ChargeStart(ScriptContext*) {
  PppInstance* glow = PppInstanceCreateWithCallback(&Instances[8], 0.04f, 8, 0, 0, nullptr);
  glow->angles.x = S().casterAngles[0];
  glow->angles.y = S().casterAngles[1];
  glow->updateCallback = &Spell0307HandGlowFollow;
  // Created at scale 0 because the follow callback sets the scale on each call.
  PppInstance* shot = PppInstanceCreateWithCallback(&Instances[9], 0.0f, 9, 15, 0, nullptr);
  shot->angles.x = S().casterAngles[0];
  shot->angles.y = S().casterAngles[1];
  shot->updateCallback = &Spell0307ChargeFollow;
  // With w at 0 the vector is turned by the placement matrix but not moved by its translation,
  // which gives a pure direction.
  const Vec4 ahead = {0.0f, 0.0f, -125.0f, 0.0f};
  Host::VecTransform(&S().chargeDirection, &S().placement, &ahead);
  S().chargeOffset = Vec4{};
  S().chargeCountdown = kChargeFrames;
  ValueFadeStart(&S().valueFades[0], 40, 60, 0, kChargeFrames);
  return 0;
}

// ---------------------------------------------------------------------------
// The beam, its impact, the burst and the ring.

void Spell0307SwappedRing(const Vec4& at) {
  PppInstance* p = PppInstanceCreateWithCallback(&Instances[4], 0.18f, 4, 0, 0, nullptr);
  p->translation = at;
  p->angles.y = S().facing;
  for (int k = 0; k < 4; ++k) p->levels[k] = 4096;
}

namespace {

// A burst particle: at the instance's point raised by up to 100, pushed out
// by `dist` (drawn after the height) in a random direction, moving outward by
// `push` of that offset plus a random part.
ParticleRecord* BurstParticle(int handle, const Vec4& at, bool up, float range, float base, float push, float jitter,
                              float lift, float size) {
  ParticleRecord* r = StageEmit(handle);
  // Null means no particle could be had; the emitting loops stop at that point.
  if (r == nullptr) return nullptr;
  r->position = Vec4{at.x, at.y + Rnd(100.0f), at.z, 1.0f};
  // The base keeps a ring clear around the centre: a range of 40 drawn upward from 0 with a base
  // of 30 gives distances from 30 to 70.
  const float dist = (up ? Up(range) : Rnd(range)) + base;
  const Vec4 o = AboutY(dist, Rnd(kPi));
  r->position.x += o.x;
  r->position.z += o.z;
  StageSetVec3(r->velocity, o.x * push + Rnd(jitter), Rnd(jitter), o.z * push + Rnd(jitter));
  r->spin = Rnd(kPi);
  StageSetVec3(r->acceleration, 0.0f, lift, 0.0f);
  r->baseScale = (Rnd(0.2f) + 1.0f) * size;
  return r;
}

// Emits two kinds of particle: eight of the first on each call up to frame 20 and two of the
// second up to frame 10. After frame 20 the callback removes itself.
void Spell0307BurstEmit(PppInstance* p) {
  if (p->frame > 20) {
    p->updateCallback = nullptr;
    return;
  }
  for (int k = 0; k < 8; ++k) {
    ParticleRecord* r = BurstParticle(0, p->translation, false, 80.0f, 0.0f, 0.01f, 0.3f, 0.05f, 0.15f);
    // Leaves only this loop, so the second kind, which uses another emitter handle, still gets its
    // turn.
    if (r == nullptr) break;
    r->scaleFactor = 0.5f;
    r->scaleFrames = 64;
    r->lifetime = 64;
    r->colorFrames = 64;
    r->colorTo[3] = 0;
  }
  if (p->frame > 10) return;
  for (int k = 0; k < 2; ++k) {
    ParticleRecord* r = BurstParticle(5, p->translation, true, 40.0f, 30.0f, 0.03f, 0.2f, 0.02f, 0.5f);
    if (r == nullptr) break;
    r->lifetime = 24;
    r->colorFrames = 12;
    // The counter starts 12 below zero, so the colour holds for the first 12 frames and fades over
    // the other 12 of the 24 frame life.
    r->colorCounter = -12;
    r->colorTo[3] = 0;
  }
}

// Each call adds 0.000675, so 80 calls add 0.054, half of the starting scale of 0.108. The call
// that removes the callback still grows the ring once.
void Spell0307RingGrow(PppInstance* p) {
  if (p->frame > 80) p->updateCallback = nullptr;
  AllScale(p, p->scale.x + 0.000675f);
}

// Called when the beam reaches its target. It replaces instance 12 with the burst and a ring, and
// slows the spin of the targets.
void Spell0307BeamImpact(TrailShot* shot) {
  StageStrikeFlash(&S().rgbaFades[1], RgbaFadeRecord{{255, 255, 255, 128}, {255, 32, 32, 0}, 0, 20, 20, 0, 0x48, {}},
                 &S().valueFades[2], &S().shakes[1]);
  PppInstanceDrop(&EffectPppManager, &Instances[12]);
  const Vec4 at = shot->target;
  PppInstance* burst = PppInstanceCreateWithCallback(&Instances[5], 0.12f, 5, 0, 0, nullptr);
  burst->translation = Vec4{at.x, at.y, at.z, 1.0f};
  burst->angles.y = S().facing;
  burst->updateCallback = &Spell0307BurstEmit;
  S().ringMade = 1;
  // If the swap was already asked for before the beam landed, the swapped ring is made at once and
  // the plain one is left out. ringMade is set in both cases.
  if (S().ringSwapped == 1) {
    Spell0307SwappedRing(burst->translation);
  } else {
    PppInstance* ring = PppInstanceCreateWithCallback(&Instances[3], 0.108f, 3, 0, 0, nullptr);
    ring->translation = burst->translation;
    ring->angles.y = S().facing;
    ring->updateCallback = &Spell0307RingGrow;
    for (int k = 0; k < 3; ++k) ring->levels[k] = 4096;
  }
  // The targets task reads this flag: the turn about y falls from about 0.094 to 0.0157 a step.
  for (int i = 0; i < Battle.targetCount; ++i) S().targets[i].slowSpin = 1;
}

}  // namespace

// The record is filled, arrival callback included, before the ribbon task that works on it is
// started.
int Spell0307BeamStart(ScriptContext*) {
  TrailShot& s = S().beam;
  PppInstanceCreateWithCallback(&s.instance, 0.06f, 9, 0, 0, nullptr);
  s.instance.translation = S().aim;
  s.instance.angles.x = S().casterAngles[0];
  s.instance.angles.y = S().casterAngles[1];
  s.target = S().raisedGather;
  s.manager = &EffectPppManager;
  s.flightCallback = nullptr;
  s.arrivalCallback = &Spell0307BeamImpact;
  s.delay = 0;
  s.shotFlags = 0;
  TrailRibbonTaskStart(&s, 12.0f);
  // The targets shrink to three quarters when the beam leaves; the drop sets them back to full
  // size.
  for (int i = 0; i < Battle.targetCount; ++i) StageSetVec3(S().targets[i].rowScale, 0.75f, 0.75f, 0.75f);
  return 0;
}

// ---------------------------------------------------------------------------
// Dust.

void Spell0307FootDustTask(TaskNode* node) { StageFootDust(node, 2); }

// Each call tries for three pairs of particles, one from emitter 0 and one from emitter 1, and
// gives up entirely as soon as either yields none.
int Spell0307DustHook(ScriptContext*) {
  Vec4 c;
  BattleTargetsCentre(&c);
  const float ground = S().raisedGather.y;
  for (int k = 0; k < 3; ++k) {
    ParticleRecord* r = StageEmit(0);
    if (r == nullptr) return 0;
    float dist = Rnd(100.0f) + Rnd(50.0f);
    // This offset only gives the direction of travel. The starting place is drawn separately
    // around the centre of the targets, so a particle need not move away from that centre.
    Vec4 o = AboutY(dist, Rnd(kPi));
    r->position.x = c.x + Rnd(50.0f);
    // Puts the particle 20 to 30 units above the raised gathering point.
    r->position.y = ground - Up(10.0f) - 20.0f;
    r->position.z = c.z + Rnd(50.0f);
    r->position.w = 1.0f;
    StageSetVec3(r->velocity, o.x * 0.005f + Rnd(0.1f), Up(1.0f), o.z * 0.005f + Rnd(0.1f));
    r->spin = Rnd(kPi);
    StageSetVec3(r->acceleration, 0.0f, 0.01f, 0.0f);
    r->baseScale = (Rnd(0.2f) + 1.0f) * 0.1f;
    r->scaleFactor = 0.0f;
    r->scaleFrames = 98;
    r->lifetime = 98;

    r = StageEmit(1);
    if (r == nullptr) return 0;
    dist = Rnd(100.0f) + Rnd(50.0f);
    o = AboutY(dist, Rnd(kPi));
    r->position.x = c.x + Rnd(50.0f);
    r->position.y = ground - Up(10.0f) - 20.0f;
    r->position.z = c.z + Rnd(50.0f);
    r->position.w = 1.0f;
    StageSetVec3(r->velocity, o.x * 0.01f + Rnd(0.3f), Rnd(0.15f), o.z * 0.01f + Rnd(0.3f));
    r->spin = Rnd(kPi);
    r->spinSpeed = Rnd(0.628319f);
    StageSetVec3(r->acceleration, 0.0f, 0.035f, 0.0f);
    r->baseScale = (Rnd(0.4f) + 1.0f) * 0.02f;
    r->lifetime = 80;
    r->colorTo[0] = r->colorTo[1] = r->colorTo[2] = 40;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// The lifted targets.

namespace {

void Spell0307TargetsTask(TaskNode*) {
  // Assumes success, and any unfinished target clears it. With no targets the task therefore
  // reports done on its first run.
  int all_landed = 1;
  const Vec4& g = S().gather;
  for (int i = 0; i < Battle.targetCount; ++i) {
    Spell0307Target& t = S().targets[i];
    // The command list call has to stay on the left of the ||: it also advances the list, and with
    // the operands swapped a target that has not landed would never have its list stepped.
    if (CommandListStep(&t.commands) == 0 || t.landed == 0) all_landed = 0;
    // A waiting target keeps its last matrix, while its command list still runs.
    if (t.delay > 0) {
      t.delay -= 1;
      continue;
    }
    float radius = t.finalRadius;
    if (t.riseFrames > 0) {
      // The share f runs from 1 down to 1/60, which takes the radius from its start to its final
      // value: from 70 to 35 it is 52.5 when 30 frames are left. The drop enters with only 16
      // frames, which does no harm as both its radii are 0.
      const float f = static_cast<float>(t.riseFrames) / 60.0f;
      radius = t.startRadius * f + t.finalRadius * (1.0f - f);
      t.velocity.y += t.acceleration.y;
      t.position[1] += t.velocity.y;
      t.riseFrames -= 1;
      // The orbit turns only while frames remain, so a lift turns it 60 times 0.0349066, about 120
      // degrees, and then holds the angle.
      t.orbitAngle = WrapAngleOnce(t.orbitAngle + t.orbitSpeed);
    }
    // Orbiting targets tumble quickly until the beam lands and slowly after that. Dropping targets
    // turn on all three axes by a tenth of pi a step, a full turn in 20 steps.
    if (t.orbit == 1 && t.slowSpin == 0) {
      t.angles[0] = WrapAngleOnce(t.angles[0] + Up(0.015708f) + 0.015708f);
      t.angles[1] = WrapAngleOnce(t.angles[1] + Rnd(0.015708f) + 0.0942478f);
    } else if (t.orbit == 1) {
      t.angles[0] = WrapAngleOnce(t.angles[0] + 0.00314159f);
      t.angles[1] = WrapAngleOnce(t.angles[1] + 0.015708f);
    } else {
      for (float& a : t.angles) a = WrapAngleOnce(a + 0.314159f);
    }
    Mat4 turn;
    Host::MatIdentity(&turn);
    Host::MatRotateY(&turn, &turn, t.orbitAngle);
    const Vec4 back = {0.0f, 0.0f, -radius, 0.0f};
    Vec4 o;
    Host::VecTransform(&o, &turn, &back);
    Mat4& m = t.matrix;
    // The matrix is rebuilt from the actor's scale on each step, so rotations and row scales do
    // not pile up. Scaling covers the first three rows only, and the translation in the fourth is
    // written last.
    ActorScaleMatrixAt(i, &m);
    Host::MatRotateZ(&m, &m, t.angles[2]);
    Host::MatRotateX(&m, &m, t.angles[0]);
    Host::MatRotateY(&m, &m, t.angles[1]);
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 4; ++col) m.m[4 * row + col] *= t.rowScale[row];
    // An orbiting target takes x and z from the gathering point plus its turned radius and only y
    // from its position. A dropping one uses its stored position for all three.
    if (t.orbit == 1) {
      m.m[12] = g.x + o.x;
      m.m[13] = t.position[1];
      m.m[14] = g.z + o.z;
      m.m[15] = g.w;
    } else {
      m.m[12] = t.position[0];
      m.m[13] = t.position[1];
      m.m[14] = t.position[2];
    }
  }
  if (all_landed == 1) S().targetsDone = 1;
}

// Runs when a landing program starts, with the target's index in userWord. It takes the effect's
// matrix off the actor and turns back on the reactive state that the lift switched off. The landed
// flag it sets is what the targets task waits for.
void Spell0307LandingHit(PppInstance* p) {
  const int i = p->userWord;
  Spell0307Target& t = S().targets[i];
  const int id = TargetId(i);
  Host::BattleHit(Battle.caster, id, 2);
  ActorMatrixSaveAt(i, nullptr);
  Host::CharacterPlayHitReaction(id, 6, 1);
  Host::CharacterSetReactive(id, 1);
  const Vec4 at = {t.position[0], t.position[1], t.position[2], 1.0f};
  Host::SoundPlayAt(Host::ResourceGetItem(CuePackage, 6, 3), &at, 0x100);
  t.landed = 1;
}

}  // namespace

int Spell0307TargetsLift(ScriptContext*) {
  const Vec4& g = S().gather;
  float largest = 0.0f;
  for (int i = 0; i < Battle.targetCount; ++i) {
    Spell0307Target& t = S().targets[i];
    void* actor = BattleContextActorObject(i);
    t.commands.ended = 1;
    Vec4 p;
    Host::ActorGetPosition(actor, &p.x, &p.y, &p.z);
    p.w = 1.0f;
    const float h = Host::ActorGetHeightY(actor);
    t.position[1] = p.y;
    // Sizes the rise so that the speed reaches 0 on step 59. The task adds the acceleration before
    // moving, so the climb is about 58 times k: with p.y equal to h and no random part, k is
    // 130/59, the first speed about -4.4 and the rise about 128 units.
    const float k = ((p.y - h) + 130.0f + Rnd(5.0f)) / 59.0f;
    const float dx = p.x - g.x, dz = p.z - g.z;
    const float d = FSqrt(dx * dx + dz * dz);
    t.startRadius = t.finalRadius = d;
    if (d > largest) largest = d;
    t.orbitAngle = DirectionFacing(dx, dz);
    t.orbitSpeed = 0.0349066f;
    t.velocity = Vec4{0.0f, -2.0f * k, 0.0f, 0.0f};
    t.acceleration = Vec4{0.0f, 2.0f * k / 59.0f, 0.0f, 0.0f};
    StageSetVec3(t.angles, 0.0f, InstanceFacing(actor), 0.0f);
    StageSetVec3(t.rowScale, 1.0f, 1.0f, 1.0f);
    // Must agree with the divisor 60 in the targets task and with the 59 steps used for the speed.
    t.riseFrames = 60;
    t.delay = 8;
    t.slowSpin = 0;
    t.orbit = 1;
    t.landed = 0;
    ActorMatrixSaveAt(i, &t.matrix);
    Host::CharacterSetReactive(TargetId(i), 0);
  }
  // One common factor pulls the targets in and keeps their spacing in proportion: distances of 70
  // and 20 become 35 and 10. The test also keeps the division away from a largest distance of 0.
  if (largest > 35.0f)
    for (int i = 0; i < Battle.targetCount; ++i) S().targets[i].finalRadius *= 35.0f / largest;
  S().targetsTask = TaskStart(&Spell0307TargetsTask, 0, 0);
  return 0;
}

// Relies on the lift, whose task is still running and whose heights are the starting point here.
// Targets come down one after another: the first waits 32 frames and each next one 1 to 10 frames
// longer than the one before.
int Spell0307TargetsDrop(ScriptContext*) {
  int32_t d = 32;
  for (int i = 0; i < Battle.targetCount; ++i) {
    Spell0307Target& t = S().targets[i];
    void* actor = BattleContextActorObject(i);
    t.commands.ended = 1;
    Vec4 p;
    Host::ActorGetPosition(actor, &p.x, &p.y, &p.z);
    const float h = Host::ActorGetHeightY(actor);
    t.position[0] = p.x;
    t.position[2] = p.z;
    // Moves the target 200 units further up from where the lift left it; x and z go back to the
    // actor's own place.
    t.position[1] -= 200.0f;
    StageSetVec3(t.angles, 0.0f, 0.0f, 0.0f);
    StageSetVec3(t.rowScale, 1.0f, 1.0f, 1.0f);
    Mat4& m = t.matrix;
    ActorScaleMatrixAt(i, &m);
    Host::MatRotateZ(&m, &m, 0.0f);
    Host::MatRotateX(&m, &m, 0.0f);
    Host::MatRotateY(&m, &m, 0.0f);
    m.m[12] = p.x;
    m.m[13] = t.position[1];
    m.m[14] = p.z;
    t.startRadius = t.finalRadius = 0.0f;
    // A constant speed that covers the distance in exactly the 16 frames given below: from 328
    // units above h it is 20.5 a frame.
    t.velocity = Vec4{0.0f, (h - t.position[1]) / 16.0f, 0.0f, 0.0f};
    t.acceleration = Vec4{};
    t.delay = d;
    t.riseFrames = 16;
    t.orbit = 0;
    t.landed = 0;
    // The delay d + 16 is the target's wait plus its fall, so the hit, the landing program and the
    // shake come as it reaches the ground.
    PppInstance* landing = PppInstanceCreateWithCallback(&S().landing[i], 0.1f, 13, d + 16, 0, &Spell0307LandingHit);
    landing->translation = Vec4{p.x, h - 2.0f, p.z, 1.0f};
    landing->userWord = i;
    ScreenShakeStartCurve(&S().shakes[i], {{2.0f, 1.0f, 0.0f}, {2.0f, 1.0f, 0.0f}, 0.1f, 10,
                                               kShakeRandomX | kShakeRandomY, d + 16});
    d += 1 + rand() % 10;
  }
  ActorMatrixSave(nullptr);
  if (GlobalCommandList.mode == kCmdCharacter) Host::CharacterSetState(GlobalCommandList.character, 0);
  GlobalCommandList.ended = 1;
  GroupSetVisibleExceptCaster(1);
  return 0;
}

// ---------------------------------------------------------------------------
// The crystal shards.

namespace {

constexpr uint32_t kShardEntries = 832;
// Used alike for drawing, the burst offsets and the dust, so that dust and movement match the size
// of the drawn crystal.
constexpr float kShardScale = 0.045f;

}  // namespace

// Has to run before the shards are drawn, burst or shed dust, since each of these reads the
// centres. The shard start clears the other motion fields but leaves the centre alone.
void Spell0307ShardCentroids() {
  for (int k = 0; k < kSpell0307Shards; ++k)
    S().shards[k].centre = StageMeshCentre(StagePartMesh(kShardEntries, k));
}

namespace {

constinit Mat4 ShardWorldView = {};

// Gives each shard the cloud's rotation with its own on top. While a shard's angles are 0 the
// points a and b are equal, so its translation is just the cloud position plus its offset and the
// shards together form one body.
void Spell0307ShardDraw() {
  StageBlockRecordInit(&S().shardDraw);
  const Mat4& cloud = S().cloudMatrix;
  for (int k = 0; k < kSpell0307Shards; ++k) {
    StageModelPart& s = S().shards[k];
    Mat4 m;
    Host::MatIdentity(&m);
    Host::MatRotateZ(&m, &m, s.angles.z);
    Host::MatRotateX(&m, &m, s.angles.x);
    Host::MatRotateY(&m, &m, s.angles.y);
    Host::MatMultiply(&m, &cloud, &m);
    Vec4 a, b;
    Host::VecTransform(&a, &m, &s.centre);
    Host::VecTransform(&b, &cloud, &s.centre);
    const Vec4 d = {(a.x - b.x) * kShardScale + S().cloudPosition.x + s.offset.x,
                    (a.y - b.y) * kShardScale + S().cloudPosition.y + s.offset.y,
                    (a.z - b.z) * kShardScale + S().cloudPosition.z + s.offset.z, 1.0f};
    // The scale goes on after a and b are worked out, because their difference is already scaled
    // by itself above.
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col) m.m[4 * row + col] *= kShardScale;
    MatTranslationSetW(&m, d, 1.0f);
    const uint8_t* mesh = StagePartMesh(kShardEntries, k);
    if (mesh != nullptr) StageBlockDraw(mesh, &m, &S().shardDraw, &ShardWorldView, FrameBuffer, false);
  }
}

// A dust particle of the shard cloud's look at `at`, kept above the floor.
void ShardDust(const Vec4& at, float scale_random, float floor) {
  ParticleRecord* r = StageEmit(2);
  if (r == nullptr) return;
  r->position = at;
  StageSetVec3(r->velocity, Rnd(0.2f), Rnd(0.1f) - 0.3f, Rnd(0.2f));
  r->spin = Rnd(kPi);
  StageSetVec3(r->acceleration, 0.0f, 0.0001f, 0.0f);
  r->drag = 1.0f;
  r->baseScale = (scale_random + 1.0f) * 0.35f;
  r->lifetime = 32;
  r->colorFrames = 16;
  r->colorCounter = -16;
  r->colorFrom[3] = 64;
  r->colorTo[3] = 0;
  if (r->position.y > floor) r->position.y = floor - 1.0f;
}

// Uses each shard's centre, turned by the cloud matrix and brought to drawn size, as its outward
// direction. A p.x of 10 gives a first offset of 2, a speed of 0.5 and an acceleration of 0.01; in
// y the shard is thrown up and then pulled down by 0.3 a step.
void Spell0307ShardBurst() {
  for (StageModelPart& s : S().shards) {
    Vec4 p;
    Host::VecTransform(&p, &S().cloudMatrix, &s.centre);
    p.x *= kShardScale;
    p.y *= kShardScale;
    p.z *= kShardScale;
    s.offset = Vec4{0.2f * p.x, 0.2f * p.y, 0.2f * p.z, 0.0f};
    s.velocity = Vec4{0.05f * p.x, Rnd(0.5f) - 2.0f, 0.05f * p.z, 0.0f};
    s.acceleration = Vec4{0.001f * p.x, 0.3f, 0.001f * p.z, 0.0f};
    s.spin.x = Rnd(0.0872665f);
    s.spin.y = Rnd(0.0872665f);
    s.spin.z = Rnd(0.0872665f);
  }
  PppInstance* glow = PppInstanceCreateWithCallback(&Instances[0], 0.2f, 0, 0, 0, nullptr);
  glow->updateCallback = &StageBillboard;
  glow->matrixMode = kPppMatrixRows;
  glow->translation = S().raisedGather;
  // Hands the shards to the free flight step from the next call of the shard task.
  S().shardMode = 2;
  StageShatterFlash(S().rgbaFades, &S().zooms[1]);
}

void ShardDustEmit() {
  const float floor = Host::ActorGetHeightY(Battle.casterObject) - 1.0f;
  Mat4 mc;
  // The same scale and position as the drawn cloud, so dust begins at the shards' visible centres.
  StageModelScaled(&mc, S().cloudMatrix, kShardScale, S().cloudPosition);
  for (const StageModelPart& s : S().shards) {
    Vec4 at;
    Host::VecTransform(&at, &mc, &s.centre);
    at.x += Rnd(10.0f);
    at.y += Rnd(4.0f) - 5.0f;
    at.z += Rnd(10.0f);
    at.w = 1.0f;
    ShardDust(at, Up(0.5f), floor);
  }
}

void Spell0307ShardDustTask(TaskNode* node) { StagePartDustStep(node, &ShardDustEmit); }

}  // namespace

// Carries the crystal and sheds one dust particle near a caster bone on each call. When the
// countdown runs out, on the 91st call after the start, it works out the throw and switches to
// flight.
void Spell0307ShardHold() {
  Spell0307State& s = S();
  StageModelCarry(&s.cloudPosition, &s.cloudMatrix, s.cloudAngles, &s.tilt, 0.00174533f);
  Vec4 bone;
  CasterBone(146, &bone);
  const Vec4 spread = AboutY(Rnd(10.0f), Rnd(kPi));
  const Vec4 at = {bone.x + spread.x, bone.y + Rnd(1.0f), bone.z + spread.z, 1.0f};
  const float floor = Host::ActorGetHeightY(Battle.casterObject) - 1.0f;
  ShardDust(at, Rnd(0.2f), floor);
  s.shardCountdown -= 1;
  if (s.shardCountdown == 0) {
    const Vec4 d = {(s.raisedGather.x - s.cloudPosition.x) / 29.0f, (s.raisedGather.y - s.cloudPosition.y) / 29.0f,
                    (s.raisedGather.z - s.cloudPosition.z) / 29.0f, 0.0f};
    // Starting at twice the mean speed and losing it evenly over 29 frames covers the whole way
    // and arrives almost at rest: for a distance of 29 the speed begins at 2 and falls by about
    // 0.069 a frame.
    s.cloudVelocity = Vec4{2.0f * d.x, 2.0f * d.y, 2.0f * d.z, 0.0f};
    s.cloudAcceleration = Vec4{-2.0f * d.x / 29.0f, -2.0f * d.y / 29.0f, -2.0f * d.z / 29.0f, 0.0f};
    // The countdown is used again, now for the length of the flight.
    s.shardCountdown = 30;
    s.shardMode = 1;
  }
}

void Spell0307ShardFly() {
  Spell0307State& s = S();
  if (StageModelThrowStep(&s.cloudVelocity, s.cloudAcceleration, &s.cloudPosition, &s.cloudMatrix, -0.122173f,
                          &s.shardCountdown))
    Spell0307ShardBurst();
}

void Spell0307ShardTask(TaskNode*) {
  switch (S().shardMode) {
    case 0: Spell0307ShardHold(); break;
    case 1: Spell0307ShardFly(); break;
    case 2: StagePartsFly(S().shards, kSpell0307Shards); break;
  }
  // Drawing comes after the step in every mode, so the call that bursts the crystal already shows
  // the shards moved apart.
  Spell0307ShardDraw();
}

int Spell0307ShardsStart(ScriptContext*) {
  Spell0307State& s = S();
  StageSetVec3(s.cloudAngles, 0.0f, WrapAngleOnce(s.facing - 1.2217306f), 0.0f);
  s.tilt = 0.0f;
  s.shardCountdown = 91;
  for (StageModelPart& sh : s.shards) {
    sh.angles = sh.spin = sh.offset = sh.velocity = sh.acceleration = Vec4{};
  }
  s.shardMode = 0;
  s.shardTask = TaskStart(&Spell0307ShardTask, 0, 0);
  TaskStart(&Spell0307ShardDustTask, 0, 0);
  return 0;
}

int Spell0307ShardsEnd(ScriptContext*) {
  // The task is freed before the mesh blocks its drawing reads are released. Clearing the pointer
  // keeps a second call from freeing either again.
  if (S().shardTask != nullptr) {
    TaskFree(S().shardTask);
    S().shardTask = nullptr;
    StagePartBlocksRelease(kShardEntries, kSpell0307Shards);
  }
  PppInstanceDrop(&EffectPppManager, &Instances[0]);
  return 0;
}
