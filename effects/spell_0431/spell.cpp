// Effect 0431: the caster plays three motions; a summoned model is shown at
// the caster and plays its own motion while a textured circle spins under
// it; the effect finds three triangles of the target's model that face the
// caster, places a marker on each (a small model drawn on the surface and
// turned with it as the target moves), starts a program at each marker with
// a staggered delay and reports the hit on all targets. A model with fewer
// than three suitable triangles gets its markers at random points around
// the target instead. 169 frames.
//
// The summoned model and the three marker models stand in the battle
// context behind the first target (positions 1 to 4, characters 32 to 35);
// the effect handles one real target, and with none it works on the caster.
#include <stdlib.h>

#include "effects/families/on_loaded/extra_start.h"
#include "effects/families/on_loaded/on_loaded.h"
#include "effects/spell_0431/surface.h"
#include "frame/fmath.h"
#include "frame/frame.h"
#include "frame/prim_formats.h"
#include "fxlib/actor_utils.h"
#include "fxlib/particle_pool.h"
#include "fxlib/script_writer.h"
#include "fxlib/sprites.h"
#include "fxlib/standard_frame.h"

namespace {

// The start is the effect's own because the two extra models must be loaded before the effect's
// data; Spell0431Start and Spell0431StartupWait see to that order.
constexpr OnLoadedForms kForms = {.member = 431, .start = OnLoadedStart::Own};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppAngMove, ppp::pppScale, ppp::pppColor,
                                        ppp::pppMatrixXYZ, ppp::pppDrawMatrix, ppp::pppDrawMdl);
constexpr uint16_t kLifetimes[] = {40, 40, 30};
ON_LOADED_RESOURCES(kPrograms, 3, kLifetimes, PackageCounts({{2, 13}, {3, 13}, {6, 2}, {9, 1}}));

constexpr int32_t kSummonedModel = 0x3019;
constexpr int32_t kMarkerModel = 0x301f;
constexpr int32_t kExtras[] = {kSummonedModel, kMarkerModel};
constexpr int32_t kFirstExtra = 32;
constexpr int kSummonedPosition = 1;
constexpr int kFirstMarkerPosition = 2;
constexpr int kMarkers = 3;
constexpr int32_t kCasterArg = 0xffff;
constexpr int32_t kStepAreaSize = 0x100000;
constexpr int32_t kSpriteBufferSize = 0x40000;
constexpr int kParticles = 512;

struct Spell0431Marker {
  float pitch, yaw;      // the caster-to-target direction, jittered
  float spin;
  float pitchI, yawI;    // the surface normal's direction when placed
  float zero;
  // The bone and corner pointers lead into the target's mesh, or into W's fallback arrays, and not
  // to copies, so positions can be worked out anew with each frame's matrix.
  const Mat4* bone;      // the matrix the triangle's vertices belong to
  const Vec4* a;
  const Vec4* b;
  const Vec4* c;
};

struct Spell0431WorkArea {
  PppInstance instances[5];  // 0 caster, 1 caster's bone, 2 to 4 the markers
  Mat4 modelMatrix;
  Mat4 fallbackMatrices[kMarkers];
  Vec4 casterPosition;
  Vec4 fallbackPoints[kMarkers][3];
  SoundCueList cues;
  TaskNode* circleTask;
  TaskNode* markerTask;
  Spell0431Marker markers[kMarkers];
  float facing;
  float circleAngle;
  int32_t markerHold;
  int32_t markerFade;
  int32_t done;
};

constexpr CommandItem kCasterList[] = {
    {184, kCmdWaitMotion}, {186, kCmdWaitMotion}, {187, kCmdWaitMotion}, {kCmdNoMotion, kCmdEndState0}};
constexpr CommandItem kModelList[] = {{176, kCmdWaitMotion}, {kCmdNoMotion, kCmdEndState0}};
constexpr SoundCueItem kMarkerCues[] = {{kCuePlayTracked, 1, 0, 256}, {kCueEnd, 0, 0, 0}};

constinit OnLoadedWork<kPppWorkSize, kStepAreaSize> Work = {};
alignas(16) constinit uint8_t SpriteBuffer[kSpriteBufferSize] = {};
alignas(16) constinit uint8_t TargetCapture[327680] = {};
alignas(16) constinit uint8_t SummonedCapture[65536] = {};
alignas(16) constinit uint8_t MarkerCapture[65536] = {};
constinit ParticleRecord Particles[kParticles] = {};
constinit Spell0431WorkArea W = {};
constinit CommandListState CasterState = {};
constinit CommandListState ModelState = {};
alignas(16) constinit uint32_t StatePacket[24] = {};

void* Caster() { return Battle.casterObject; }
// The count is tested first, so position 0 isn't looked up in an empty list; a null object falls
// back to the caster too.
void* Target() {
  void* t = Battle.targetCount > 0 ? BattleContextActorObject(0) : nullptr;
  return t != nullptr ? t : Caster();
}
void* Summoned() { return BattleContextActorObject(kSummonedPosition); }
void* MarkerModel() { return BattleContextActorObject(kFirstMarkerPosition); }

void TargetMatrix(Mat4* out) { *out = *static_cast<const Mat4*>(Host::ActorGetMatrix(Target(), out)); }

// ---------------------------------------------------------------------------
// Captures.

void Capture(void* object, uint8_t* buffer) {
  // The draw settings are changed for the recording alone and put back to -1 after it, so later
  // drawing of the model doesn't keep them.
  Host::ModelDrawParamA(object, -1, 15360);
  Host::ModelDrawParamB(object, -1, 12000);
  Host::DrawRecordModel(buffer, object, 1, 0);
  Host::ModelDrawParamA(object, -1, -1);
  Host::ModelDrawParamB(object, -1, -1);
}

void Spell0431CaptureModels() {
  Capture(Summoned(), SummonedCapture);
  Host::ModelSetLighting(Summoned(), 1);
  Capture(MarkerModel(), MarkerCapture);
}

void Spell0431CaptureTarget() { Capture(Target(), TargetCapture); }

// ---------------------------------------------------------------------------
// Markers.

int32_t Spell0431SearchTriangles(SurfaceTriangle* list, const Mat4* t, const Vec4* p) {
  // The capture is renewed just before the search. The transformed vertices go to the start of the
  // draw buffer, below the triangle list in the same buffer.
  Spell0431CaptureTarget();
  Vec4* vertices = static_cast<Vec4*>(Host::DrawHandleGet());
  Vec4 min, max;
  const int32_t total = ModelBounds(TargetCapture, t, vertices, &min, &max);
  if (total <= 2) return total;
  struct Pass {
    float reach;
    int band, window, facing;
  };
  // Passes run from strict to loose, giving up one condition at a time: the height band, the angle
  // window, the short reach, then the facing test. Each pass refills the list from its start, so
  // finds don't add up: 2 in the first pass and 5 in the second return 5.
  constexpr Pass kPasses[] = {{10.0f, 1, 1, 1}, {10.0f, 0, 1, 1}, {10.0f, 0, 0, 1}, {1000.0f, 0, 0, 1},
                              {1000.0f, 0, 0, 0}};
  int32_t n = 0;
  for (const Pass& s : kPasses) {
    n = Spell0431FindTriangles(list, SurfaceListRoom(), TargetCapture, p, &min, &max, vertices, s.reach, s.band,
                               s.window, s.facing);
    if (n >= 3) return n;
  }
  return n;
}

Vec4 Centroid(const Vec4& a, const Vec4& b, const Vec4& c) {
  return Vec4{(a.x + b.x + c.x) / 3.0f, (a.y + b.y + c.y) / 3.0f, (a.z + b.z + c.z) / 3.0f, a.w};
}

// The marker's vertices moved by T times its scaled bone matrix.
void MarkerVertices(const Spell0431Marker& m, const Mat4* t, Vec4 w[3]) {
  Mat4 k, mm;
  SurfaceBoneScaled(m.bone, &k);
  Host::MatMultiply(&mm, t, &k);
  Host::VecTransform(&w[0], &mm, m.a);
  Host::VecTransform(&w[1], &mm, m.b);
  Host::VecTransform(&w[2], &mm, m.c);
}

void Jitter(Spell0431Marker& m, float pitch, float yaw) {
  m.pitch = pitch + Host::RandomFloatScaled(0.0942478f);
  m.yaw = yaw + Host::RandomFloatScaled(0.0942478f);
  m.spin = Host::RandomFloatScaled(kPi);
  m.zero = 0.0f;
}

// A marker on each of three of the n triangles found, the i-th drawn from
// the i-th third of the list and none taken twice; c is the caster's point
// the markers' normal angles are taken from.
void PlaceOnTriangles(const SurfaceTriangle* list, int32_t n, const Vec4& c, float pitch, float yaw) {
  // The list holds pointers and no transformed coordinates, so the turned frame of the search
  // plays no part here: the corners are computed again with the target's unturned matrix.
  Mat4 t;
  TargetMatrix(&t);
  // n must be at least 3, or k is 0 and the modulo below divides by zero. With n = 8, k is 2 and
  // the draws come from entries 0 to 1, 2 to 3 and 4 to 5. The thirds don't overlap, so the
  // markers land on different triangles.
  const int32_t k = n / 3;
  bool taken_any[3] = {false, false, false};
  int32_t taken[3] = {-1, -1, -1};
  auto is_taken = [&](int32_t j) {
    for (int q = 0; q < kMarkers; ++q)
      if (taken_any[q] && taken[q] == j) return true;
    return false;
  };
  for (int i = 0; i < kMarkers; ++i) {
    int32_t j = 0;
    for (int draw = 0; draw < 10; ++draw) {
      j = rand() % k + i * k;
      if (!is_taken(j)) break;
    }
    while (is_taken(j)) j = j + 1 < n ? j + 1 : 0;
    Spell0431Marker& m = W.markers[i];
    Jitter(m, pitch, yaw);
    const SurfaceTriangle& e = list[j];
    m.bone = e.bone;
    m.a = e.vertices + e.entry[0];
    m.b = e.vertices + e.entry[1];
    m.c = e.vertices + e.entry[2];
    Vec4 w[3];
    MarkerVertices(m, &t, w);
    Vec4 normal;
    SurfaceNormal(w[0], w[1], w[2], &normal);
    const Vec4 ev = {normal.x - c.x, normal.y - c.y, normal.z - c.z, 0.0f};
    SurfaceAngles(ev, &m.pitchI, &m.yawI);
    // The actor itself is hidden; what is seen of a marker is the replay of MarkerCapture in
    // Spell0431MarkerTask.
    Host::ActorSetHidden(BattleContextActorObject(kFirstMarkerPosition + i), 1);
    taken_any[i] = true;
    taken[i] = j;
  }
}

// Without three triangles: each marker at a random offset from the target's
// point 17 (5000 along x, a random amount along y and z, turned by the
// caster-to-target angles), on an identity matrix of its own.
void PlaceAroundTarget(float pitch, float yaw) {
  Vec4 q;
  Host::ActorGetPointPosition(Target(), 17, &q);
  q.w = 1.0f;
  for (int i = 0; i < kMarkers; ++i) {
    Spell0431Marker& m = W.markers[i];
    Host::MatIdentity(&W.fallbackMatrices[i]);
    Vec4 off = {5000.0f, Host::RandomFloatScaled(4000.0f), Host::RandomFloatScaled(4000.0f), 1.0f};
    Mat4 turn;
    Host::MatIdentity(&turn);
    Host::MatRotateX(&turn, &turn, pitch);
    Host::MatRotateY(&turn, &turn, yaw);
    Vec4 turned;
    Host::VecTransform(&turned, &turn, &off);
    Vec4 pt;
    Host::VecAdd(&pt, &q, &turned);
    pt.w = 1.0f;
    // All three corners get the same point, so their centroid is that point and the code for real
    // triangles works unchanged.
    for (Vec4& v : W.fallbackPoints[i]) v = pt;
    Jitter(m, pitch, yaw);
    // These are the angles of a zero vector: pitch 0, and 3 pi / 2 wrapped to -pi / 2. Three equal
    // corners have a zero cross product, so if the host normalises that to zero, the marker task
    // finds no turn to apply.
    m.pitchI = 0.0f;
    m.yawI = -kHalfPi;
    m.bone = &W.fallbackMatrices[i];
    m.a = &W.fallbackPoints[i][0];
    m.b = &W.fallbackPoints[i][1];
    m.c = &W.fallbackPoints[i][2];
    Host::ActorSetHidden(BattleContextActorObject(kFirstMarkerPosition + i), 1);
  }
}

// The markers: the direction from the caster's point 6 to the target's
// point 16, the target's triangles searched in its frame turned to face the
// caster, and the markers placed on three of them or around the target.
void Spell0431PlaceMarkers() {
  auto* list = reinterpret_cast<SurfaceTriangle*>(static_cast<uint8_t*>(Host::DrawHandleGet()) + kSurfaceListOffset);
  Mat4 t;
  TargetMatrix(&t);
  Vec4 c, point6, tp;
  ActorPlace(Caster(), &c);
  Host::ActorGetPointPosition(Caster(), 6, &point6);
  c.y = point6.y;
  Host::ActorGetPointPosition(Target(), 16, &tp);
  const Vec4 d = {tp.x - c.x, tp.y - c.y, tp.z - c.z, 0.0f};
  float pitch, yaw;
  SurfaceAngles(d, &pitch, &yaw);

  Mat4 r;
  Host::MatIdentity(&r);
  // The turn brings the caster-to-target direction, whatever its yaw, onto one fixed heading. A
  // surface facing back to the caster then has a yaw near 0, which the fixed angle limits in
  // Spell0431FindTriangles rely on.
  Host::MatRotateY(&r, &r, WrapAngleOnce(kPi - yaw));
  Host::MatMultiply(&t, &r, &t);
  Vec4 at;
  ActorPlace(Target(), &at);
  const Vec4 rel = {tp.x - at.x, tp.y - at.y, tp.z - at.z, 0.0f};
  Vec4 p;
  Host::VecTransform(&p, &r, &rel);

  const int32_t n = Spell0431SearchTriangles(list, &t, &p);
  if (n >= 3)
    PlaceOnTriangles(list, n, c, pitch, yaw);
  else
    PlaceAroundTarget(pitch, yaw);
}

void Spell0431MarkerFollow(PppInstance* p) {
  const Spell0431Marker& m = W.markers[p->userWord];
  Mat4 t, k, mm;
  TargetMatrix(&t);
  SurfaceBoneScaled(m.bone, &k);
  Host::MatMultiply(&mm, &t, &k);
  const Vec4 g = Centroid(*m.a, *m.b, *m.c);
  Vec4 at;
  Host::VecTransform(&at, &mm, &g);
  at.w = 1.0f;
  p->translation = at;
  Host::ResourceItemInstall(7, 1, Host::ResourceGetItem(&Package, 9, 0));
  // Clearing the callback makes this a single step: the program is placed where the marker is now,
  // while the drawn marker goes on following the target.
  p->updateCallback = nullptr;
}

void Spell0431DrawMarker(const Mat4* r) {
  Mat4 view, proj, vr, lights, screen;
  Host::CameraGetViewMatrix(&view);
  Host::MatMultiply(&vr, &view, r);
  LightVectorDouble(&lights);
  Host::MatCopy(&screen, static_cast<const Mat4*>(Host::ScreenMatrixGet()));
  ModelReplayRecord rec{};
  rec.tag = kModelReplayTag;
  rec.drawHandle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(Host::DrawHandleGet()));
  rec.mode = kModelReplayMode;
  rec.colour[0] = rec.colour[1] = rec.colour[2] = 0x80;
  // Alpha follows the fade counter: 20 gives 128, 10 gives 64, 0 gives 0. The 20 must match the
  // start value in Spell0431StartMarkerPrograms; a start of 40 would give 256, which the cast
  // turns into 0.
  rec.colour[3] = static_cast<uint8_t>(W.markerFade * 128 / 20);
  // Despite its name this field gets the view matrix times the model matrix; the projection goes
  // to the submit call separately. The record points at locals, so it can't be kept after the
  // return.
  rec.projection = &vr;
  rec.lights = &lights;
  rec.screen = &screen;
  rec.model = r;
  rec.flags = kModelReplayFlags;
  Host::CameraGetProjectionMatrix(&proj);
  Host::DrawRecordSubmit(MarkerCapture, &rec, r, &view, &proj);
}

void Spell0431MarkerTask(TaskNode*) {
  // The fade waits until the hold has run out. From 40 and 20, the 40th call still draws at full
  // alpha and the 60th at 0, which fits the script's wait of 60.
  if (W.markerHold > 0)
    W.markerHold -= 1;
  else if (W.markerFade > 0)
    W.markerFade -= 1;
  Mat4 t;
  TargetMatrix(&t);
  void* model = MarkerModel();
  Host::ModelDrawParamA(model, -1, 15360);
  Host::ModelDrawParamB(model, -1, 12000);
  Host::ModelDrawParamC(model, -1);
  Host::ModelDrawParamD(model, -1);
  for (const Spell0431Marker& m : W.markers) {
    Mat4 q, r;
    Host::MatIdentity(&q);
    Host::MatRotateY(&q, &q, m.spin);
    Host::MatRotateX(&q, &q, -kHalfPi);
    Host::MatIdentity(&r);
    Host::MatRotateX(&r, &r, m.pitch);
    Host::MatRotateY(&r, &r, m.yaw);
    Host::MatMultiply(&r, &r, &q);
    Vec4 w[3];
    MarkerVertices(m, &t, w);
    Vec4 n;
    SurfaceNormal(w[0], w[1], w[2], &n);
    float pitch_n, yaw_n;
    SurfaceAngles(n, &pitch_n, &yaw_n);
    // The marker is shifted 6 units along its own turned y axis. This has to come while r has no
    // translation, so that the transform yields the turned offset alone.
    const Vec4 down = {0.0f, -6.0f, 0.0f, 1.0f};
    Vec4 moved;
    Host::VecTransform(&moved, &r, &down);
    r.m[12] += moved.x;
    r.m[13] += moved.y;
    r.m[14] += moved.z;
    Mat4 d;
    Host::MatIdentity(&d);
    Host::MatRotateX(&d, &d, WrapAngleOnce(pitch_n - m.pitchI));
    Host::MatRotateY(&d, &d, WrapAngleOnce(yaw_n - m.yawI));
    // d turns the marker and its offset while both are still about the origin. The centroid is
    // added afterwards; added earlier, it would be swung around the origin as well.
    Host::MatMultiply(&r, &d, &r);
    const Vec4 g = Centroid(w[0], w[1], w[2]);
    r.m[12] += g.x;
    r.m[13] += g.y;
    r.m[14] += g.z;
    // Only the first 12 elements shrink. The translation in 12 to 14 stays, so the scale changes
    // the marker's size and not its place.
    for (int i = 0; i < 12; ++i) r.m[i] *= 0.002f;
    Spell0431DrawMarker(&r);
  }
  // The model's draw settings given back, as after every capture.
  Host::ModelDrawParamA(model, -1, -1);
  Host::ModelDrawParamB(model, -1, -1);
}

// ---------------------------------------------------------------------------
// The circle.

void Spell0431SpriteStateBegin() {
  const uint32_t rows[24] = {0x70000005, 0, 0, 0, 0, 0, 14, 0, 0, 0, 0x47, 0,
                             0x21, 0, 0x14, 0, 0, 0, 0x4e, 0, 0, 0, 8, 0};
  for (int i = 0; i < 24; ++i) StatePacket[i] = rows[i];
  Host::DrawFlush(0, 0);
}

uint32_t SurfaceWord(uint32_t offset) {
  uint32_t v;
  __builtin_memcpy(&v, ScreenSurfaceRecord + offset, 4);
  return v;
}

void Spell0431SpriteStateEnd() {
  // The entries tagged 0x47 and 0x4e, set to 0 by Spell0431SpriteStateBegin, take their words from
  // the screen's surface record here, so the two calls have to enclose the circle's draw.
  const uint32_t rows[16] = {0x70000003, 0, 0, 0, 0, 0, 14, 0, SurfaceWord(0x58), SurfaceWord(0x5c), 0x47, 0,
                             SurfaceWord(0x28), SurfaceWord(0x2c), 0x4e, 0};
  for (int i = 0; i < 16; ++i) StatePacket[i] = rows[i];
  Host::DrawFlush(0, 0);
}

void Spell0431DrawCircle(void* model, const Mat4* m, uint32_t w0, uint32_t w1) {
  HostLock lock;
  uint32_t page[8] = {};
  // The height exponent spans both words: its low two bits are the top two of w0, its high two the
  // lowest of w1. With w0 = 0x40000000 and w1 = 2 it is 1 | 8 = 9, a height of 512.
  const uint32_t height_bits = ((w0 >> 30) | (w1 << 2)) & 15;
  if (Host::TexturePageResolve(static_cast<int32_t>(w0 & 0x3fff), static_cast<int32_t>((w0 >> 20) & 0x3f), 0, 0,
                               1 << ((w0 >> 26) & 15), 1 << height_bits, page) == 0)
    return;
  uint32_t word;
  __builtin_memcpy(&word, static_cast<const uint8_t*>(model) + 0x830, 4);
  const float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  Host::DrawSpriteEx(static_cast<int32_t>(word), page, m, 0.0f, 0.0f, 0.0f, 0.0f, colour, Host::PrimBlendBits(0x48));
}

void Spell0431CircleTask(TaskNode*) {
  Spell0431SpriteStateBegin();
  const uint32_t* item = static_cast<const uint32_t*>(Host::ResourceGetItem(&Package, 2, 5));
  uint32_t w0 = item != nullptr ? item[0] : 0, w1 = item != nullptr ? item[1] : 0;
  // Only the low 14 bits are replaced; the size bits that Spell0431DrawCircle reads higher up stay
  // as the item has them.
  w0 = (w0 & ~0x3fffu) | 0x3521u;
  // 0.0628319 is 2 pi / 100, so a full turn takes 100 calls, and wrapping once per step is enough.
  W.circleAngle = WrapAngleOnce(W.circleAngle + 0.0628319f);
  const float facing = InstanceFacing(Caster());
  Mat4 m;
  Host::MatIdentity(&m);
  Host::MatRotateY(&m, &m, WrapAngleOnce(facing + kThreeHalfPi + W.circleAngle));
  Spell0431DrawCircle(Summoned(), &m, w0, w1);
  Spell0431SpriteStateEnd();
}

// ---------------------------------------------------------------------------
// Script natives.

int Spell0431SummonModels(ScriptContext*) {
  // Position 0 is left alone because it holds the real target; positions 1 to 4 are overwritten.
  // For k = 2, position 3 names character 34, a marker model.
  for (int k = 0; k < 1 + kMarkers; ++k) {
    const int32_t id = k == 0 ? kSummonedModel : kMarkerModel;
    void* object = Host::ObjectCreate(id);
    Host::ExtraResourceBindPart(id, 1);
    Battle.targetIndices[kSummonedPosition + k] = static_cast<uint8_t>(kFirstExtra + k);
    Battle.actorObjects[kFirstExtra + k] = object;
    Host::ActorSetHostDriven(object, 0);
  }
  // The list has to be complete before the calls below, because Summoned() and MarkerModel() look
  // their objects up by position.
  Battle.targetCount = 1 + 1 + kMarkers;
  Host::ActorGetMatrix(Summoned(), &W.modelMatrix);
  Host::ActorAttachMatrix(Summoned(), &W.modelMatrix);
  // The attached matrix lives in W and not on the stack. It is filled with the caster's matrix
  // last, which puts the summoned model at the caster.
  Host::ActorGetMatrix(Caster(), &W.modelMatrix);
  Spell0431CaptureModels();
  Spell0431PlaceMarkers();
  Host::ActorSetHidden(Summoned(), 1);
  W.circleAngle = 0.0f;
  W.circleTask = TaskStart(&Spell0431CircleTask, 0, 0);
  return 0;
}

int Spell0431StartCasterPrograms(ScriptContext*) {
  PppInstance* b = PppInstanceCreate(&W.instances[1], 0.01f, 1, 0);
  b->angles.y = W.facing;
  const Vec4 off = {-30.0f, 0.0f, 0.0f, 1.0f};
  Vec4 at;
  Host::ActorGetBonePosition(Caster(), 115, &off, &at);
  at.w = 1.0f;
  b->translation = at;
  PppInstance* a = PppInstanceCreate(&W.instances[0], 0.05f, 0, 0);
  a->angles.y = WrapAngleOnce(W.facing - kHalfPi);
  a->translation = Vec4{W.casterPosition.x, W.casterPosition.y - 20.0f, W.casterPosition.z, 1.0f};
  a->offset.x = -20.0f;
  return 0;
}

int Spell0431StartMarkerPrograms(ScriptContext*) {
  if (W.circleTask != nullptr) TaskFree(W.circleTask);
  W.circleTask = nullptr;
  Host::ActorSetHidden(Summoned(), 1);
  int32_t delay = 0;
  for (int i = 0; i < kMarkers; ++i) {
    // The first marker starts without delay, the others with 0 to 4, drawn separately, so two may
    // still coincide.
    if (i > 0) delay = rand() % 5;
    // The scale lies between 0.008 and 0.013. The position is left to Spell0431MarkerFollow, which
    // reads the target's matrix when it runs.
    PppInstance* p = PppInstanceCreate(&W.instances[2 + i], (Host::RandomFloatUpTo(0.5f) + 0.8f) * 0.01f, 2, delay);
    p->angles.y = W.facing;
    p->offset.z = 5.0f;
    p->updateCallback = &Spell0431MarkerFollow;
    p->userWord = i;
    // One cue list serves the group, so the sound isn't started once per marker.
    if (i == 0) InstanceCues(p, &W.cues, kMarkerCues);
  }
  Host::BattleHit(Battle.caster, -5, 0);
  W.markerHold = 40;
  W.markerFade = 20;
  W.markerTask = TaskStart(&Spell0431MarkerTask, 0, 0);
  return 0;
}

int Spell0431StopMarkers(ScriptContext*) {
  if (W.markerTask != nullptr) TaskFree(W.markerTask);
  W.markerTask = nullptr;
  return 0;
}

// The waits add up to 40 + 20 + 41 + 3 + 60 + 5 = 169 frames. The models are created at 40, the
// cue follows at 60, the caster's programs at 101 and the markers at 104; the marker task is
// stopped at 164.
SCRIPT(Spell0431Script,
       script::CommandListActor(kCasterArg, &CasterState, kCasterList), script::Wait(40),
       script::SoundPlay(0, &Package, script::Halves(64, 256)), script::Native(&Spell0431SummonModels),
       script::ActorModelFlag(kSummonedPosition, 0),
       script::CommandListCaster(kSummonedPosition, &ModelState, kModelList), script::Wait(20),
       script::Cue(0, &Package, 0), script::Wait(41),
       script::Native(&Spell0431StartCasterPrograms), script::Wait(3),
       script::Native(&Spell0431StartMarkerPrograms), script::Wait(60),
       script::Native(&Spell0431StopMarkers), script::Wait(5),
       script::End());

// ---------------------------------------------------------------------------
// Frame.

void Spell0431Restore() {
  // Counting starts at 1 so that the real target at position 0 is left out. The actors are
  // restored before their models' resources are released.
  for (int k = 1; k <= 1 + kMarkers; ++k) Host::ActorRestore(BattleContextActorObject(k));
  Host::ExtraResourceReleasePart(kSummonedModel, 1);
  Host::ExtraResourceRelease(kSummonedModel, 0);
  Host::ExtraResourceReleasePart(kMarkerModel, 1);
  Host::ExtraResourceRelease(kMarkerModel, 0);
  ParticlePoolRestoreModels();
}

void Spell0431TimelineTask(TaskNode* node) {
  SpriteDrawParamsReset(node);
  const int script = ScriptVmRunGlobal();
  const int list = CommandListStep(&CasterState);
  // The model's list is stepped but its result isn't awaited: the end depends on the script and
  // the caster's list alone.
  CommandListStep(&ModelState);
  if (script == 1 && list == 1) {
    W.done = 1;
    Spell0431Restore();
    TaskFree(node);
  }
}

void Spell0431EndWatchTask(TaskNode*) { StandardEndWatchFor(W.done); }

void Spell0431SceneSetup() {
  ActorPlace(Caster(), &W.casterPosition);
  W.facing = InstanceFacing(Caster());
  W.circleTask = nullptr;
  W.markerTask = nullptr;
  W.done = 0;
  // The lists count as ended until the script starts them. The timeline steps both from its first
  // run, though the model's list begins only after the wait of 40.
  CasterState.ended = 1;
  ModelState.ended = 1;
}

void Spell0431OnLoaded() {
  EffectSpriteWorkBuffer = SpriteBuffer;
  OnLoadedBindPrograms(Work);
  Spell0431SceneSetup();
  ScriptStart(&GlobalScript, Spell0431Script.First());
  Host::SceneFlagsSet(4);
  TaskStart(&Spell0431TimelineTask, 0, 1);
  ParticlePoolInit(Particles, kParticles);
  TaskStart(&Spell0431EndWatchTask, 0, 2);
}

int Spell0431ExtrasLoaded() {
  for (int32_t id : kExtras)
    if (Host::ExtraResourceIsLoading(id) != 0 || Host::ExtraResourceIsLoadingPart(id, 1) != 0) return 0;
  return 1;
}

// The 2 is the length of kExtras and has to change with it.
int Spell0431Start(EffectHandle handle) { return StartWithExtras(handle, kExtras, 2); }

int Spell0431StartupWait();

}  // namespace

ON_LOADED_EFFECT_OWN_FRAME(kForms, Work, Spell0431OnLoaded, &Spell0431Start, &Spell0431StartupWait);

namespace {

int Spell0431StartupWait() {
  // The steps are taken over repeated calls: the extras first, then one load request guarded by
  // LoadRequested, then Spell0431OnLoaded and the switch to the frame routines. The result is 0 on
  // every path, so progress shows in those variables.
  if (Host::ResourceGroupBusy(1) != 0 || Spell0431ExtrasLoaded() != 1) return 0;
  if (LoadRequested == 0) {
    Host::EffectLoadRequest(CurrentEffectHandle, 0);
    LoadRequested = 1;
  }
  if (Host::EffectLoadState(CurrentEffectHandle) >= 1) {
    Spell0431OnLoaded();
    EffectOverlay.CalcRoutine = &PhaseCalc;
    EffectOverlay.DrawRoutine = &PhaseDraw;
  }
  return 0;
}

}  // namespace
