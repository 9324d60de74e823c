// Playthrough of the group test plug-in (tests/plugins/ego_group_probe) in
// both builds: the camera path at its keys, the shake and the flash, one hit
// per target, and every target given back at the end.
#include <algorithm>
#include <cmath>

#include "host/host.h"
#include "tests/common/ego_fixture.h"
#include "tests/common/play.h"

namespace egotest {
namespace {

EgoRun PlayGroup(bool dll, host::World world) { return PlayEgoProbe("ego_group_probe", dll, std::move(world), 1); }

void ExpectAt(const float* got, const float* want, const std::string& what) {
  for (int i = 0; i < 3; ++i) EXPECT_EQ(got[i], want[i]) << what << " component " << i;
}

class GroupPlay : public ::testing::TestWithParam<bool> {};

TEST_P(GroupPlay, CameraHitsAndGivingBack) {
  const host::World start;
  EgoRun run = PlayGroup(GetParam(), start);
  ASSERT_NE(run.host, nullptr);
  const host::PlayResult& r = run.result;
  ASSERT_EQ(r.status, host::kEnded) << r.message;
  EXPECT_TRUE(r.failures.empty()) << r.failures.front();
  const int L = run.load_frame;
  ASSERT_EQ(L, 3);
  auto k = [L](int call) { return L + call - 1; };  // frame of main call k

  // The camera: key 1 from main call 2 over 1 s (reached in call 31), key 2
  // from call 41 over 0.5 s (16 frames of the float time: call 56); each holds.
  const host::Cameras& cams = run.host->Get<host::Cameras>();
  const float key_a[3] = {40.0f, -30.0f, 20.0f}, key_b[3] = {-20.0f, -50.0f, 60.0f};
  EXPECT_NE(cams.At(k(30)).look[0], key_a[0]);
  ExpectAt(cams.At(k(31)).look, key_a, "key 1 reached");
  ExpectAt(cams.At(k(40)).look, key_a, "key 1 held");
  EXPECT_NE(cams.At(k(55)).look[0], key_b[0]);
  ExpectAt(cams.At(k(56)).look, key_b, "key 2 reached");
  ExpectAt(cams.At(k(80)).look, key_b, "key 2 held");
  // Halfway along key 1's path.
  EXPECT_NEAR(cams.At(k(16)).look[0], 20.0f, 0.01f);
  // The eye keeps 3/4 of its distance to its goal each frame.
  const float eye0 = -300.0f, eye_a = -250.0f;
  EXPECT_NEAR(cams.At(k(2)).eye[2], (eye0 - eye_a) * 0.75f + eye_a, 1e-3f);
  EXPECT_NEAR(cams.At(k(40)).eye[2], eye_a, 1e-2f);
  EXPECT_EQ(cams.At(k(2)).projection, 1024.0f);
  EXPECT_EQ(cams.take_control_frame, k(1));

  // The shake: six offsets from key 2 on, then cleared as the node leaves.
  std::vector<int> shaken;
  for (auto& [frame, xy] : cams.screen_shake)
    if (xy.first != 0.0f || xy.second != 0.0f) shaken.push_back(frame);
  EXPECT_EQ(shaken, (std::vector<int>{k(41), k(42), k(43), k(44), k(45), k(46)}));
  EXPECT_EQ(cams.ShakeAt(k(47)).first, 0.0f);

  // The flash: ten frames from call 10, then it leaves the tree.
  const auto& rects = run.host->Get<host::Cameras>().fade_rects;
  ASSERT_EQ(rects.size(), 10u);
  EXPECT_EQ(rects.front().frame, k(10));
  EXPECT_EQ(rects.back().frame, k(19));
  EXPECT_NEAR(rects.back().color[3], 0.0f, 1e-5f);

  // One hit per target, each at its first ground contact after the scatter.
  const host::Battle& battle = run.host->Get<host::Battle>();
  ASSERT_EQ(battle.hits.size(), 3u);
  for (int t : start.battle.targets) EXPECT_EQ(battle.hits_per_target.at(t), 1) << "target " << t;
  for (const host::HitReport& h : battle.hits) {
    EXPECT_EQ(h.acting, start.battle.caster);
    EXPECT_GT(h.frame, k(10));
  }
  EXPECT_EQ(r.hits, 3);

  // Every target given back: detached from its matrix, put back where and
  // as it stood, its battle state handed over.
  const host::Characters& st = run.host->Get<host::Characters>();
  EXPECT_TRUE(st.attached.empty());
  for (int t : start.battle.targets) {
    const std::string name = "actor:" + std::to_string(t);
    ASSERT_TRUE(st.placements.count(name)) << name;
    const auto p = st.placements.at(name);
    EXPECT_EQ(p[0], 10.0f * t);
    EXPECT_EQ(p[1], 0.0f);
    EXPECT_EQ(p[2], 20.0f);
    EXPECT_EQ(st.set_yaws.at(name), 0.0f);
  }
  EXPECT_EQ(run.host->CountCalls("CharacterSetState"), 3);
  EXPECT_EQ(run.host->CountCalls("ActorAttachMatrix"), 6);

  // The end: the first frame in which both programs have ended (the camera
  // program in call 81, the main program once the targets rest).
  const int released = run.host->CallsTo("ActorSetPlacement").back()->frame;
  EXPECT_EQ(r.end_frame, std::max(k(81), released));
  EXPECT_TRUE(run.host->Findings().empty()) << run.host->Findings().front();
}

INSTANTIATE_TEST_SUITE_P(Builds, GroupPlay, ::testing::Values(false, true), fxtest::BuildName);

TEST(GroupTrace, SharedObjectAndDllTracesAreIdentical) {
  host::World world;
  world.scene.paused = {{40, 42}};
  EgoRun so = PlayGroup(false, world);
  const host::TraceTape so_trace = so.CloseWithTape();  // one test host at a time
  EgoRun dll = PlayGroup(true, world);
  ASSERT_EQ(so.result.status, host::kEnded) << so.result.message;
  ASSERT_EQ(dll.result.status, host::kEnded) << dll.result.message;
  EXPECT_TRUE(fxtest::SameTrace(so_trace, dll.Tape()));
}

}  // namespace
}  // namespace egotest
