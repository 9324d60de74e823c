#include "effects/families/copy_shots/copy_shots.h"

#include <stdlib.h>

#include "frame/fmath.h"
#include "frame/frame.h"
#include "frame/host_table.h"
#include "fxlib/battle_context.h"
#include "fxlib/particle_pool.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/sprites.h"
#include "fxlib/trail_ribbon.h"

namespace {


const CopyShotsBinding& B() { return CopyShotsBound; }

// The copies queued this frame and drawn so far.
struct ModelCopies {
  Mat4 matrix[kModelCopies];
  float alpha[kModelCopies];
  int32_t queued;
  int32_t drawn;
};
constinit ModelCopies Copies = {};

constexpr int32_t kFirstRow = 16425;

float Rnd(float r) { return Host::RandomFloatScaled(r); }
float Up(float r) { return Host::RandomFloatUpTo(r); }

// A particle of the emitters with its sprite, placed near the point.
ParticleRecord* Emit(int32_t handle, const Vec4* point) {
  ParticleRecord* r = ParticleAlloc();
  if (r == nullptr) return nullptr;
  r->anim.handle = handle;
  r->anim.playing = 1;
  r->anim.frameIndex = -1;
  r->anim.timer = kSpriteTimerStep;
  r->position.x = point->x + Rnd(2.0f);
  r->position.y = point->y;
  r->position.z = point->z + Rnd(2.0f);
  r->position.w = 1.0f;
  r->spin = Rnd(kPi);
  r->drag = 1.0f;
  return r;
}

void Motion(ParticleRecord* r, float vx, float vy, float vz, float ay, float factor, int32_t life) {
  r->velocity[0] = vx;
  r->velocity[1] = vy;
  r->velocity[2] = vz;
  r->acceleration[0] = 0.0f;
  r->acceleration[1] = ay;
  r->acceleration[2] = 0.0f;
  r->baseScale = (Rnd(0.2f) + 1.0f) * factor;
  r->lifetime = life;
}

void EndColor(ParticleRecord* r, uint8_t cr, uint8_t cg, uint8_t cb, uint8_t ca) {
  r->colorTo[0] = cr;
  r->colorTo[1] = cg;
  r->colorTo[2] = cb;
  r->colorTo[3] = ca;
}

int32_t FrameCounterNow() { return *FrameCounter; }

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

Vec4 CopyShotsFlightPoint(const ShotRecord* s) {
  if (s->total <= 0) return Vec4{s->end.x, s->end.y, s->end.z, 1.0f};
  const float h = static_cast<float>(s->countdown) / static_cast<float>(s->total);
  const float g = 1.0f - h;
  return Vec4{s->start.x * h + s->end.x * g, s->start.y * h + s->end.y * g, s->start.z * h + s->end.z * g, 1.0f};
}

void CopyShotsAim(ShotRecord* s) {
  const float dx = s->end.x - s->start.x, dy = s->end.y - s->start.y, dz = s->end.z - s->start.z;
  s->angles[0] = FAtan2(dy, FSqrt(dx * dx + dz * dz));
  s->angles[1] = CopyShotsWrap(kThreeHalfPi - FAtan2(dz, dx));
  s->angles[2] = 0.0f;
}

void CopyShotsRelease(PppInstance* p) { PppInstanceDrop(&EffectPppManager, p); }

int32_t CopyShotsHandle(int n) {
  return PppManagerSpriteItem(n);
}

void CopyShotsCharacterPoint(int32_t slot, Vec4* out) {
  void* actor = BattleContextActorObject(slot);
  // A slot with no actor (no target named) gives the origin.
  if (actor == nullptr) {
    *out = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
    return;
  }
  Host::ActorGetPosition(actor, &out->x, &out->y, &out->z);
  Host::ActorGetPointPosition(actor, 16, out);
  out->w = 1.0f;
}

float CopyShotsDistance(const Vec4& a, const Vec4& b) {
  const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  return FSqrt(dx * dx + dy * dy + dz * dz);
}

Vec4 CopyShotsTurned(float ax, float ay, Vec4 v) {
  Mat4 m;
  Host::MatIdentity(&m);
  Host::MatRotateX(&m, &m, ax);
  Host::MatRotateY(&m, &m, ay);
  Vec4 t, out;
  Host::VecTransform(&t, &m, &v);
  const Vec4 origin = {0.0f, 0.0f, 0.0f, 1.0f};
  Host::VecAdd(&out, &origin, &t);
  out.w = 1.0f;
  return out;
}

int CopyShotsStartTask(ShotRecord* s, TaskRoutine task) {
  if (TaskStart(task, TaskWord(s), 0) != nullptr) return 1;
  CopyShotsRelease(&s->shot);
  return 0;
}

void CopyShotsBounceStart(TaskNode* node, ShotRecord* s, const Vec4& at, float push) {
  s->start = at;
  const float vx = Rnd(1.0f), vy = -(Rnd(1.0f) + 3.0f);
  float q = Rnd(0.2f) + 0.1f;
  if (q > -0.05f && q < 0.05f) q = 0.1f;
  const Vec4 v = {vx, vy, -(push * q), 1.0f};
  s->velocity = CopyShotsTurned(s->angles[0], s->angles[1], v);
  const float pitch = FAtan2(v.y, FSqrt(v.x * v.x + v.z * v.z));
  const float yaw = CopyShotsWrap(kThreeHalfPi - FAtan2(v.z, v.x));
  s->direction = CopyShotsTurned(pitch, yaw, Vec4{0.0f, 0.0f, -0.7f, 1.0f});
  s->end = s->velocity;
  s->end.w = FSqrt(s->velocity.x * s->velocity.x + s->velocity.y * s->velocity.y + s->velocity.z * s->velocity.z);
  s->spin[0] = (Rnd(0.1f) + 0.05f) * kPi;
  s->spin[1] = (Up(0.1f) + 0.05f) * -kPi;
  s->spin[2] = 0.0f;
  s->countdown = 40;
  node->callback = &CopyShotsBounceTask;
}

void CopyShotsCasterPlace(Vec4* position, float* facing) {
  Host::ActorGetPosition(Battle.casterObject, &position->x, &position->y, &position->z);
  position->w = 1.0f;
  float f = 1.5f * kPi - Host::ActorGetYaw(Battle.casterObject);
  if (f > kPi)
    f -= kTwoPi;
  else if (f < -kPi)
    f += kTwoPi;
  *facing = f;
}

void CopyShotsVolleyCentre(Vec4* centre) {
  BattleTargetsCentre(centre);
  if (void* first = BattleContextActorObject(0)) centre->y = Host::ActorGetHeightY(first);
  centre->w = 1.0f;
}

void CopyShotsVolleyFlight(ShotRecord* s, int32_t k, const Vec4& from, const Vec4& centre, float facing) {
  s->start = from;
  Vec4 o = {0.0f, -25.0f, 0.0f, 1.0f};
  if (k == 1) o = Vec4{40.0f, 0.0f, Rnd(15.0f), 1.0f};
  if (k == 2) o = Vec4{-40.0f, 0.0f, Rnd(15.0f), 1.0f};
  Mat4 m;
  Host::MatIdentity(&m);
  Host::MatRotateX(&m, &m, 0.0f);
  Host::MatRotateY(&m, &m, facing);
  Vec4 t;
  Host::VecTransform(&t, &m, &o);
  Host::VecAdd(&s->end, &centre, &t);
  s->end.w = 1.0f;
  CopyShotsAim(s);
  s->countdown = s->total = static_cast<int32_t>(CopyShotsDistance(s->start, s->end) / 10.0f) + (k == 0 ? 2 : 0);
}

int32_t CopyShotsImpactRow() {
  const int32_t row = Host::CharacterGetRow(Battle.caster) - kFirstRow;
  // A row the host reports outside the six the tables hold takes the first.
  return row >= 0 && row < 6 ? row : 0;
}

// ---------------------------------------------------------------------------
// Emitters.

void CopyShotsEmitterA(const Vec4* point, int32_t first, int32_t second) {
  ParticleRecord* r = Emit(first, point);
  if (r == nullptr) return;
  Motion(r, Rnd(0.1f), -Up(0.5f), Rnd(0.1f), 0.01f, 0.025f, 32);
  r->colorFrames = 32;
  r->colorTo[3] = 0;
  if ((FrameCounterNow() & 3) != 0) return;
  r = Emit(second, point);
  if (r == nullptr) return;
  Motion(r, Rnd(0.25f), -Up(0.25f), Rnd(0.25f), 0.01f, 0.1f, -1);
}

void CopyShotsEmitterB(const Vec4* point, int32_t first, int32_t second) {
  ParticleRecord* r = Emit(first, point);
  if (r == nullptr) return;
  Motion(r, Rnd(0.1f), -(Up(0.1f) + 0.2f), Rnd(0.1f), 0.01f, 0.2f, -1);
  EndColor(r, 140, 150, 180, 24);
  if ((FrameCounterNow() & 7) != 0) return;
  r = Emit(second, point);
  if (r == nullptr) return;
  Motion(r, Rnd(0.25f), -Up(0.5f), Rnd(0.25f), 0.025f, 0.02f, -1);
}

void CopyShotsEmitterC(const Vec4* point, int32_t first, int32_t second) {
  if ((FrameCounterNow() & 3) != 0) return;
  ParticleRecord* r = Emit(first, point);
  if (r == nullptr) return;
  Motion(r, Rnd(0.25f), -(Up(0.5f) + 0.5f), Rnd(0.25f), 0.05f, 0.08f, 32);
  r->colorFrom[3] = 160;
  r->colorTo[3] = 0;
  r->colorFrames = 32;
  r = Emit(second, point);
  if (r == nullptr) return;
  Motion(r, Rnd(0.1f), -(Up(0.3f) + 0.2f), Rnd(0.1f), 0.01f, 0.1f, -1);
  EndColor(r, 160, 200, 180, 64);
}

// ---------------------------------------------------------------------------
// Sprite trails.

void CopyShotsTrail(SpriteTrail* t, const Mat4* g, const Vec4* position, const CopyShotsTrailForm& form) {
  SpriteDrawParams& params = EffectSpriteParams;
  Mat4 proj, view, m, nearer;
  Host::CameraGetProjectionMatrix(&proj);
  Host::CameraGetViewMatrix(&view);
  params.matrix = &m;
  params.depthMatrix = form.depthCopy ? &nearer : nullptr;

  if (t->writeIndex < 0 || t->writeIndex >= kTrailSlots) t->writeIndex = 0;
  t->slots[t->writeIndex] = *position;
  t->slotFlags[t->writeIndex] = 1;
  int32_t cur = t->writeIndex;
  t->writeIndex = t->writeIndex + 1 >= kTrailSlots ? 0 : t->writeIndex + 1;

  const SpriteFrameEntry* entry = SpriteAnimStep(&t->sprite);
  const uint8_t* resource = static_cast<const uint8_t*>(Host::HandleResolve(t->sprite.handle));
  const int32_t frames = resource != nullptr ? reinterpret_cast<const SpriteResourceHead*>(resource)->frameCount : 0;
  uint32_t seed = static_cast<uint32_t>(t->seed);
  float carry = 0.0f, length = 0.0f;
  int32_t budget = kTrailSlots;
  Vec4 q{}, d{};
  const int32_t n = t->spriteCount;
  for (int32_t i = 0; i < n; ++i) {
    if (carry >= length) {
      const int32_t prev = cur == 0 ? kTrailSlots - 1 : cur - 1;
      carry -= length;
      if (t->slotFlags[prev] != 1) break;
      q = t->slots[cur];
      Host::VecSub(&d, &t->slots[prev], &q);
      length = FSqrt(d.x * d.x + d.y * d.y + d.z * d.z);
      if (form.wholeLengths) length = static_cast<float>(static_cast<int32_t>(length));
      cur = prev;
      if (--budget <= 0) break;
      if (length == 0.0f) continue;
    }
    seed = (seed * 2061 + 7) & 0xffff;
    for (int c = 0; c < 4; ++c)
      params.color[c] = static_cast<uint8_t>((t->headColor[c] * (n - i) + t->tailColor[c] * i) / n);
    Vec4 at;
    if (carry >= length) {
      at = q;
    } else {
      const float k = carry / length;
      const Vec4 step = {d.x * k, d.y * k, d.z * k, d.w * k};
      Host::VecAdd(&at, &q, &step);
      carry += t->spacing;
    }
    const float f = static_cast<float>(i + 1) / static_cast<float>(n);
    const float scale = (1.0f - f) * t->headScale + f * t->tailScale;
    Host::MatIdentity(&m);
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 4; ++col) m.m[4 * row + col] = g->m[4 * row + col] * scale;
    Host::MatRotateZ(&m, &m, (static_cast<float>(static_cast<int32_t>(seed) - 0x7fff) * (1.0f / 32768.0f)) * kPi);
    Host::VecTransform(reinterpret_cast<Vec4*>(&m.m[12]), &view, &at);
    if (form.depthCopy) {
      nearer = m;
      nearer.m[14] -= 3.0f;
      if (form.project) Host::MatMultiply(&nearer, &proj, &nearer);
    }
    if (form.project) Host::MatMultiply(&m, &proj, &m);
    if (params.color[3] == 0 || entry == nullptr || frames <= 0) continue;
    int32_t frame = static_cast<int32_t>(seed % static_cast<uint32_t>(frames)) + t->sprite.frameIndex;
    if (frame >= frames) frame -= frames;
    const SpriteFrameEntry* drawn = reinterpret_cast<const SpriteFrameEntry*>(resource + kSpriteFirstEntry + 8 * frame);
    if (form.keyedQuads)
      SpriteDraw(&t->sprite, drawn, &params, i);
    else
      SpriteDraw(&t->sprite, drawn, &params);
  }
}

// ---------------------------------------------------------------------------
// Model copies.

void ModelCopyReset() {
  Copies.queued = 0;
  Copies.drawn = 0;
}

int32_t ModelCopiesQueued() { return Copies.queued; }

void ModelCopyDraw(const float* angles, const Vec4* position, int32_t brightness) {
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
  if (Copies.queued == 0) Host::ModelSetDrawHook(model, &ModelCopyHook);
  if (room) {
    Host::ModelSetFlag(model, 0);
    Copies.queued += 1;
  }
  Host::ModelDrawParamA(a, -1, -1);
  Host::ModelDrawParamB(a, -1, -1);
}

void ModelCopyHook(void* model) {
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

void CopyShotsFollowCaster(PppInstance* p) { CopyShotsCasterBone(&p->translation); }

void CopyShotsFollowCasterScaled(PppInstance* p) {
  void* a = CopyShotsAttachment();
  const Mat4* bone = static_cast<const Mat4*>(Host::ActorGetBoneMatrix(a, 0));
  const float k = 1000.0f / Host::ActorGetScale(a);
  if (bone != nullptr)
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 4; ++col) p->matrix.m[4 * row + col] = bone->m[4 * row + col] * k;
  CopyShotsCasterBone(&p->translation);
}


// ---------------------------------------------------------------------------
// Natives.

int CopyShotsEndTest1(ScriptContext* c) { return EndTest(c, B().tallies[0]); }
int CopyShotsEndTest2(ScriptContext* c) { return EndTest(c, B().tallies[1]); }
int CopyShotsEndTest3(ScriptContext* c) { return EndTest(c, B().tallies[2]); }
int CopyShotsEndTest4(ScriptContext* c) { return EndTest(c, B().tallies[3]); }

int CopyShotsFollowStart(ScriptContext* c) {
  const int32_t variant = c->registers[0];
  *B().followVariant = variant;
  const int32_t program = B().followPrograms[variant];
  PppInstance* p = PppInstanceCreateWithCallback(&B().instances[program], 0.12f, program, 0, 0, nullptr);
  p->angles.y = *B().facing;
  p->updateCallback = &CopyShotsFollowCaster;
  *B().followInstance = p;
  return 0;
}

int CopyShotsRingStart(ScriptContext*) {
  PppInstance* p = PppInstanceCreateWithCallback(&B().instances[2], 0.1f, 2, 0, 0, nullptr);
  CopyShotsCasterBone(&p->translation);
  p->angles.x = 0.0314159f;
  p->angles.y = *B().facing;
  p->offset = Vec4{0.0f, 4.0f, 0.0f, 1.0f};
  return 0;
}

int CopyShotsSetSecondForm(ScriptContext*) {
  *B().secondForm = 1;
  return 0;
}

// ---------------------------------------------------------------------------
// Tasks.

void CopyShotsEmitterTask(TaskNode* node) {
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

void CopyShotsFlightTask(TaskNode* node) {
  ShotRecord* s = TaskData<ShotRecord>(node);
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

void CopyShotsBounceTask(TaskNode* node) {
  ShotRecord* s = TaskData<ShotRecord>(node);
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
