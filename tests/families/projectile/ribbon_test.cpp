// The three ribbon forms run in-process on the effect runtime: which quads
// a trail draws from its positions (segments of length 0 or below one unit,
// quads whose alpha is 0), the primitive each quad is drawn as, and whether
// the sprite matrices are projected.
#include <set>
#include <vector>

#include "effects/families/projectile/projectile.h"
#include "fxlib/sprites.h"
#include "fxlib/trail_ribbon.h"
#include "host/host.h"
#include "tests/common/fx_fixture.h"

// The family's member data this program stands in for.
constinit const ScriptWord* const* const ProjectileSequence[4] = {};
constinit const CopyShotsBinding CopyShotsBound = {};

namespace {

// A sprite of one frame whose image has blend code 0x44.
alignas(16) uint8_t Sprite[64] = {};

struct Form {
  const char* name;
  CopyShotsTrailDraw draw;
  bool keyed;
  bool projected;
};
const Form kForms[] = {
    {"ProjectileRibbonProjected", &ProjectileRibbonProjected, true, true},
    {"ProjectileRibbonViewKeyed", &ProjectileRibbonViewKeyed, true, false},
    {"ProjectileRibbonViewShared", &ProjectileRibbonViewShared, false, false},
};

struct Case {
  const char* what;
  std::vector<float> z;       // the positions (0, 0, z) handed over, oldest first
  uint8_t head_alpha;
  std::vector<int> quads;     // the quads drawn by the last call
};
const Case kCases[] = {
    {"one position is no segment yet", {0.0f}, 64, {}},
    {"a segment below one unit counts as none", {0.0f, 0.5f}, 64, {}},
    {"a 10-unit segment holds 10 quads a unit apart", {0.0f, 10.0f}, 64, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    {"equal positions take a quad index and draw nothing", {0.0f, 3.0f, 3.0f, 6.0f}, 64, {0, 1, 2, 4, 5, 6}},
    {"a quad whose alpha comes to 0 is not drawn", {0.0f, 20.0f}, 8, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
};

class RibbonTest : public fxtest::FxTest {
 protected:
  void SetUp() override {
    FxTest::SetUp();
    Sprite[6] = 1;        // one frame
    Sprite[16] = 24;      // its image at byte 24
    Sprite[18] = 0x00;    // one step (512)
    Sprite[19] = 0x02;
    Sprite[24 + 4] = 0;   // the blend byte 4 bytes into the image
    Sprite[24 + 4 + 4] = 0x44;
    EffectSpriteParams = SpriteDrawParams{};
  }
};

TEST_F(RibbonTest, QuadsOfEachFormFromItsPositions) {
  for (const Form& f : kForms)
    for (const Case& c : kCases) {
      Bind(host::World{});
      SpriteTrail t{};
      SpriteTrailInit(&t, static_cast<int32_t>(host().Handle(Sprite)));
      t.spriteCount = kRibbonQuads;
      t.spacing = 1.0f;
      t.tailScale = 0.5f;
      t.headColor[3] = c.head_alpha;
      const Mat4 g = TrailScaleMatrix(0.2f);
      for (size_t k = 0; k < c.z.size(); ++k) {
        if (k + 1 == c.z.size()) host().ClearEvents();
        const Vec4 p = {0.0f, 0.0f, c.z[k], 1.0f};
        f.draw(&t, &g, &p);
      }
      // Quad i is the primitive (sprite, i) in the keyed forms, else every
      // quad is (sprite, 0); a first draw builds it, a later one updates it.
      const host::PrimCache& cache = host().Get<host::PrimCache>();
      size_t drawn = 0;
      std::set<int32_t> ids;
      for (const host::Event& e : host().Events()) {
        if (!e.Is(host::Routine::PrimCacheBuildSprite) && !e.Is(host::Routine::PrimCacheUpdateSprite))
          continue;
        ids.insert(cache.keys.at(e.Words()[0] | static_cast<uint64_t>(e.Words()[1]) << 32).id);
        ++drawn;
      }
      EXPECT_EQ(drawn, c.quads.size()) << f.name << ": " << c.what;
      const std::set<int32_t> want_ids =
          f.keyed ? std::set<int32_t>(c.quads.begin(), c.quads.end())
                  : (c.quads.empty() ? std::set<int32_t>{} : std::set<int32_t>{0});
      EXPECT_EQ(ids, want_ids) << f.name << ": " << c.what;
      // The projected form multiplies both matrices of every quad it
      // places; the others hand them over in view space.
      int products = 0;
      for (const host::Event& e : host().Events())
        if (e.Is(host::Routine::MatMultiply)) ++products;
      if (f.projected) {
        EXPECT_GE(products, 2 * static_cast<int>(c.quads.size())) << c.what;
      } else {
        EXPECT_EQ(products, 0) << f.name << ": " << c.what;
      }
      EXPECT_NE(EffectSpriteParams.depthMatrix, nullptr) << f.name;
    }
}

}  // namespace
