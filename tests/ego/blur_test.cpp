// Screen blur and flash classes, and the blur quad packet.
#include <cstring>

#include "tests/common/ego_fixture.h"

namespace egotest {
namespace {

// Adds no state to the scene fixture; it gives these tests their own suite name.
class BlurTest : public EgoSceneTest {};

// Runs one frame per row. At alpha 1 the three forms part ways: Standard reads the buffer state
// but draws nothing, AnyAlpha records a screen pass, and Command writes a command packet instead.
// Alpha 64 shows that Standard does draw above 1, and alpha 0 that it returns before it reads the
// buffer state.
TEST_F(BlurTest, BlurFormsAndTheAlphaOfOne) {
  struct Case {
    EgdBlurForm form;
    uint8_t alpha;
    int buffer_states, passes, commands;
  };
  const Case cases[] = {
      {.form = EgdBlurForm::Standard, .alpha = 1, .buffer_states = 1, .passes = 0, .commands = 0},
      {.form = EgdBlurForm::AnyAlpha, .alpha = 1, .buffer_states = 1, .passes = 1, .commands = 0},
      {.form = EgdBlurForm::Command, .alpha = 1, .buffer_states = 1, .passes = 0, .commands = 1},
      {.form = EgdBlurForm::Standard, .alpha = 64, .buffer_states = 1, .passes = 1, .commands = 0},
      {.form = EgdBlurForm::Standard, .alpha = 0, .buffer_states = 0, .passes = 0, .commands = 0},
  };
  for (const Case& k : cases) {
    // A new world for each row starts the call counts and the pass list from zero; otherwise the
    // expected counts would include the earlier rows.
    Bind(host::World{});
    Scene();
    static EgdBlur b;
    b = EgdBlur{};
    // Planted so that the check for 0 below proves that the init writes this field.
    b.spare = 5;
    // The form is a template argument, so the run-time value of the row has to be mapped to an
    // instantiation here.
    switch (k.form) {
      case EgdBlurForm::Standard: EgdBlurInit<EgdBlurForm::Standard>(&b); break;
      case EgdBlurForm::AnyAlpha: EgdBlurInit<EgdBlurForm::AnyAlpha>(&b); break;
      case EgdBlurForm::Command: EgdBlurInit<EgdBlurForm::Command>(&b); break;
    }
    EXPECT_EQ(b.spare, 0);
    EXPECT_EQ(b.parent, &ScreenRoot);
    b.alpha = k.alpha;
    b.zoom = 1.0f;
    Frame();
    EXPECT_EQ(host().CountCalls("DisplayGetBufferState"), k.buffer_states);
    // This has to be an ASSERT, because the block below indexes passes[0].
    ASSERT_EQ(static_cast<int>(host().Get<host::Cameras>().passes.size()), k.passes);
    EXPECT_EQ(host().CountCalls("CommandPacketWrite"), k.commands);
    if (k.passes) {
      const host::ScreenPass& p = host().Get<host::Cameras>().passes[0];
      // The factor is 1/128, so alpha 1 gives 0.0078125 and alpha 64 gives 0.5.
      EXPECT_EQ(p.color[3], k.alpha * 0.0078125f);
      EXPECT_EQ(p.scale[0], 1.0f);
      // This is 511/1024, one 1024th short of a half.
      EXPECT_EQ(p.offset[0], 0.4990234375f);
      uint32_t bits;
      // Comparing the bits holds the result (about 0.732) to the last place of the float, and
      // memcpy reads them without breaking the aliasing rules.
      std::memcpy(&bits, &p.offset[1], 4);
      EXPECT_EQ(bits, 0x3F3B6276u);
    }
    if (k.commands) { EXPECT_EQ(ParticleCursor, ParticleCursorBase + 8); }
  }
}

// Both calls carry the same frame stamp, so on the second one the node has already been evaluated
// for this frame. It must still add a pass rather than skip the work.
TEST_F(BlurTest, BlurDrawsOnEveryCallEvenWhenCurrent) {
  static EgdBlur b;
  b = EgdBlur{};
  EgdBlurInit(&b);
  b.alpha = 100;
  b.zoom = 2.0f;
  ++EgoFrameStamp;
  for (int i = 0; i < 2; ++i) {
    EgoEvalContext c = {&b, 0, EgoFrameStamp, {0, 0}};
    // Calls the evaluation slot directly instead of through a frame of the scene. The context is
    // rebuilt on each turn, so nothing the first call writes there can reach the second.
    EgoCallSlot(&b, 1, &c);
  }
  ASSERT_EQ(host().Get<host::Cameras>().passes.size(), 2u);
  // The pass scale is the reciprocal of the zoom: 1 / 2.0 = 0.5.
  EXPECT_EQ(host().Get<host::Cameras>().passes[1].scale[1], 0.5f);
}

TEST_F(BlurTest, LinearBlur2FadeEndsItsScaleWithTheColour) {
  static EgdBlur2 b;
  b = EgdBlur2{};
  EgdBlur2Init(&b);
  EXPECT_EQ(b.flags, kEgdBlur2Eased);
  EXPECT_EQ(b.centre, &EgoRootPosition);
  EXPECT_EQ(b.matrix, &EgoRootMatrix);
  b.color = Vec4{0, 0, 0, 0};
  b.targetColor = Vec4{128, 64, 32, 100};
  b.scale = 1.0f;
  b.targetScale = 2.0f;
  EgdBlurFadeStart(&b, 0.05f, 0.025f);
  // Starting a fade replaces the flags: Active is set and the Eased flag left by the init is gone.
  EXPECT_EQ(b.flags, kEgdBlur2Active);
  for (int n = 1; n <= 20; ++n) {
    Frame();
    // One frame before the end the colour must still be short of its target, which pins the length
    // to 20 frames exactly.
    if (n == 19) { EXPECT_NE(b.color.x, 128.0f); }
  }
  EXPECT_EQ(b.color.x, 128.0f);
  EXPECT_EQ(b.color.w, 100.0f);
  EXPECT_EQ(b.scale, 2.0f) << "the scale jumps with the colour";
  // Progress is not moved to 1 with the scale: it stays at 20 x 0.025 = 0.5. The tolerance allows
  // for rounding in the repeated additions.
  EXPECT_NEAR(b.scaleProgress, 0.5f, 1e-5f);
  // Drawn from the second evaluation on (alpha 0 at the first), centred on
  // the root position.
  EXPECT_EQ(host().Get<host::Cameras>().passes.size(), 19u);
  EXPECT_EQ(host().Get<host::Cameras>().passes.back().offset[3], 1.0f);
}

// After the init the flags hold Eased but not Active, so the frame records no pass even with alpha
// at 128. The easing runs regardless and covers half of the remaining distance: colour 0 to 100
// gives 50, scale 1 to 3 gives 2.
TEST_F(BlurTest, FreshBlur2DrawsNothingButEasesAlready) {
  static EgdBlur2 b;
  b = EgdBlur2{};
  EgoVec centre;
  EgoVecInit(&centre, &SceneRoot);
  EgdBlur2Init(&b, &centre);
  b.color = Vec4{0, 0, 0, 128};
  b.targetColor = Vec4{100, 100, 100, 128};
  b.colorRate = 0.5f;
  b.scale = 1.0f;
  b.targetScale = 3.0f;
  b.scaleRate = 0.5f;
  Frame();
  EXPECT_TRUE(host().Get<host::Cameras>().passes.empty());
  EXPECT_EQ(b.color.x, 50.0f);
  EXPECT_EQ(b.scale, 2.0f);
}

TEST_F(BlurTest, QuadFormWritesItsPacketAndScalesThePassByTheRate) {
  static EgdBlur2 b;
  b = EgdBlur2{};
  EgdBlur2Init<kEgdBlur2Quad>(&b);
  // Active makes the blur draw. Eased stays set, but with colour and scale already equal to their
  // targets the easing leaves both unchanged, so the packet values below are predictable.
  b.flags = kEgdBlur2Active | kEgdBlur2Eased;
  b.color = Vec4{128, 128, 128, 64};
  b.targetColor = b.color;
  b.colorRate = 0.05f;
  b.scale = 0.5f;
  b.targetScale = 0.5f;
  Frame();
  ASSERT_EQ(host().Get<host::Cameras>().passes.size(), 1u);
  // The pass is scaled by 1 + colorRate, here 1 + 0.05.
  EXPECT_FLOAT_EQ(host().Get<host::Cameras>().passes[0].scale[0], 1.05f);
  // The cursor moves by 8 bytes ahead of the packet plus the 256 of the packet itself, which is
  // why the copy below starts at offset 8.
  EXPECT_EQ(ParticleCursor, ParticleCursorBase + 264);
  ASSERT_EQ(host().Get<host::Draw>().packets.size(), 1u);
  const host::PacketDraw& d = host().Get<host::Draw>().packets[0];
  EXPECT_EQ(d.routine, "PrimitiveListDraw");
  EXPECT_EQ(d.words[0], 16u);
  BlurQuadPacket p;
  std::memcpy(&p, d.bytes.data() + 8, sizeof p);
  EXPECT_EQ(p.blend, 0x44u);
  EXPECT_EQ(p.colour[3], 64);
  // Zoom 0.5 around the screen's middle: a texture rectangle half the screen.
  EXPECT_EQ(p.st0[0], 128.0f / 1024.0f);
  // With the centre at (256, 208) the near corner is 256 - 0.5 x 256 = 128. The far corner is (512
  // - 256) x 0.5 + 256 = 384 across and (416 - 208) x 0.5 + 208 = 312 down, all divided by 1024.
  EXPECT_EQ(p.st3[0], 384.0f / 1024.0f);
  EXPECT_EQ(p.st3[1], 312.0f / 1024.0f);
}

// Calls the packet builder directly on a local buffer, so the words can be checked without a node,
// a scene frame or the particle cursor.
TEST_F(BlurTest, BlurQuadPacketWords) {
  struct Case {
    uint32_t flags;
    uint8_t context;
    uint32_t texture_low;
  };
  for (const Case& k : {Case{.flags = 0, .context = 0, .texture_low = 0xA8000000u},
                        Case{.flags = 1, .context = 2, .texture_low = 0xA8104020u}}) {
    alignas(16) uint8_t buffer[256 + 16];
    // The fill pattern shows which bytes the builder leaves alone: they still read 0xABABABAB at
    // the end.
    std::memset(buffer, 0xAB, sizeof buffer);
    // Fractions and a negative value tell truncation from rounding: 255.9 becomes 255, and -3.7
    // becomes -3 where rounding down would give -4.
    const Vec4 colour = {255.9f, 10.5f, -3.7f, 128.0f};
    BlurQuadParams q = {};
    q.color = &colour;
    q.centreX = 100.0f;
    q.centreY = 50.0f;
    q.flags = k.flags;
    q.blend = 0x44;
    q.originX = 0x7000;
    q.zoom = 0.25f;
    q.dest = buffer;
    q.context = k.context;
    q.centreMode = 0;
    BlurQuadBuild(&q);
    // The builder advances dest past the 256-byte packet, so another one could follow directly.
    EXPECT_EQ(q.dest, buffer + 256);
    BlurQuadPacket p;
    std::memcpy(&p, buffer, sizeof p);
    EXPECT_EQ(p.word08, 0x000EEEEEu);
    EXPECT_EQ(p.texture[0], k.texture_low);
    EXPECT_EQ(p.texture[1], 2u);
    // The context is added to these register numbers: with context 2 they become 8, 0x49, 0x44,
    // 0x16 and 10. reg40 is the exception and stays 0x61 in both rows.
    EXPECT_EQ(p.reg18[0], 6u + k.context);
    EXPECT_EQ(p.reg28[0], 0x47u + k.context);
    EXPECT_EQ(p.reg38[0], 0x42u + k.context);
    EXPECT_EQ(p.reg40[0], 0x61u);
    EXPECT_EQ(p.reg48[0], 0x14u + k.context);
    EXPECT_EQ(p.reg58[0], 8u + k.context);
    EXPECT_EQ(p.word68, 0x24242412u);
    EXPECT_EQ(p.word6c, 4u);
    EXPECT_EQ(p.colour[0], 255);
    EXPECT_EQ(p.colour[1], 10);
    EXPECT_EQ(p.colour[2], -3) << "truncated toward zero";
    // The near corner is the centre pulled toward 0 by the zoom: 100 - 25 = 75 and 50 - 12.5 =
    // 37.5, then divided by 1024.
    EXPECT_FLOAT_EQ(p.st0[0], (100.0f - 0.25f * 100.0f) * 0.0009765625f);
    EXPECT_FLOAT_EQ(p.st0[1], (50.0f - 0.25f * 50.0f) * 0.0009765625f);
    EXPECT_EQ(p.st0[2], 1.0f);
    // The far corner scales the distance from the centre to (512, 416): 412 x 0.25 + 100 = 203 and
    // 366 x 0.25 + 50 = 141.5, then divided by 1024.
    EXPECT_FLOAT_EQ(p.st3[0], ((512.0f - 100.0f) * 0.25f + 100.0f) * 0.0009765625f);
    EXPECT_FLOAT_EQ(p.st3[1], ((416.0f - 50.0f) * 0.25f + 50.0f) * 0.0009765625f);
    // Positions start 8 below the origin. The width 0x2000 is 512 x 16 and the height 0x1A00 is
    // 416 x 16, so the bottom edge is 0x1A00 - 8 = 0x19F8.
    EXPECT_EQ(p.position0[0], 0x7000 - 8);
    EXPECT_EQ(p.position0[1], -8);
    EXPECT_EQ(p.position1[0], 0x7000 - 8 + 0x2000);
    EXPECT_EQ(p.position2[1], 0x19F8);
    EXPECT_EQ(p.position3[0], 0x7000 - 8 + 0x2000);
    EXPECT_EQ(p.unused7c, 0xABABABABu) << "bytes the packet leaves keep what the buffer held";
    EXPECT_EQ(p.unusedE8[1], 0xABABABABu);
  }
}

// A pass at rate 1/30 takes 30 evaluations, and the node leaves the tree on the one after the last
// pass: 31 for one pass, 61 for two. HoldEnd at 0.1 gives 10 + 1.
TEST_F(BlurTest, FlashPassesByForm) {
  struct Case {
    EgoFlashForm form;
    int32_t passes;
    float rate;
    int evaluations;  // until the node has left the tree
  };
  for (const Case& k : {Case{.form = EgoFlashForm::Standard, .passes = 1, .rate = 0.0333333f, .evaluations = 31},
                        Case{.form = EgoFlashForm::Standard, .passes = 2, .rate = 0.0333333f, .evaluations = 61},
                        Case{.form = EgoFlashForm::HoldEnd, .passes = 1, .rate = 0.1f, .evaluations = 11}}) {
    Bind(host::World{});
    Scene();
    static EgoFlash fl;
    fl = EgoFlash{};
    if (k.form == EgoFlashForm::Standard) EgoFlashInit(&fl);
    if (k.form == EgoFlashForm::HoldEnd) EgoFlashInit<EgoFlashForm::HoldEnd>(&fl);
    EXPECT_EQ(fl.blend, 0x48);
    fl.color = Vec4{255, 0, 0, 128};
    fl.endColor = Vec4{0, 0, 255, 0};
    EgoLerpStart(&fl, k.rate);
    fl.passCount = k.passes;
    int left = -1;
    // The limit of 80 lies above the longest row, 61. If the node never detached, left would stay
    // -1 and the check would fail instead of the loop running on.
    for (int n = 1; n <= 80 && left < 0; ++n) {
      Frame();
      if (fl.parent == nullptr) left = n;
      if (k.form == EgoFlashForm::Standard && n == 30) {
        EXPECT_EQ(fl.color.x, 255.0f) << "back at the start colour after a pass";
        EXPECT_EQ(fl.passCount, k.passes - 1);
      }
    }
    EXPECT_EQ(left, k.evaluations);
    const auto& rects = host().Get<host::Cameras>().fade_rects;
    // Each evaluation draws one rectangle except the last, which only detaches the node.
    ASSERT_EQ(static_cast<int>(rects.size()), k.evaluations - 1);
    EXPECT_EQ(rects[0].bits, 0x14800);
    if (k.form == EgoFlashForm::HoldEnd) {
      EXPECT_EQ(rects.back().color[2], 1.0f) << "the last frame shows the end colour";
      EXPECT_EQ(fl.color.z, 255.0f);
    } else {
      // The last rectangle still shows nearly full blue although fl.color is already back at the
      // start, so drawing comes before the reset.
      EXPECT_NEAR(rects.back().color[2], 1.0f, 0.01f);
    }
  }
}

// A fresh standard flash under ScreenRoot from one colour toward another.
EgoFlash& FlashFromTo(const Vec4& from, const Vec4& to) {
  // Static, so the returned reference stays valid. Every call resets this one object, so a test
  // can hold only one such flash at a time.
  static EgoFlash fl;
  fl = EgoFlash{};
  EgoFlashInit(&fl);
  fl.color = from;
  fl.endColor = to;
  return fl;
}

// Two frames at 0.25 bring 0 to 100 of 200. The restart takes 100 as its new start, so the delta
// is 200 - 100 = 100, and one frame at 0.5 gives 100 + 50 = 150.
TEST_F(BlurTest, LerpStartRestartsFromTheCurrentColour) {
  EgoFlash& fl = FlashFromTo(Vec4{0, 0, 0, 128}, Vec4{200, 0, 0, 128});
  EgoLerpStart(&fl, 0.25f);
  Frames(2);
  EXPECT_EQ(fl.color.x, 100.0f);
  EgoLerpStart(&fl, 0.5f);
  EXPECT_EQ(fl.delta.x, 100.0f);
  EXPECT_EQ(fl.progress, 0.0f);
  Frame();
  EXPECT_EQ(fl.color.x, 150.0f);
}

// The same pass without the detach: the node stays in the tree after it.
TEST_F(BlurTest, FlashPassLeavesTheNodeInTheTree) {
  EgoFlash& fl = FlashFromTo(Vec4{255, 0, 0, 128}, Vec4{0, 0, 255, 0});
  EgoFlashPass(&fl, 0.25f);
  EXPECT_EQ(fl.flags & kEgoFlashDetach, 0);
  EXPECT_EQ(fl.delta.x, -255.0f);
  EXPECT_EQ(fl.passCount, 1);
  // The pass needs 4 frames at 0.25; running 10 shows that the node also stays in the tree
  // afterwards.
  Frames(10);
  EXPECT_NE(fl.parent, nullptr);
  EXPECT_EQ(fl.passCount, 0);
}

}  // namespace
}  // namespace egotest
