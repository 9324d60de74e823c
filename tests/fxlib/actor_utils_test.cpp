// Actor transform and light utilities: taking over and giving back an
// actor's matrix in both actor modes, the scale matrices, the doubled
// lights and the slot's motion start.
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fxlib/actor_utils.h"
#include "tests/common/fx_fixture.h"

namespace fxtest {
namespace {

// Checks the actor helpers by the host calls they make and the matrices or slots they leave
// behind. The fixture binds a world, sets up the battle context and replaces two host routines, so
// that a known matrix is handed out and each attached matrix address is remembered by actor. Tests
// call Mark before a step and compare CallsSinceMark after it, which pins the order of host calls
// as well as their number.
class ActorUtilsTest : public FxTest {
 protected:
  void SetUp() override {
    host::World w;
    w.characters.positions[0] = {5.0f, -1.0f, 7.0f};
    // Bind comes first: the context set-up and the overrides below both work on the host it
    // provides.
    Bind(w);
    BattleContextSetup(host().world().effect.handle);
    // An actor's world matrix: the identity moved to (11, 12, 13); attaching
    // keeps the matrix by actor.
    host().Override<host::Routine::ActorGetMatrix>([](const host::args::ActorGetMatrix& a) {
      const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 11, 12, 13, 1};
      a.out.CopyIn(0, m, sizeof m);
      return host::Result::Address(a.out.address());
    });
    host().Override<host::Routine::ActorAttachMatrix>([this](const host::args::ActorAttachMatrix& a) {
      const std::string actor = host().Describe(a.actor);
      // A null matrix means detach, so the entry is erased and an empty map shows that nothing is
      // still attached.
      if (a.matrix)
        attached_[actor] = host::Addr(a.matrix);
      else
        attached_.erase(actor);
    });
  }
  std::map<std::string, uint32_t> attached_;
};

TEST_F(ActorUtilsTest, MatrixTakenOverAndGivenBack) {
  Mat4 m{};
  Mark();
  ActorMatrixSave(&m);
  EXPECT_EQ(CallsSinceMark(), (std::vector<std::string>{"ActorGetMatrix", "ActorAttachMatrix"}));
  EXPECT_EQ(m.m[12], 11.0f) << "the caster's world matrix, from the host";
  EXPECT_EQ(m.m[14], 13.0f);
  EXPECT_EQ(attached_.count("\"actor:0\""), 1u);
  // The host must hold the address of the caller's own matrix, not of a copy, so m has to outlive
  // the attachment.
  EXPECT_EQ(attached_["\"actor:0\""], static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&m)));
  Mark();
  ActorMatrixSave(nullptr);
  // Giving back reads the character's position and writes it again before detaching.
  EXPECT_EQ(CallsSinceMark(),
            (std::vector<std::string>{"CharacterGetPosition", "CharacterSetPosition", "ActorAttachMatrix"}));
  EXPECT_EQ(Args("CharacterSetPosition")[0], "[0,[5,-1,7,1]]") << "the position written back as it stands";
  EXPECT_TRUE(attached_.empty());
  // A target position: the same steps on that actor.
  ActorMatrixSaveAt(1, &m);
  // Target position 1 is character 2 in this world, so the key names actor 2.
  EXPECT_EQ(attached_.count("\"actor:2\""), 1u);
  ActorMatrixSaveAt(1, nullptr);
  EXPECT_EQ(Args("CharacterSetPosition")[1].substr(0, 3), "[2,");
  EXPECT_TRUE(attached_.empty());
  // In the alternate actor mode the matrix is only detached.
  BattleContextSetupAlt();
  ActorMatrixSave(&m);
  EXPECT_EQ(attached_.count("\"alt:0\""), 1u);
  Mark();
  ActorMatrixSave(nullptr);
  // Neither position call appears in this mode.
  EXPECT_EQ(CallsSinceMark(), std::vector<std::string>{"ActorAttachMatrix"});
  EXPECT_TRUE(attached_.empty());
}

TEST_F(ActorUtilsTest, ScaleMatrices) {
  host().Override<host::Routine::ActorGetScale>([](const auto&) { return 2000.0f; });
  host().Override<host::Routine::ActorGetScaleX>([](const auto&) { return 1.5f; });
  host().Override<host::Routine::ActorGetScaleZ>([](const auto&) { return 0.5f; });
  Mat4 m;
  // Fills the matrix with NaN bits, so an element the function failed to write would fail the
  // comparison.
  std::memset(&m, 0xff, sizeof m);
  const float none[3] = {0, 0, 0};
  ActorScaleMatrix(&m, none);
  // The overall scale 2000 counts as 2 and multiplies the axis scales: 2 * 1.5 = 3 for x, 2 for y,
  // where the axis scale is not replaced, and 2 * 0.5 = 1 for z.
  const float want[16] = {3, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m.m[i], want[i]) << i;
  // Turned about z, then x, then y; the position form takes no angles.
  const float angles[3] = {0.0f, 0.0f, 3.1415927f / 2};
  Mark();
  ActorScaleMatrix(&m, angles);
  EXPECT_EQ(CallsSinceMark(), (std::vector<std::string>{"MatIdentity", "ActorGetScale", "ActorGetScaleX",
                                                         "ActorGetScaleY", "ActorGetScaleZ", "MatRotateZ",
                                                         "MatRotateX", "MatRotateY"}));
  // A quarter turn about z moves the x row (3, 0, 0) to (0, 3, 0) and the y row (0, 2, 0) to (-2,
  // 0, 0). The tolerance is needed because the angle is only a float near half of pi.
  EXPECT_NEAR(m.m[1], 3.0f, 1e-5);
  EXPECT_NEAR(m.m[4], -2.0f, 1e-5);
  Mark();
  ActorScaleMatrixAt(2, &m);
  // The identity and the four scale queries, with no rotation calls.
  EXPECT_EQ(CallsSinceMark().size(), 5u);
  EXPECT_EQ(Args("ActorGetScale").back(), "[\"actor:3\"]");
  EXPECT_FLOAT_EQ(m.m[0], 3.0f);
  EXPECT_EQ(m.m[1], 0.0f);
}

TEST_F(ActorUtilsTest, LightsDoubled) {
  Mat4 block{};
  LightVectorDouble(&block);
  EXPECT_EQ(Args("SceneLightVectorGet").size(), 4u);
  // Cuts the text after the first "]," so that only the vectors are compared. Values such as
  // 0.200000003 are the nearest float to 0.2 printed with nine digits.
  EXPECT_EQ(Args("ActorLightVectorsSet")[0].substr(Args("ActorLightVectorsSet")[0].find("],[") + 2),
            "[1,-1,0.5,1],[0.25,0.5,0.75,0.5],[-0.5,0,1,0],[0.200000003,0.400000006,0.600000024,1]]");
}

TEST_F(ActorUtilsTest, SlotMotion) {
  ActorSlot slot = {kEmptyActorSlot, 7, 3, 4, 9};
  Mark();
  // An empty slot gives 0, makes no host call and keeps its motion and frame.
  EXPECT_EQ(ActorSlotStartMotion(&slot, 12), 0);
  EXPECT_TRUE(CallsSinceMark().empty());
  EXPECT_EQ(slot.motion, 3);
  EXPECT_EQ(slot.frame, 9);
  slot.character = 2;
  // The host's answer, 30, is both returned and stored in result. The motion becomes the requested
  // one, the frame restarts at 0, and effectWord is left alone.
  EXPECT_EQ(ActorSlotStartMotion(&slot, 12), 30);
  EXPECT_EQ(Args("CharacterStartMotion")[0], "[2,12]");
  EXPECT_EQ(slot.motion, 12);
  EXPECT_EQ(slot.result, 30);
  EXPECT_EQ(slot.frame, 0);
  EXPECT_EQ(slot.effectWord, 7);
}

}  // namespace
}  // namespace fxtest
