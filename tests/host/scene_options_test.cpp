// The scene options: SceneEnableOption switches an option on and
// SceneDisableOption off; an option the effect switched on and left on is
// an end-check finding, one the host had on and the effect left alone is
// not. The scene's records: SceneSetRecord with a null address clears a
// slot, and a slot still holding an address into the plug-in at the end is
// a finding.
#include <map>

#include "model_fixture.h"

namespace {

using hm::Call;
using namespace hostdef;

TEST(SceneOptions, OnAndOffAndLeftOnAtTheEnd) {
  host::World w;
  w.scene.options = {7};
  host::HostCore h(w);
  Call(SceneEnableOption, 21);
  Call(SceneEnableOption, 22);
  Call(SceneDisableOption, 21);
  Call(SceneDisableOption, 51);  // off already: nothing changes
  EXPECT_EQ(h.world().scene.options, (std::set<int32_t>{7, 22}));
  h.RunEndChecks();
  EXPECT_TRUE(hm::HasFinding(h, "scene option 22 was switched on and left on"));
  EXPECT_FALSE(hm::HasFinding(h, "scene option 7 "));
  EXPECT_FALSE(hm::HasFinding(h, "scene option 21 "));
}

// Two vectors of a stand-in plug-in image registered in slots 0 and 1, and
// a host vector in slot 2; only the image's vector left registered is a
// finding.
TEST(SceneRecords, ANullAddressClearsASlotAndTheImageMayNotStayRegistered) {
  static float image[8];
  host::World w;
  host::HostCore h(w);
  const auto* host_vector = static_cast<float*>(h.Record(16, "host-vector"));
  const auto at = [](const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); };
  h.SetImageRanges({{reinterpret_cast<uintptr_t>(image), reinterpret_cast<uintptr_t>(image + 8)}});
  Call(SceneSetRecord, 1, &image[0]);
  Call(SceneSetRecord, 0, &image[4]);
  Call(SceneSetRecord, 2, &host_vector[0]);
  EXPECT_EQ(h.world().scene.records,
            (std::map<int32_t, uint32_t>{{0, at(&image[4])}, {1, at(&image[0])}, {2, at(host_vector)}}));
  Call(SceneSetRecord, 1, static_cast<const float*>(nullptr));
  EXPECT_EQ(h.world().scene.records, (std::map<int32_t, uint32_t>{{0, at(&image[4])}, {2, at(host_vector)}}));
  h.RunEndChecks();
  EXPECT_TRUE(hm::HasFinding(h, "scene record 0 still holds the plug-in's address")) << hm::AllFindings(h);
  EXPECT_FALSE(hm::HasFinding(h, "scene record 1 ")) << hm::AllFindings(h);
  EXPECT_FALSE(hm::HasFinding(h, "scene record 2 ")) << hm::AllFindings(h);
}

}  // namespace
