/*
 * Gives staged effects their per-frame steps and their access to the loaded model's meshes. Little
 * state is kept here: positions, matrices, countdowns and flights live in the caller's records,
 * while the two dust routines pack their counters into the task's data word. What is shared comes
 * from outside, namely the caster and targets in Battle and the model address in EffectPppManager.
 * A flight must be set up by its start routine before it is stepped, and the steps count calls, so
 * a caller runs them once a frame.
 */
#include "effects/families/scripted_stage/scripted_stage.h"

#include "frame/host_table.h"
#include "frame/frame.h"
#include "fxlib/battle_context.h"
#include "fxlib/curves.h"
#include "fxlib/matrix_translation.h"
#include "frame/fmath.h"
#include "fxlib/ppp_instances.h"

void StageBoneFollow(PppInstance* p) {
  Host::ActorGetBonePosition(Battle.casterObject, p->userWord, nullptr, &p->translation);
  p->translation.w = 1.0f;
}

void StageBillboard(PppInstance* p) {
  Mat4 view;
  Host::CameraGetViewMatrix(&view);
  // For a pure rotation the transpose is the inverse, so these rows undo the camera's turn and the
  // instance faces the viewer.
  Host::MatTranspose(&p->matrix, &view);
}

namespace {

// Copying the bytes allows a read from any address in the mesh data, with no alignment or aliasing
// rule to meet.
uint32_t Read32(const uint8_t* p) {
  uint32_t v;
  __builtin_memcpy(&v, p, 4);
  return v;
}
int16_t Read16(const uint8_t* p) {
  int16_t v;
  __builtin_memcpy(&v, p, 2);
  return v;
}

void AddCorners(Vec4* acc, const uint8_t* vertices, const uint8_t* record, int first, int corners) {
  Vec4 sum = {0.0f, 0.0f, 0.0f, 0.0f};
  for (int c = 0; c < corners; ++c) {
    // The read is signed, so the cast keeps high indices positive: 40000 would otherwise become
    // -25536 and point in front of the vertex array.
    const uint16_t index = static_cast<uint16_t>(Read16(record + first + 2 * c));
    const uint8_t* v = vertices + 6u * index;
    sum.x += static_cast<float>(Read16(v));
    sum.y += static_cast<float>(Read16(v + 2));
    sum.z += static_cast<float>(Read16(v + 4));
  }
  Host::VecSetLength(&sum, &sum, static_cast<float>(corners));
  Host::VecAdd(acc, acc, &sum);
}

}  // namespace

uint8_t* StagePartEntry(uint32_t listOffset, int k) {
  // The manager keeps the address as a 32-bit word. It is not checked for zero, so a model must be
  // loaded before any part is looked up.
  uint8_t* model = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(EffectPppManager.hostWords[kPppManagerModelWord]));
  return model + listOffset + 32u * static_cast<uint32_t>(k);
}

const uint8_t* StagePartMesh(uint32_t listOffset, int k) {
  // Byte 28 of an entry holds a complete address, unlike the offsets inside a mesh, which count
  // from the mesh's own start.
  return reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(Read32(StagePartEntry(listOffset, k) + 28)));
}

Vec4 StageMeshCentre(const uint8_t* mesh) {
  Vec4 acc = {0.0f, 0.0f, 0.0f, 0.0f};
  if (mesh != nullptr) {
    const uint8_t* group = mesh + Read32(mesh + 4);
    const uint8_t* vertices = mesh + Read32(mesh + 8);
    const int32_t total = Read16(mesh + 16);
    int32_t seen = 0;
    // The loop counts faces, not groups. A total of zero or less skips both the walk and the final
    // division, leaving the origin.
    while (seen < total) {
      const uint8_t type = group[1];
      const int32_t count = Read16(group + 2);
      // A group that adds nothing would never reach the total.
      if (count <= 0) break;
      const uint8_t* record = group + 16;
      if (type == 2) {
        for (int32_t n = 0; n < count; ++n, record += 32) AddCorners(&acc, vertices, record, 12, 3);
      } else if (type == 6) {
        for (int32_t n = 0; n < count; ++n, record += 40) AddCorners(&acc, vertices, record, 16, 4);
      }
      // After the faces, the record pointer stands at the next group's header: two triangles move
      // it 16 + 2 x 32 = 80 bytes. A group of another type moves it only past the 16-byte header.
      group = record;
      seen += count;
    }
    if (total > 0) Host::VecSetLength(&acc, &acc, static_cast<float>(total));
  }
  return Vec4{acc.x, acc.y, acc.z, 1.0f};
}

void StageBlockRecordInit(StageBlockRecord* r) {
  *r = StageBlockRecord{};
  r->size = 524;
  r->drawHandle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(Host::DrawHandleGet()));
  r->flags = 0x8000;
  r->color = 0x804c4c4c;
}

void StageBlockDraw(const uint8_t* mesh, const Mat4* m, StageBlockRecord* r, Mat4* worldView,
                    void* frameBuffer, bool fetchProjection) {
  const uint64_t key = Host::PrimCacheMakeKey(mesh, 0);
  if (fetchProjection) {
    Mat4 projection;
    Host::CameraGetProjectionMatrix(&projection);
  }
  Mat4 view;
  Host::CameraGetViewMatrix(&view);
  Host::MatMultiply(worldView, &view, m);
  // The record keeps only the pointer, so the caller's matrix must stay valid for as long as the
  // record is in use.
  r->worldView = worldView;
  r->frameBuffer = frameBuffer;
  r->word17 = 0;
  uint32_t params[8] = {0, 0, 0, 0, 0, 0, 0, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(mesh))};
  // Held to the end of the function, so the lookup and the update, draw or build that depends on
  // it happen under one lock.
  HostLock lock;
  if (Host::PrimCacheFind(key) != 0) {
    Host::PrimCacheUpdateMesh(key, params, r);
    Host::PrimCacheDrawBlock(key);
  } else {
    Host::PrimCacheBuildBlock(key, params, r, 584);
  }
}

void StagePartBlocksRelease(uint32_t listOffset, int count) {
  for (int k = 0; k < count; ++k) {
    const uint64_t key = Host::PrimCacheMakeKey(StagePartEntry(listOffset, k), 0);
    HostLock lock;
    Host::PrimCacheRelease(key);
  }
}

// Only the common fields are set here. The caller still has to give the particle its position,
// motion, scale and lifetime, and must handle null before touching it.
ParticleRecord* StageEmit(int handle) {
  ParticleRecord* r = ParticleAlloc();
  if (r == nullptr) return nullptr;
  r->anim.handle = PppManagerSpriteItem(handle);
  r->anim.playing = 1;
  r->anim.frameIndex = -1;
  r->anim.timer = 512;
  r->drag = 1.0f;
  r->delay = 0;
  return r;
}

void StageSetVec3(float out[3], float x, float y, float z) {
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

void StageStrikeFlash(RgbaFadeTaskRecord* rgba, const RgbaFadeRecord& fade, ValueFadeRecord* value,
                      ScreenShakeRecord* shake) {
  RgbaFadeTaskStart(rgba, fade);
  ValueFadeStart(value, 100, 0, 3, 100);
  ScreenShakeStartCurve(shake,
                        {{4.0f, 2.0f, 0.0f}, {4.0f, 2.0f, 0.0f}, 0.0208333f, 48, kShakeRandomX | kShakeRandomY, 0});
}

void StageZoomStart(ScreenZoom* z, int32_t delay, int32_t frames) {
  ScreenZoomTrackStart(z, 64, {0.0f, 0.05f, 0.0f}, delay, frames);
}

void StageMatTurnX(Mat4* m, float angle) {
  Mat4 r;
  Host::MatIdentity(&r);
  Host::MatRotateX(&r, &r, angle);
  Host::MatMultiply(m, m, &r);
}

void StageModelCarry(Vec4* position, Mat4* matrix, const float* angles, float* spin, float step) {
  Host::ActorGetBonePosition(Battle.casterObject, 17, nullptr, position);
  // Height falls as y grows, so subtracting raises the point.
  position->y -= 3.0f;
  position->w = 1.0f;
  Host::MatIdentity(matrix);
  Host::MatRotateZ(matrix, matrix, angles[2]);
  Host::MatRotateX(matrix, matrix, angles[0]);
  Host::MatRotateY(matrix, matrix, angles[1]);
  matrix->m[14] = -100.0f;
  *spin = WrapAngleOnce(*spin + step);
  StageMatTurnX(matrix, *spin);
  // The offset below has w 1, so a translation left in the matrix would be added to the turned
  // 40-unit vector.
  matrix->m[14] = 0.0f;
  const Vec4 ahead = {0.0f, 0.0f, -40.0f, 1.0f};
  Vec4 v;
  Host::VecTransform(&v, matrix, &ahead);
  position->x += v.x;
  position->y += v.y;
  position->z += v.z;
}

void StageModelScaled(Mat4* out, const Mat4& model, float scale, const Vec4& position) {
  Host::MatCopy(out, &model);
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) out->m[4 * row + col] *= scale;
  MatTranslationSet(out, position);
}

// From a data word of 0, dust comes on ticks 16, 32, 48, 64 and 80, then on 92, 94 and 96. The
// 96th call emits first and then frees the task.
void StagePartDustStep(TaskNode* node, void (*emit)()) {
  uint16_t tick = static_cast<uint16_t>(node->data & 0xffffu);
  uint16_t age = static_cast<uint16_t>(node->data >> 16);
  tick = static_cast<uint16_t>(tick + 1);
  const uint16_t mask = age < 90 ? 15 : 1;
  if ((tick & mask) == 0) emit();
  age = static_cast<uint16_t>(age + 1);
  node->data = tick | (static_cast<uint32_t>(age) << 16);
  if (age > 95) TaskFree(node);
}

bool StageModelThrowStep(Vec4* velocity, const Vec4& acceleration, Vec4* position, Mat4* matrix, float turn,
                         int32_t* countdown) {
  // Velocity changes before position, so the first frame already moves: from rest with an
  // acceleration of 1, the position reads 1, 3, 6.
  velocity->x += acceleration.x;
  velocity->y += acceleration.y;
  velocity->z += acceleration.z;
  position->x += velocity->x;
  position->y += velocity->y;
  position->z += velocity->z;
  StageMatTurnX(matrix, turn);
  *countdown -= 1;
  // The test is for exactly 0, so the countdown must start at 1 or more; from 0 it would step to
  // -1 and miss the end.
  return *countdown == 0;
}

void StagePartsFly(StageModelPart* parts, int count) {
  for (int k = 0; k < count; ++k) {
    StageModelPart& part = parts[k];
    part.velocity.x += part.acceleration.x;
    part.velocity.y += part.acceleration.y;
    part.velocity.z += part.acceleration.z;
    part.offset.x += part.velocity.x;
    part.offset.y += part.velocity.y;
    part.offset.z += part.velocity.z;
    // A single wrap corrects at most one full turn, so the spin per frame has to stay below that.
    part.angles.x = WrapAngleOnce(part.angles.x + part.spin.x);
    part.angles.y = WrapAngleOnce(part.angles.y + part.spin.y);
    part.angles.z = WrapAngleOnce(part.angles.z + part.spin.z);
  }
}

void StageShatterFlash(RgbaFadeTaskRecord (&flashes)[2], ScreenZoom* zoom) {
  RgbaFadeTaskStart(&flashes[0], RgbaFadeRecord{{0, 0, 0, 0}, {255, 255, 255, 128}, 29, 10, 10, 4, 0x48, {}});
  // The delay of 43 is the first fade's 29 + 10 + 4, so the white begins to clear just as its hold
  // runs out. Change these numbers together.
  RgbaFadeTaskStart(&flashes[1], RgbaFadeRecord{{255, 255, 255, 128}, {0, 0, 0, 0}, 43, 60, 60, 0, 0x48, {}});
  for (int i = 0; i < Battle.targetCount; ++i) Host::CharacterPlayHitReaction(BattleContextActorIndex(i), 6, 1);
  StageZoomStart(zoom, 0, 40);
}

namespace {

Vec4 StageTurned(float ax, float ay, float x) {
  Vec4 v = {x, 0.0f, 0.0f, 1.0f}, out;
  Mat4 m;
  Host::MatIdentity(&m);
  Host::MatRotateX(&m, &m, ax);
  Host::MatRotateY(&m, &m, ay);
  Host::VecTransform(&out, &m, &v);
  return out;
}

float StageRnd(float r) { return Host::RandomFloatScaled(r); }

void StageCasterBone(int32_t bone, Vec4* out) {
  Host::ActorGetBonePosition(Battle.casterObject, bone, nullptr, out);
  out->w = 1.0f;
}

}  // namespace

void StageFlightStart(StageFlight* f, const Vec4& s, float bend, const Vec4& e, int32_t program) {
  const Vec4 d = {e.x - s.x, e.y - s.y, e.z - s.z, 0.0f};
  const float pitch = FAtan2(d.y, FSqrt(d.x * d.x + d.z * d.z));
  const float yaw = DirectionFacing(d.x, d.z);
  // One vector bends both inner points, added to the first and subtracted from the second, so the
  // path swings to one side and then the other. With a bend of 0 the points lie on the line at its
  // thirds, and the flight is straight at even speed.
  const Vec4 w = StageTurned(pitch, yaw, bend);
  f->control[0] = Vec4{s.x, s.y, s.z, 1.0f};
  f->control[1] = Vec4{s.x + d.x / 3.0f + w.x, s.y + d.y / 3.0f + w.y, s.z + d.z / 3.0f + w.z, 1.0f};
  f->control[2] = Vec4{s.x + 2.0f * d.x / 3.0f - w.x, s.y + 2.0f * d.y / 3.0f - w.y, s.z + 2.0f * d.z / 3.0f - w.z,
                       1.0f};
  f->control[3] = Vec4{e.x, e.y, e.z, 1.0f};
  f->start = s;
  f->t = 0.0f;
  f->dt = 0.0333333f;
  f->countdown = 30;
  PppInstanceCreateWithCallback(&f->instance, 0.05f, program, 0, 0, nullptr);
  f->instance.translation = Vec4{s.x, s.y, s.z, 1.0f};
}

int StageFlightsStep(StageFlight* flights, int count, int sprite) {
  int ended = 0;
  for (int n = 0; n < count; ++n) {
    StageFlight& f = flights[n];
    f.t += f.dt;
    if (f.t > 1.0f) f.t = 1.0f;
    const float t = f.t, u = 1.0f - t;
    // The four weights sum to 1; at t = 0.5 they are 0.125, 0.375, 0.375 and 0.125.
    const float w0 = u * u * u, w1 = 3.0f * u * u * t, w2 = 3.0f * u * t * t, w3 = t * t * t;
    const Vec4* p = f.control;
    const Vec4 b = {w0 * p[0].x + w1 * p[1].x + w2 * p[2].x + w3 * p[3].x,
                    w0 * p[0].y + w1 * p[1].y + w2 * p[2].y + w3 * p[3].y,
                    w0 * p[0].z + w1 * p[1].z + w2 * p[2].z + w3 * p[3].z, 1.0f};
    f.instance.translation = b;
    // The countdown of 30 is used up by the first 30 calls. The 31st clamps t to 1, places the
    // instance on the end point and releases it.
    if (f.countdown > 0) {
      f.countdown -= 1;
    } else {
      // Nothing marks a flight as finished, and a further call would come here again. The caller
      // should therefore start the flights of one array together and stop stepping at the first
      // return of 1.
      PppInstanceDrop(&EffectPppManager, &f.instance);
      ended = 1;
    }
    for (int k = 0; k < 4; ++k) {
      ParticleRecord* r = StageEmit(sprite);
      // With the pool empty only this flight's remaining sparks are given up; the other flights
      // still move and count down.
      if (r == nullptr) break;
      r->position = Vec4{b.x + StageRnd(8.0f), b.y + StageRnd(8.0f), b.z + StageRnd(8.0f), 1.0f};
      StageSetVec3(r->velocity, StageRnd(1.0f), StageRnd(1.0f), StageRnd(1.0f));
      r->spin = StageRnd(kPi);
      StageSetVec3(r->acceleration, 0.0f, -0.1f, 0.0f);
      r->baseScale = (StageRnd(0.2f) + 1.0f) * 0.08f;
      r->scaleFactor = 0.0f;
      r->scaleFrames = 16;
      r->lifetime = 16;
    }
  }
  return ended;
}

// With a delay of 2 and a count of 3, two calls wait, the next two emit, and the fifth takes the
// count to 0 and frees the task. A count of N thus gives N - 1 emitting calls.
void StageFootDust(TaskNode* node, int sprite) {
  int32_t delay = static_cast<int16_t>(node->data & 0xffffu);
  int32_t frames = static_cast<int16_t>(node->data >> 16);
  if (delay > 0) {
    delay -= 1;
    node->data = (static_cast<uint32_t>(delay) & 0xffffu) | (static_cast<uint32_t>(frames) << 16);
    return;
  }
  frames -= 1;
  // Stored before any particle is requested, so the early return on an empty pool still uses up a
  // run.
  node->data = (static_cast<uint32_t>(delay) & 0xffffu) | (static_cast<uint32_t>(frames) << 16);
  if (frames <= 0) {
    TaskFree(node);
    return;
  }
  Vec4 bones[2];
  StageCasterBone(17, &bones[0]);
  StageCasterBone(55, &bones[1]);
  const float floor = Host::ActorGetHeightY(Battle.casterObject) - 2.0f;
  for (const Vec4& b : bones) {
    // A smaller y is higher, so this skips a foot that is lifted more than 2 units.
    if (b.y < floor) continue;
    ParticleRecord* r = StageEmit(sprite);
    if (r == nullptr) return;
    r->position = Vec4{b.x + StageRnd(1.0f), floor - 1.0f, b.z + StageRnd(1.0f), 1.0f};
    StageSetVec3(r->velocity, StageRnd(0.15f), StageRnd(0.04f) - 0.08f, StageRnd(0.15f));
    r->spin = StageRnd(kPi);
    StageSetVec3(r->acceleration, 0.0f, 0.0001f, 0.0f);
    r->baseScale = (StageRnd(0.2f) + 1.0f) * 0.35f;
    r->lifetime = 32;
    r->colorFrames = 32;
    r->colorTo[3] = 0;
  }
}


void StageRegionBox(float facing, const Vec4& base, Vec4 offset, uint32_t flags, bool negate, Vec4* a, Vec4* b) {
  Vec4 p = base;
  const float angles[2] = {0.0f, WrapAngleOnce(facing - 1.2217306f)};
  VecRotateAdd(angles, &p, &offset);
  const float a2 = WrapAngleOnce(facing - 1.7453293f);
  Mat4 m, mt;
  Host::MatIdentity(&m);
  Vec4 turn = {0.0f, a2, 0.0f, 0.0f};
  Host::MatRotateAngles(&m, &m, &turn);
  // The region works at a tenth of the scene's scale: a point at x = 50 is written as 5.
  m.m[12] = p.x * 0.1f;
  m.m[13] = p.y * 0.1f;
  m.m[14] = p.z * 0.1f;
  m.m[15] = 1.0f;
  Host::MatTranspose(&mt, &m);
  if (negate) {
    mt.m[12] = -mt.m[12];
    mt.m[14] = -mt.m[14];
  }
  *a = Vec4{-4.9f, 0.0f, -4.9f, 1.0f};
  *b = Vec4{4.8f, 0.0f, 4.8f, 1.0f};
  // Both corners are refilled just before this call, so whatever the host wrote back last time
  // does not carry over.
  Host::RegionBoxUpdate(1, &mt, a, b, flags);
}
