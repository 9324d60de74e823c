// Host forwarders hand every argument and any result through unchanged, and
// the service arrays hold the forwarders of their entries.
#include <cstring>

#include "probe_fixture.h"

namespace fxtest {
namespace {

using ServiceWord = uintptr_t;

// Loads function addresses from the probe's two service arrays and calls them, checking which host
// routine is reached and what crosses the call. The three routines below stand in for host
// routines: two record their arguments in g_seen, and all three return a known result of a
// different kind. Tests write a routine's address into the host table with SetWord and then call
// the forwarder they already hold, so a forwarder must look up its target at call time.
struct Seen {
  uint32_t args[6];
};
Seen g_seen;

// The attribute realigns the stack on entry, so the routine works even when its caller keeps only
// 4-byte alignment.
extern "C" __attribute__((force_align_arg_pointer)) float FloatRoutine(uint32_t a, uint32_t b, float c, uint32_t d,
                                                                    uint32_t e, uint32_t f) {
  // The float's place is filled with 0 first, then its raw bits are copied in, because a plain
  // assignment would convert 1.25 to the integer 1.
  g_seen = {{a, b, 0, d, e, f}};
  std::memcpy(&g_seen.args[2], &c, 4);
  return c * 2.0f;
}
extern "C" __attribute__((force_align_arg_pointer)) uint64_t PairRoutine(uint32_t a, uint32_t b) {
  g_seen = {{a, b, 0, 0, 0, 0}};
  return (static_cast<uint64_t>(a) << 32) | b;
}
extern "C" __attribute__((force_align_arg_pointer)) int32_t IntRoutine() { return -123456; }

class ForwarderTest : public BoundProbeTest {
 protected:
  void SetUp() override {
    BoundProbeTest::SetUp();
    service_a_ = Answer<const ServiceWord>(kServiceA);
    service_b_ = Answer<const ServiceWord>(kServiceB);
  }
  const ServiceWord* service_a_ = nullptr;
  const ServiceWord* service_b_ = nullptr;
};

TEST_P(ForwarderTest, ServiceArraysHoldTheirEntriesForwarders) {
  EXPECT_EQ(service_a_[0], 0u);
  EXPECT_EQ(service_a_[1], 0u);
  EXPECT_EQ(service_b_[0], 0u);
  for (int k = 2; k <= 13; ++k) {
    auto fn = reinterpret_cast<int (*)(int, int)>(service_a_[k]);
    fn(k, 7);
    // The entry number is also the array index, so index 2 must produce exactly one
    // ServiceArrayAEntry2 call.
    auto calls = host_.CallsTo("ServiceArrayAEntry" + std::to_string(k));
    ASSERT_EQ(calls.size(), 1u) << k;
  }
  for (int k = 1; k <= 2; ++k) {
    reinterpret_cast<int (*)()>(service_b_[k])();
    EXPECT_EQ(host_.CountCalls("ServiceArrayBEntry" + std::to_string(k)), 1) << k;
  }
}

TEST_P(ForwarderTest, ArgumentsAndResultsPassUnchanged) {
  // Entry 2 of array A, re-pointed at routines of every result kind.
  host_.SetWord(hostdef::ServiceArrayAEntry2, reinterpret_cast<uintptr_t>(&FloatRoutine));
  auto as_float = reinterpret_cast<float (*)(uint32_t, uint32_t, float, uint32_t, uint32_t, uint32_t)>(service_a_[2]);
  EXPECT_EQ(as_float(1, 0xffffffff, 1.25f, 4, 5, 6), 2.5f);
  EXPECT_EQ(g_seen.args[0], 1u);
  EXPECT_EQ(g_seen.args[1], 0xffffffffu);
  float c;
  std::memcpy(&c, &g_seen.args[2], 4);
  EXPECT_EQ(c, 1.25f);
  EXPECT_EQ(g_seen.args[5], 6u);

  host_.SetWord(hostdef::ServiceArrayAEntry2, reinterpret_cast<uintptr_t>(&PairRoutine));
  auto as_pair = reinterpret_cast<uint64_t (*)(uint32_t, uint32_t)>(service_a_[2]);
  // Both halves are nonzero and differ, so a lost or swapped upper half of the 64-bit result would
  // show.
  EXPECT_EQ(as_pair(0x89abcdef, 0x01234567), 0x89abcdef01234567ull);

  host_.SetWord(hostdef::ServiceArrayAEntry2, reinterpret_cast<uintptr_t>(&IntRoutine));
  EXPECT_EQ(reinterpret_cast<int32_t (*)()>(service_a_[2])(), -123456);
}

TEST_P(ForwarderTest, BothFormsOfAForwarderReachTheSameRoutine) {
  using Pair = uint64_t(uint32_t, uint32_t);
  Pair* framed = Answer<Pair>(kFwdStartHook);
  Pair* lean = Answer<Pair>(kFwdLeanStartHook);
  host_.SetWord(hostdef::EffectStartHook, reinterpret_cast<uintptr_t>(&PairRoutine));
  EXPECT_EQ(framed(3, 4), 0x0000000300000004ull);
  EXPECT_EQ(lean(5, 6), 0x0000000500000006ull);
}

INSTANTIATE_TEST_SUITE_P(Builds, ForwarderTest, ::testing::Values(false, true), BuildName);

}  // namespace
}  // namespace fxtest
