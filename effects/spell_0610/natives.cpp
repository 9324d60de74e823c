// Effect 0610: the natives of its two scripts, the trail, the point and dust
// particles, the flashes, the dash and the restores.
#include "effects/families/screen_facing/screen_facing.h"
#include "effects/spell_0610/spell.h"
#include "frame/fmath.h"
#include "frame/frame.h"
#include "frame/host_table.h"
#include "fxlib/actor_utils.h"
#include "fxlib/battle_context.h"
#include "fxlib/camera_track.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/ppp_update.h"

namespace {

Spell0610State& S() { return *State; }

float Up(float x) { return Host::RandomFloatUpTo(x); }

void* ObjectActor() { return BattleContextActorObject(0); }

// The flashes' size on screen: 1024 / the projection distance x the factor.
float ScreenScale(float factor) { return 1024.0f / Host::CameraGetProjection() * factor; }

// A screen-facing flash of program k on instance record k, drawn through
// its own matrix.
void Flash(int k, float factor, PppInstanceRoutine step) {
  PppInstance* p = PppInstanceCreateImmediate(&S().instances[k], ScreenScale(factor), k);
  p->updateCallback = step;
  p->matrixMode = kPppMatrixRows;
}

void Spell0610FacingStep(PppInstance* p) { ScreenFacingInstanceStep(p, 0.0018f); }

// The white flash: the facing step with the matrix then turned by 0.8796459
// about z (its base is placed before the turn).
void Spell0610TurnedFacingStep(PppInstance* p) {
  Spell0610FacingStep(p);
  Mat4 turn;
  Host::MatIdentity(&turn);
  Host::MatRotateZ(&turn, &turn, 0.8796459f);
  Host::MatMultiply(&p->matrix, &p->matrix, &turn);
}

// A pooled particle-program instance of `program` at `scale` x (0.5 to 1.5),
// or null when the pool has no free record.
PppInstance* PooledBurst(int32_t program, float scale) {
  PooledPppInstance* r = PppPoolAlloc();
  if (r == nullptr) return nullptr;
  return PppInstanceCreateImmediate(&r->instance, (Up(1.0f) + 0.5f) * scale, program);
}

// Turned to the caster's facing, at the caster's height.
void BurstPlace(PppInstance* p) {
  p->translation.w = 1.0f;
  p->angles.y = S().facing;
  p->translation.y = Host::ActorGetHeightY(Battle.casterObject);
}

void Spell0610TrailTask(TaskNode*) {
  Vec4 p12, p11;
  Host::ActorGetPointPosition(ObjectActor(), 12, &p12);
  p12.w = 1.0f;
  Host::ActorGetPointPosition(ObjectActor(), 11, &p11);
  p11.w = 1.0f;
  if (S().trailHold > 0) {
    S().trailHold -= 1;
  } else if (S().trail.alphaB > 1) {
    S().trail.alphaB = static_cast<uint8_t>(S().trail.alphaB - 2);
  } else {
    Spell0610TrailEnd();
    return;
  }
  SplineTrailDraw(&S().trail, &p11, &p12);
}

}  // namespace

void Spell0610TrailEnd() {
  if (S().trailTask == nullptr) return;
  TaskFree(S().trailTask);
  S().trailTask = nullptr;
  const int32_t lock = *LockFlag;
  *LockFlag = 1;
  Host::PrimOwnerBegin(&S().trail, 0, 0);
  *LockFlag = lock;
}

namespace {

// The point of `v` turned about x by 0 and about y by the facing, added to
// `base`; w 1.
Vec4 AlongFacing(const Vec4& base, float ahead) {
  Mat4 m;
  Host::MatIdentity(&m);
  Host::MatRotateX(&m, &m, 0.0f);
  Host::MatRotateY(&m, &m, S().facing);
  const Vec4 offset = {0.0f, 0.0f, ahead, 1.0f};
  Vec4 turned, out;
  Host::VecTransform(&turned, &m, &offset);
  Host::VecAdd(&out, &base, &turned);
  out.w = 1.0f;
  return out;
}

}  // namespace

// The host calls it for the caster's points while it is set; points 0 and 1
// start a spark at the caster's bone 23 or 16.
void Spell0610PointCallback(void* actor, int32_t point) {
  if (point != 0 && point != 1) return;
  PppInstance* p = PooledBurst(4, 0.01f);
  if (p == nullptr) return;
  Host::ActorGetBonePosition(actor, point == 0 ? 23 : 16, nullptr, &p->translation);
  BurstPlace(p);
}

int Spell0610ObjectCreate(ScriptContext*) {
  void* object = Host::ObjectCreate(kSpell0610ObjectResource);
  Host::ExtraResourceBindPart(kSpell0610ObjectResource, 1);
  Battle.targetList[0] = kSpell0610ObjectId;
  Battle.actorObjects[kSpell0610ObjectId] = object;
  Host::ActorSetHostDriven(object, 0);
  Host::ActorGetMatrix(object, &S().objectMatrix);
  Host::ActorAttachMatrix(object, &S().objectMatrix);
  S().objectRotation = S().casterRotation;
  S().objectPosition = S().casterPosition;
  ActorScaleMatrixAt(0, &S().objectMatrix);
  Host::MatRotateZ(&S().objectMatrix, &S().objectMatrix, S().objectRotation.z);
  Host::MatRotateX(&S().objectMatrix, &S().objectMatrix, S().objectRotation.x);
  Host::MatRotateY(&S().objectMatrix, &S().objectMatrix, S().objectRotation.y);
  Host::ActorSetHidden(object, 1);
  return 0;
}

int Spell0610SceneDim(ScriptContext*) {
  Host::SceneSetDistance(0, 0x8000);
  Host::SceneSetDistance(1, 0x10000);
  ColorFadeStartFixed<30>(&S().colorFades[0], 1.0f, 0.7f);
  return 0;
}

int Spell0610TrailStart(ScriptContext*) {
  SplineTrail& t = S().trail;
  t.colorA[0] = 128;
  t.colorA[1] = 0;
  t.colorA[2] = 0;
  t.colorA[3] = 0;
  t.colorB[0] = 64;
  t.colorB[1] = 0;
  t.colorB[2] = 128;
  t.alphaB = 128;
  t.ringIndex = 0;
  t.filled = 0;
  S().trailHold = 30;
  S().trailTask = TaskStart(&Spell0610TrailTask, 0, 0);
  return 0;
}

int Spell0610PointCallbackOn(ScriptContext*) {
  Host::ActorSetPointCallback(Battle.casterObject, reinterpret_cast<void*>(&Spell0610PointCallback), 0);
  return 0;
}

int Spell0610PointCallbackOff(ScriptContext*) {
  Host::ActorSetPointCallback(Battle.casterObject, nullptr, 0);
  return 0;
}

// After every run of the actions script from frame 0 to 24: register 0
// counts the calls from 1; the odd calls start a dust puff at the object's
// point 12.
int Spell0610ObjectDustHook(ScriptContext* c) {
  c->registers[0] += 1;
  if (c->registers[0] % 2 != 0) return 0;
  PppInstance* p = PooledBurst(3, 0.015f);
  if (p == nullptr) return 0;
  Host::ActorGetPointPosition(ObjectActor(), 12, &p->translation);
  BurstPlace(p);
  return 0;
}

int Spell0610FlashStart(ScriptContext*) {
  Flash(7, 0.0018f, &Spell0610FacingStep);
  ScreenZoomTrackStart(&S().zoom, 48, {0.1f, 0.1f, 0.1f}, 0, 60);
  return 0;
}

int Spell0610WhiteFlash(ScriptContext*) {
  Flash(6, 0.0018f, &Spell0610TurnedFacingStep);
  RgbaFadeTaskStart(&S().rgbaFades[0], RgbaFadeRecord{{0, 0, 0, 0}, {255, 255, 255, 128}, 4, 20, 20, 1, 0x48, {}});
  RgbaFadeTaskStart(&S().rgbaFades[1], RgbaFadeRecord{{255, 255, 255, 128}, {0, 0, 0, 0}, 25, 20, 20, 0, 0x48, {}});
  return 0;
}

// The dash point: 20 units beyond the farthest target along the caster's
// facing (each target's depth taken to its far side); with no real target
// the depth is 0, so the dash ends 20 units ahead of the caster's start.
int Spell0610DashPlace(ScriptContext*) {
  Mat4 w;
  Spell0610TurnY(&w, -S().facing);
  float depth = -100000.0f;
  bool any = false;
  for (int i = 1; i <= Spell0610LastSlot(); ++i) {
    void* actor = SlotActor[i];
    if (actor == nullptr) continue;
    float x, y, z;
    Host::ActorGetPosition(actor, &x, &y, &z);
    const Vec4 rel = {x - S().casterStart.x, y - S().casterStart.y, z - S().casterStart.z, 1.0f};
    Vec4 d;
    Host::VecTransform(&d, &w, &rel);
    const int32_t ch = SlotCharacter[i];
    const float width = Spell0610CharacterForm(ch) ? Host::CharacterGetBodyWidth(ch)
                                                   : Host::ActorGetBaseWidth(actor) * Host::ActorGetScaleZ(actor);
    if (d.z + width > depth) depth = d.z + width;
    any = true;
  }
  if (!any) depth = 0.0f;
  S().dashPoint = AlongFacing(S().casterStart, depth + 20.0f);
  S().casterPosition = AlongFacing(S().dashPoint, 100.0f);
  S().objectPosition = S().casterPosition;
  return 0;
}

int Spell0610AfterglowStart(ScriptContext*) {
  Flash(2, 0.0005f, &ScreenFacingPlace);
  return 0;
}

int Spell0610FadeOutSliced(ScriptContext*) {
  RgbaFadeTaskStart(&S().rgbaFades[2], RgbaFadeRecord{{128, 128, 128, 128}, {128, 128, 128, 0}, 40, 20, 20, 0, 0x48, {}});
  ColorFadeStartFixed<30>(&S().colorFades[1], 0.5f, 1.0f, 110);
  return 0;
}

int Spell0610FadeOutPlain(ScriptContext*) {
  RgbaFadeTaskStart(&S().rgbaFades[2], RgbaFadeRecord{{0, 0, 0, 0}, {255, 255, 255, 128}, 20, 30, 30, 1, 0x48, {}});
  RgbaFadeTaskStart(&S().rgbaFades[3], RgbaFadeRecord{{255, 255, 255, 128}, {0, 0, 0, 0}, 51, 30, 30, 0, 0x48, {}});
  ColorFadeStartFixed<30>(&S().colorFades[1], 0.5f, 1.0f, 40);
  return 0;
}

int Spell0610EarlyRestore(ScriptContext*) {
  if (S().fragmentTask != nullptr) {
    TaskFree(S().fragmentTask);
    S().fragmentTask = nullptr;
  }
  Spell0610CasterGiveBack();
  PositionSetVisible(kCasterPosition, 1);
  GroupSetVisibleExceptCaster(1);
  GroupSetVisible(1);
  Host::SceneModeReset(0);
  S().restoreDone = 1;
  return 0;
}

int Spell0610SliceDisabledTest(ScriptContext*) { return S().sliceEnabled == 0 ? 1 : 0; }

int Spell0610CameraKeysSet(ScriptContext*) {
  Mat4 t;
  Host::MatTranspose(&t, &CameraTracks.tracks[0].matrix);
  Vec4 q;
  Host::VecTransform(&q, &t, &S().dashPoint);
  const float keys[6] = {q.x + 5.99989986f, q.y - 15.0f, q.z - 6.4552f, q.x + 5.99989986f, q.y - 40.0f, q.z - 6.4552f};
  for (int k = 0; k < 6; ++k) Spell0610TargetKeys[k] = keys[k];
  return 0;
}
