// spell_0152 and spell_0533 played with 1, 3, 8 and 32 targets, with and
// without a capture ready: the timeline's frames from the main program's
// first call (the camera shots through their host calls, the free models
// made and given back, the particles and sounds, the screen capture, the
// end), every difference row of spell_0533 as its trace shows it, and the
// main program's wait on the sound group.
#include <algorithm>
#include <cmath>
#include <map>

#include "tests/common/free_model_stage_fixture.h"

namespace stagetest {
namespace {

constexpr int32_t kSceneNearEye = 0x2050000;
constexpr int32_t kSceneLift = 0x18b0046;
constexpr int32_t kSceneOrbitReset = 0x24b0005;

struct Member {
  const char* name;
  int orbit_delay;       // frames from model A to the orbit shot
  bool capture;          // the screen capture at camera step 71
  bool target_motions;   // the target's motions 185 and 184
  bool home_refresh;
};
const Member k0152 = {"spell_0152", 45, true, true, true};
const Member k0533 = {"spell_0533", 46, false, false, false};

// The frames of a run's timeline, from the Parts' waits.
struct Timeline {
  int model_a, burst, sink, pair, pair_done, shards, caster, bone, capture, last_sound, end;
  Timeline(const Member& m, bool capture_ready) {
    model_a = 60 + CallsUntil(2.2f);
    burst = model_a + 52;                  // 45 frames of copies, 7 of settling
    sink = model_a + 165;                  // frame 120 of the spin's count
    pair = sink + CallsUntil(1.3f);
    pair_done = pair + 30;                 // model B's motion 176
    shards = pair_done + 2;                // without a capture
    caster = capture_ready ? pair_done + 1 : shards + 60;
    bone = caster + 1;
    capture = bone + CallsUntil(1.2f) + 1 + CallsUntil(2.0f);
    last_sound = bone + 178;
    end = last_sound + 127;
    (void)m;
  }
};

struct Case {
  const Member* member;
  int targets;
  bool capture_ready;
};
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.member->name << " " << c.targets << " targets" << (c.capture_ready ? " capture ready" : "");
}

class TwoListPlay : public ::testing::TestWithParam<Case> {};


TEST_P(TwoListPlay, FollowsItsTimelineToTheEnd) {
  const Case& c = GetParam();
  const Member& m = *c.member;
  StageSetup s;
  s.world = fxtest::WorldWithTargets(c.targets);
  s.world.camera.capture_ready = c.capture_ready ? 1 : 0;
  s.world.scene.host_flags = 0x17;
  StagePlay p = PlayStage(m.name, s);
  egofam::ExpectCleanEnd(p.run);
  if (HasFatalFailure()) return;
  const Timeline t(m, c.capture_ready);
  const int target = 1;  // the first target; the others are never used
  EXPECT_EQ(p.F(p.run.result.end_frame), t.end);
  EXPECT_TRUE(p.Calls("BattleHit").empty());
  EXPECT_TRUE(p.Calls("TargetHit").empty());

  // Only the caster's and the first target's actors are asked for.
  for (const host::Event* e : p.Calls("CharacterGetActor")) EXPECT_TRUE(e->Int("character") == 0 || e->Int("character") == target);

  // The sounds, each once.
  using S = StagePlay::Sound;
  std::vector<S> sounds = {{0, 1, false}, {60, 6, false}, {t.burst, 2, false}, {t.burst, 7, false}, {t.sink, 3, false}};
  if (!c.capture_ready) sounds.insert(sounds.end(), {{t.shards, 5, false}, {t.shards, 8, false}});
  sounds.insert(sounds.end(), {{t.bone, 4, false}, {t.bone, 9, false}, {t.last_sound, 0, false}});
  EXPECT_EQ(p.SortedSounds(), sounds);

  // The camera shots: projections, rolls and the spring's camera values.
  std::vector<std::pair<int, float>> projections;
  for (const host::Event* e : p.Calls("CameraSetProjection")) projections.push_back({p.F(e), e->Float("projection")});
  const std::vector<std::pair<int, float>> want_projections = {
      {0, 900.0f}, {61, 650.0f}, {t.model_a + m.orbit_delay, 330.0f}, {t.sink, 650.0f}, {t.pair + 1, 850.0f},
      {t.last_sound + 1, 1024.0f}};
  EXPECT_EQ(projections, want_projections);
  // The host flags' bit 4: cleared at the opening, set by the orbit shot.
  std::vector<std::pair<int, int32_t>> flags;
  for (const host::Event* e : p.Calls("HostFlagsSet")) flags.push_back({p.F(e), e->Int("flags")});
  EXPECT_EQ(flags, (std::vector<std::pair<int, int32_t>>{{0, 0x13}, {t.model_a + m.orbit_delay, 0x17}}));
  std::vector<int> roll_frames = p.FramesOf("CameraSetRoll");
  EXPECT_EQ(roll_frames, (std::vector<int>{62, t.model_a + m.orbit_delay}));
  auto params = p.Calls("CameraSetParams2");
  ASSERT_EQ(params.size(), 31u);
  for (size_t i = 0; i < params.size(); ++i) {
    EXPECT_EQ(p.F(params[i]), t.pair + 1 + static_cast<int>(i));
    EXPECT_EQ(params[i]->Float("x"), 20.0f - 0.5f * static_cast<float>(i)) << i;
  }

  // The free models: model A, then the model B pair, each given back once
  // (the pair by the program, so the end routine hands back 0 for both).
  EXPECT_EQ(p.FramesWith("ObjectCreate", 12303), (std::vector<int>{t.model_a}));
  EXPECT_EQ(p.FramesWith("ObjectCreate", 12304), (std::vector<int>{t.pair, t.pair}));
  const int end = p.EndRoutine();
  for (const char* name : {"object:12304.1", "object:12304.2"})
    EXPECT_EQ(p.FramesWith("ActorRestore", static_cast<int32_t>(p.Named(name))), (std::vector<int>{t.caster})) << name;
  EXPECT_EQ(p.FramesWith("ActorRestore", static_cast<int32_t>(p.Named("object:12303.0"))), (std::vector<int>{end}));
  EXPECT_EQ(p.FramesWith("ActorRestore", 0), (std::vector<int>{end, end}));
  EXPECT_EQ(p.FramesWith("ExtraResourceRelease", 12303), (std::vector<int>{end}));
  EXPECT_EQ(p.FramesWith("ExtraResourceRelease", 12304), (std::vector<int>{end}));

  // Particles: the main particle's forms, model B's pair and, without a
  // capture, 16 shard starts (eight made, eight made again).
  EXPECT_EQ(p.StartsOf(4), 1);
  EXPECT_EQ(p.StartsOf(1), 1);
  EXPECT_EQ(p.StartsOf(6), 1);
  EXPECT_EQ(p.StartsOf(3), c.capture_ready ? 2 : 3);
  EXPECT_EQ(p.StartsOf(2), 1);
  EXPECT_EQ(p.StartsOf(0), c.capture_ready ? 0 : 16);
  std::vector<int> shard_frames;
  for (auto [frame, program] : p.Starts())
    if (program == 0) shard_frames.push_back(frame);
  if (!c.capture_ready) {
    ASSERT_EQ(shard_frames.size(), 16u);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(shard_frames[k], t.shards + 3 * (k % 8 + 1) + (k < 8 ? 0 : 30)) << k;
  }

  // The capture: asked at the start, at the pair's end and before the shards'
  // removal; the second model B moves again only without one.
  EXPECT_EQ(p.FramesOf("CaptureIsReady"), (std::vector<int>{0, t.pair_done, t.bone}));
  auto installs = p.Calls("ResourceItemInstall");
  ASSERT_EQ(installs.size(), 2u);
  EXPECT_EQ(installs[0]->Int("slot"), c.capture_ready ? 1 : 0);
  EXPECT_EQ(p.F(installs[1]), t.bone);
  EXPECT_EQ(installs[1]->Int("slot"), 2);
  const uint32_t second_b = p.Named("object:12304.2");
  int again = 0;
  for (const host::Event* e : p.CallsWith("ActorStartMotionInSet", second_b)) again += e->Int("motion") == 177 ? 1 : 0;
  EXPECT_EQ(again, c.capture_ready ? 0 : 1);

  // Visibility: the caster hidden at once and back when it returns; the
  // first target hidden at step 90.
  EXPECT_EQ(p.FramesWith("CharacterSetVisible", 0), (std::vector<int>{0, t.caster}));
  EXPECT_EQ(p.FramesWith("CharacterSetVisible", target).front(), 60);
  const std::vector<int> motions = m.target_motions ? std::vector<int>{0, t.capture} : std::vector<int>{};
  EXPECT_EQ(p.FramesWith("CharacterStartMotion", target), motions);

  // The screen capture of spell_0152: 80 frames of points, the second fade
  // after 40, the draw in the 81st call.
  const std::vector<int> creates = p.FramesOf("CaptureCreate");
  if (m.capture) {
    EXPECT_EQ(creates, (std::vector<int>{t.capture}));
    EXPECT_EQ(p.FramesOf("CaptureSetFade"), (std::vector<int>{t.capture, t.capture + 40}));
    EXPECT_EQ(p.FramesOf("CaptureDraw"), (std::vector<int>{t.capture + 80}));
    const uint32_t capture = p.Named("camera:capture.0");
    std::vector<int> points = p.FramesWith("CameraSetPoint", static_cast<int32_t>(capture));
    ASSERT_EQ(points.size(), 160u);
    EXPECT_EQ(points.front(), t.capture);
    EXPECT_EQ(points.back(), t.capture + 79);
    EXPECT_EQ(p.FramesOf("CaptureSetMode"), (std::vector<int>{t.capture, t.capture, t.capture + 80, t.capture + 80}));
  } else {
    EXPECT_TRUE(creates.empty());
    EXPECT_TRUE(p.Calls("CaptureDraw").empty());
    EXPECT_TRUE(p.Calls("CaptureSetFade").empty());
  }
  EXPECT_EQ(p.FramesOf("SceneSetCapture"), (std::vector<int>{-p.run.load_frame, end}));
  EXPECT_EQ(p.FramesOf("CaptureRelease"), (std::vector<int>{end}));

  // The home position is read at every main call in spell_0152 only.
  const size_t homes = p.Calls("CharacterGetHomePosition").size();
  if (m.home_refresh) {
    EXPECT_GT(homes, static_cast<size_t>(t.end));
  } else {
    EXPECT_EQ(homes, static_cast<size_t>(c.targets + 1));
  }
}

std::vector<Case> Cases() {
  std::vector<Case> out;
  for (const Member* m : {&k0152, &k0533})
    for (int targets : {1, 3, 8, 32}) out.push_back({m, targets, false});
  for (const Member* m : {&k0152, &k0533}) out.push_back({m, 3, true});
  return out;
}
INSTANTIATE_TEST_SUITE_P(Members, TwoListPlay, ::testing::ValuesIn(Cases()));

// The offsets a camera frame was given to place, as VecTransform saw them.
bool Transformed(const StagePlay& p, int frame, std::vector<float> point) {
  for (const host::Event* e : p.Calls("VecTransform"))
    if (p.F(e) == frame && e->Floats("v") == point) return true;
  return false;
}

// The camera's eye from the battle camera's CameraSetPoint calls, by frame.
std::map<int, std::vector<float>> Eyes(const StagePlay& p) {
  std::map<int, std::vector<float>> out;
  const uint32_t battle = p.Named("camera:battle");
  for (const host::Event* e : p.CallsWith("CameraSetPoint", battle))
    if (e->Int("point") == 1) out[p.F(e)] = e->Floats("position");
  return out;
}

// What one run shows of the rows that tell spell_0533 from spell_0152.
struct Rows {
  bool opening_eye, opening_aim;      // camera step 0's offsets as placed
  std::vector<int> target_motions;    // CharacterStartMotion of the first target
  bool pivot_eye;                     // camera step 61's offset as placed
  std::vector<int> scene_asked;       // BattleGetSceneId
  std::vector<int> target_visible;    // CharacterSetVisible of the first target
  size_t captures;                    // CaptureCreate
  int orbit_shot;                     // the projection of the orbit shot
  std::vector<int> hidden;            // characters hidden in the frame-119 call of main step 32
  std::vector<int> list_asked;        // BattleGetCharacterList of the member's list
  size_t homes;                       // CharacterGetHomePosition
};

Rows RowsOf(const char* name, const std::vector<float>& eye, const std::vector<float>& aim,
            const std::vector<float>& pivot, int list) {
  StageSetup s;
  s.world = fxtest::WorldWithTargets(3);
  s.world.battle.list16 = {0, 1, 2, 3, 40, 41};
  const StagePlay p = PlayStage(name, s);
  EXPECT_EQ(p.run.result.status, host::kEnded) << name << ": " << p.run.result.message;
  const Timeline t(k0152, false);
  Rows r;
  r.opening_eye = Transformed(p, 0, eye);
  r.opening_aim = Transformed(p, 0, aim);
  r.target_motions = p.FramesWith("CharacterStartMotion", 1);
  r.pivot_eye = Transformed(p, t.bone, pivot);
  r.scene_asked = p.FramesOf("BattleGetSceneId");
  r.target_visible = p.FramesWith("CharacterSetVisible", 1);
  r.captures = p.Calls("CaptureCreate").size();
  r.orbit_shot = p.FramesOf("CameraSetProjection").at(2);
  for (const host::Event* e : p.Calls("CharacterSetVisible"))
    if (p.F(e) == t.sink - 1 && e->Int("visible") == 0) r.hidden.push_back(e->Int("character"));
  r.list_asked = p.FramesWith("BattleGetCharacterList", list);
  r.homes = p.Calls("CharacterGetHomePosition").size();
  return r;
}

// Each row of spell_0533's differences, against spell_0152 in the same world.
TEST(TwoListDifferences, ShowInTheTraces) {
  const Timeline t(k0152, false);
  const Rows a = RowsOf("spell_0152", {4000, -5000, -10000, 1}, {0, -12000, 0, 1}, {30, -70, -200, 1}, 11);
  const Rows b = RowsOf("spell_0533", {4000, -7000, -10000, 1}, {0, -15000, 0, 1}, {30, -70, -150, 1}, 16);
  // Camera step 0: the opening offsets; the target's motion only in 0152.
  EXPECT_TRUE(a.opening_eye && a.opening_aim);
  EXPECT_TRUE(b.opening_eye && b.opening_aim);
  EXPECT_EQ(a.target_motions, (std::vector<int>{0, t.capture}));
  EXPECT_TRUE(b.target_motions.empty());
  // Camera step 61: the pivot's eye offset by scene in 0152, fixed in 0533;
  // the scene is asked at main step 40 and camera step 61 in 0152, at
  // camera step 100 in 0533.
  EXPECT_TRUE(a.pivot_eye);
  EXPECT_TRUE(b.pivot_eye);
  EXPECT_EQ(a.scene_asked, (std::vector<int>{t.pair, t.bone}));
  EXPECT_EQ(b.scene_asked, (std::vector<int>{t.burst + 1}));
  // Camera step 71: 0533 neither shows the target nor films it. Main step
  // 90 hides it with the same call in both.
  EXPECT_EQ(a.target_visible.front(), 60);
  EXPECT_EQ(a.target_visible.back(), t.capture);
  EXPECT_EQ(b.target_visible.front(), 60);
  for (int f : b.target_visible) EXPECT_LT(f, t.capture);
  EXPECT_EQ(a.captures, 1u);
  EXPECT_EQ(b.captures, 0u);
  // Main step 20: the orbit shot one frame later in 0533.
  EXPECT_EQ(a.orbit_shot, t.model_a + 45);
  EXPECT_EQ(b.orbit_shot, t.model_a + 46);
  // Main step 32: list 11 in 0152; list 16 less the caster and the first
  // target in 0533.
  EXPECT_EQ(a.hidden, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(b.hidden, (std::vector<int>{2, 3, 40, 41}));
  EXPECT_EQ(a.list_asked, (std::vector<int>{t.sink - 1}));
  EXPECT_EQ(b.list_asked, (std::vector<int>{t.sink - 1}));
  // The home position: refreshed every call in 0152 only.
  EXPECT_GT(a.homes, 700u);
  EXPECT_EQ(b.homes, 4u);
}

// The scene tests each move only what their row names.
TEST(TwoListDifferences, SceneTests) {
  const Timeline t(k0152, false);
  auto play = [](const char* name, int32_t scene, auto read) {
    StageSetup s;
    s.world = fxtest::WorldWithTargets(1);
    s.world.scene.scene_id = scene;
    const StagePlay p = PlayStage(name, s);
    EXPECT_EQ(p.run.result.status, host::kEnded) << name << ": " << p.run.result.message;
    return read(p);
  };
  // 0152, camera step 61: the near eye offset in scene 0x2050000.
  EXPECT_TRUE(play("spell_0152", kSceneNearEye, [&](const StagePlay& p) {
    return Transformed(p, t.bone, {30, -90, -70, 1}) && !Transformed(p, t.bone, {30, -70, -200, 1});
  }));

  // Main step 40: the main particle of program 6 sits 0.5 lower in scene
  // 0x18b0046 in 0152; 0533 does not ask.
  auto program6_y = [](const StagePlay& p) {
    const auto& instances = p.run.Instances();
    for (size_t i = 0; i < instances.size(); ++i)
      if (instances[i].program_index == 6) return p.run.FirstStepMatrix(i).at(13);
    return NAN;
  };
  EXPECT_FLOAT_EQ(play("spell_0152", kSceneLift, program6_y), play("spell_0152", 0, program6_y) - 0.5f);
  EXPECT_FLOAT_EQ(play("spell_0533", kSceneLift, program6_y), play("spell_0533", 0, program6_y));

  // 0533, camera step 100: in scene 0x24b0005 the orbit starts again from
  // angle 0, so the eye parts from the other run's in that shot's first frame.
  const auto eyes = play("spell_0533", 0, Eyes);
  const auto eyes_reset = play("spell_0533", kSceneOrbitReset, Eyes);
  int first_apart = -1;
  for (const auto& [frame, eye] : eyes)
    if (eyes_reset.count(frame) && eyes_reset.at(frame) != eye) {
      first_apart = frame;
      break;
    }
  EXPECT_EQ(first_apart, t.burst + 1);
}

// The sound waits of main steps 90 to 71 poll within one call; a group
// still busy past the bound holds the step to the next call, which goes on
// at the wait: the work before it is not done again.
TEST(TwoListSoundWait, PollsWithinTheCallAndPastTheBoundInTheNext) {
  struct Case {
    const char* name;
    int busy;           // polls the group answers busy
    int polls_first;    // polls in the wait's first call
    int polls_second;   // and in the next
  };
  const Case cases[] = {{"spell_0152", 5, 6, 0},
                        {"spell_0152", 256 + 10, 256, 11},
                        {"spell_0533", 256 + 10, 256, 11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " busy " + std::to_string(c.busy));
    StageSetup base;
    base.world = fxtest::WorldWithTargets(1);
    int at = -1;  // main step 90
    size_t hides = 0;
    {
      const StagePlay plain = PlayStage(c.name, base);
      ASSERT_EQ(plain.run.result.status, host::kEnded);
      at = plain.run.load_frame + 60;
      hides = plain.FramesWith("CharacterSetVisible", 1).size();
    }
    StageSetup s = base;
    s.world.sound.busy_spells = {{at, 2, c.busy}};
    const StagePlay p = PlayStage(c.name, s);
    egofam::ExpectCleanEnd(p.run);
    std::map<int, int> polls;
    for (int f : p.FramesOf("SoundGroupBusy")) ++polls[f];
    EXPECT_EQ(polls[60], c.polls_first);
    EXPECT_EQ(polls[61], c.polls_second);
    const int late = c.polls_second > 0 ? 1 : 0;
    // Sound 6 and the camera's shot come late by the held call; the target
    // is hidden and the main particle started once, in the first call.
    auto sounds = p.Sounds();
    ASSERT_GE(sounds.size(), 2u);
    EXPECT_EQ(sounds[1], (StagePlay::Sound{60 + late, 6, false}));
    EXPECT_EQ(p.FramesOf("CameraSetProjection")[1], 61 + late);
    EXPECT_EQ(p.FramesWith("CharacterSetVisible", 1).front(), 60);
    EXPECT_EQ(p.FramesWith("CharacterSetVisible", 1).size(), hides);
    ASSERT_EQ(p.StartsOf(4), 1);
    EXPECT_EQ(p.Starts()[0], (std::pair<int, int>{60, 4}));
  }
}

}  // namespace
}  // namespace stagetest
