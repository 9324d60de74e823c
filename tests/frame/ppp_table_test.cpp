// The particle-program binding table: entry layout, slot rules and the lock
// discipline of binding, on the frame test plug-in in both builds.
#include <cstring>
#include <iterator>

#include "frame/ppp_table.h"
#include "probe_fixture.h"

namespace fxtest {
namespace {

struct Entry {
  uint32_t name;
  uint32_t slot[9];
};
static_assert(sizeof(Entry) == 40);

class PppTableTest : public BoundProbeTest {
 protected:
  const Entry* Programs(int query) { return Answer<const Entry>(query); }
  static std::string Name(const Entry& e) { return reinterpret_cast<const char*>(static_cast<uintptr_t>(e.name)); }
  // The host routine a slot's forwarder reaches, found by calling it.
  std::string Reached(uint32_t slot) {
    size_t before = host_.Events().size();
    reinterpret_cast<int (*)()>(static_cast<uintptr_t>(slot))();
    if (host_.Events().size() != before + 1) return "?";
    return std::string(host_.Events().back().Name());
  }
};

TEST_P(PppTableTest, SlotsReachTheProgramsRoutinesByRole) {
  const Entry* t = Programs(kPrograms);
  struct Want {
    const char* name;
    const char* slot[9];
  };
  const Want want[] = {
      {"pppDummyFunc", {}},
      {"pppAccele", {nullptr, "pppAcceleCalc", nullptr, nullptr, nullptr, nullptr, "pppAcceleSetup", "pppAcceleSetup"}},
      {"pppVtMime", {nullptr, nullptr, "pppVtMimeDraw", nullptr, nullptr, nullptr, "pppVtMimeSetup", "pppVtMimeReset",
                     "pppVtMimeExtra9"}},
      {"pppSMatrix", {}},
      {"pppKeTh", {nullptr, "pppKeThCalc", "pppKeThDraw", nullptr, nullptr, nullptr, "pppKeThSetup", "pppKeThReset",
                   "pppKeThExtra9"}},
      {"pppDrawShape", {"pppDrawShapeDraw", nullptr, nullptr, nullptr, nullptr, nullptr, "pppDrawShapeSetup",
                        "pppDrawShapeSetup"}},
      {"pppKeAcmCic", {nullptr, "pppKeAcmCicCalc"}},
      {"pppKeAcmCicEx", {nullptr, "pppKeAcmCicCalc"}},
  };
  for (size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(Name(t[i]), want[i].name);
    for (int s = 0; s < 9; ++s) {
      if (want[i].slot[s] == nullptr) {
        EXPECT_EQ(t[i].slot[s], 0u) << want[i].name << " slot " << s + 1;
      } else {
        EXPECT_EQ(Reached(t[i].slot[s]), want[i].slot[s]) << want[i].name << " slot " << s + 1;
      }
    }
  }
  // Shared routines share one forwarder.
  EXPECT_EQ(t[1].slot[6], t[1].slot[7]);
  EXPECT_EQ(t[6].slot[1], t[7].slot[1]);
  const Entry* v = Programs(kProgramsVtMimeSetup);
  EXPECT_EQ(Name(v[0]), "pppVtMime");
  EXPECT_EQ(v[0].slot[7], v[0].slot[6]);
}

TEST_P(PppTableTest, BindingRunsUnderTheLockAndRestoresIt) {
  std::vector<int32_t> seen;
  host_.Override<host::Routine::ProgramSetBind>([&](const auto&) { seen.push_back(host_.data().lock_flag); });
  for (int32_t before : {0, 1}) {
    host_.data().lock_flag = before;
    table_->start(host_.world().effect.handle);  // prepares the package
    table_->bind();
    EXPECT_EQ(host_.data().lock_flag, before);
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 1}));
  auto binds = host_.CallsTo("ProgramSetBind");
  ASSERT_EQ(binds.size(), 2u);
  EXPECT_EQ(binds[0]->Words()[1], static_cast<uint32_t>(table_->query(kPrograms)));
  EXPECT_EQ(binds[0]->Words()[2], 0u);
}

TEST(PppTableBuild, MasterOrderHoldsEveryProgramOnce) {
  // Every program of the list is a valid table of its own, and the whole
  // list in order is one table.
  EXPECT_EQ(std::size(ppp::kMasterOrder), 124u);
  for (size_t i = 1; i < std::size(ppp::kMasterOrder); ++i)
    EXPECT_NE(std::string(ppp::kMasterOrder[i - 1]), ppp::kMasterOrder[i]);
  constexpr const char* kThird = []() consteval {
    return MakePppTable(ppp::pppKeThRes16x4, ppp::pppAccele, ppp::pppKeAcmCicEx).entry[2].name;
  }();
  EXPECT_EQ(std::string(kThird), "pppKeAcmCicEx");
}

// A plug-in's full table: the programs every table holds merged in at their
// places of the master order, the set's own entries kept as they are (the
// set-up-twice form of pppVtMime included), none twice. Checked at compile
// time: the tables' slots name forwarders, which only plug-ins link.
template <size_t N, size_t M>
constexpr bool NamesAre(const PppTableImage<N>& t, const char* const (&names)[M]) {
  if (N != M) return false;
  for (size_t i = 0; i < N; ++i)
    if (!ppp_detail::SameName(t.entry[i].name, names[i])) return false;
  return true;
}

TEST(PppTableBuild, FullTableAddsWhatEveryTableHolds) {
  // The tables live only in these compile-time evaluations: a table held in
  // a variable of the test would need the forwarders at link time.
  constexpr bool kMerged = []() consteval {
    constexpr auto few = MakePppTable(ppp::pppKeThRes8, ppp::pppColor, ppp::pppVtMimeSetupTwice);
    constexpr const char* kFull[] = {"pppKeThRes8", "pppColAccele", "pppColMove", "pppPoint",    "pppAngle",
                                     "pppScale",    "pppColor",     "pppVtMime",  "pppMatrixXYZ"};
    return NamesAre(FULL_PPP_TABLE(few), kFull);
  }();
  constexpr bool kOwnFormKept = []() consteval {
    constexpr auto few = MakePppTable(ppp::pppKeThRes8, ppp::pppColor, ppp::pppVtMimeSetupTwice);
    return FULL_PPP_TABLE(few).entry[7].slot[7] == ppp::pppVtMimeSetupTwice.slot[7];
  }();
  EXPECT_TRUE(kMerged);
  EXPECT_TRUE(kOwnFormKept);

  // A table that already holds them all stays as it is; one past the last
  // of them gains them in front of it.
  constexpr bool kUnchanged = []() consteval {
    constexpr auto all = MakePppTable(ppp::pppColAccele, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle,
                                      ppp::pppScale, ppp::pppColor, ppp::pppMatrixXYZ, ppp::pppKeAcmCicEx);
    return FullPppTableSize(all) == std::size(all.entry);
  }();
  constexpr bool kInFront = []() consteval {
    constexpr const char* kLast[] = {"pppColAccele", "pppColMove", "pppPoint",     "pppAngle",
                                     "pppScale",     "pppColor",   "pppMatrixXYZ", "pppKeAcmCicEx"};
    return NamesAre(FULL_PPP_TABLE(MakePppTable(ppp::pppKeAcmCicEx)), kLast);
  }();
  EXPECT_TRUE(kUnchanged);
  EXPECT_TRUE(kInFront);
}

INSTANTIATE_TEST_SUITE_P(Builds, PppTableTest, ::testing::Values(false, true), BuildName);

}  // namespace
}  // namespace fxtest
