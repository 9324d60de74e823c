// 0536's actor faded in with sparks on its bones, and 0711's texture pass.
// Table frames count from the frame that ran table frame 0 (in 0711 the
// frame the pass was added, which steps its table).
#include <cstdint>

#include "tests/families/timed_table/members_fixture.h"

namespace timed {
namespace {

// The C library's sequence as the host runs it, from seed 1.
std::vector<int> CrtRands(int n) {
  uint32_t x = 1;
  std::vector<int> out;
  for (int i = 0; i < n; ++i) {
    x = x * 214013u + 2531011u;
    out.push_back(static_cast<int>((x >> 16) & 0x7fff));
  }
  return out;
}

class TexturePass : public ::testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(Targets, TexturePass, ::testing::ValuesIn(kTargetCounts));

// Actor 20 hidden at the start, faded in by 1/120 a frame from 80 to 199;
// sparks on 200, 224, 248, 272 and 296 at bones rand() % 184 of the actor
// (the host's fixed actor 20 stands at (50, 0, 40), its bone b b units up).
TEST_P(TexturePass, Spell0536FadesTheActorInAndSetsSparksOnItsBones) {
  Played p = Play("spell_0536", {.world = SignalWorld(GetParam(), 360), .max_frames = 500});
  ExpectCleanEnd(p);
  const auto fades = p.H().CallsTo("ActorFadeTo");
  ASSERT_EQ(fades.size(), 121u);
  EXPECT_EQ(fades[0]->Float("alpha"), 0.0f);
  EXPECT_LT(fades[0]->frame, p.loaded) << "hidden at the start";
  for (int k = 1; k <= 120; ++k) {
    EXPECT_EQ(fades[k]->frame - p.loaded, 79 + k);
    EXPECT_NEAR(fades[k]->Float("alpha"), k / 120.0, 1e-5) << k;
    EXPECT_EQ(fades[k]->ArgJson(0), "\"lookup:20\"");
  }
  const std::vector<Started> started = StartedInstances(p);
  ASSERT_EQ(started.size(), 6u);
  EXPECT_EQ(started[0].frame, 0);
  EXPECT_EQ(started[0].record->position.x, -105.3555f);
  const std::vector<int> rands = CrtRands(5);
  for (int k = 0; k < 5; ++k) {
    const Started& s = started[1 + k];
    EXPECT_EQ(s.frame, 200 + 24 * k);
    EXPECT_EQ(s.program, 1);
    EXPECT_EQ(s.record->position.x, 50.0f);
    EXPECT_EQ(s.record->position.y, -static_cast<float>(rands[k] % 184)) << k;
    EXPECT_GE(s.record->scale.x, 0.091f);
    EXPECT_LE(s.record->scale.x, 0.13f);
  }
  EXPECT_EQ(TableFramesOf(p, "ViewReset").front(), 0);
}

// Ended before frame 80, the actor stays faded out.
TEST(TexturePass, Spell0536EndedEarlyLeavesTheActorFadedOut) {
  Played p = Play("spell_0536", {.world = SignalWorld(3, 60)});
  ExpectCleanEnd(p);
  ASSERT_EQ(p.H().CallsTo("ActorFadeTo").size(), 1u);
  EXPECT_EQ(p.H().CallsTo("ActorFadeTo")[0]->Float("alpha"), 0.0f);
}

// 0711: the pass from the first frame of signal 0 (host frame 10); each
// pass uploads both images, loads items 0 to 14 during the first 302
// passes and 0 to 1000 afterwards, steps the table and reads both pages
// back; past table frame 800 every step holds the host's programs. The
// pass is removed once, though signal 1 holds for several frames.
TEST_P(TexturePass, Spell0711PassLoadsAndHold) {
  host::World w = WorldWithTargets(GetParam());
  w.signals.schedule[0] = {{10, 1}};
  w.signals.schedule[1] = {{900, 1}};
  auto holds = std::make_shared<std::vector<std::pair<int, int32_t>>>();
  Played p = Play("spell_0711", {.world = w, .models = [holds](host::HostCore& h) {
                                   host::HostCore* host = &h;
                                   h.Observe<host::Routine::PppInstanceStep>(
                                       [host, holds](const host::args::PppInstanceStep&) {
                                         holds->push_back({host->frame(), host->data().host_pause});
                                       });
                                 },
                                 .max_frames = 1000, .extra_frames = 6});
  ExpectCleanEnd(p, 0);
  const auto added = p.H().CallsTo("RenderPassAdd");
  ASSERT_EQ(added.size(), 1u);
  const int t0 = added[0]->frame;
  EXPECT_EQ(t0, 10);
  EXPECT_EQ(p.H().CallsTo("RenderPassRemove").size(), 1u);
  EXPECT_EQ(p.H().FramesOf("RenderPassRemove").front(), 900);
  const int passes = 900 - t0;
  const auto loads = p.H().CallsTo("ResourceLoadRange");
  ASSERT_EQ(loads.size(), static_cast<size_t>(passes));
  for (int k = 0; k < passes; ++k) {
    EXPECT_EQ(loads[k]->frame, t0 + k);
    EXPECT_EQ(loads[k]->Int("last"), k < 302 ? 14 : 1000) << k;
  }
  const host::Draw& draw = p.H().Get<host::Draw>();
  EXPECT_EQ(draw.uploads, 2 * passes);
  EXPECT_EQ(draw.read_backs, 2 * passes);
  EXPECT_EQ(ArgsOf(p.H(), "TextureDescSet")[1], "[\"img\",12800,4,0,0,0,256,256]");
  ASSERT_EQ(holds->size(), static_cast<size_t>(passes));
  for (const auto& [frame, hold] : *holds) EXPECT_EQ(hold, frame - t0 > 800 ? 1 : 0) << frame;
  EXPECT_EQ(p.H().data().host_pause, 1) << "left held after the end";
}

TEST(TexturePass, BothBuildsTraceTheSame) {
  for (const char* name : {"spell_0536", "spell_0711"}) {
    const host::World w = SignalWorld(3, 320);
    const host::TraceTape so = Play(name, {.world = w}).Tape();
    Played dll = Play(name, {.world = w, .dll = true});
    ExpectCleanEnd(dll, std::string(name) == "spell_0711" ? 0 : 1);
    EXPECT_TRUE(fxtest::SameTrace(so, dll.Tape())) << name;
  }
}

}  // namespace
}  // namespace timed
