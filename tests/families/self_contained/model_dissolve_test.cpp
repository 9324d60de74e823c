// Effect 0708 (the model dissolve) played through the test host: the model
// captured and the actor held at frame 0, the vertex programs every 8 frames
// while records are free, the tint, the spinning shape, the final program at
// 370 and the restores when it has finished (the matrix detached), every
// work area and record given back by the end routine, a pause, full records,
// and both builds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/domains/camera/camera.h"
#include "host/domains/characters/characters.h"
#include "host/domains/draw/draw.h"
#include "tests/families/self_contained/solo_fixture.h"

namespace {

std::vector<int> Starts(const solo::Run& r, int program) {
  std::vector<int> v;
  for (int f : fxtest::ProgramStarts(r.H(), program)) v.push_back(f - r.loaded);
  return v;
}

std::vector<int> Every8Below355() {
  std::vector<int> v;
  for (int c = 0; c < 355; c += 8) v.push_back(c);
  return v;
}

TEST(ModelDissolve, CaptureDriftFinalProgramAndRestores) {
  for (int targets : {1, 3, 8, 32}) {
    const std::string what = std::to_string(targets) + " targets";
    solo::Request rq{.plugin = "spell_0708", .targets = targets};
    rq.extra = 2;
    const solo::Run r = solo::Play(rq);
    solo::ExpectClean(r, what);
    // Frame 0: three work areas, the model recorded (two parts of 8
    // vertices), the actor held on the effect's matrix, sound 0, motion 72.
    EXPECT_EQ(r.Frames("WorkAreaAlloc"), (std::vector<int>{0, 0, 0})) << what;
    EXPECT_EQ(r.Calls("WorkAreaAlloc")[1]->Int(0), (16 + 64) * 16) << what;
    EXPECT_EQ(r.Frames("DrawRecordModel"), std::vector<int>{0}) << what;
    EXPECT_EQ(r.Frames("SoundPlay"), (std::vector<int>{0, 370})) << what;
    EXPECT_EQ(r.Frames("CharacterStartMotion").front(), 0) << what;
    // Vertex programs every 8 frames below 355 (finished records released
    // before a new start in them); the final program at 370.
    EXPECT_EQ(Starts(r, 0), Every8Below355()) << what;
    EXPECT_EQ(Starts(r, 1), std::vector<int>{370}) << what;
    // The mesh transformed each frame up to 400 (the last frame played), the
    // morph's values applied each frame below 400.
    EXPECT_EQ(r.H().Get<host::Draw>().part_transforms.back().first - r.loaded, 400) << what;
    EXPECT_EQ(r.H().Get<host::Draw>().model_value_applies, 400) << what;
    // The tint from frame 1; the shape drawn from 15 to 219.
    const auto& tints = r.H().Get<host::Cameras>().tints;
    ASSERT_FALSE(tints.empty()) << what;
    EXPECT_EQ(tints.front()[0] - r.loaded, 1) << what;
    EXPECT_EQ(static_cast<uint32_t>(tints[89][1]) >> 24, 88u) << what;
    EXPECT_EQ(r.Frames("DrawTexturedShape").front(), 15) << what;
    EXPECT_EQ(r.Frames("DrawTexturedShape").back(), 219) << what;
    // The final program's end (30 steps): the restores once, the matrix
    // detached, the end reported on that frame and each later one.
    EXPECT_EQ(r.result().end_frame - r.loaded, 399) << what;
    EXPECT_EQ(r.result().finished_reports, 3) << what;
    EXPECT_EQ(r.Frames("ActorCopyEnd"), std::vector<int>{399}) << what;
    EXPECT_TRUE(r.H().Get<host::Characters>().attached.empty()) << what;
    EXPECT_EQ(r.Calls("ActorAttachMatrix").back()->Word(1), 0u) << what;
    // The end routine frees the three work areas and gives back the records.
    EXPECT_EQ(r.result().work_areas_freed, 3) << what;
  }
}

TEST(ModelDissolve, FullRecordsSpawnNothingAndAreGivenBackAtTheEnd) {
  solo::Request rq{.plugin = "spell_0708", .targets = 3};
  rq.world.particles.lifetimes[{0, 0}] = host::ParticlesWorld::kNever;
  const solo::Run r = solo::Play(rq);
  solo::ExpectClean(r, "never-ending vertex programs");
  std::vector<int> want = Every8Below355();
  want.resize(16);
  EXPECT_EQ(Starts(r, 0), want);
  EXPECT_EQ(r.result().instances_released, 17);
}

TEST(ModelDissolve, APauseHoldsTheTimeline) {
  solo::Request rq{.plugin = "spell_0708", .targets = 3};
  rq.world.scene.paused = {{100, 109}};
  const solo::Run r = solo::Play(rq);
  solo::ExpectClean(r, "paused");
  EXPECT_EQ(r.result().end_frame - r.loaded, 409);
  EXPECT_EQ(Starts(r, 1), std::vector<int>{380});
}

TEST(ModelDissolve, SharedObjectAndDllAgree) {
  for (int targets : {3, 32}) solo::ExpectSameTrace(solo::Request{.plugin = "spell_0708", .targets = targets, .extra = 2});
}

}  // namespace
