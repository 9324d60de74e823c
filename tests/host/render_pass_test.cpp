// Render passes (the drawing): registered routines the host calls once per
// frame while passes are enabled; removing what is not registered, and a
// pass left registered at the end, are findings.
#include <vector>

#include "model_fixture.h"

namespace {

using hm::Call;
using namespace hostdef;

std::vector<uint32_t> g_calls;  // the first word of every pass call
uint32_t g_other = 0;           // a pass the second pass removes

uint32_t FirstPass(uint32_t a, uint32_t, uint32_t) {
  g_calls.push_back(a);
  return 0;
}
uint32_t SecondPass(uint32_t a, uint32_t, uint32_t) {
  g_calls.push_back(a);
  if (g_other != 0) Call(RenderPassRemove, g_other);
  g_other = 0;
  return 0;
}

TEST(RenderPass, EnabledPassesRunInOrderAndMayRemoveOthers) {
  host::HostCore h;
  g_calls.clear();
  const auto second = static_cast<uint32_t>(Call<uintptr_t>(RenderPassAdd, &SecondPass, 2u, 0u, 0u));
  const auto first = static_cast<uint32_t>(Call<uintptr_t>(RenderPassAdd, &FirstPass, 1u, 0u, 0u));
  EXPECT_NE(first, second);
  h.Get<host::Draw>().AfterFrame(nullptr);
  EXPECT_TRUE(g_calls.empty()) << "not enabled yet";
  Call(RenderPassEnable, 1);
  g_other = first;
  h.Get<host::Draw>().AfterFrame(nullptr);
  EXPECT_EQ(g_calls, (std::vector<uint32_t>{2})) << "the second pass removed the first before its turn";
  h.Get<host::Draw>().AfterFrame(nullptr);
  Call(RenderPassEnable, 0);
  h.Get<host::Draw>().AfterFrame(nullptr);
  EXPECT_EQ(g_calls, (std::vector<uint32_t>{2, 2}));
  Call(RenderPassRemove, second);
  h.RunEndChecks();
  EXPECT_TRUE(h.Findings().empty()) << hm::AllFindings(h);
}

TEST(RenderPass, UnknownRemovalsAndPassesLeftRegisteredAreFindings) {
  host::HostCore h;
  const auto pass = static_cast<uint32_t>(Call<uintptr_t>(RenderPassAdd, &FirstPass, 0u, 0u, 0u));
  Call(RenderPassRemove, pass);
  Call(RenderPassRemove, pass);
  EXPECT_TRUE(hm::HasFinding(h, "not registered")) << hm::AllFindings(h);
  Call<uintptr_t>(RenderPassAdd, &FirstPass, 0u, 0u, 0u);
  h.RunEndChecks();
  EXPECT_TRUE(hm::HasFinding(h, "was never removed")) << hm::AllFindings(h);
}

}  // namespace
