// The primitive cache: keys, presence, the lock int, owner streams, the end
// check, draw handles and the screen projection.
#include <cstddef>
#include <cstring>
#include <set>

#include "frame/prim_formats.h"
#include "host/host.h"
#include "model_fixture.h"

namespace {

using hm::Call;
using namespace hostdef;

uint64_t Key(const void* owner, int32_t id) { return Call<uint64_t>(PrimCacheMakeKey, owner, id); }
int Find(uint64_t key) { return Call<int>(PrimCacheFind, key); }

// The lock int at 1, as the plug-ins hold it around cache calls.
struct Locked {
  explicit Locked(host::HostCore& h) : lock(h.data().lock_flag), saved(lock) { lock = 1; }
  ~Locked() { lock = saved; }
  int32_t& lock;
  int32_t saved;
};

TEST(PrimCache, KeysNameOwnersByWhatTheyAreAndIds) {
  host::HostCore h;
  void* work = Call<void*>(WorkAreaAlloc, 256, 16);
  static uint8_t plugin_record[2][64];
  const void* small = reinterpret_cast<const void*>(uintptr_t{0x203});
  struct Case {
    const void* owner;
    int32_t id;
    const char* name;
  };
  const Case cases[] = {
      {.owner = work, .id = 0, .name = "work:0/0"},
      {.owner = static_cast<uint8_t*>(work) + 64, .id = 5, .name = "work:0+64/5"},
      {.owner = plugin_record[0], .id = 0, .name = "mem#1/0"},
      {.owner = plugin_record[1], .id = 0, .name = "mem#2/0"},
      {.owner = plugin_record[0], .id = 1, .name = "mem#1/1"},
      {.owner = small, .id = 0, .name = "int:515/0"},
  };
  std::set<uint64_t> seen;
  auto& st = h.Get<host::PrimCache>();
  for (const Case& c : cases) {
    uint64_t k = Key(c.owner, c.id);
    EXPECT_EQ(k, Key(c.owner, c.id)) << c.name;
    EXPECT_EQ(st.Name(k), c.name);
    EXPECT_EQ(static_cast<uint32_t>(k), static_cast<uint32_t>(c.id)) << c.name;
    EXPECT_TRUE(seen.insert(k).second) << c.name << " repeats a key";
  }
  // The owner key of a node is none of its id keys.
  uint64_t owner = Call<uint64_t>(PrimCacheMakeOwnerKey, plugin_record[0]);
  EXPECT_FALSE(seen.count(owner));
  EXPECT_EQ(st.Name(owner), "mem#1/owner");
  EXPECT_TRUE(h.Findings().empty()) << hm::AllFindings(h);
}

// An owner is named by what its address is when the key is made: once the
// address is given a name of its own, its keys name that owner (a new owner
// number), and the owner's earlier keys stay as they were.
TEST(PrimCache, AnOwnerIsNamedAfreshOnceWhatItIsChanges) {
  host::HostCore h;
  static uint8_t node[64];
  auto& st = h.Get<host::PrimCache>();
  const uint64_t before = Key(node, 3);
  EXPECT_EQ(st.Name(before), "mem#1/3");
  EXPECT_EQ(Key(node, 3), before);
  h.NameObject(node, "probe-node");
  const uint64_t named = Key(node, 3);
  EXPECT_NE(named, before);
  EXPECT_EQ(st.Name(named), "probe-node/3");
  EXPECT_EQ(st.Name(before), "mem#1/3");
  EXPECT_EQ(Key(node, 3), named);
  // A name given to another address leaves it as it is.
  h.NameObject(node + 8, "probe-other");
  EXPECT_EQ(Key(node, 3), named);
  EXPECT_TRUE(h.Findings().empty()) << hm::AllFindings(h);
}

TEST(PrimCache, FindAnswersPresentExactlyBetweenBuildAndRelease) {
  host::HostCore h;
  static uint8_t owner[64], params[48], anim[12];
  Locked lock(h);
  const uint64_t k = Key(owner, 3);
  // Each step: the call, then what PrimCacheFind answers.
  struct Step {
    const char* what;
    void (*call)(uint64_t);
    int present_after;
  };
  const Step steps[] = {
      {.what = "fresh", .call = [](uint64_t) {}, .present_after = 0},
      {.what = "build", .call = [](uint64_t key) { Call(PrimCacheBuildSprite, key, anim, params, 0, 0x10401); },
       .present_after = 1},
      {.what = "update", .call = [](uint64_t key) { Call(PrimCacheUpdateSprite, key, anim, params, 1); },
       .present_after = 1},
      {.what = "draw", .call = [](uint64_t key) { Call(PrimCacheDraw, key); }, .present_after = 1},
      {.what = "release", .call = [](uint64_t key) { Call(PrimCacheRelease, key); }, .present_after = 0},
      {.what = "release again", .call = [](uint64_t key) { Call(PrimCacheRelease, key); }, .present_after = 0},
      {.what = "rebuild", .call = [](uint64_t key) { Call(PrimCacheBuildShape, key, anim, params, 0); },
       .present_after = 1},
      {.what = "release", .call = [](uint64_t key) { Call(PrimCacheRelease, key); }, .present_after = 0},
  };
  for (const Step& s : steps) {
    s.call(k);
    EXPECT_EQ(Find(k), s.present_after) << s.what;
  }
  auto& st = h.Get<host::PrimCache>();
  EXPECT_EQ(st.builds, 2);
  EXPECT_EQ(st.releases, 2);
  EXPECT_EQ(st.unknown_releases, 1);
  // Releasing what was never built, even under a key never made, is harmless.
  Call(PrimCacheRelease, Key(owner, 99));
  Call(PrimCacheRelease, uint64_t{0x1234});
  EXPECT_EQ(st.unknown_releases, 3);
  EXPECT_TRUE(h.Findings().empty()) << hm::AllFindings(h);
}

TEST(PrimCache, MisuseIsAFinding) {
  static uint8_t owner[64], params[48];
  struct Case {
    const char* what;
    void (*run)(uint64_t key);
    const char* finding;
  };
  const Case cases[] = {
      {.what = "update absent", .run = [](uint64_t key) { Call(PrimCacheUpdateShape, key, owner, params); },
       .finding = "not present"},
      {.what = "draw absent", .run = [](uint64_t key) { Call(PrimCacheDrawBlock, key); }, .finding = "not present"},
      {.what = "double build", .run = [](uint64_t key) {
         Call(PrimCacheBuildShape, key, owner, params, 0);
         Call(PrimCacheBuildShape, key, owner, params, 0);
       }, .finding = "again while it was present"},
      {.what = "unmade key", .run = [](uint64_t key) { Call<int>(PrimCacheFind, key + 0x100000000ull); },
       .finding = "never made"},
      {.what = "element overrun", .run = [](uint64_t key) {
         Call(PrimCacheBuildList, key, owner, 2, 0);
         for (int i = 0; i < 3; ++i) Call(PrimCacheWriteElement, key, owner, params);
       }, .finding = "more than the 2 elements"},
  };
  for (const Case& c : cases) {
    host::HostCore h;
    Locked lock(h);
    c.run(Key(owner, 0));
    EXPECT_TRUE(hm::HasFinding(h, c.finding)) << c.what << ": " << hm::AllFindings(h);
  }
  // A discard empties an element list and keeps it present.
  host::HostCore h;
  Locked lock(h);
  uint64_t k = Key(owner, 0);
  Call(PrimCacheBuildList, k, owner, 2, 0);
  for (int round = 0; round < 2; ++round) {
    Call(PrimCacheDiscard, k);
    Call(PrimCacheWriteElement, k, owner, params);
    Call(PrimCacheWriteElement, k, owner, params);
  }
  EXPECT_EQ(Find(k), 1);
  EXPECT_TRUE(h.Findings().empty()) << hm::AllFindings(h);
}

TEST(PrimCache, LockIntMustBeOneInsideEveryCacheCallButTheKeyMakers) {
  static uint8_t owner[64], params[72], source[32];
  struct Case {
    const char* routine;
    void (*call)(uint64_t key);
  };
  const Case cases[] = {
      {"PrimCacheFind", [](uint64_t k) { Call<int>(PrimCacheFind, k); }},
      {"PrimCacheBuildSprite", [](uint64_t k) { Call(PrimCacheBuildSprite, k, owner, params, 0, 0); }},
      {"PrimCacheBuildMesh", [](uint64_t k) { Call(PrimCacheBuildMesh, k, source, params, 0); }},
      {"PrimCacheBuildBlock", [](uint64_t k) { Call(PrimCacheBuildBlock, k, owner, params, 584); }},
      {"PrimCacheBuildList", [](uint64_t k) { Call(PrimCacheBuildList, k, owner, 64, 0); }},
      {"PrimCacheRelease", [](uint64_t k) { Call(PrimCacheRelease, k); }},
      {"PrimCacheCheckSize", [](uint64_t) { Call<int>(PrimCacheCheckSize, 0, 0, 256, 384); }},
      {"PrimOwnerBegin", [](uint64_t) { Call(PrimOwnerBegin, owner, 0x80, 1); }},
  };
  for (const Case& c : cases) {
    for (int32_t lock : {0, 1}) {
      host::HostCore h;
      uint64_t k = Key(owner, 0);  // PrimCacheMakeKey may run with any lock value
      h.data().lock_flag = lock;
      c.call(k);
      Call<uint64_t>(PrimCacheMakeOwnerKey, owner);
      Call<int>(PrimBlendBits, 0x44);
      Call<int>(PrimModeBits, nullptr);
      EXPECT_EQ(hm::HasFinding(h, std::string(c.routine) + " called with the lock int at 0"), lock == 0)
          << c.routine << " lock " << lock << ": " << hm::AllFindings(h);
      EXPECT_EQ(h.Get<host::PrimCache>().lock_faults, lock == 0 ? 1 : 0) << c.routine;
    }
  }
}

TEST(PrimCache, KeysLeftBuiltAfterTheEndAreAFinding) {
  static uint8_t owner[64], params[48];
  for (bool release : {false, true}) {
    host::HostCore h;
    Locked lock(h);
    uint64_t k = Key(owner, 7);
    Call(PrimCacheBuildShapeAlt, k, owner, params, 0);
    if (release) Call(PrimCacheRelease, k);
    h.RunEndChecks();
    EXPECT_EQ(hm::HasFinding(h, "1 primitive-cache keys built and never released (first: mem#1/7"), !release)
        << hm::AllFindings(h);
  }
}

// The trail packet the spline band submits.
struct Packet {
  uint32_t head = 0x70000009;
  uint32_t zero[5] = {};
  uint32_t size = 0x50;
  uint32_t pad = 0;
  float vertices[32] = {};
};

TEST(PrimCache, OwnerStreamsBuildFillAndDropTheOwnersPrimitive) {
  static uint8_t trail[256];
  Packet packet;
  struct Stream {
    int32_t count, fresh;
    int packets;
    const char* finding;  // nullptr: none
  };
  const Stream streams[] = {
      {.count = 0x80, .fresh = 1, .packets = 32, .finding = nullptr},  // the first band: fresh, with room for 128
      {.count = 32, .fresh = 0, .packets = 32, .finding = nullptr},    // later frames: exactly the packets announced
      {.count = 48, .fresh = 0, .packets = 47, .finding = "after 47 of 48 packets"},
      {.count = 2, .fresh = 0, .packets = 3, .finding = "more packets than the 2"},
  };
  for (const Stream& s : streams) {
    host::HostCore h;
    Locked lock(h);
    if (!s.fresh) {
      Call(PrimOwnerBegin, trail, 0x80, 1);
      Call(PrimOwnerSubmit, trail, static_cast<void*>(nullptr), 1);
    }
    EXPECT_EQ(Find(Key(trail, 0)), s.fresh ? 0 : 1);
    Call(PrimOwnerBegin, trail, s.count, s.fresh);
    for (int i = 0; i < s.packets; ++i) Call(PrimOwnerSubmit, trail, &packet, s.fresh);
    Call(PrimOwnerSubmit, trail, static_cast<void*>(nullptr), s.fresh);
    EXPECT_EQ(Find(Key(trail, 0)), 1);
    if (s.finding)
      EXPECT_TRUE(hm::HasFinding(h, s.finding)) << hm::AllFindings(h);
    else
      EXPECT_TRUE(h.Findings().empty()) << hm::AllFindings(h);
    // PrimOwnerBegin(owner, 0, 0) drops it; nothing is left for the end check.
    Call(PrimOwnerBegin, trail, 0, 0);
    EXPECT_EQ(Find(Key(trail, 0)), 0);
    size_t before = h.Findings().size();
    h.RunEndChecks();
    EXPECT_EQ(h.Findings().size(), before);
  }
  // A submit outside a stream, and a packet without its header.
  host::HostCore h;
  Locked lock(h);
  Call(PrimOwnerSubmit, trail, &packet, 0);
  EXPECT_TRUE(hm::HasFinding(h, "with no stream open"));
  Packet bad;
  bad.head = 0x70000002;
  Call(PrimOwnerBegin, trail, 0x80, 1);
  Call(PrimOwnerSubmit, trail, &bad, 1);
  EXPECT_TRUE(hm::HasFinding(h, "without its header words"));
}

// A plug-in's own address widened to 64 bits is a key from its first use,
// named in first-use order, and the trace gives it by that name.
TEST(PrimCache, KeysFormedFromPluginAddressesAreNamedInFirstUseOrder) {
  host::HostCore h;
  Locked lock(h);
  static uint16_t players[3][2];
  auto widened = [](const void* p) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)); };
  // Released before it was ever drawn (a sequence that has ended), then built.
  Call(PrimCacheRelease, widened(players[1]));
  EXPECT_EQ(Find(widened(players[0])), 0);
  Call(PrimCacheBuildSprite, widened(players[0]), nullptr, nullptr, 0, 0);
  EXPECT_EQ(Find(widened(players[0])), 1);
  Call(PrimCacheRelease, widened(players[0]));
  auto& st = h.Get<host::PrimCache>();
  EXPECT_EQ(st.Name(widened(players[1])), "key#1/0");
  EXPECT_EQ(st.Name(widened(players[0])), "key#2/0");
  EXPECT_EQ(h.CallsTo("PrimCacheFind").front()->ArgJson(0), "\"key#2\"");
  EXPECT_EQ(h.CallsTo("PrimCacheRelease").front()->ArgJson(0), "\"key#1\"");
  // Keys the host made stay numbers; a small value is no address.
  const uint64_t made = Key(players[2], 7);
  Call(PrimCacheRelease, made);
  EXPECT_EQ(h.CallsTo("PrimCacheRelease").back()->ArgJson(0), std::to_string(made));
  EXPECT_EQ(Find(uint64_t{0x1234}), 0);
  EXPECT_TRUE(hm::HasFinding(h, "a key the host never made")) << hm::AllFindings(h);
  h.RunEndChecks();
  EXPECT_FALSE(hm::HasFinding(h, "never released")) << hm::AllFindings(h);
}

// A first build names the primitive's capacity: the mesh's end marker may
// come after fewer entries than its count; an update's count is exact.
TEST(PrimCache, MeshBuildsMayNameTheirCapacity) {
  struct Buffer {
    alignas(16) PrimMesh mesh;
    Vec4 vertices[4];
    PrimStripSection strips;
    PrimStripEntry entry;
    PrimSectionEnd end;
    uint8_t spare[24 * 8];
  };
  host::HostCore h;
  Locked lock(h);
  auto* b = static_cast<Buffer*>(Call<void*>(WorkAreaAlloc, static_cast<int>(sizeof(Buffer)), 16));
  b->mesh.stripOffset = offsetof(Buffer, strips);
  b->mesh.vertexOffset = offsetof(Buffer, vertices);
  b->mesh.one = 1;
  b->mesh.vertexCount = 8;
  b->strips.type = kPrimSectionStrips;
  b->strips.entryCount = 8;  // room for eight, one written
  b->end.type = kPrimSectionEnd;
  PrimMeshSource source{};
  source.mesh = &b->mesh;
  PrimDrawParams params{};
  params.contextWord = h.data().draw_context_word;
  params.vertexSection = b->vertices;
  const uint64_t key = Key(b, 0);
  Call(PrimCacheBuildMesh, key, &source, &params, 0);
  EXPECT_TRUE(h.Findings().empty()) << hm::AllFindings(h);
  Call(PrimCacheUpdateMesh, key, &source, &params);
  EXPECT_TRUE(hm::HasFinding(h, "no end marker")) << hm::AllFindings(h);
  Call(PrimCacheRelease, key);
}

TEST(PrimCache, MeshBuildsFollowThePrimitiveFormats) {
  struct Buffer {
    alignas(16) PrimMesh mesh;
    Vec4 vertices[4];
    PrimStripSection strips;
    PrimStripEntry entry;
    PrimSectionEnd end;
  };
  // Cases 1 to 3 each break one rule; case 4 carries the draw handle at
  // +0x04, which the host takes there as well as the DrawContextWord.
  const char* expect[] = {nullptr, "do not hold the current DrawContextWord", "no end marker",
                          "do not address the mesh's vertex section", nullptr};
  for (int fault = 0; fault < 5; ++fault) {
    host::HostCore h;
    Locked lock(h);
    auto* b = static_cast<Buffer*>(Call<void*>(WorkAreaAlloc, static_cast<int>(sizeof(Buffer)), 16));
    b->mesh.stripOffset = offsetof(Buffer, strips);
    b->mesh.vertexOffset = offsetof(Buffer, vertices);
    b->mesh.one = 1;
    b->mesh.vertexCount = 4;
    b->mesh.blendCode = 0x44;
    b->strips.type = kPrimSectionStrips;
    b->strips.entryCount = 1;
    b->end.type = fault == 2 ? 0 : kPrimSectionEnd;
    PrimMeshSource source{};
    source.mesh = &b->mesh;
    PrimDrawParams params{};
    params.contextWord = fault == 1 ? 0 : h.data().draw_context_word;
    if (fault == 4) params.contextWord = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(Call<void*>(DrawHandleGet)));
    params.vertexSection = fault == 3 ? &b->vertices[1] : b->vertices;
    Call(PrimCacheBuildMesh, Key(b, 0), &source, &params, 0);
    if (expect[fault])
      EXPECT_TRUE(hm::HasFinding(h, expect[fault])) << fault << ": " << hm::AllFindings(h);
    else
      EXPECT_TRUE(h.Findings().empty()) << hm::AllFindings(h);
  }
}

TEST(PrimCache, EncodingsAndDrawHandle) {
  host::HostCore h;
  static float m1[16], m2[16];
  EXPECT_EQ(Call<int>(PrimModeBits, m1), Call<int>(PrimModeBits, m2));
  EXPECT_NE(Call<int>(PrimModeBits, m1), Call<int>(PrimModeBits, nullptr));
  EXPECT_NE(Call<int>(PrimBlendBits, 0x44), Call<int>(PrimBlendBits, 0x48));
  EXPECT_EQ(Call<int>(PrimBlendBits, 0x44) & 0x40, 0);  // callers OR in 0x40 of their own
  EXPECT_EQ(Call<int>(PrimModeBits, m1) & 0x40, 0);

  auto* d = static_cast<uint8_t*>(Call<void*>(DrawHandleGet));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Call<void*>(DrawHandleGet), d);
  // The reveal pass writes levels from +0xf0000 for up to 32767 vertices.
  const size_t last = 0xf0000 + 4 * 32767;
  ASSERT_LT(last, host::kDrawHandleSize);
  d[last] = 0x5a;
  d[0x80000] = 0xa5;
  EXPECT_EQ(d[last], 0x5a);
  auto* a = h.FindAllocation(reinterpret_cast<uintptr_t>(d));
  ASSERT_NE(a, nullptr);
  EXPECT_GE(a->size, host::kDrawHandleSize);
}

TEST(PrimCache, ProjectionOfKnownPointsInSixteenthsOfAPixel) {
  struct Case {
    float point[4];
    float projection;
    int32_t x, y;  // sixteenths of a pixel
  };
  // Eye 100 units in front of the origin, looking at it along +z: view
  // coordinates equal world x and y, depth z + 100.
  const Case cases[] = {
      // The look-at point: the screen centre
      {.point = {0, 0, 0, 1}, .projection = 1024, .x = 2048 * 16, .y = 2048 * 16},
      {.point = {10, 0, 0, 1}, .projection = 1024, .x = 34406, .y = 2048 * 16},  // 2048 + 1024 x 10 / 100 = 2150.4 px
      {.point = {0, 20, 0, 1}, .projection = 1024, .x = 2048 * 16, .y = 36044},  // y grows downward on the screen too
      {.point = {-10, -20, 100, 1}, .projection = 512, .x = 32358, .y = 31948},  // depth 200: 2022.4, 1996.8 px
      // Bottom-right corner
      {.point = {25.0f, 20.3125f, 0, 1}, .projection = 1024, .x = (1792 + 512) * 16, .y = (1840 + 416) * 16},
  };
  for (const Case& c : cases) {
    host::HostCore h;
    void* cam = Call<void*>(CameraAcquire, 0, 0, 7);
    const float eye[4] = {0, 0, -100, 1}, look[4] = {0, 0, 0, 1};
    Call(CameraSetPoint, cam, 1, eye);
    Call(CameraSetPoint, cam, 0, look);
    Call(CameraSetProjection, cam, c.projection);
    float v[16], p[16], m[16];
    Call(CameraGetViewMatrix, v);
    Call(CameraGetProjectionMatrix, p);
    Call(MatMultiply, m, p, v);  // the zoom's product, projection first
    int32_t out[2] = {-1, -1};
    Call(ProjectPointToScreen, out, m, c.point, 0);
    EXPECT_EQ(out[0], c.x) << c.point[0] << "," << c.point[1] << "," << c.point[2];
    EXPECT_EQ(out[1], c.y) << c.point[0] << "," << c.point[1] << "," << c.point[2];
    // What the zoom makes of it: pixels from the screen's top-left corner.
    EXPECT_EQ((out[0] >> 4) - host::kScreenLeft, (c.x >> 4) - 1792);
  }
  // A point at the eye or behind it stays finite.
  host::HostCore h;
  const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const float behind[4] = {1, 1, -5, 1};
  int32_t out[2];
  Call(ProjectPointToScreen, out, id, behind, 0);
  EXPECT_GT(out[0], 2048 * 16);
  EXPECT_LE(out[0], 1 << 30);
}

}  // namespace
