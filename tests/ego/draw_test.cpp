// Character overlay, material and model-data classes, and the palette rule.
#include <cmath>
#include <cstring>
#include <map>

#include "frame/prim_formats.h"
#include "host/host.h"
#include "tests/common/ego_fixture.h"

namespace egotest {
namespace {

class DrawTest : public EgoSceneTest {
 protected:
  // A model-data record: flags, vertex section at 0x40, third section at
  // 0x80, blend code 0x44.
  void MakeRecord(uint8_t flags) {
    std::memset(record_, 0, sizeof record_);
    record_[0] = flags;
    const uint32_t vertex = 0x40, third = 0x80;
    const uint16_t blend = 0x44;
    std::memcpy(record_ + 0x08, &vertex, 4);
    std::memcpy(record_ + 0x0c, &third, 4);
    std::memcpy(record_ + 0x16, &blend, 2);
  }
  alignas(16) uint8_t record_[0x100];
};

// Copies the bytes out, so the offset need not be aligned for a 32-bit read.
uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// The cache routines are replaced by a small map, so the first frame finds no entry and builds,
// and the second finds it and updates. Each of the two adds one copy of the draw record to params,
// and removal must take the entry out of the map again.
TEST_F(DrawTest, ModelDataIsBuiltOnceThenUpdatedUnderItsRecordKey) {
  std::map<uint64_t, bool> present;
  std::vector<std::vector<uint8_t>> params;
  std::vector<int32_t> locks;
  using R = host::Routine;
  // Looking up an unknown key inserts false, so a mesh that was not built reads as absent.
  host().Override<R::PrimCacheFind>([&](const host::args::PrimCacheFind& a) { return present[a.key] ? 1 : 0; });
  uint64_t built = 0;
  host().Override<R::PrimCacheBuildMesh>([&](const host::args::PrimCacheBuildMesh& a) {
    present[a.key] = true;
    built = a.key;
    // The 72 bytes of the draw record, past the 60 the host reads.
    const uint8_t* p = fxtest::Ptr(a.params.address());
    // Copies the record during the call, so a later change to the node's memory cannot alter what
    // the checks see.
    params.emplace_back(p, p + 72);
    // The lock flag is sampled inside each cache call and checked at the end of the test: build,
    // update and release must all run with it at 1.
    locks.push_back(host().data().lock_flag);
    EXPECT_EQ(a.source.U32(offsetof(PrimMeshSource, mesh)), host::Addr(record_));
    EXPECT_EQ(a.bits, 0x14401);
  });
  host().Override<R::PrimCacheUpdateMesh>([&](const host::args::PrimCacheUpdateMesh& a) {
    const uint8_t* p = fxtest::Ptr(a.params.address());
    params.emplace_back(p, p + 72);
    locks.push_back(host().data().lock_flag);
  });
  host().Override<R::PrimCacheRelease>([&](const host::args::PrimCacheRelease& a) {
    present[a.key] = false;
    locks.push_back(host().data().lock_flag);
  });
  // Bit 0 of the record's flags adds 0x80 to the draw flags and bit 1 takes away the 0x10 that is
  // there by default. With both set, as in flags = 3, the result is 0x80.
  struct Case {
    uint8_t flags;
    uint32_t draw_flags;
  };
  for (const Case& k : {Case{.flags = 0, .draw_flags = 0x10},
                        Case{.flags = 1, .draw_flags = 0x90},
                        Case{.flags = 2, .draw_flags = 0x00},
                        Case{.flags = 3, .draw_flags = 0x80}}) {
    params.clear();
    MakeRecord(k.flags);
    static EgoOmd omd;
    // A static node keeps its values from one case to the next, so it is reset by hand before it
    // is initialised again.
    omd = EgoOmd{};
    EgoOmdInit(&omd, &EgoRootMatrix, record_);
    EXPECT_EQ(omd.colour, 0x80808080u);
    EXPECT_EQ(omd.parent, &ScreenRoot);
    Frames(2);
    ASSERT_EQ(params.size(), 2u);
    for (const auto& p : params) {
      EXPECT_EQ(Word(p, 0x00), k.draw_flags) << int(k.flags);
      EXPECT_EQ(Word(p, 0x04), *DrawContextWord);
      EXPECT_EQ(Word(p, 0x08) & 0xffff, 0x44u);
      EXPECT_EQ(Word(p, 0x18), 0x80808080u);
      EXPECT_EQ(Word(p, 0x20), Word(p, 0x2c));
      // The record stores its sections as offsets, 0x40 and 0x80, while the draw record must hold
      // addresses, so the record's own address has been added.
      EXPECT_EQ(Word(p, 0x38), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(record_ + 0x40)));
      EXPECT_EQ(Word(p, 0x3c), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(record_ + 0x80)));
      EXPECT_EQ(Word(p, 0x44), 0u);
    }
    EXPECT_EQ(host().CountCalls("PrimCacheDraw"), 1);
    // The key is the one the host made for (record, 0).
    auto keys = host().CallsTo("PrimCacheMakeKey");
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys[0]->Word(0), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(record_)));
    EXPECT_EQ(keys[0]->Int(1), 0);
    EXPECT_EQ(keys[0]->RetKey(), built);
    EgoOmdRemove(&omd);
    EXPECT_EQ(omd.parent, nullptr);
    // Must be checked after the removal: the entry was made under this key, and a release under
    // another key would leave it set.
    EXPECT_FALSE(present[built]);
    // The host is not bound again between the cases, so old calls would otherwise be counted in
    // the next one.
    host().ClearEvents();
  }
  for (int32_t lock : locks) EXPECT_EQ(lock, 1);
}

TEST_F(DrawTest, ModelDataPacketAndDirectForms) {
  MakeRecord(0);
  static EgoOmd omd;
  omd = EgoOmd{};
  EgoOmdInit(&omd, &EgoRootMatrix, record_);
  // The class selects how the node draws, so the same initialised node can change form between
  // frames by changing cls. Neither of the two forms used here looks in the mesh cache.
  omd.cls = &EgoOmdClassOf<EgoOmdForm::Packet>;
  Frame();
  ASSERT_EQ(host().Get<host::Draw>().packets.size(), 1u);
  const host::PacketDraw& d = host().Get<host::Draw>().packets[0];
  EXPECT_EQ(d.routine, "MeshDrawPacket");
  EXPECT_EQ(Word(d.bytes, 0x00), 0x1cu);
  // The packet carries the cursor as it was before the draw, which is the base; afterwards the
  // cursor has moved on by 0x40.
  EXPECT_EQ(Word(d.bytes, 0x34), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ParticleCursorBase)));
  EXPECT_EQ(ParticleCursor, ParticleCursorBase + 0x40) << "the cursor the host answers";
  omd.cls = &EgoOmdClassOf<EgoOmdForm::ModelData>;
  Frame();
  ASSERT_EQ(host().CountCalls("ModelDataDraw"), 1);
  EXPECT_EQ(host().CallsTo("ModelDataDraw")[0]->Words()[2], *DrawContextWord);
  EXPECT_EQ(host().CountCalls("PrimCacheFind"), 0);
}

TEST_F(DrawTest, OverlayWaitsForItsDelayAndHonoursRemovalWithoutAlpha) {
  struct Case {
    uint32_t colour;
    int16_t delay;
    uint16_t flags;
    int first_draw;  // 0: never
    bool removed;
  };
  // A delay of 3 lets the overlay first draw on frame 4. With the remove flag and zero alpha it
  // goes away without having been drawn; with alpha 0x80 it draws on frame 1 and is removed too.
  for (const Case& k : {Case{.colour = 0xff808080u, .delay = 3, .flags = 0, .first_draw = 4, .removed = false},
                        Case{.colour = 0x00808080u, .delay = 0, .flags = kEgoChrOvrRemove, .first_draw = 0,
                             .removed = true},
                        Case{.colour = 0x80808080u, .delay = 0, .flags = kEgoChrOvrRemove, .first_draw = 1,
                             .removed = true}}) {
    Bind(host::World{});
    Scene();
    EgoChr chr = {};
    EgoChrCreate(&chr, &SceneRoot, 1);
    static EgoChrOvrShape ov;
    ov = EgoChrOvrShape{};
    ov.cls = &EgoChrOvrShapeClass;
    EgoNodeLink(&ov, &ScreenRoot);
    const uint32_t page[2] = {0x14000123u, 0x00000001u};  // w = 1 << 5, h = 1 << 4
    ov.chr = &chr;
    // Just the pointer is stored, so the two words must outlive the Frames call below.
    ov.matrix = &EgoRootMatrix;
    ov.pageWord = page;
    ov.colour = k.colour;
    ov.scrollU = 0x100000;
    ov.scrollV = -0x40000;
    ov.delay = k.delay;
    ov.flags = k.flags;
    Frames(6);
    const auto draws = FramesOf("DrawTexturedShape");
    EXPECT_EQ(draws.empty() ? 0 : draws.front(), k.first_draw) << std::hex << k.colour;
    EXPECT_EQ(ov.parent == nullptr, k.removed);
    if (!draws.empty()) {
      const host::Event* e = host().CallsTo("DrawTexturedShape").front();
      // The event words hold the raw bits of the floats, so they are copied, not converted.
      float u, v, w;
      std::memcpy(&u, &e->Words()[2], 4);
      std::memcpy(&v, &e->Words()[3], 4);
      std::memcpy(&w, &e->Words()[7], 4);
      EXPECT_EQ(w, 32.0f);
      // The scroll wraps at 32 texels of 65536 units: 0x100000 stays as it is, >> 4 gives 65536, /
      // 32 gives 2048, and / 4096 gives 0.5.
      EXPECT_FLOAT_EQ(u, static_cast<float>((0x100000 % (32 * 65536) >> 4) / 32) / 4096.0f);
      // The remainder keeps its sign in C++, so a negative scroll gives a negative coordinate:
      // -0x40000 >> 4 is -16384, / 16 is -1024, and / 4096 is -0.25.
      EXPECT_FLOAT_EQ(v, static_cast<float>((-0x40000 % (16 * 65536) >> 4) / 16) / 4096.0f);
      const host::Event* r = host().CallsTo("TexturePageResolve").front();
      EXPECT_EQ(r->Words()[0], 0x123u);
      EXPECT_EQ(r->Words()[1], 0x14000123u >> 20 & 0x3f);
      EXPECT_EQ(r->lock, 1);
    }
  }
}

// Entries below g stay untouched, the next n rise from 0 towards 128, and the rest become 0. This
// test needs no scene, so it makes its own host and hands over the table directly.
TEST(PaletteRule, RampZerosAndKeepsByEntry) {
  host::HostCore h;
  InitMagicPRX(h.Table());
  for (int j = 0; j < 32; ++j) h.data().signed_bytes[j] = static_cast<int8_t>(j);  // entry i's alpha at i + 3
  struct Case {
    int32_t g, n;
    bool wrote;
    int ramp_from, ramp_to;  // entries set to the ramp, [from, to)
    int zero_from;           // entries from here to 255 are 0; below ramp_from they keep 0xEE
  };
  // The return value does not tell whether bytes changed. At g = 256 it is true although all
  // entries keep 0xEE; at g = -40 the ramp has ended at -8 and the result is false, yet all
  // entries are zeroed. A width of 0 does the same and must not lead to a division by it.
  const Case cases[] = {
      {.g = 256, .n = 32, .wrote = true, .ramp_from = 256, .ramp_to = 256, .zero_from = 256},
      {.g = 200, .n = 32, .wrote = true, .ramp_from = 200, .ramp_to = 232, .zero_from = 232},
      {.g = 240, .n = 32, .wrote = true, .ramp_from = 240, .ramp_to = 256, .zero_from = 256},
      {.g = -10, .n = 32, .wrote = true, .ramp_from = 0, .ramp_to = 22, .zero_from = 22},
      {.g = -40, .n = 32, .wrote = false, .ramp_from = 0, .ramp_to = 0, .zero_from = 0},
      {.g = 0, .n = 0, .wrote = false, .ramp_from = 0, .ramp_to = 0, .zero_from = 0},
  };
  for (const Case& k : cases) {
    uint8_t palette[1024];
    std::memset(palette, 0xEE, sizeof palette);
    EXPECT_EQ(EgoPaletteWipe(palette, k.g, k.n), k.wrote) << k.g;
    for (int i = 0; i < 256; ++i) {
      const uint8_t a = palette[i + 3];
      if (i >= k.ramp_from && i < k.ramp_to) {
        // Truncated, not rounded. For g = 200 and n = 32 entry 200 gets 0 and entry 216 gets 16 /
        // 32 * 128 = 64; for g = -10 entry 0 already starts at 40.
        EXPECT_EQ(a, static_cast<uint8_t>(static_cast<int>(static_cast<float>(i - k.g) / k.n * 128.0f)))
            << "g " << k.g << " entry " << i;
      } else if (i >= k.zero_from) {
        EXPECT_EQ(a, 0) << "g " << k.g << " entry " << i;
      } else {
        EXPECT_EQ(a, 0xEE) << "g " << k.g << " entry " << i;
      }
    }
  }
  // An offset the table puts outside the palette is not written.
  h.data().signed_bytes[0] = -128;
  alignas(4) uint8_t guarded[16 + 1024];
  std::memset(guarded, 0xEE, sizeof guarded);
  EgoPaletteWipe(guarded + 16, 0, 32);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(guarded[i], 0xEE);
  // The offset is the table byte plus 3, here -128 + 3 = -125, so it lies before the start of the
  // palette.
  EXPECT_EQ(EgoPaletteAlphaOffset(0), -125);
}

// The position drops by 1/256 each frame from 1.0, so the ramp moves down one palette entry per
// frame. The wipe is over when the whole ramp, 32 entries wide, has passed below entry 0.
TEST_F(DrawTest, WipeSlidesItsRampDownAndFinishes) {
  for (int j = 0; j < 32; ++j) host().data().signed_bytes[j] = static_cast<int8_t>(j);
  EgoChr chr = {};
  EgoChrCreate(&chr, &SceneRoot, 2);
  static EgoChrOvrWipe ov;
  ov = EgoChrOvrWipe{};
  ov.cls = &EgoChrOvrWipeClass;
  EgoNodeLink(&ov, &ScreenRoot);
  ov.chr = &chr;
  alignas(16) static uint8_t palette[1024];
  ov.palette = static_cast<int32_t>(host().Handle(palette));
  ov.flags = kEgoChrOvrWipe | kEgoChrOvrMovingA;
  ov.wipePosition = 1.0f;
  ov.wipeSpeed = 1.0f / 256.0f;
  ov.wipeWidth = 32;
  // Longer than the 400 frames of the loop, so the end that is seen comes from the wipe and not
  // from this counter.
  ov.framesLeft = 1000;
  ov.valueA = 0.0f;
  ov.aTarget = 1.0f;
  ov.aStep = 0.3f;
  int32_t out = 0;
  int32_t draw_record[8];
  EgoChrOvrSetup({&ov, draw_record, 256, 640, 3, 0, 1, &out});
  EXPECT_EQ(out, host().world().draw.model_query_value);
  EXPECT_EQ(host().CountCalls("DrawRecordModel"), 1);
  int finished = -1;
  for (int f = 1; f <= 400 && finished < 0; ++f) {
    Frame();
    if (ov.parent == nullptr) finished = f;
    if (f == 4) {
      // Steps of 0.3 give 0.3, 0.6 and 0.9; the fourth would overshoot to 1.2 and is held at the
      // target, which also clears the moving bit.
      EXPECT_EQ(ov.valueA, 1.0f) << "A stops on its target";
      EXPECT_FALSE(ov.flags & kEgoChrOvrMovingA);
    }
  }
  // g = 256 - f: the first frame with g + 32 <= 0.
  EXPECT_EQ(finished, 288);
  const auto& st = host().Get<host::Draw>();
  EXPECT_EQ(st.draw_params.at("actor:2")[0], -1);
  EXPECT_EQ(st.draw_params.at("actor:2")[1], -1);
  // The finishing frame uploads its palette as well, so there are 288 uploads, while the last
  // shader values come from frame 287, where g = 256 - 287 = -31.
  EXPECT_EQ(st.uploaded_palettes.size(), 288u);
  const auto& v = st.shader_values.back();
  EXPECT_EQ(v.name, "vec0");
  EXPECT_EQ(v.v[2], -31.0f);  // the last drawn frame: g = -31
  EXPECT_EQ(v.v[3], 32.0f);
  EXPECT_EQ(st.sampler_name, "stoneSampler");
  EXPECT_NE(st.sampler_page, 0u);
  host().RunEndChecks();
  EXPECT_TRUE(host().Findings().empty()) << host().Findings().front();
}

TEST_F(DrawTest, CharacterMatrixFollowsTheCharacterAndIgnoresAnyParent) {
  host::World w;
  w.characters.positions[3] = {30.0f, -5.0f, 60.0f};
  // The angle is three quarters of a turn and corresponds to facing 0, so m[0] below holds the
  // plain scale without any rotation mixed in.
  w.characters.yaws[3] = 4.71238899f;  // facing 0
  Bind(w);
  Scene();
  EgoChr chr = {};
  EgoChrCreate(&chr, &SceneRoot, 3);
  static EgoChrMat2 m;
  m = EgoChrMat2{};
  EgoChrMat2Init(&m, &SceneRoot, &chr);
  EgoStdMat other = {};
  EgoVec far;
  EgoVecInit(&far, &SceneRoot);
  far.value = Vec4{1000.0f, 0.0f, 0.0f, 1.0f};
  EgoStdMatCreate(&other, &EgoRootMatrix, &far, &EgoRootRotation, &EgoRootScale);
  // The other matrix stands at x = 1000. If it were applied, the translation would no longer be
  // the character's own 30.
  m.parentMatrix = &other;
  Frame();
  EXPECT_EQ(m.world.m[12], 30.0f);
  EXPECT_EQ(m.world.m[13], -5.0f);
  EXPECT_EQ(m.world.m[15], 1.0f);
  EXPECT_NEAR(m.world.m[0], 0.001f, 1e-6f);
  // The w of the scale is the inverse of the factor in the matrix: 1 / 0.001 = 1000.
  EXPECT_EQ(m.worldScale.w, 1000.0f);
}

TEST_F(DrawTest, BoneOverrideFadesItsPartAndGivesItBack) {
  void* actor = Host::CharacterGetActor(4);
  EgoVec pos;
  EgoVecInit(&pos, &SceneRoot);
  pos.value = Vec4{1.0f, 2.0f, 3.0f, 1.0f};
  static EgoOvrMat ov;
  ov = EgoOvrMat{};
  EgoOvrMatInit(&ov, &pos, &EgoRootRotation, 0, actor);
  EXPECT_EQ(ov.boneNumber, 99);
  EXPECT_EQ(ov.partValue, 1.0f);
  EXPECT_EQ(ov.bone.m[0], 1000000.0f);
  ov.partStart = 1.0f;
  // The part value is start + span * step / 4, so the span is a signed change and -1 fades from 1
  // to 0.
  ov.partSpan = -1.0f;
  ov.fadeFrames = 4;
  ov.fadeRunning = 1;
  Frames(6);
  std::vector<float> values;
  for (const host::Event* e : host().CallsTo("ActorSetPartValue")) {
    float v;
    std::memcpy(&v, &e->Words()[2], 4);
    values.push_back(v);
  }
  // Four fade frames give five values, because both ends are sent. The sixth frame sends none,
  // though the node matrix is still set on all six.
  EXPECT_EQ(values, (std::vector<float>{1.0f, 0.75f, 0.5f, 0.25f, 0.0f}));
  ASSERT_EQ(host().CountCalls("ActorSetNodeMatrix"), 6);
  EXPECT_EQ(host().CallsTo("ActorSetNodeMatrix")[0]->Words()[1], 99u);
  // The translation passes through the bone matrix, whose scale is 1000000, so the x of 1 comes
  // out as 1000000.
  EXPECT_EQ(ov.result.m[12], 1.0f * 1000000.0f);
  EgoEvalContext c = {&ov, 0, 0, {0, 0}};
  // Slot 0 is the release of this class. The fade left the part at 0, so a value of 1 afterwards
  // shows that it was given back.
  EgoCallSlot(&ov, 0, &c);
  EXPECT_EQ(host().Get<host::Characters>().part_values.at("actor:4/0"), 1.0f);
}

TEST_F(DrawTest, CharacterDrawFinishReleasesItsGroup) {
  static EgoChrs g;
  g = EgoChrs{};
  g.cls = &EgoChrsClass;
  EgoChrsInit({&g, &SceneRoot, 0, 11});
  static EgoChrDrawGroup d;
  d = EgoChrDrawGroup{};
  d.cls = &EgoChrDrawGroupClass;
  EgoNodeLink(&d, &ScreenRoot);
  d.group = &g;
  d.pass = 3;
  Frame();
  // The finish flag does not suppress the draw of its frame: pass 3 is drawn a second time, and
  // then both the draw node and its group are unlinked.
  d.flags = kEgoChrDrawFinish;
  Frame();
  EXPECT_EQ(host().Get<host::Draw>().draw_passes, (std::vector<int32_t>{3, 3}));
  EXPECT_EQ(d.parent, nullptr);
  EXPECT_EQ(g.parent, nullptr);
  EXPECT_EQ(host().CountCalls("CharacterSetState"), 3);

  // The node's address is a template argument of the init, which requires static storage.
  static EgoChrDraw plain;
  plain = EgoChrDraw{};
  EgoChrDrawInit<&plain>();
  EXPECT_EQ(plain.pass, 255);
  EXPECT_EQ(host().Get<host::Draw>().draw_begun, 1);
}

}  // namespace
}  // namespace egotest
