// The caster actions, objects given back, whole extra resources and actor
// placement: what a plug-in must give back, and the findings when it does
// not or uses what it gave back; and the effect flags the characters keep.
#include <vector>

#include "host/host.h"
#include "model_fixture.h"

namespace {

using hm::Call;
using hm::HasFinding;
using namespace hostdef;

TEST(CasterActions, EveryHandleIsReleasedOnce) {
  struct Case {
    const char* what;
    int releases;         // of the handle that was started
    bool unknown;         // and one release of a handle never given
    const char* finding;  // expected, or null for none
  };
  const Case cases[] = {
      {.what = "released once", .releases = 1, .unknown = false, .finding = nullptr},
      {.what = "never released", .releases = 0, .unknown = false, .finding = "was never released"},
      {.what = "released twice", .releases = 2, .unknown = false, .finding = "twice"},
      {.what = "a handle never given", .releases = 1, .unknown = true, .finding = "never gave"}};
  for (const Case& c : cases) {
    host::HostCore h;
    void* actor = Call<void*>(CharacterGetActor, 0);
    const int32_t handle =
        static_cast<int32_t>(reinterpret_cast<uintptr_t>(Call<void*>(CasterActionStart, actor, 0, 0, 0, 0, 0, 0)));
    EXPECT_NE(handle, -1) << c.what;
    for (int k = 0; k < c.releases; ++k) Call(CasterActionRelease, handle);
    if (c.unknown) Call(CasterActionRelease, handle + 4);
    h.RunEndChecks();
    if (c.finding == nullptr)
      EXPECT_TRUE(h.Findings().empty()) << c.what << ": " << hm::AllFindings(h);
    else
      EXPECT_TRUE(HasFinding(h, c.finding)) << c.what << ": " << hm::AllFindings(h);
  }
}

// Restoring an object gives it back with the matrix still attached to it;
// a call on it afterwards is a finding.
TEST(Objects, RestoredWithItsMatrixAttachedAndNotUsedAfterwards) {
  host::HostCore h;
  void* object = Call<void*>(ObjectCreate, 12308);
  float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  Call(ActorAttachMatrix, object, matrix);
  Call(ActorRestore, object);
  h.RunEndChecks();
  EXPECT_TRUE(h.Findings().empty()) << hm::AllFindings(h);
  EXPECT_EQ(Call<int32_t>(ActorIsMotionPlaying, object), 0);
  EXPECT_TRUE(HasFinding(h, "ActorIsMotionPlaying of object:12308.0 after it was restored"))
      << hm::AllFindings(h);
}

TEST(ExtraResources, AWholeResourceIsGivenBackOnce) {
  host::HostCore h;
  Call(ExtraResourceLoad, 12308);
  Call(ExtraResourceRelease, 12308, 0);
  EXPECT_TRUE(h.Findings().empty()) << hm::AllFindings(h);
  Call(ExtraResourceRelease, 12308, 0);
  EXPECT_TRUE(HasFinding(h, "ExtraResourceRelease(12308, 0) twice")) << hm::AllFindings(h);
}

// The actor placement routines feed the positions the world answers.
TEST(ActorPlacement, PositionsAreReadBack) {
  host::World w;
  w.characters.positions[5] = {1.0f, 2.0f, 3.0f};
  w.characters.fixed_height = {5};
  host::HostCore h(w);
  void* actor = Call<void*>(CharacterGetActorAlt, 5);
  EXPECT_EQ(Call<int32_t>(ActorHasFixedHeight, actor), 1);
  EXPECT_EQ(Call<int32_t>(ActorHasFixedHeight, Call<void*>(CharacterGetActor, 6)), 0);
  float x, y, z;
  Call(ActorSetPositionXZ, actor, 7.0f, 9.0f);
  Call(ActorGetPosition, actor, &x, &y, &z);
  EXPECT_EQ(x, 7.0f);
  EXPECT_EQ(y, 2.0f);
  EXPECT_EQ(z, 9.0f);
  Call(ActorSetPositionXYZ, actor, -1.0f, -2.0f, -3.0f);
  Call(ActorGetPosition, actor, &x, &y, &z);
  EXPECT_EQ(y, -2.0f);
}

// CharacterGetEffectFlags answers bit 0 as CharacterSetEffectFlag last set it
// on that character; a character never set answers the world's (bit 0 from
// effect_flags_from on).
TEST(EffectFlags, EachCharacterAnswersTheFlagItWasGiven) {
  struct Step {
    int frame;
    int character;
    int32_t set;   // the flag CharacterSetEffectFlag gives first, or -1 for none
    int32_t want;  // CharacterGetEffectFlags then
  };
  struct Case {
    const char* what;
    int from;  // the world's effect_flags_from
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"never set: the world's, from its frame on", 3, {{0, 2, -1, 0}, {2, 2, -1, 0}, {3, 2, -1, 1}, {9, 2, -1, 1}}},
      {"set before the world's frame", 10, {{0, 2, 1, 1}, {4, 2, -1, 1}, {12, 2, -1, 1}}},
      {"cleared where the world sets it, then set again", 0, {{0, 2, -1, 1}, {1, 2, 0, 0}, {5, 2, -1, 0}, {6, 2, 1, 1}}},
      {"one character's flag is not another's", 0, {{0, 2, 0, 0}, {0, 3, -1, 1}, {1, 3, 1, 1}, {1, 2, -1, 0}}},
      {"any flag but 0 sets bit 0", 20, {{0, 4, 2, 1}, {1, 4, -1, 1}}},
  };
  for (const Case& c : cases) {
    host::World w;
    w.characters.effect_flags_from = c.from;
    host::HostCore h(w);
    for (const Step& s : c.steps) {
      h.SetFrame(s.frame);
      if (s.set >= 0) Call(CharacterSetEffectFlag, s.character, s.set);
      EXPECT_EQ(Call<int32_t>(CharacterGetEffectFlags, s.character), s.want)
          << c.what << ": character " << s.character << " at frame " << s.frame;
    }
    EXPECT_TRUE(h.Findings().empty()) << c.what << ": " << hm::AllFindings(h);
  }
}

}  // namespace
