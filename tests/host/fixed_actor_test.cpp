// The host's fixed actors and the character queries of the timed-table
// members: bones with matrices, attachments, status flags, battle values and
// the list of every battle character.
#include <cmath>
#include <cstring>
#include <string>

#include "model_fixture.h"

namespace {

using hm::Call;
using namespace hostdef;

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Bone b lies b units above the actor; its matrix has orthogonal rows 1.5
// long, its row 1 is not vertical (so it lies along the ground when laid
// flat), and its translation is the bone's position.
TEST(FixedActors, BonesHaveMatricesThatAgreeWithTheirPositions) {
  host::World w;
  w.characters.lookup_places[21] = {1.0f, 2.0f, 3.0f};
  host::HostCore h(w);
  void* actor = Call<void*>(ActorLookup, 21);
  EXPECT_EQ(Call<void*>(ActorLookup, 21), actor);
  EXPECT_EQ(h.Describe(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(actor))), "\"lookup:21\"");
  EXPECT_NE(Call<void*>(ActorLookup, 0), actor);
  for (int bone : {0, 3, 57, 186}) {
    const float* m = Call<const float*>(ActorGetBoneMatrix, actor, bone);
    ASSERT_NE(m, nullptr);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(Dot(m + 4 * i, m + 4 * i), 2.25f, 1e-5) << bone << " row " << i;
      EXPECT_NEAR(Dot(m + 4 * i, m + 4 * ((i + 1) % 3)), 0.0f, 1e-5) << bone << " row " << i;
    }
    EXPECT_GT(std::fabs(m[4]) + std::fabs(m[6]), 0.1f) << bone;
    float p[4] = {};
    Call(ActorGetBonePosition, actor, bone, nullptr, p);
    const float want[4] = {1.0f, 2.0f - static_cast<float>(bone), 3.0f, 1.0f};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(p[i], want[i]) << bone;
      EXPECT_EQ(m[12 + i], want[i]) << bone;
    }
  }
  EXPECT_TRUE(h.Findings().empty()) << hm::AllFindings(h);
}

// A fixed actor's record carries a model record behind its model word and
// the world's status byte; the ids the world lists as absent answer null.
TEST(FixedActors, RecordsCarryAModelAndAStatusByte) {
  host::World w;
  w.characters.lookup_status[20] = 1;
  w.characters.lookup_absent = {7};
  host::HostCore h(w);
  auto* actor = Call<uint8_t*>(ActorLookup, 20);
  ASSERT_NE(actor, nullptr);
  EXPECT_EQ(actor[0x180], 1);
  uint32_t model;
  std::memcpy(&model, actor + 0x830, 4);
  EXPECT_EQ(h.Describe(model), "\"model:lookup:20\"");
  EXPECT_EQ(Call<void*>(ActorGetModelData, actor), reinterpret_cast<void*>(static_cast<uintptr_t>(model)));
  EXPECT_EQ(Call<uint8_t*>(ActorLookup, 0)[0x180], 0);
  EXPECT_EQ(Call<void*>(ActorLookup, 7), nullptr);
  EXPECT_TRUE(h.Findings().empty()) << hm::AllFindings(h);
}

TEST(FixedActors, CharacterQueriesFollowTheWorld) {
  host::World w;
  w.characters.attachments = {{2, 1}};
  w.characters.no_attachments = {{2, 0}};
  w.characters.status_flags[2] = 5;
  w.battle.values[1] = 9;
  w.battle.caster = 0;
  w.battle.targets = {1, 2};
  host::HostCore h(w);
  EXPECT_EQ(Call<void*>(CharacterGetAttachment, 2, 0), nullptr);
  EXPECT_EQ(Call<void*>(CharacterGetAttachment, 1, 1), nullptr);
  void* first = Call<void*>(CharacterGetAttachment, 1, 0);
  EXPECT_EQ(h.Describe(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(first))), "\"attachment:1.0\"");
  EXPECT_EQ(Call<void*>(CharacterGetAttachment, 1, 0), first);
  void* a = Call<void*>(CharacterGetAttachment, 2, 1);
  EXPECT_EQ(h.Describe(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(a))), "\"attachment:2.1\"");
  EXPECT_EQ(Call<int32_t>(CharacterGetStatusFlags, 2), 5);
  EXPECT_EQ(Call<int32_t>(CharacterGetStatusFlags, 1), 0);
  EXPECT_EQ(Call<int32_t>(BattleGetValue, 1), 9);
  int32_t n = 0;
  const uint8_t* all = Call<const uint8_t*>(BattleGetCharacterList, 16, &n);
  EXPECT_EQ(std::string(all, all + n), std::string("\x00\x01\x02", 3)) << "both sides by default";
}

}  // namespace
