// The step-chain frame: the start routine's request, the forwarding words,
// and the shared steps with the waits they install, against the test host's
// task service.
#include <string>
#include <utility>
#include <vector>

#include "frame/resource_package.h"
#include "fxlib/step_chain_frame.h"
#include "host/host.h"
#include "tests/common/fx_fixture.h"

namespace fxtest {
namespace {

PPP_TABLE(ChainPrograms, ppp::pppDummyFunc, ppp::pppAccele);
constexpr PackageComposition kChainComposition = PackageCounts({{6, 2}, {8, 1}});
RESOURCE_PACKAGE_WITH_TABLE_LIST(ChainPackage, kChainComposition, ChainPrograms);
// The host fills the package's item slots when it prepares it; each test's
// host gets the package as the plug-in's image holds it.
const auto kPristinePackage = ChainPackage;

// The effect's own step of chain C: finishes, then the two-step end wait.
int FinishThenWaitEnd(HostTask* task) {
  Host::HostTaskContextFinish();
  return Host::HostTaskSetStep(task, &StepChainWaitEndStep);
}

constexpr HostStepRoutine kChainA = &StepChainFirstStep<&StepChainOpeningStep<&StepChainFinishStep>>;
constexpr HostStepRoutine kChainB = &StepChainFirstStep<&StepChainFinishNowStep>;
constexpr HostStepRoutine kChainC = &StepChainFirstStep<&FinishThenWaitEnd>;
constexpr StepChainDescription kDescA = {&ChainPackage.package, ChainPackage.tableList, kChainA};

uintptr_t Addr(HostStepRoutine r) { return reinterpret_cast<uintptr_t>(r); }

class StepChainTest : public FxTest {
 protected:
  void Bind(host::World world) {
    FxTest::Bind(std::move(world));
    ChainPackage = kPristinePackage;
  }
  void SetUp() override { Bind(host::World{}); }
  // Plays frames 1 to n: both forwarded calls per frame, as the host makes them.
  void Frames(int n) {
    for (int f = 1; f <= n; ++f) {
      host().SetFrame(f);
      EXPECT_EQ(StepChainForward<3>(), 0);
      EXPECT_EQ(StepChainForward<4>(), 0);
    }
  }
  std::vector<std::string> Findings() const { return host_->Findings(); }
};

TEST_F(StepChainTest, StartHandsOverAreaBlockAndTables) {
  struct Case {
    int (*start)(EffectHandle, const StepChainDescription&);
    uint32_t size;
  };
  for (const Case& c : {Case{.start = &StepChainStartWith, .size = 0x80000},
                        Case{.start = &StepChainStartLargeWith, .size = 0xc0000}}) {
    Bind(host::World{});
    EXPECT_EQ(c.start(host().world().effect.handle, kDescA), 0);
    const auto create = host().CallsTo("HostTaskContextCreate");
    ASSERT_EQ(create.size(), 1u);
    const std::vector<uint32_t>& w = create[0]->Words();
    ASSERT_EQ(w.size(), 9u);
    EXPECT_EQ(w[0], reinterpret_cast<uintptr_t>(HostTaskContext));
    EXPECT_EQ(static_cast<int32_t>(w[1]), host().world().effect.handle);
    EXPECT_EQ(w[2], reinterpret_cast<uintptr_t>(&ChainPackage.package));
    EXPECT_EQ(w[4], c.size);
    EXPECT_EQ(w[5], w[3] - 0x100000u);
    EXPECT_EQ(w[6], 1u);
    EXPECT_EQ(w[7], reinterpret_cast<uintptr_t>(ChainPackage.tableList));
    EXPECT_EQ(w[7] + 4, w[2]) << "the table list lies directly before the package";
    EXPECT_EQ(w[3] - w[8] + w[4], 0x100040u) << "host block and work area span 0x100040 bytes";
    const auto spawn = host().CallsTo("HostTaskSpawn");
    ASSERT_EQ(spawn.size(), 1u);
    EXPECT_EQ(spawn[0]->Words()[1], Addr(kChainA));
    EXPECT_EQ(host().Get<host::Tasks>().bound, 1) << "the host bound the table of the list";
    EXPECT_TRUE(Findings().empty()) << Findings()[0];
  }
}

TEST_F(StepChainTest, ForwardingWordsPassTheContextAndReturnZero) {
  const char* routines[] = {"HostTaskContextEnd", "HostTaskContextSlot2", "HostTaskContextCalc", "HostTaskContextDraw"};
  // Whatever the host leaves in the result register, the words return 0.
  auto seven = [](const auto&) { return host::Result::Int(7); };
  host().Override<host::Routine::HostTaskContextEnd>(seven);
  host().Override<host::Routine::HostTaskContextSlot2>(seven);
  host().Override<host::Routine::HostTaskContextCalc>(seven);
  host().Override<host::Routine::HostTaskContextDraw>(seven);
  EXPECT_EQ(StepChainForward<1>(), 0);
  EXPECT_EQ(StepChainForward<2>(), 0);
  EXPECT_EQ(StepChainForward<3>(), 0);
  EXPECT_EQ(StepChainForward<4>(), 0);
  for (const char* r : routines) {
    const auto calls = host().CallsTo(r);
    ASSERT_EQ(calls.size(), 1u) << r;
    EXPECT_EQ(calls[0]->Words()[0], reinterpret_cast<uintptr_t>(HostTaskContext)) << r;
  }
  // Group G4: words 1 to 4 forward, 5, 6 and 8 to 15 return 0, 7 is the info block.
  constexpr EffectOverlayTable t = StepChainOverlayTable(&StepChainStart<kDescA>, &kDescA);
  EXPECT_EQ(t.InfoBlock, &kDescA);
  EXPECT_EQ(t.EndRoutine, &StepChainForward<1>);
  EXPECT_EQ(t.DrawRoutine, &StepChainForward<4>);
  EXPECT_EQ(t.Slot5Routine, &StubReturnZero);
  EXPECT_EQ(t.ExtraRoutines[0], &StubReturnZero);
}

TEST_F(StepChainTest, EndStepKeepsTheOtherFlagBits) {
  HostTask t{0x31};
  EXPECT_EQ(StepChainEndStep(&t), static_cast<int>(reinterpret_cast<uintptr_t>(&t)));
  EXPECT_EQ(t.flags, 0x35u);
  EXPECT_EQ(StepChainEndStep(&t), static_cast<int>(reinterpret_cast<uintptr_t>(&t)));
  EXPECT_EQ(t.flags, 0x35u);
}

// With the host's default timings: the chain-start wait is over one frame
// after it was installed, the opening 20 frames after EffectOpeningStart, the
// chain end one frame after HostTaskContextFinish and the after-end wait one
// frame later; a step without a wait is followed at the next turn.
TEST_F(StepChainTest, SharedStepsAndTheirWaits) {
  struct Case {
    const char* name;
    HostStepRoutine first;
    std::vector<std::pair<int, uintptr_t>> steps;  // (frame, routine) of every turn
    int finish_frame;
  };
  const Case cases[] = {
      {.name = "chain-start wait, opening, finish with wait", .first = kChainA, .steps = {{1, Addr(kChainA)},
        {2, Addr(&StepChainOpeningStep<&StepChainFinishStep>)},
        {22, Addr(&StepChainFinishStep)},
        {23, Addr(&StepChainEndStep)}}, .finish_frame = 22},
      {.name = "finish without a wait", .first = kChainB,
       .steps = {{1, Addr(kChainB)}, {2, Addr(&StepChainFinishNowStep)}, {3, Addr(&StepChainEndStep)}},
       .finish_frame = 2},
      {.name = "the two-step chain-end wait", .first = kChainC, .steps = {{1, Addr(kChainC)},
        {2, Addr(&FinishThenWaitEnd)},
        {3, Addr(&StepChainWaitEndStep)},
        {4, Addr(&StepChainWaitAfterEndStep)},
        {5, Addr(&StepChainEndStep)}}, .finish_frame = 2},
  };
  for (const Case& c : cases) {
    Bind(host::World{});
    const StepChainDescription desc = {&ChainPackage.package, ChainPackage.tableList, c.first};
    StepChainStartWith(host().world().effect.handle, desc);
    Frames(c.steps.back().first + 3);
    const host::Tasks& st = host().Get<host::Tasks>();
    std::vector<std::pair<int, uintptr_t>> got;
    for (const host::TaskStepCall& s : st.StepsOf(0)) got.emplace_back(s.frame, s.routine);
    EXPECT_EQ(got, c.steps) << c.name;
    EXPECT_EQ(st.finish_frame, c.finish_frame) << c.name;
    EXPECT_EQ(host().Get<host::Tasks>().EffectOver(), true) << c.name;
    EXPECT_EQ(st.over_frame, c.steps.back().first) << c.name;
    EXPECT_EQ(StepChainForward<1>(), 0);
    host().RunEndChecks();
    EXPECT_TRUE(Findings().empty()) << c.name << ": " << Findings()[0];
  }
}

}  // namespace
}  // namespace fxtest
