// The scene options: SceneEnableOption switches an option on and
// SceneDisableOption off; an option the effect switched on and left on is
// an end-check finding, one the host had on and the effect left alone is
// not.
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

}  // namespace
