// The host-call wrappers as the data-only plug-ins use them: the particle
// start under the lock, its five arguments, and the debug print's argument
// list, in both builds.
#include "fixture.h"

namespace fxtest {
namespace {

class Wrappers : public ::testing::TestWithParam<std::tuple<int, bool>> {};

// The lock int is 1 during the bind and the particle start whatever it was
// before, and holds its earlier value again afterwards.
TEST_P(Wrappers, LockIsOneDuringBindAndStartAndRestoredAfter) {
  const auto& [lock, dll] = GetParam();
  Loaded p("spell_0024", dll);
  ASSERT_TRUE(p.ok());
  p.Start();
  p.host().data().lock_flag = lock;
  TemplateElement* e = p.Element(p.Set(0), 2, 0x10001);
  p.table()->ManagerInit(e);
  p.table()->BindProgram(e);
  EXPECT_EQ(p.host().data().lock_flag, lock);
  p.table()->AttachInstance(e);
  EXPECT_EQ(p.host().data().lock_flag, lock);
  auto bind = p.host().CallsTo("ProgramSetBind");
  auto start = p.host().CallsTo("PppInstanceStart");
  ASSERT_EQ(bind.size(), 1u);
  ASSERT_EQ(start.size(), 1u);
  EXPECT_EQ(bind[0]->lock, 1);
  EXPECT_EQ(start[0]->lock, 1);
  // Five arguments: the record, 0x1000, the program from the set's list, mode 1, and 0.
  ASSERT_EQ(start[0]->Words().size(), 5u);
  EXPECT_EQ(start[0]->Words()[0], Addr(e->record));
  EXPECT_EQ(start[0]->Words()[1], 0x1000u);
  EXPECT_EQ(start[0]->Words()[2], Addr(p.host().Get<host::Particles>().FindSet(Addr(p.Set(0)))->programs[2]));
  EXPECT_EQ(start[0]->Words()[3], 1u);
  EXPECT_EQ(start[0]->Words()[4], 0u);
  // The step runs under the lock as well.
  p.table()->StepInstance(e);
  EXPECT_EQ(p.host().CallsTo("PppInstanceStep")[0]->lock, 1);
  EXPECT_EQ(p.host().data().lock_flag, lock);
  EXPECT_TRUE(p.Findings().empty());
}

INSTANTIATE_TEST_SUITE_P(Locks, Wrappers, ::testing::Combine(::testing::Values(0, 1), ::testing::Bool()),
                         [](const auto& info) {
                           return "lock" + std::to_string(std::get<0>(info.param)) +
                                  (std::get<1>(info.param) ? "_dll" : "_so");
                         });

// The debug print hands the host the format and a list pointer that points
// just past the format argument: at the first variable argument, if any.
class DebugPrintList : public ::testing::TestWithParam<bool> {};

TEST_P(DebugPrintList, ListPointsJustPastTheFormat) {
  host::World w;
  Loaded p("spell_0125", GetParam(), w);
  ASSERT_TRUE(p.ok());
  struct Seen {
    std::string format;
    uint32_t slot_before_list;  // the stack word just before the list: the format argument
    uint32_t format_word;
    int32_t first;
  };
  std::vector<Seen> seen;
  p.host().Override<host::Routine::DebugVPrint>([&seen](const host::args::DebugVPrint& a) {
    const auto* list = Ptr<const uint32_t>(a.args);
    ASSERT_TRUE(a.format.has_value());
    seen.push_back({a.format->str(), list[-1], a.format->address(), static_cast<int32_t>(list[0])});
  });
  p.Start();
  TemplateElement* e = p.Attach(0, 0, 0x10001);
  p.table()->PartRoutine(e, 0x1000, 0, 4);
  ASSERT_EQ(seen.size(), 2u);
  for (const Seen& s : seen) EXPECT_EQ(s.slot_before_list, s.format_word) << s.format;
  EXPECT_EQ(seen[0].first, 4);  // "obj=%d": the list starts at the index
  EXPECT_EQ(seen[1].format, "Found callback in op_part_a_set() spell 0124.\n");
}

INSTANTIATE_TEST_SUITE_P(Builds, DebugPrintList, ::testing::Bool(), BuildName);

}  // namespace
}  // namespace fxtest
