// The drawing's point lights and texture pages, as the timed-table members
// use them.
#include <cstring>
#include <vector>

#include "model_fixture.h"

namespace {

using hm::Call;
using namespace hostdef;

TEST(Lights, BeginPointsAndEndBalance) {
  host::HostCore h;
  Call(LightBegin, 3);
  Call(LightSetPoint, 0, 1.0f, 2.0f, 3.0f, 20.0f, 255, 255, 255, 0);
  Call(LightEnd);
  EXPECT_TRUE(h.Findings().empty()) << hm::AllFindings(h);
  // LightEnd has closed the set, so this point counts as outside one, and the finding names its
  // index, 1.
  Call(LightSetPoint, 1, 1.0f, 2.0f, 3.0f, 20.0f, 255, 255, 255, 1);
  EXPECT_TRUE(hm::HasFinding(h, "LightSetPoint 1 without LightBegin"));
  Call(LightEnd);
  EXPECT_TRUE(hm::HasFinding(h, "LightEnd without LightBegin"));
  Call(LightBegin, 3);
  Call(LightBegin, 3);
  EXPECT_TRUE(hm::HasFinding(h, "LightBegin while the lights are open"));
  // The count goes by LightBegin calls, the refused-looking nested one included: one at the start
  // of the test and two just above make 3.
  EXPECT_EQ(h.Get<host::Draw>().light_sets, 3);
}

TEST(Lights, ASetLeftOpenIsAFindingAtTheEnd) {
  host::HostCore h;
  Call(LightBegin, 3);
  // Nothing calls LightEnd here, so the open set is looked for by the end checks.
  h.RunEndChecks();
  EXPECT_TRUE(hm::HasFinding(h, "the lights were left open"));
}

// An image goes into its page and comes back out of it into another buffer;
// a page never uploaded reads as zero.
TEST(TexturePages, UploadAndReadBack) {
  host::HostCore h;
  int32_t up[8] = {}, down[8] = {}, other[8] = {};
  // 16 by 8 texels at 4 bytes each, 512 bytes, matching the 16 and 8 given to the descriptors
  // below.
  constexpr size_t kBytes = 16 * 8 * 4;
  auto* image = Call<uint8_t*>(WorkAreaAlloc, static_cast<int32_t>(kBytes), 16);
  auto* back = Call<uint8_t*>(WorkAreaAlloc, static_cast<int32_t>(kBytes), 16);
  ASSERT_TRUE(image != nullptr && back != nullptr);
  // The 0xee fill differs from both the image and zeros as a whole, so a read back that writes
  // nothing fails the comparison.
  for (size_t i = 0; i < kBytes; ++i) image[i] = static_cast<uint8_t>(i * 7), back[i] = 0xee;
  Call(TextureDescSet, up, 0x2e00, 4, 0, 0, 0, 16, 8);
  Call(TextureUpload, up, image);
  Call(TextureDescSetB, down, 0x2e00, 4, 0, 0, 0, 16, 8);
  Call(TextureUploadB, down, back);
  EXPECT_EQ(std::memcmp(back, image, kBytes), 0);
  Call(TextureDescSetB, other, 0x3200, 4, 0, 0, 0, 16, 8);
  // The buffer still holds the image, so the zeros must come from this call.
  Call(TextureUploadB, other, back);
  EXPECT_EQ(std::vector<uint8_t>(back, back + kBytes), std::vector<uint8_t>(kBytes, 0));
  EXPECT_TRUE(h.Findings().empty()) << hm::AllFindings(h);
  EXPECT_EQ(h.Get<host::Draw>().uploads, 1);
  // The read of the page never uploaded counts too.
  EXPECT_EQ(h.Get<host::Draw>().read_backs, 2);
}

TEST(TexturePages, AnUnsetDescriptorOrAForeignBufferIsAFinding) {
  host::HostCore h;
  int32_t never[8] = {}, set[8] = {};
  auto* small = Call<uint8_t*>(WorkAreaAlloc, 16, 16);
  Call(TextureUpload, never, small);
  EXPECT_TRUE(hm::HasFinding(h, "TextureUpload with a descriptor no TextureDescSet set"));
  // A 256 by 256 page at 4 bytes a texel takes 262144 bytes, far past the 16 allocated.
  Call(TextureDescSet, set, 0x2e00, 4, 0, 0, 0, 256, 256);
  Call(TextureUploadB, set, small);
  EXPECT_TRUE(hm::HasFinding(h, "which is no memory of the plug-in"));
}

}  // namespace
