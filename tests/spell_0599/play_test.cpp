// Effect 0599 played through the test host: its frame f is effect 0168's
// frame f + 520 (programs, trails, the strike), the release of the hover's
// instance finds nothing, the ambient colour goes dark at 0 and comes back
// over 20 frames from 80, its own load range and one sound bank, the end
// after the last instance; the shared object's trace against the DLL's.
// Frames count from the timeline's first run.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include "host/host.h"
#include "tests/common/play.h"

namespace {

struct Played599 {
  fxtest::Played p;
  int start = -1;
  std::map<int, std::array<int32_t, 4>> ambient;  // the host's ambient colour before each frame
};

Played599 PlayIt(const std::string& plugin, int targets, bool dll = false) {
  host::World w = fxtest::WorldWithTargets(targets);
  w.particles.handle_sprite_frames = 2;  // the trail sprites draw
  fxtest::PlayRequest rq{.plugin = plugin, .dll = dll, .world = w};
  rq.extra_frames = 2;
  // The caster's bones move 3 units a frame along x, so that the trails have
  // a path to lay their sprites on.
  rq.setup = [](host::HostCore& h) {
    h.Override<host::Routine::ActorGetBonePosition>([&h](const host::args::ActorGetBonePosition& a) {
      a.out.Store({3.0f * static_cast<float>(h.frame()), -static_cast<float>(a.bone), 0.0f, 1.0f});
    });
  };
  auto ambient = std::make_shared<std::map<int, std::array<int32_t, 4>>>();
  rq.before_frame = [ambient](host::HostCore& h, int f) {
    const int32_t* c = h.world().scene.ambient_color;
    (*ambient)[f] = {c[0], c[1], c[2], c[3]};
  };
  Played599 r{fxtest::PlayPlugin(rq)};
  for (const host::Event* e : r.p.H().CallsTo("PppManagerInit")) {
    r.start = e->frame + 1;
    break;
  }
  for (const auto& [f, c] : *ambient) r.ambient[f - r.start] = c;
  return r;
}

std::vector<int> Relative(std::vector<int> v, int start) {
  for (int& f : v)
    if (f >= 0) f -= start;
  return v;
}

// Trail sprites keyed in a frame.
int TrailKeys(const Played599& r, int frame) {
  int n = 0;
  for (const host::Event* e : r.p.H().CallsTo("PrimCacheMakeKey")) n += e->frame - r.start == frame;
  return n;
}

class Targets : public ::testing::TestWithParam<int> {};

TEST_P(Targets, PlaysTheLastPartOfTheBoneTrails) {
  const Played599 r = PlayIt("spell_0599", GetParam());
  ASSERT_EQ(r.p.result.status, host::kEnded) << r.p.result.message;
  const int s = r.start;
  const host::HostCore& h = r.p.H();

  for (int k : {6, 7}) {
    EXPECT_EQ(Relative(fxtest::ProgramStarts(h, k), s), std::vector<int>{0}) << k;
    EXPECT_EQ(Relative(fxtest::ProgramReleases(h, k), s), std::vector<int>{120}) << k;
  }
  EXPECT_EQ(Relative(fxtest::ProgramReleases(h, 2), s), std::vector<int>{120 + 21 + 60 - 1});
  EXPECT_EQ(Relative(fxtest::ProgramReleases(h, 0), s), std::vector<int>{120 + 58 + 160 - 1});
  // Program 1 never plays: its release at 0 finds nothing.
  EXPECT_TRUE(fxtest::ProgramStarts(h, 1).empty());
  EXPECT_EQ(h.CallsTo("PppInstanceRelease").size(), 4u);

  // Its own load range and one sound bank.
  const auto loads = h.CallsTo("ResourceLoadRange");
  ASSERT_FALSE(loads.empty());
  EXPECT_EQ(loads.front()->Int("last"), 2);
  EXPECT_EQ(h.CallsTo("SoundBankLoad").size(), 1u);

  // Dark from frame 0, back to the saved colour over 20 frames from 80.
  const std::array<int32_t, 4> dark = {0, 0, 0, 128}, saved = {128, 128, 128, 128};
  EXPECT_EQ(r.ambient.at(1), dark);
  EXPECT_EQ(r.ambient.at(80), dark);
  EXPECT_EQ(r.ambient.at(91)[0], 128 * 11 / 20);
  EXPECT_EQ(r.ambient.at(100), saved);

  const std::vector<int> finished = Relative(h.FramesOf("EffectReportFinished"), s);
  ASSERT_FALSE(finished.empty());
  EXPECT_GT(finished.front(), 322);
  EXPECT_EQ(h.FramesOf("ActorAttachMatrix").size(), 4u);
  EXPECT_TRUE(h.CallsTo("BattleHit").empty());
}

INSTANTIATE_TEST_SUITE_P(Counts, Targets, ::testing::Values(1, 3, 8, 32),
                         [](const auto& info) { return std::to_string(info.param) + "_targets"; });

// The trails of frame f, with spacing 2.0, lay as many sprites as effect
// 0168's at f + 520, and more than its glide's trails with spacing 4.0.
TEST(Spell0599, TrailsMatchTheLongEffectsDescent) {
  std::vector<int> short_counts, long_counts;
  int glide = 0;
  {
    const Played599 r = PlayIt("spell_0599", 1);
    for (int f = 1; f <= 12; ++f) short_counts.push_back(TrailKeys(r, f));
  }
  {
    const Played599 r = PlayIt("spell_0168", 1);
    for (int f = 1; f <= 12; ++f) long_counts.push_back(TrailKeys(r, 520 + f));
    glide = TrailKeys(r, 110 + 12);
  }
  EXPECT_EQ(short_counts, long_counts);
  EXPECT_GT(short_counts.back(), glide);
}

TEST(Spell0599, SameTraceFromBothBuilds) {
  const host::TraceTape so = PlayIt("spell_0599", 3).p.CloseWithTape();
  const host::TraceTape dll = PlayIt("spell_0599", 3, true).p.CloseWithTape();
  EXPECT_TRUE(fxtest::SameTrace(so, dll));
}

}  // namespace
