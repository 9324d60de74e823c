// Scene actors found by id, the scene's actor list, the turn MatFromAngleY
// gives, and the host's phase sequence for effects that read eight signals.
#include <cmath>
#include <cstdint>
#include <vector>

#include "model_fixture.h"

namespace {

using hm::Call;
using namespace hostdef;

TEST(SceneActors, FoundActorsAreActorsOfTheHost) {
  host::HostCore h;
  void* a = Call<void*>(ActorFindById, 8430);
  void* b = Call<void*>(ActorFindById, 4228);
  EXPECT_EQ(h.Describe(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(a))), "\"actor:40\"");
  EXPECT_EQ(h.Describe(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(b))), "\"actor:41\"");
  EXPECT_EQ(Call<void*>(ActorFindById, 8430), a) << "the same actor each time";
  EXPECT_EQ(Call<void*>(ActorFindById, 77), nullptr);
  // Their bones, bone matrices, yaw and visibility are the actor models'.
  float bone[4] = {};
  Call(ActorGetBonePosition, a, 5, nullptr, bone);
  EXPECT_EQ(bone[0], h.world().characters.PositionOf(40).x);
  EXPECT_NE(Call<void*>(ActorGetBoneMatrix, a, 32), nullptr);
  Call<float>(ActorGetYaw, a);
  Call(ActorSetHidden, b, 1);
  EXPECT_EQ(h.world().characters.hidden.at(41), 1);
  EXPECT_TRUE(h.Findings().empty()) << hm::AllFindings(h);
}

TEST(SceneActors, ListHoldsAtMostTheRoomAndAnswersTheCountAsked) {
  struct Case {
    const char* what;
    std::vector<int> list;
    int32_t count;        // the world's actor_list_count
    int32_t answer;       // what ActorListGet answers
    size_t written;       // entries written
  };
  std::vector<int> many;
  for (int n = 50; n < 350; ++n) many.push_back(n);
  const Case cases[] = {
      {"the caster, three targets and the two found actors", {}, -1, 6, 6},
      {"a listed scene", {7, 8}, -1, 2, 2},
      {"300 actors", many, -1, 256, 256},
      {"300 actors answered as 300", many, 300, 300, 256},
  };
  for (const Case& c : cases) {
    host::World w;
    w.characters.actor_list = c.list;
    w.characters.actor_list_count = c.count;
    host::HostCore h(w);
    std::vector<uint32_t> room(300, 0xdeadbeef);
    EXPECT_EQ(Call<int32_t>(ActorListGet, room.data()), c.answer) << c.what;
    size_t written = 0;
    while (written < room.size() && room[written] != 0xdeadbeef) ++written;
    EXPECT_EQ(written, c.written) << c.what;
    if (!c.list.empty()) {
      EXPECT_EQ(h.Describe(room[0]), "\"actor:" + std::to_string(c.list[0]) + "\"") << c.what;
    }
  }
  host::HostCore h;
  uint32_t room[8] = {};
  Call<int32_t>(ActorListGet, room);
  EXPECT_EQ(h.Describe(room[0]), "\"actor:0\"");
  EXPECT_EQ(h.Describe(room[4]), "\"actor:41\"") << "the found actors by id";
  EXPECT_EQ(h.Describe(room[5]), "\"actor:40\"");
}

TEST(SceneActors, MatFromAngleYTurnsAboutY) {
  host::HostCore h;
  struct Case {
    int32_t angle;
    float x, z;  // where (1, 0, 0) goes
  };
  const Case cases[] = {{0, 1, 0}, {-0x4000, 0, 1}, {0x4000, 0, -1}, {0x8000, -1, 0}};
  for (const Case& c : cases) {
    const float* m = Call<const float*>(MatFromAngleY, c.angle);
    EXPECT_NEAR(m[0], c.x, 1e-6) << c.angle;
    EXPECT_NEAR(m[2], c.z, 1e-6) << c.angle;
    EXPECT_EQ(m[5], 1.0f) << c.angle;
    EXPECT_EQ(m[12] + m[13] + m[14], 0.0f) << c.angle;
    EXPECT_EQ(m[15], 1.0f) << c.angle;
  }
}

TEST(SceneActors, EightSignalEffectsGetThePhaseSequence) {
  host::World w;
  w.signals.phases = {3, 2, 0, 4};
  {
    host::HostCore h(w);
    // The first test asks for signal 7: from this frame, signal 0 for 3
    // frames, 1 for 2, none of the empty phase 2, 3 for 4, then none.
    const int held[] = {0, 0, 0, 1, 1, 3, 3, 3, 3, -1, -1};
    for (int f = 0; f < 11; ++f) {
      h.SetFrame(20 + f);
      for (int k = 7; k >= 0; --k)
        EXPECT_EQ(Call<int32_t>(EffectSignalTest, k), k == held[f] ? 1 : 0) << f << " " << k;
    }
  }
  // An effect that asks for signal 0 first keeps the run and end signals.
  host::HostCore run;
  run.SetFrame(5);
  EXPECT_EQ(Call<int32_t>(EffectSignalTest, 0), 1);
  EXPECT_EQ(Call<int32_t>(EffectSignalTest, 7), 0);
  run.SetFrame(2000);
  EXPECT_EQ(Call<int32_t>(EffectSignalTest, 0), 1);
}

}  // namespace
