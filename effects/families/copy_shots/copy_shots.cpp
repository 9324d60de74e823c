#include "effects/families/copy_shots/copy_shots.h"

#include <stdlib.h>

#include "frame/fmath.h"
#include "frame/host_table.h"
#include "fxlib/battle_context.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/trail_ribbon.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.28318531f;
constexpr float kThreeHalvesPi = 4.71238898f;

const CopyShotsBinding& B() { return CopyShotsBound; }

// The copies queued this frame and drawn so far.
struct ModelCopies {
  Mat4 matrix[kModelCopies];
  float alpha[kModelCopies];
  int32_t queued;
  int32_t drawn;
};
constinit ModelCopies Copies = {};

// Ends a wait native's wait once the tally's shots are all finished.
int EndTest(ScriptContext* c, CopyShotsTally* t) {
  if (t->launched == t->finished) {
    t->done = 1;
    c->state = kScriptRunning;
  }
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared steps.

float CopyShotsWrap(float a) {
  if (a > kPi) return a - kTwoPi;
  if (a < -kPi) return a + kTwoPi;
  return a;
}

void* CopyShotsAttachment() { return Host::CharacterGetAttachment(Battle.caster, 0); }

void CopyShotsCasterBone(Vec4* out) {
  Host::ActorGetBonePosition(CopyShotsAttachment(), 0, nullptr, out);
  out->w = 1.0f;
}

Vec4 CopyShotsFlightPoint(const Spell0691ShotRecord* s) {
  if (s->total <= 0) return Vec4{s->end.x, s->end.y, s->end.z, 1.0f};
  const float h = static_cast<float>(s->countdown) / static_cast<float>(s->total);
  const float g = 1.0f - h;
  return Vec4{s->start.x * h + s->end.x * g, s->start.y * h + s->end.y * g, s->start.z * h + s->end.z * g, 1.0f};
}

void CopyShotsAim(Spell0691ShotRecord* s) {
  const float dx = s->end.x - s->start.x, dy = s->end.y - s->start.y, dz = s->end.z - s->start.z;
  s->angles[0] = FAtan2(dy, FSqrt(dx * dx + dz * dz));
  s->angles[1] = CopyShotsWrap(kThreeHalvesPi - FAtan2(dz, dx));
  s->angles[2] = 0.0f;
}

void CopyShotsRelease(PppInstance* p) { PppInstanceDrop(&EffectPppManager, p); }

void Spell0691TrailRibbonInit(Spell0691Trail* t, int32_t handle) {
  t->sprite.handle = handle;
  t->sprite.playing = 1;
  t->sprite.frameIndex = -1;
  t->sprite.timer = kSpriteTimerStep;
  for (int i = 0; i < 4; ++i) {
    t->headColor[i] = 128;
    t->tailColor[i] = 0;
  }
  t->headScale = 1.0f;
  t->tailScale = 1.0f;
  t->seed = rand() & 0xffff;
  t->writeIndex = 0;
  for (uint8_t& f : t->slotFlags) f = 0;
}

// ---------------------------------------------------------------------------
// Model copies.

void Spell0691ModelCopyReset() {
  Copies.queued = 0;
  Copies.drawn = 0;
}

int32_t Spell0691ModelCopiesQueued() { return Copies.queued; }

void Spell0691ModelCopyDraw(const float* angles, const Vec4* position, int32_t brightness) {
  void* a = CopyShotsAttachment();
  const float s = Host::ActorGetScale(a);
  const float sx = Host::ActorGetScaleX(a), sy = Host::ActorGetScaleY(a), sz = Host::ActorGetScaleZ(a);
  Mat4 m;
  Host::MatIdentity(&m);
  m.m[0] = s * 0.001f * sx * 1000.0f;
  m.m[5] = s * 0.001f * sy * 1000.0f;
  m.m[10] = s * 0.001f * sz * 1000.0f;
  Host::MatRotateZ(&m, &m, angles[2]);
  Host::MatRotateX(&m, &m, angles[0]);
  Host::MatRotateY(&m, &m, angles[1]);
  m.m[12] = position->x;
  m.m[13] = position->y;
  m.m[14] = position->z;
  m.m[15] = position->w;
  const bool room = Copies.queued < kModelCopies;
  if (room) {
    Host::MatCopy(&Copies.matrix[Copies.queued], &m);
    Copies.alpha[Copies.queued] = static_cast<float>(brightness) * 0.0078125f;
  }
  Host::ModelDrawParamA(a, -1, 15360);
  Host::ModelDrawParamB(a, -1, 12000);
  Host::ModelDrawParamC(a, -1);
  Host::ModelDrawParamD(a, -1);
  void* model = Host::ActorGetModelData(a);
  if (Copies.queued == 0) Host::ModelSetDrawHook(model, &Spell0691ModelCopyHook);
  if (room) {
    Host::ModelSetFlag(model, 0);
    Copies.queued += 1;
  }
  Host::ModelDrawParamA(a, -1, -1);
  Host::ModelDrawParamB(a, -1, -1);
}

void Spell0691ModelCopyHook(void* model) {
  void* a = CopyShotsAttachment();
  if (Copies.drawn < Copies.queued && Copies.drawn < kModelCopies) {
    Host::ModelSetMatrix(model, &Copies.matrix[Copies.drawn]);
    Host::ModelSetPartAlpha(model, a, Copies.alpha[Copies.drawn]);
    Copies.drawn += 1;
  }
  if (Copies.drawn >= Copies.queued || Copies.drawn >= kModelCopies) {
    Host::ModelSetDrawHook(model, nullptr);
    Host::ModelSetPartAlpha(model, a, 1.0f);
    Copies.drawn = 0;
    Copies.queued = 0;
  }
}

// ---------------------------------------------------------------------------
// Instance callbacks.

void Spell0691FollowCaster(PppInstance* p) { CopyShotsCasterBone(&p->translation); }

void Spell0691FollowCasterScaled(PppInstance* p) {
  void* a = CopyShotsAttachment();
  const Mat4* bone = static_cast<const Mat4*>(Host::ActorGetBoneMatrix(a, 0));
  const float k = 1000.0f / Host::ActorGetScale(a);
  if (bone != nullptr)
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 4; ++col) p->matrix.m[4 * row + col] = bone->m[4 * row + col] * k;
  CopyShotsCasterBone(&p->translation);
}

void Spell0691ScaleCountdown(PppInstance* p) {
  p->userWord -= 1;
  const int16_t level = static_cast<int16_t>(p->userWord * 4096 / 60);
  for (int16_t& l : p->levels) l = level;
  if (p->userWord <= 0) p->updateCallback = nullptr;
}

// ---------------------------------------------------------------------------
// Natives.

int Spell0691SceneEndTest1(ScriptContext* c) { return EndTest(c, B().tallies[0]); }
int Spell0691SceneEndTest2(ScriptContext* c) { return EndTest(c, B().tallies[1]); }
int Spell0691SceneEndTest3(ScriptContext* c) { return EndTest(c, B().tallies[2]); }
int Spell0691SceneEndTest4(ScriptContext* c) { return EndTest(c, B().tallies[3]); }

int Spell0691StartFollowInstance(ScriptContext* c) {
  const int32_t variant = c->registers[0];
  *B().followVariant = variant;
  const int32_t program = B().followPrograms[variant];
  PppInstance* p = PppInstanceCreateWithCallback(&B().instances[program], 0.12f, program, 0, 0, nullptr);
  p->angles.y = *B().facing;
  p->updateCallback = &Spell0691FollowCaster;
  *B().followInstance = p;
  return 0;
}

int Spell0691StartRingInstance(ScriptContext*) {
  PppInstance* p = PppInstanceCreateWithCallback(&B().instances[2], 0.1f, 2, 0, 0, nullptr);
  CopyShotsCasterBone(&p->translation);
  p->angles.x = 0.0314159f;
  p->angles.y = *B().facing;
  p->offset = Vec4{0.0f, 4.0f, 0.0f, 1.0f};
  return 0;
}

int Spell0691SetSceneFlag(ScriptContext*) {
  *B().secondForm = 1;
  return 0;
}

// ---------------------------------------------------------------------------
// Tasks.

void Spell0691EmitterTask(TaskNode* node) {
  const CopyShotsBinding& b = B();
  if (*b.emitCounter > 0) *b.emitCounter -= 1;
  Vec4 point;
  CopyShotsCasterBone(&point);
  const int32_t variant = *b.emitVariant;
  if (*b.emitCounter > 0) {
    if (CopyShotsEmitter e = b.emitters[variant & 3]) e(&point);
    *b.lastEmitPoint = point;
  } else if (variant != 0) {
    TaskFree(node);
    return;
  } else if (b.emitTrail->spriteCount > 0) {
    b.emitTrail->spriteCount -= 1;
    point = *b.lastEmitPoint;
  } else {
    TaskFree(node);
    return;
  }
  if (variant == 0) {
    const Mat4 g = TrailScaleMatrix(0.2f);
    b.trail(b.emitTrail, &g, &point);
  }
}

void Spell0691ProjectileTask(TaskNode* node) {
  Spell0691ShotRecord* s = TaskData<Spell0691ShotRecord>(node);
  if (s->countdown > 0) s->countdown -= 1;
  const Vec4 p = CopyShotsFlightPoint(s);
  B().model(s->angles, &p, 128);
  s->shot.translation = p;
  if (s->countdown > 0) return;
  B().flightImpact(s, s->angles, *B().flightVariant);
  CopyShotsRelease(&s->shot);
  B().tallies[1]->finished += 1;
  TaskFree(node);
}

void Spell0691BounceTask(TaskNode* node) {
  Spell0691ShotRecord* s = TaskData<Spell0691ShotRecord>(node);
  if (s->countdown > 0) s->countdown -= 1;
  Vec4& v = s->velocity;
  Vec4& at = s->start;
  v.y += 0.4f;
  at.x += v.x;
  at.y += v.y;
  at.z += v.z;
  const float floor = B().casterPosition->y - 2.0f;
  if (at.y >= floor) {
    Vec4 b = {v.x * 0.95f, v.y * -0.75f, v.z * 0.95f, s->end.w};
    if (b.y > 0.0f) b.y = 0.0f;
    if ((b.x < 0.0f) == (s->direction.x < 0.0f)) b.x = 0.0f;
    if ((b.z < 0.0f) == (s->direction.z < 0.0f)) b.z = 0.0f;
    v = b;
    at.y = floor;
    const float speed = FSqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    const float k = speed / s->end.w;
    s->spin[0] *= k;
    s->spin[1] *= k;
  }
  s->angles[0] = CopyShotsWrap(s->angles[0] + s->spin[0]);
  s->angles[1] = CopyShotsWrap(s->angles[1] + s->spin[1]);
  const int32_t brightness = s->countdown >= 20 ? 128 : s->countdown * 128 / 20;
  B().model(s->angles, &at, brightness);
  if (s->countdown > 0) return;
  B().tallies[3]->finished += 1;
  TaskFree(node);
}
