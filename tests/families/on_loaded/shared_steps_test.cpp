// The steps several on-loaded members share, run in-process on the effect
// runtime: the first target's move and fade in both of their forms, the
// instances that ride on a bone of the caster, and the arc flight.
#include <string>
#include <vector>

#include "effects/families/on_loaded/on_loaded.h"
#include "tests/common/fx_fixture.h"

namespace {

class SharedSteps : public fxtest::FxTest {
 protected:
  // Caster 4 and the one target `target`, in the battle form or, with `alt`,
  // in the alternate actor mode.
  void Setup(int target, bool alt) {
    host::World w;
    w.battle.caster = 4;
    w.battle.targets = {target};
    w.characters.positions[4] = host::Place{12.0f, -3.0f, 40.0f};
    Bind(w);
    BattleContextSetup(host().world().effect.handle);
    if (alt) BattleContextSetupAlt();
  }

  // The name and argument list of every host call since Mark().
  std::vector<std::string> TextsSinceMark() const {
    std::vector<std::string> out;
    const auto& events = host_->Events();
    for (size_t i = mark_; i < events.size(); ++i)
      if (events[i].kind == host::Event::HostCall)
        out.push_back(std::string(events[i].Name()) + events[i].Json());
    return out;
  }
};

struct TargetFormCase {
  const char* name;
  int target;
  bool alt;
  bool fixed_height;  // ActorHasFixedHeight answers 1
  std::vector<std::string> move;  // the calls of TargetMoveTo((1.5, -2, 7, 1))
  std::vector<std::string> fade;  // the calls of TargetFadeTo(0.25)
};

// A battle character below 32 outside the alternate actor mode moves and
// fades as a character; any other target through its actor, a model of
// fixed height in x and z only.
const TargetFormCase kTargetForms[] = {
    {"CharacterBelow32", 3, false, false, {"CharacterSetPosition[3,[1.5,-2,7,1]]"}, {"CharacterFade[3,0.25,10]"}},
    {"Character31", 31, false, false, {"CharacterSetPosition[31,[1.5,-2,7,1]]"}, {"CharacterFade[31,0.25,10]"}},
    {"Character32", 32, false, false,
     {"ActorHasFixedHeight[\"actor:32\"]", "ActorSetPositionXYZ[\"actor:32\",1.5,-2,7]"},
     {"ActorFadeTo[\"actor:32\",0.25,10]"}},
    {"FixedHeightActor", 40, false, true,
     {"ActorHasFixedHeight[\"actor:40\"]", "ActorSetPositionXZ[\"actor:40\",1.5,7]"},
     {"ActorFadeTo[\"actor:40\",0.25,10]"}},
    {"AlternateActorMode", 3, true, false,
     {"ActorHasFixedHeight[\"alt:3\"]", "ActorSetPositionXYZ[\"alt:3\",1.5,-2,7]"},
     {"ActorFadeTo[\"alt:3\",0.25,10]"}},
};

TEST_F(SharedSteps, TheFirstTargetMovesAndFadesByItsForm) {
  for (const TargetFormCase& c : kTargetForms) {
    Setup(c.target, c.alt);
    const bool fixed = c.fixed_height;
    host().Override<host::Routine::ActorHasFixedHeight>(
        [fixed](const host::args::ActorHasFixedHeight&) { return fixed ? 1 : 0; });
    const Vec4 at = {1.5f, -2.0f, 7.0f, 1.0f};
    Mark();
    TargetMoveTo(&at);
    EXPECT_EQ(TextsSinceMark(), c.move) << c.name;
    Mark();
    TargetFadeTo(0.25f);
    EXPECT_EQ(TextsSinceMark(), c.fade) << c.name;
  }
}

// The base rides on the caster's bone (the host puts bone k k units above
// the actor), w 1, on every call: a bone named at compile time, or any bone
// the caller names.
TEST_F(SharedSteps, BoneFollowersPutTheBaseOnTheCastersBone) {
  const struct {
    const char* name;
    int32_t bone;
    void (*step)(PppInstance*);
  } cases[] = {
      {"InstanceFollowCasterBoneOf<153>", 153, [](PppInstance* p) { InstanceFollowCasterBoneOf<153>(p); }},
      {"bone 119", 119, [](PppInstance* p) { InstanceFollowCasterBone(p, 119); }},
      {"bone 151", 151, [](PppInstance* p) { InstanceFollowCasterBone(p, 151); }},
  };
  for (const auto& c : cases) {
    Setup(1, false);
    PppInstance p{};
    for (float y : {-3.0f, -20.0f}) {
      host().world().characters.positions[4] = host::Place{12.0f, y, 40.0f};
      p.translation = Vec4{99.0f, 99.0f, 99.0f, 0.0f};
      host().ClearEvents();
      c.step(&p);
      EXPECT_EQ(p.translation.x, 12.0f) << c.name;
      EXPECT_EQ(p.translation.y, y - static_cast<float>(c.bone)) << c.name;
      EXPECT_EQ(p.translation.z, 40.0f) << c.name;
      EXPECT_EQ(p.translation.w, 1.0f) << c.name;
      const auto bones = host().CallsTo("ActorGetBonePosition");
      ASSERT_EQ(bones.size(), 1u) << c.name;
      EXPECT_EQ(bones[0]->ArgJson(0), "\"actor:4\"") << c.name;
      EXPECT_EQ(bones[0]->Int("bone"), c.bone) << c.name;
      EXPECT_EQ(bones[0]->Word(2), 0u) << c.name << ": no offset";
    }
  }
}

// The flight runs 20 frames from the start (t = 0) toward the goal,
// raised by 2 t (1 - t) x 30 (y grows downward), and reports its last frame,
// the one after which t has reached 1.
TEST_F(SharedSteps, ArcFlightRunsTwentyFramesOnAQuadraticArc) {
  const struct {
    Vec4 start, goal;
  } cases[] = {
      {{0.0f, 0.0f, 0.0f, 1.0f}, {100.0f, 0.0f, -50.0f, 1.0f}},
      {{-40.0f, -45.0f, 12.0f, 1.0f}, {30.0f, -16.0f, 90.0f, 1.0f}},
  };
  for (const auto& c : cases) {
    PppInstance p{};
    float t = 0.0f;
    int frames = 0, last = 0;
    float expected_t = 0.0f;
    while (frames < 30) {
      const float u = expected_t;
      const int done = ArcFlightStep(&p, &c.goal, &c.start, &t);
      ++frames;
      EXPECT_NEAR(p.translation.x, c.goal.x * u + c.start.x * (1.0f - u), 1e-4) << frames;
      EXPECT_NEAR(p.translation.y, c.goal.y * u + c.start.y * (1.0f - u) - 60.0f * u * (1.0f - u), 1e-4)
          << frames;
      EXPECT_NEAR(p.translation.z, c.goal.z * u + c.start.z * (1.0f - u), 1e-4) << frames;
      expected_t = u + 0.05f;
      EXPECT_EQ(t, expected_t) << frames;
      if (done != 0) {
        last = frames;
        break;
      }
    }
    EXPECT_EQ(last, 20);
    EXPECT_GE(t, 1.0f);
    EXPECT_EQ(host().CallsTo("VecLerp").size(), 20u);
    host().ClearEvents();
  }
}

}  // namespace
