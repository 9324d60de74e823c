// The test host's models of what the Ego nodes meet: sources of target
// lists, hits on every target, screen passes in order, and the end checks
// for matrices still attached and settings left changed.
#include "tests/common/ego_fixture.h"

namespace egotest {
namespace {

class EgoModelsTest : public EgoTest {};

TEST_F(EgoModelsTest, TargetListsComeFromTheHandleOrTheCaster) {
  int32_t count = 0;
  const host::World& w = host().world();
  // The effect's handle and the battle's caster are both accepted as a source and lead to lists of
  // three targets.
  for (int32_t source : {w.effect.handle, w.battle.caster}) {
    const uint8_t* list = static_cast<const uint8_t*>(Host::EffectGetTargets(source, &count));
    // Stops the test before list[2] is read from a shorter list.
    ASSERT_EQ(count, 3);
    EXPECT_EQ(list[2], 3);
  }
  EXPECT_TRUE(host().Findings().empty());
  // 77 is neither of the two sources, so the model records exactly one finding.
  Host::EffectGetTargets(77, &count);
  EXPECT_EQ(host().Findings().size(), 1u);
}

TEST_F(EgoModelsTest, HitsOnEveryTargetCountOnEach) {
  // This hit adds one to each of targets 1, 2 and 3 but leaves no entry in hits. The BattleHit
  // after it names target 2, which brings that count to 2, and makes the single entry, of kind 8.
  Host::TargetHit(-5, 0);
  Host::BattleHit(0, 2, 8);
  const auto& st = host().Get<host::Battle>();
  EXPECT_EQ(st.hits_per_target.at(1), 1);
  EXPECT_EQ(st.hits_per_target.at(2), 2);
  EXPECT_EQ(st.hits_per_target.at(3), 1);
  ASSERT_EQ(st.hits.size(), 1u);
  EXPECT_EQ(st.hits[0].kind, 8);
}

TEST_F(EgoModelsTest, ScreenPassMustRunInOrderWithNothingBetween) {
  // A pass is recorded when its four calls follow one another in this order.
  Host::ScreenPassBegin(0);
  Host::ScreenPassSetColor(1.0f, 1.0f, 1.0f, 0.5f);
  Host::ScreenPassSetScale(2.0f, 2.0f);
  Host::ScreenPassSetOffset(1.0f, 2.0f, 3.0f, 1.0f);
  ASSERT_EQ(host().Get<host::Cameras>().passes.size(), 1u);
  EXPECT_EQ(host().Get<host::Cameras>().passes[0].color[3], 0.5f);
  EXPECT_TRUE(host().Findings().empty());
  Host::ScreenPassBegin(0);
  Host::ScreenPassSetColor(1.0f, 1.0f, 1.0f, 0.5f);
  // An unrelated host call in the middle spoils the sequence: the pass is not recorded, the count
  // stays at 1 and a finding is added.
  Host::RandomInt();
  Host::ScreenPassSetScale(2.0f, 2.0f);
  Host::ScreenPassSetOffset(1.0f, 2.0f, 3.0f, 1.0f);
  EXPECT_EQ(host().Get<host::Cameras>().passes.size(), 1u);
  EXPECT_FALSE(host().Findings().empty());
}

TEST_F(EgoModelsTest, EndChecksFindMatricesLeftAttachedAndSettingsLeftChanged) {
  void* actor = Host::CharacterGetActor(2);
  // Static, because the matrix is deliberately left attached and its address must outlive the test
  // body.
  static Mat4 m;
  Host::ActorAttachMatrix(actor, &m);
  Host::ActorSetLevel(actor, 9);
  Host::ModelDrawParamA(actor, -1, 4);
  Host::ModelDrawParamB(actor, -1, -1);
  Host::ActorSetPartValue(actor, 0, 0.5f);
  // Begun and not ended, which the end checks report by the routine's name.
  Host::ActorDrawBegin();
  host().RunEndChecks();
  // Joined into one string, so that the checks below do not depend on the order or number of the
  // findings.
  std::string all;
  for (const std::string& f : host().Findings()) all += f + "\n";
  EXPECT_NE(all.find("still attached"), std::string::npos) << all;
  EXPECT_NE(all.find("level of actor:2"), std::string::npos) << all;
  EXPECT_NE(all.find("draw settings of actor:2"), std::string::npos) << all;
  EXPECT_NE(all.find("part value actor:2/0"), std::string::npos) << all;
  EXPECT_NE(all.find("ActorDrawBegin"), std::string::npos) << all;
}

TEST_F(EgoModelsTest, CurveArrivesAfterItsUpdates) {
  uint32_t curve[4] = {};
  Host::ThCstReset(curve);
  // The reset leaves a handle in curve[0]; the table behind it is read directly below.
  uint8_t* table = static_cast<uint8_t*>(Host::HandleResolve(static_cast<int32_t>(curve[0])));
  ASSERT_NE(table, nullptr);
  alignas(16) float point[8] = {1, 2, 3, 1, 0, 0, 0, 0};
  const float origin[4] = {0, 0, 0, 1}, dir[4] = {0, 0, 1, 1};
  const void* u[6] = {curve, point, nullptr, nullptr, origin, dir};
  // Until the last of throw_updates updates, both bits of 0x2800 stay clear and the key index at
  // 0x36 stays 0. The checks come before each update, so the state after the last one is tested
  // below the loop.
  for (int i = 1; i <= host().world().curves.throw_updates; ++i) {
    uint16_t flags;
    std::memcpy(&flags, table + 0x3e, 2);
    EXPECT_EQ(flags & 0x2800, 0) << i;
    EXPECT_EQ(table[0x36], 0) << "no key reached before the arrival, update " << i;
    Host::ThCstUpdate(u);
  }
  uint16_t flags;
  std::memcpy(&flags, table + 0x3e, 2);
  EXPECT_EQ(flags & 0x2800, 0x2800);
  float count;
  std::memcpy(&count, table + 0x18, 4);
  EXPECT_EQ(count, 1.0f) << "the origin and one chain point";
  // The throw has reached the last key, the chain point; ThCstSetTotal
  // gives a key entry's point.
  EXPECT_EQ(table[0x36], 1);
  // Filled with nines to show that all four components are written.
  alignas(16) float at[4] = {9, 9, 9, 9};
  // Key entries start at 0x40 and are 48 bytes apart, so key 1 lies at 0x70.
  Host::ThCstSetTotal(at, table + 0x40 + 48 * table[0x36]);
  EXPECT_EQ(std::vector<float>(at, at + 4), (std::vector<float>{1, 2, 3, 1}));
  Host::ThCstSetTotal(at, table + 0x40);
  EXPECT_EQ(std::vector<float>(at, at + 4), (std::vector<float>{0, 0, 0, 1})) << "key 0, the origin";
  // Laid out anew, the throw flies again from the first key.
  Host::ThCstSetPoints(curve, nullptr, origin, dir);
  EXPECT_EQ(table[0x36], 0);
  EXPECT_TRUE(host().Findings().empty()) << host().Findings().front();
}

}  // namespace
}  // namespace egotest
