// The beam's classes in process: the mover's ring across its wrap, the hit
// test against a model's triangles, the ribbon, bolt and fan meshes, the
// particles at a tip that hits, the trail ring's push and the camera node
// in each of its modes.
#include <cmath>
#include <cstring>

#include "effects/spell_0150/spell0150.h"
#include "frame/host_table.h"
#include "tests/common/ego_fixture.h"

namespace {

using egotest::EgoSceneTest;

class BeamTest : public EgoSceneTest {};

TEST_F(BeamTest, RingReservesAcrossTheWrapAndSpansOldestFirst) {
  alignas(16) uint8_t store[8 * 16] = {};
  Spell0150Ring r = {};
  r.buffer = store;
  r.capacity = 8;
  r.elementSize = 16;
  r.writeIndex = 6;
  r.fillCount = 6;
  Spell0150ReserveRecord q = {&r, 4, 0, 0, nullptr, nullptr};
  Spell0150RingReserve(&q);
  EXPECT_EQ(q.first, store + 6 * 16);
  EXPECT_EQ(q.firstLength, 2);
  EXPECT_EQ(q.second, store);
  EXPECT_EQ(q.secondLength, 2);
  EXPECT_EQ(r.writeIndex, 2);
  EXPECT_EQ(r.fillCount, 8);
  EXPECT_EQ(r.oldestIndex, 0);  // the call that fills the ring leaves it
  // Full: the oldest follows the write index; the spans wrap.
  q.count = 1;
  Spell0150RingReserve(&q);
  EXPECT_EQ(r.writeIndex, 3);
  EXPECT_EQ(r.oldestIndex, 3);
  Spell0150SpanRecord s = {&r, 0, 0, nullptr, nullptr};
  Spell0150RingSpans(&s);
  EXPECT_EQ(s.first, store + 3 * 16);
  EXPECT_EQ(s.firstLength, 5);
  EXPECT_EQ(s.second, store);
  EXPECT_EQ(s.secondLength, 3);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(Spell0150Newest(&r)), store + 2 * 16);
  // More than the capacity reserves nothing.
  q.count = 9;
  Spell0150RingReserve(&q);
  EXPECT_EQ(q.firstLength, 0);
  EXPECT_EQ(r.writeIndex, 3);
  // A ring that has not wrapped: the newest is the last written.
  Spell0150Ring e = {};
  e.buffer = store;
  e.capacity = 8;
  e.elementSize = 16;
  q = {&e, 1, 0, 0, nullptr, nullptr};
  for (int i = 0; i < 3; ++i) Spell0150RingReserve(&q);
  s = {&e, 0, 0, nullptr, nullptr};
  Spell0150RingSpans(&s);
  EXPECT_EQ(s.firstLength, 3);
  EXPECT_EQ(s.secondLength, 0);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(Spell0150Newest(&e)), store + 2 * 16);
}

// A triangle about (0, 0) in the plane z = c, and one in the plane x = 0
// that a ray along z never meets.
host::DrawWorld::TrianglePart Facing(float c) {
  host::DrawWorld::TrianglePart p;
  p.vertices = {{-1, -1, c, 1}, {1, -1, c, 1}, {0, 1, c, 1}};
  p.triangles = {{0, 1, 2}};
  return p;
}
host::DrawWorld::TrianglePart Parallel(bool flipped) {
  host::DrawWorld::TrianglePart p;
  p.vertices = {{0, -1, -1, 1}, {0, 1, -1, 1}, {0, 0, 1, 1}};
  p.triangles = {flipped ? std::array<uint16_t, 3>{0, 2, 1} : std::array<uint16_t, 3>{0, 1, 2}};
  return p;
}
void Join(host::DrawWorld::TrianglePart& into, const host::DrawWorld::TrianglePart& more) {
  const uint16_t base = static_cast<uint16_t>(into.vertices.size());
  into.vertices.insert(into.vertices.end(), more.vertices.begin(), more.vertices.end());
  for (auto t : more.triangles) into.triangles.push_back({uint16_t(t[0] + base), uint16_t(t[1] + base), uint16_t(t[2] + base)});
}

struct HitCase {
  const char* name;
  std::vector<host::DrawWorld::TrianglePart> parts;
  Vec4 origin;
  int32_t lowest;
  int32_t found;
  Vec4 point;  // the hit point, when found
};

TEST_F(BeamTest, HitTestKeepsTheLowestOrHighestAlongTheRay) {
  // A ray from the origin along z: t = -z / 10 for a triangle at z.
  host::DrawWorld::TrianglePart three = Facing(-5.0f);  // t 0.5
  Join(three, Facing(-2.0f));                           // t 0.2
  Join(three, Facing(5.0f));                            // t -0.5
  host::DrawWorld::TrianglePart far = Facing(-20.0f);   // t 2.0, beyond both bounds' start
  // Two parts with one triangle each, apart only in their translation
  // (x 1000 in the test): a tie in t.
  host::DrawWorld::TrianglePart tie_a = Facing(-5.0f), tie_b = Facing(-5.0f);
  tie_a.matrix[12] = 0.001f;
  tie_b.matrix[12] = 0.002f;
  // A section of an unknown type ends the whole test.
  host::DrawWorld::TrianglePart stops = Facing(-2.0f);
  stops.unknown_section = true;
  host::DrawWorld::TrianglePart parallel = Parallel(false);
  Join(parallel, Parallel(true));
  const Vec4 o = {0, 0, 0, 1};
  const Vec4 off = {0.5f, 0, 0, 1};
  const std::vector<HitCase> cases = {
      {"lowest", {three}, o, 1, 1, {0, 0, 5, 1}},
      {"highest", {three}, o, 0, 1, {0, 0, -5, 1}},
      {"lowest bound", {far}, o, 1, 0, {}},
      {"highest bound", {Facing(20.0f)}, o, 0, 0, {}},
      {"tie lowest keeps the last", {tie_a, tie_b}, o, 1, 1, {2, 0, -5, 1}},
      {"tie highest keeps the first", {tie_a, tie_b}, o, 0, 1, {1, 0, -5, 1}},
      {"unknown section", {stops, Facing(5.0f)}, o, 1, 1, {0, 0, -2, 1}},
      {"parallel lowest", {parallel}, off, 1, 0, {}},
      {"parallel highest", {parallel}, off, 0, 0, {}},
      {"missed", {Facing(-5.0f)}, {3, 0, 0, 1}, 0, 0, {}},
  };
  for (const HitCase& c : cases) {
    host::World w;
    w.draw.triangle_model = c.parts;
    Bind(w);
    alignas(16) static uint8_t model[4096];
    std::memset(model, 0, sizeof model);
    Host::DrawRecordModel(model, Host::CharacterGetActor(1), 0, 0);
    const Vec4 d = {0, 0, 10, 0};
    Vec4 end = {9, 9, 9, 9};
    EXPECT_EQ(EgoLzrMvHitTest(model, &d, &c.origin, &end, c.lowest), c.found) << c.name;
    if (c.found) {
      EXPECT_NEAR(end.x, c.point.x, 1e-4) << c.name;
      EXPECT_NEAR(end.y, c.point.y, 1e-4) << c.name;
      EXPECT_NEAR(end.z, c.point.z, 1e-4) << c.name;
    } else {
      EXPECT_EQ(end.x, 9.0f) << c.name;
    }
    EXPECT_FALSE(std::isnan(end.x)) << c.name;
    // The scratch is given back.
    EXPECT_EQ(host().CallsTo("ScratchAlloc").size(), host().CallsTo("ScratchRelease").size()) << c.name;
  }
}

// A beam over a mover whose target is of a small kind (every point hits),
// drawn in the root frame.
class LzrTest : public EgoSceneTest {
 protected:
  void SetUp() override {
    EgoSceneTest::SetUp();
    EgoCasterHeight = -20.0f;
    EgoChrCreate(&target_, &SceneRoot, 1);
    EgoIVecInit(&angles_, &SceneRoot);
    angles_.value = EgoIVec4{0, 0, 0, 0};
    EgoVecInit(&origin_, &SceneRoot);
    origin_.value = Vec4{0, -20, 0, 1};
    EgoStdMatCreate(&tip_, &EgoRootMatrix, &origin_, &angles_, &EgoRootScale);
    EgoLzrMvInit({&mover_, &SceneRoot, reinterpret_cast<uint8_t*>(points_), 64, 16, &tip_, &tip_, &target_, nullptr});
    mover_.cls = &EgoLzrMvClass;
    spark_.mesh.blendCode = 0x48;
    spark_.mesh.flags = 1;
    EgoLzrInit({&beam_, &ScreenRoot, &EgoRootMatrix, &mover_, &tip_, frames_.bytes, &spark_.mesh, 0});
    beam_.cls = &EgoLzrClass;
    Spell0150ParticleHighWater = 0;
  }
  // A frame table of one frame that lasts long: the players draw it on every call.
  struct Frames {
    alignas(4) uint8_t bytes[64] = {};
    Frames() {
      const int16_t count = 1, image = 32, duration = 0x7fff;
      std::memcpy(bytes + 6, &count, 2);
      std::memcpy(bytes + 16, &image, 2);
      std::memcpy(bytes + 18, &duration, 2);
    }
  };
  struct Spark {
    alignas(16) PrimMesh mesh = {};
    uint8_t rest[64] = {};
  };
  EgoChr target_ = {};
  EgoIVec angles_ = {};
  EgoVec origin_ = {};
  EgoStdMat tip_ = {};
  EgoLzrMv mover_ = {};
  EgoLzr beam_ = {};
  alignas(16) Vec4 points_[64] = {};
  Frames frames_;
  Spark spark_;
};

TEST_F(LzrTest, ParticlesSpawnAtAHittingTipFadeAndStopAtAlphaZero) {
  Frame();
  // A small target: the point hits, one spawn of 1 to 4 particles at the tip.
  ASSERT_EQ(mover_.fillCount, 1);
  EXPECT_EQ(mover_.hit, 1);
  const uint8_t first = beam_.spawnCounter;
  EXPECT_GE(first, 1);
  EXPECT_LE(first, 4);
  EXPECT_EQ(beam_.velocities[0].w, 0.75f);  // drawn once: 1.0 x 0.75
  EXPECT_EQ(beam_.spawnCountdown, 1);
  EXPECT_EQ(Spell0150ParticleHighWater, first);
  // Every frame spawns again (the countdown falls to 0 each time).
  Frame();
  EXPECT_GT(beam_.spawnCounter, first);
  // A particle whose brightness gives an alpha byte of 0 is neither drawn
  // nor moved.
  beam_.velocities[0].w = 0.003f;
  const Vec4 stopped = beam_.positions[0];
  Frame();
  EXPECT_EQ(beam_.positions[0].x, stopped.x);
  EXPECT_EQ(beam_.positions[0].y, stopped.y);
  EXPECT_EQ(beam_.velocities[0].w, 0.003f);
  // One that is drawn moves, slows in y and dims.
  const Vec4 before_move = beam_.positions[1], velocity = beam_.velocities[1];
  Frame();
  EXPECT_EQ(beam_.positions[1].y, before_move.y + velocity.y);
  EXPECT_EQ(beam_.velocities[1].y, velocity.y * 0.85f);
  EXPECT_EQ(beam_.velocities[1].x, velocity.x);  // only y is damped in mode 0
  EXPECT_EQ(beam_.velocities[1].w, velocity.w * 0.75f);
  // The counter runs past 64 slots; at most 64 particles are drawn.
  while (beam_.spawnCounter < 200) Frame();
  EXPECT_EQ(Spell0150ParticleHighWater, 64u);
  // Paused: the countdown stands and no particle moves, but the spark and
  // the particles are still drawn.
  EgoPauseFlag = 1;
  const uint8_t counter = beam_.spawnCounter;
  const int8_t countdown = beam_.spawnCountdown;
  const uint16_t fill = mover_.fillCount;
  const float time = mover_.time;
  const size_t builds = host().CallsTo("PrimCacheBuildMesh").size() + host().CallsTo("PrimCacheUpdateMesh").size();
  const size_t sprites = host().CallsTo("PrimCacheUpdateSprite").size() + host().CallsTo("PrimCacheBuildSprite").size();
  Frame();
  EXPECT_EQ(beam_.spawnCountdown, countdown);
  EXPECT_EQ(beam_.spawnCounter, counter);  // the countdown is 1, not below
  EXPECT_EQ(mover_.fillCount, fill);
  EXPECT_EQ(mover_.time, time);
  EXPECT_GT(host().CallsTo("PrimCacheBuildMesh").size() + host().CallsTo("PrimCacheUpdateMesh").size(), builds);
  EXPECT_GT(host().CallsTo("PrimCacheUpdateSprite").size() + host().CallsTo("PrimCacheBuildSprite").size(), sprites);
  EgoPauseFlag = 0;
  // The 8-bit counter wraps after 255 spawns: then only the particles below
  // the counter are drawn.
  uint8_t last = beam_.spawnCounter;
  while (beam_.spawnCounter >= last) {
    last = beam_.spawnCounter;
    Frame();
  }
  int sprites_now = 0;
  for (const host::Event* e : host().CallsTo("PrimCacheUpdateSprite")) sprites_now += e->frame == host().frame() ? 1 : 0;
  for (const host::Event* e : host().CallsTo("PrimCacheBuildSprite")) sprites_now += e->frame == host().frame() ? 1 : 0;
  EXPECT_LT(beam_.spawnCounter, 4);
  EXPECT_LE(sprites_now, beam_.spawnCounter);
  // The release gives back the spark, the ribbon and every particle key used.
  const size_t before = host().CallsTo("PrimCacheRelease").size();
  EgoEvalContext c = {&beam_, 0, 0, {0, 0}};
  EgoLzrRelease(&c);
  EXPECT_EQ(host().CallsTo("PrimCacheRelease").size() - before, 2u + 64u);
  // The bolt and fan hooks are the host's to call and remove.
  beam_.alpha = 0.0f;
  EgoLzrBoltDraw(&beam_);
  EgoLzrFanDraw(&beam_);
  EXPECT_EQ(host().CallsTo("DrawHookRemove").size(), 2u);
}

TEST_F(LzrTest, RibbonJoinsOnlyFadingPointsAndWidensAsTheyFade) {
  // Four points along x; the first two fading, the third kept (w 1.0).
  const Vec4 p[4] = {{0, -20, 0, 0.5f}, {10, -20, 0, 0.98f}, {20, -20, 0, 1.0f}, {30, -20, 0, 0.9f}};
  for (const Vec4& v : p) {
    Spell0150ReserveRecord q = {&mover_, 1, 0, 0, nullptr, nullptr};
    Spell0150RingReserve(&q);
    std::memcpy(q.first, &v, 16);
  }
  beam_.intensity = 0.5f;
  EgoLzrRibbonDraw(&beam_, &mover_);
  const auto* m = reinterpret_cast<const PrimMesh*>(LzrRibbonMesh);
  EXPECT_EQ(m->vertexOffset, 0x28u);
  EXPECT_EQ(m->blendCode, 0x44);
  EXPECT_EQ(m->one, 1);
  const auto* v = reinterpret_cast<const Vec4*>(LzrRibbonMesh + 0x28);
  // Point 0 (w 0.5): 2 x (1 - w) = 1 unit to each side along -z / +z.
  EXPECT_FLOAT_EQ(v[0].y, -20.1f);
  EXPECT_FLOAT_EQ(v[1].z, -1.0f);
  EXPECT_FLOAT_EQ(v[2].z, 1.0f);
  EXPECT_EQ(v[1].w, 1.0f);
  // Point 2 (w 1.0) has no width.
  EXPECT_FLOAT_EQ(v[7].z, 0.0f);
  const auto* strip = reinterpret_cast<const PrimStripSection*>(LzrRibbonMesh + m->stripOffset);
  EXPECT_EQ(m->stripOffset, 0x28u + 16u * 3 * mover_.fillCount);
  // Quads only between points 0 and 1 (both at or below 0.98): two entries,
  // unless the build raised the counts to the capacity.
  const auto* e = reinterpret_cast<const PrimStripEntry*>(strip + 1);
  EXPECT_EQ(e[0].vertex[0], 0);
  EXPECT_EQ(e[0].vertex[1], 1);
  EXPECT_EQ(e[0].vertex[2], 3);
  EXPECT_EQ(e[0].vertex[3], 4);
  EXPECT_EQ(e[1].vertex[1], 2);
  EXPECT_EQ(e[1].vertex[3], 5);
  EXPECT_EQ(e[0].colour[0], 0x32000028u);  // intensity 0.5: alpha 50 over the core colour
  EXPECT_EQ(e[0].colour[1], 0x32u);
  const auto* end = reinterpret_cast<const uint8_t*>(e + 2);
  EXPECT_EQ(end[1], kPrimSectionEnd);
  // The first draw built the primitive with the capacity in both counts.
  EXPECT_EQ(strip->entryCount, kLzrRibbonCapacity);
  EXPECT_EQ(m->vertexCount, kLzrRibbonCapacity);
}

TEST_F(LzrTest, BoltAndFanMeshes) {
  const float c0[4] = {0.5f, 0.125f, 0.0f, 0.1875f}, c1[4] = {0.9375f, 0.5f, 0.5f, 1.0f}, c2[4] = {0, 0.125f, 0.5f, 0};
  Mat4 identity = egotest::Identity();
  EgoLzrBoltRecord r = {LzrBoltMesh, &identity, c1, c0, c2, 0.5f, 0, 0, 0, 0, 10, 0};
  EgoLzrBoltBuild(&r);
  const auto* m = reinterpret_cast<const PrimMesh*>(LzrBoltMesh);
  EXPECT_EQ(m->vertexCount, kLzrBoltVertices);
  EXPECT_EQ(m->stripOffset, 0x28u + 160u);
  EXPECT_EQ(m->blendCode, 0x48);
  const auto* v = reinterpret_cast<const Vec4*>(LzrBoltMesh + 0x28);
  // N = (0, 1, 0): s = (0.5, 0, 0), s5 = s x 2.5; the tip's section 10 further.
  const float xs[5] = {1.25f, 0.5f, 0.0f, -0.5f, -1.25f};
  for (int k = 0; k < 5; ++k) {
    EXPECT_FLOAT_EQ(v[k].x, xs[k]) << k;
    EXPECT_FLOAT_EQ(v[k].y, 0.0f) << k;
    EXPECT_FLOAT_EQ(v[k + 5].x, xs[k]) << k;
    EXPECT_FLOAT_EQ(v[k + 5].y, 10.0f) << k;
  }
  const auto* strip = reinterpret_cast<const PrimStripSection*>(LzrBoltMesh + m->stripOffset);
  ASSERT_EQ(strip->entryCount, kLzrBoltEntries);
  const auto* e = reinterpret_cast<const PrimStripEntry*>(strip + 1);
  const uint32_t p0 = PackColour(127, 31, 0, 47), p1 = PackColour(239, 127, 127, 255), p2 = PackColour(0, 31, 127, 0);
  const uint32_t want[4][2] = {{p2, p0}, {p0, p1}, {p1, p0}, {p0, p2}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(e[k].colour[0], want[k][0]) << k;
    EXPECT_EQ(e[k].colour[1], want[k][1]) << k;
    EXPECT_EQ(e[k].vertex[0], k);
    EXPECT_EQ(e[k].vertex[3], k + 6);
  }
  EXPECT_EQ(r.mesh, LzrBoltMesh + ((0x28 + 160 + 16 + 4 * 24 + 0x1f) & ~15));

  // The fan of a path of 20 more points shows the newest 16, newest first.
  Frame();  // the origin's frame current (the mover takes its first point)
  for (int i = 0; i < 20; ++i) {
    Spell0150ReserveRecord q = {&mover_, 1, 0, 0, nullptr, nullptr};
    Spell0150RingReserve(&q);
    const Vec4 p = {static_cast<float>(i), -20, 0, 0.5f};
    std::memcpy(q.first, &p, 16);
  }
  beam_.alpha = 0.5f;
  EgoLzrFanDraw(&beam_);
  const auto* f = reinterpret_cast<const PrimMesh*>(LzrFanMesh);
  EXPECT_EQ(f->stripOffset, 0x28u + 16u * kLzrFanVertices);
  const auto* fv = reinterpret_cast<const Vec4*>(LzrFanMesh + 0x28);
  EXPECT_FLOAT_EQ(fv[0].y, -20.0f);  // the origin
  EXPECT_FLOAT_EQ(fv[1].x, 19.0f);
  EXPECT_FLOAT_EQ(fv[16].x, 4.0f);
  EXPECT_EQ(fv[16].w, 1.0f);
  const auto* fs = reinterpret_cast<const PrimStripSection*>(LzrFanMesh + f->stripOffset);
  const auto* fe = reinterpret_cast<const PrimStripEntry*>(fs + 1);
  EXPECT_EQ(fe[0].colour[0], PackColour(0, 0, 255, 0));
  EXPECT_EQ(fe[0].colour[1], PackColour(0, 0, 255, 32));  // 64 / 16 x 16 x 0.5
  EXPECT_EQ(fe[14].colour[3], PackColour(0, 0, 255, 2));  // vertex 16: 4 x 1 x 0.5
  EXPECT_EQ(fe[14].vertex[3], 16);
  // A first draw builds with the capacity.
  EXPECT_EQ(f->vertexCount, kLzrFanVertices);
  EXPECT_EQ(fs->entryCount, kLzrFanEntries);
  // Fewer than two points: no fan.
  mover_.fillCount = 1;
  const size_t draws = host().CallsTo("PrimCacheDrawFlags").size() + host().CallsTo("PrimCacheBuildMesh").size();
  EgoLzrFanDraw(&beam_);
  EXPECT_EQ(host().CallsTo("PrimCacheDrawFlags").size() + host().CallsTo("PrimCacheBuildMesh").size(), draws);
}

TEST_F(BeamTest, RingStackPushesAfterItsWriteIndexAndWraps) {
  alignas(16) Vec4 store[4] = {};
  EgoRingStk r = {};
  r.buffer = reinterpret_cast<uint8_t*>(store);
  r.capacity = 4;
  r.elementSize = 16;
  r.flags = 2;
  for (int i = 1; i <= 6; ++i) {
    const Vec4 v = {static_cast<float>(i), 0, 0, 1};
    EgoRingStkPush(&r, &v);
    EXPECT_EQ(r.flags & 2, 0);
    if (i == 1) {
      EXPECT_EQ(store[1].x, 1.0f);  // the first push writes index 1
    }
    if (i == 4) {
      EXPECT_EQ(r.writeIndex, 0);
      EXPECT_EQ(r.oldestIndex, 0);
      EXPECT_EQ(r.count, 4);
      EXPECT_EQ(r.flags & 1, 0);
    }
  }
  EXPECT_EQ(r.writeIndex, 2);
  EXPECT_EQ(r.oldestIndex, 2);
  EXPECT_EQ(r.count, 4);
  EXPECT_EQ(r.flags & 1, 1);
  EXPECT_EQ(store[2].x, 6.0f);

  // The position ring pushes its input's value on every call, even a second
  // one in the same pass.
  alignas(16) Vec4 positions[4] = {};
  EgoVec input = {};
  EgoVecInit(&input, nullptr);
  input.value = Vec4{3, 4, 5, 1};
  EgoVecRingStk v = {};
  EgoNodeLink(&v, &SceneRoot);
  v.cls = &EgoVecRingStkClass;
  v.buffer = reinterpret_cast<uint8_t*>(positions);
  v.capacity = 4;
  v.elementSize = 16;
  v.input = &input;
  EgoEvalContext c = {&v, 0, NextStamp(), {0, 0}};
  EgoCallSlot(&v, 1, &c);
  EgoCallSlot(&v, 1, &c);
  EXPECT_EQ(v.count, 2);
  EXPECT_EQ(positions[2].y, 4.0f);
}

TEST_F(BeamTest, CameraSetsItsPointsInEachMode) {
  Frame();  // EgoRootMatrix current
  EgoRootInit(&CameraRoot, 1);
  EgoCamera cam = {};
  EgoCameraInit({&cam, &CameraRoot});
  cam.cls = &EgoCameraClass;
  ASSERT_EQ(cam.first, &cam.eyeFrame);  // the eye frame is the first child
  cam.framePosition.value = Vec4{1, 2, 3, 1};
  cam.eyeOffset.value = Vec4{0, 0, -10, 1};
  EgoVec aim = {};
  EgoVecInit(&aim, &SceneRoot);
  aim.value = Vec4{7, 8, 9, 1};
  cam.aimNode = &aim;
  cam.aimPoint = Vec4{4, 5, 6, 1};
  struct Mode {
    uint8_t mode;
    std::vector<float> point0, point1;
  };
  const Mode modes[] = {
      {0, {1, 2, 3, 1}, {1, 2, -7, 1}},   // both from the eye frame
      {1, {7, 8, 9, 1}, {1, 2, -7, 1}},   // the aim node; the eye as it was
      {3, {4, 5, 6, 1}, {1, 2, -7, 1}},   // the fixed aim point
  };
  for (const Mode& m : modes) {
    cam.mode = m.mode;
    const size_t before = host().CallsTo("CameraSetPoint").size();
    Pass(&cam);
    auto sets = host().CallsTo("CameraSetPoint");
    ASSERT_EQ(sets.size() - before, 2u) << int(m.mode);
    EXPECT_EQ(sets[before]->Int("point"), 0);
    EXPECT_EQ(sets[before]->Floats("position"), m.point0) << int(m.mode);
    EXPECT_EQ(sets[before + 1]->Int("point"), 1);
    EXPECT_EQ(sets[before + 1]->Floats("position"), m.point1) << int(m.mode);
  }
  // An unchanged pass sets nothing.
  const size_t before = host().CallsTo("CameraSetPoint").size();
  EgoEvalContext c = {&cam, 0, EgoFrameStamp, {0, 0}};
  EgoCameraEvaluate(&c);
  EXPECT_EQ(host().CallsTo("CameraSetPoint").size(), before);
}

}  // namespace
