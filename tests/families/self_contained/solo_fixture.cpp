/*
 * Plays one effect request through the test host and checks what it recorded. Play builds the
 * world, runs the plugin and finds the loaded frame that Frames counts from. ExpectClean judges
 * one finished run, while ExpectSameTrace plays a request in both builds and compares their
 * traces.
 */
#include "tests/families/self_contained/solo_fixture.h"

namespace solo {

std::vector<int> Run::Frames(const char* routine) const {
  std::vector<int> out;
  // With loaded at 1, a call in host frame 5 becomes 4.
  for (int f : H().FramesOf(routine)) out.push_back(f - loaded);
  return out;
}

Run Play(Request rq) {
  Run r;
  host::World w = rq.world;
  // Overwrites any targets set in rq.world, so rq.targets alone decides them.
  w.battle.targets = fxtest::WorldWithTargets(rq.targets).battle.targets;
  fxtest::PlayRequest pr{.plugin = rq.plugin, .dll = rq.dll, .world = w};
  pr.max_frames = rq.max_frames;
  pr.extra_frames = rq.extra;
  pr.before_frame = rq.before_frame;
  pr.host_ends_at = rq.host_ends_at;
  r.p = fxtest::PlayPlugin(pr);
  // Without a host there are no events to search, and loaded stays -1.
  if (r.p.host == nullptr) return r;
  for (const host::Event* e : r.H().CallsTo("EffectLoadState"))
    if (static_cast<int32_t>(e->result.lo) >= 1) {
      r.loaded = e->frame;
      break;
    }
  return r;
}

void ExpectClean(const Run& r, const std::string& what) {
  // A failure here leaves only this function; the calling test goes on.
  ASSERT_NE(r.p.host, nullptr) << what;
  EXPECT_EQ(r.result().status, host::kEnded) << what << ": " << r.result().message;
  for (const std::string& f : r.result().failures) ADD_FAILURE() << what << ": " << f;
  for (const std::string& f : r.H().Findings()) ADD_FAILURE() << what << ": " << f;
  EXPECT_EQ(r.result().instances_started, r.result().instances_released) << what;
  EXPECT_EQ(r.result().work_areas, r.result().work_areas_freed) << what;
}

void ExpectSameTrace(Request rq) {
  host::TraceTape traces[2];
  for (int dll = 0; dll < 2; ++dll) {
    rq.dll = dll == 1;
    Run r = Play(rq);
    ASSERT_NE(r.p.plugin, nullptr) << rq.plugin;
    EXPECT_EQ(r.result().status, host::kEnded) << rq.plugin << ": " << r.result().message;
    traces[dll] = r.p.CloseWithTape();
  }
  EXPECT_TRUE(fxtest::SameTrace(traces[0], traces[1])) << rq.plugin << " with " << rq.targets << " targets";
}

}  // namespace solo
