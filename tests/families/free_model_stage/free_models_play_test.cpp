// spell_0042 played with 1, 3, 8 and 32 targets (it uses none): the host's
// free models 20, 21 and 22 in place of caster and targets, the one-list
// frame, the camera's shots and registered offsets, the sounds, its wait on
// the sound group once per call, and the end.
#include <algorithm>
#include <map>

#include "tests/common/free_model_stage_fixture.h"

namespace stagetest {
namespace {

constexpr int32_t kRise = 0x300f1002;
constexpr int32_t kSettle = 0x300f1003;
constexpr int32_t kSink = 0x300f1000;
constexpr int32_t kBone = 0x300f1001;
constexpr int32_t kCast = 0x3007105a;
constexpr int32_t kRest = 0x3007105b;

class FreeModelsPlay : public ::testing::TestWithParam<int> {};

// The motions started on a free model's object, with their frames.
std::vector<std::pair<int, int32_t>> Motions(const StagePlay& p, const char* object) {
  std::vector<std::pair<int, int32_t>> out;
  for (const host::Event* e : p.CallsWith("ActorStartMotion", p.Named(object))) out.push_back({p.F(e), e->Int("motion")});
  return out;
}

TEST_P(FreeModelsPlay, PlaysOnTheFreeModelsToItsEnd) {
  StageSetup s;
  s.world = fxtest::WorldWithTargets(GetParam());
  const host::World start = s.world;
  StagePlay p = PlayStage("spell_0042", s);
  egofam::ExpectCleanEnd(p.run);
  if (HasFatalFailure()) return;

  // No caster, no targets, no hit: only the host's free models.
  for (const char* r : {"EffectGetCasterId", "EffectGetTargets", "CharacterGetActor", "BattleHit", "TargetHit"})
    EXPECT_TRUE(p.Calls(r).empty()) << r;
  std::vector<int32_t> models;
  for (const host::Event* e : p.Calls("CharacterGetActorAlt")) models.push_back(e->Int("character"));
  EXPECT_EQ(models, (std::vector<int32_t>{20, 22, 21}));

  // The one-list frame: the frame begins every frame from the gate on; the
  // camera is the host's, controlled, not reset.
  const auto begins = p.FramesOf("EffectFrameBegin");
  ASSERT_FALSE(begins.empty());
  EXPECT_EQ(begins.front(), 0);
  EXPECT_EQ(begins.size(), static_cast<size_t>(begins.back() + 1));
  EXPECT_EQ(begins.back(), p.F(p.run.result.frames));
  EXPECT_EQ(p.Calls("CameraGetState").size(), 1u);
  EXPECT_TRUE(p.Calls("CameraAcquire").empty());
  EXPECT_TRUE(p.Calls("CameraResetPoint").empty());

  // The two offsets registered with the scene, eye then aim, in the
  // plug-in's image; the end routine withdraws both (null addresses), so
  // that after the end the scene holds no address into the plug-in.
  auto records = p.Calls("SceneSetRecord");
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0]->Int("which"), 1);
  EXPECT_EQ(records[1]->Int("which"), 0);
  for (int k = 0; k < 2; ++k) EXPECT_TRUE(p.run.host->guest().InImage(records[k]->Word(1))) << k;
  for (int k = 2; k < 4; ++k) {
    EXPECT_EQ(records[k]->Int("which"), 3 - k);
    EXPECT_EQ(records[k]->Word(1), 0u);
    EXPECT_EQ(p.F(records[k]), p.EndRoutine());
  }
  EXPECT_TRUE(p.run.host->world().scene.records.empty());

  // Model 22's particle at the start, the main particle 85 frames on; model
  // 21 made 2.2 s later rises until its motion ends, then the orbit shot.
  const auto starts = p.Starts();
  ASSERT_GE(starts.size(), 2u);
  EXPECT_EQ(starts[0], (std::pair<int, int>{0, 5}));
  EXPECT_EQ(starts[1], (std::pair<int, int>{85, 4}));
  const int made = 85 + CallsUntil(2.2f);
  EXPECT_EQ(p.FramesWith("CharacterGetActorAlt", 21), (std::vector<int>{made}));
  const int orbit = made + start.characters.motion_frames_by_motion.at(kRise);
  const auto m21 = Motions(p, "alt:21");
  ASSERT_EQ(m21.size(), 4u);
  EXPECT_EQ(m21[0], (std::pair<int, int32_t>{made, kRise}));
  EXPECT_EQ(m21[1], (std::pair<int, int32_t>{orbit, kSettle}));
  EXPECT_EQ(m21[2].second, kSink);
  EXPECT_EQ(m21[3].second, kBone);
  EXPECT_EQ(p.FramesOf("CameraSetRoll").at(1), orbit);
  EXPECT_EQ(p.FramesOf("ResourceItemInstall").front(), 25);

  // Model 20 casts once the sounds are idle after the sink, rests once the
  // cast has ended; the last shot, then the end four seconds on.
  const auto m20 = Motions(p, "alt:20");
  ASSERT_EQ(m20.size(), 2u);
  EXPECT_EQ(m20[0].second, kCast);
  EXPECT_EQ(m20[1], (std::pair<int, int32_t>{m20[0].first + start.characters.motion_frames_by_motion.at(kCast), kRest}));
  const auto projections = p.FramesOf("CameraSetProjection");
  ASSERT_FALSE(projections.empty());
  EXPECT_EQ(projections.back(), m20[1].first);

  // The sounds: sound 0 at model 20's home, placed; the others not.
  const auto sounds = p.Sounds();
  ASSERT_EQ(sounds.size(), 4u);
  EXPECT_EQ(sounds[0], (StagePlay::Sound{0, 0, true}));
  EXPECT_EQ(sounds[1].index, 1);
  EXPECT_EQ(sounds[2], (StagePlay::Sound{m21[2].first, 2, false}));
  EXPECT_EQ(sounds[3], (StagePlay::Sound{m20[0].first + 2, 3, false}));
  for (int i = 1; i < 4; ++i) EXPECT_FALSE(sounds[i].positional) << i;

  // The blur: its command every frame until the pivot shot, the screen blur
  // drawn from the pivot's blur to the home shot.
  const auto commands = p.FramesOf("CommandPacketWrite");
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.front(), 0);
  EXPECT_EQ(commands.back(), sounds[3].frame - 1);

  // The end: model 20 given back to the host, model 21 detached.
  const int end = p.EndRoutine();
  EXPECT_EQ(p.FramesWith("ActorSetHostDriven", static_cast<int32_t>(p.Named("alt:20"))),
            (std::vector<int>{-p.run.load_frame, end}));
  auto detach = p.CallsWith("ActorAttachMatrix", p.Named("alt:21"));
  ASSERT_EQ(detach.size(), 2u);
  EXPECT_EQ(detach[1]->Words().at(1), 0u);
  EXPECT_EQ(p.F(detach[1]), end);
}
INSTANTIATE_TEST_SUITE_P(Targets, FreeModelsPlay, ::testing::Values(1, 3, 8, 32));

// Main step 50 asks the sound group once per call and waits across frames.
TEST(FreeModelsSoundWait, AsksOncePerCall) {
  StageSetup base;
  base.world = fxtest::WorldWithTargets(1);
  int at = -1;  // main step 40, which goes on to the wait at once
  int load = 0;
  {
    const StagePlay plain = PlayStage("spell_0042", base);
    ASSERT_EQ(plain.run.result.status, host::kEnded);
    for (auto [frame, program] : plain.Starts())
      if (program == 3) at = frame;
    ASSERT_GE(at, 0);
    EXPECT_EQ(Motions(plain, "alt:20").at(0).first, at + 1);
    load = plain.run.load_frame;
  }
  for (int busy : {1, 5, 300}) {
    SCOPED_TRACE(busy);
    StageSetup s = base;
    s.world.sound.busy_spells = {{load + at, 2, busy}};
    const StagePlay p = PlayStage("spell_0042", s);
    egofam::ExpectCleanEnd(p.run);
    std::map<int, int> polls;
    for (int f : p.FramesOf("SoundGroupBusy")) ++polls[f];
    for (int f = at; f <= at + busy; ++f) EXPECT_EQ(polls[f], 1) << f;
    EXPECT_EQ(Motions(p, "alt:20").at(0).first, at + busy + 1);
  }
}

}  // namespace
}  // namespace stagetest
