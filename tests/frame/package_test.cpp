// Resource packages and info blocks built at compile time keep every rule
// the host relies on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/info_block.h"
#include "frame/resource_package.h"
#include "host/host.h"

namespace {

// Builds resource packages and info blocks as compile-time constants and then reads their raw
// bytes back to check the layout. Packages go through host::CheckPackageHeader, which returns a
// list of problems; info blocks go through InfoBlockProblems, which recomputes each offset from
// the counts stored in the block. An empty list means the bytes passed. Multi-byte fields are read
// with memcpy, as here, so no read depends on alignment.
uint32_t U32(const uint8_t* p, uint32_t at) {
  uint32_t v;
  std::memcpy(&v, p + at, 4);
  return v;
}

constexpr PackageComposition kSoundsOnly = PackageCounts({{6, 3}});
constexpr PackageComposition kOneSet = PackageCounts({{8, 1}});
constexpr PackageComposition kThreeSets = PackageCounts({{8, 3}});
constexpr PackageComposition kFiveSets = PackageCounts({{8, 5}});
// Each pair is a kind and its count. The final 100 asks for that many bytes after the entry areas,
// which the size check on Mixed relies on.
constexpr PackageComposition kMixed = PackageCounts({{1, 1}, {2, 4}, {3, 2}, {4, 7}, {5, 3}, {6, 12}, {8, 2}, {9, 5}}, 100);
// Kind 6 is listed with no entries, so the header rules are also tested with nothing behind the
// header.
constexpr PackageComposition kEmpty = PackageCounts({{6, 0}});

RESOURCE_PACKAGE(SoundsOnly, kSoundsOnly);
RESOURCE_PACKAGE(OneSet, kOneSet);
RESOURCE_PACKAGE(ThreeSets, kThreeSets);
RESOURCE_PACKAGE(FiveSets, kFiveSets);
RESOURCE_PACKAGE(Mixed, kMixed);
RESOURCE_PACKAGE(Empty, kEmpty);

// The bytes of a package as the host reads them: a view of their own
// bounds.
host::GuestBytes Bytes(host::HostCore& h, const uint8_t* at, size_t n) {
  return h.guest().Bytes(host::Addr(at), n).value();
}

TEST(ResourcePackage, EveryCompositionKeepsEveryRule) {
  host::HostCore h;
  const auto bytes = [&](const auto& package) { return Bytes(h, package.bytes, sizeof package.bytes); };
  const std::vector<std::pair<const char*, host::GuestBytes>> packages = {
      {"sounds only", bytes(SoundsOnly)}, {"one set", bytes(OneSet)}, {"three sets", bytes(ThreeSets)},
      {"five sets", bytes(FiveSets)},     {"mixed", bytes(Mixed)},    {"empty", bytes(Empty)}};
  for (auto& [name, p] : packages) {
    EXPECT_EQ(host::CheckPackageHeader(p), std::vector<std::string>{}) << name;
    EXPECT_EQ(p.address() % 16, 0u) << name;
  }
}

TEST(ResourcePackage, KindAreasHaveThePinnedSizes) {
  // Only kind 6: kinds 1 to 6 start at 0x60, kinds 7 to 9 at the end word.
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(U32(SoundsOnly.bytes, 4 * k), 0x60u) << k;
  // Header word k, at byte 4 * k, holds the offset of kind k, and word 15, at byte 60, holds the
  // end. A kind with no entries takes no space, so kinds after the last used one point at the end.
  for (int k = 7; k <= 9; ++k) EXPECT_EQ(U32(SoundsOnly.bytes, 4 * k), U32(SoundsOnly.bytes, 60)) << k;
  // Three entries of 16 bytes: 0x60 + 48 = 0x90.
  EXPECT_EQ(U32(SoundsOnly.bytes, 60), 0x60u + 3 * 16);
  // Program-set slots: 1 and 3 entries fill 16 bytes, 5 entries 32.
  EXPECT_EQ(U32(OneSet.bytes, 60) - U32(OneSet.bytes, 32), 16u);
  EXPECT_EQ(U32(ThreeSets.bytes, 60) - U32(ThreeSets.bytes, 32), 16u);
  // These sizes fit 4-byte slots padded to 16: 3 * 4 = 12 becomes 16, and 5 * 4 = 20 becomes 32.
  EXPECT_EQ(U32(FiveSets.bytes, 60) - U32(FiveSets.bytes, 32), 32u);
  // The kind-8 count the data-only effect reads at 0x50.
  uint16_t sets;
  std::memcpy(&sets, FiveSets.bytes + 0x50, 2);
  EXPECT_EQ(sets, 5);
  EXPECT_GE(sizeof(Mixed.bytes), U32(Mixed.bytes, 60) + 100);
}

TEST(ResourcePackage, TheCheckFindsBrokenHeaders) {
  struct Case {
    const char* what;
    uint32_t at;
    uint32_t value;
    const char* says = nullptr;  // one of the problems found, where given
  };
  // Each case overwrites one 4-byte word of a valid header. At 0x4c that word covers two 16-bit
  // counts: the low half keeps kind 6 at its true 12, and the high half gives kind 7 a count of 1
  // although its area is empty.
  const Case cases[] = {
      {.what = "kind 1 elsewhere", .at = 4, .value = 0x70},
      {.what = "unused kind offset", .at = 0, .value = 4},
      {.what = "kind 7 count", .at = 0x4c, .value = (1u << 16) | 12},
      {.what = "decreasing offset", .at = 32, .value = 0x50, .says = "offset of kind 8 lies below the offset of kind 7"},
      {.what = "end word below kind 9",
       .at = 60,
       .value = 0x60,
       .says = "word 15 (the end of the entry areas) lies below the offset of kind 9"},
      {.what = "slot not zero", .at = 0x60, .value = 1},
  };
  host::HostCore h;
  for (const Case& c : cases) {
    // A new copy for each case, so damage does not add up, aligned to 16 so that alignment is not
    // itself the problem found.
    alignas(16) uint8_t copy[sizeof(Mixed.bytes)];
    std::memcpy(copy, Mixed.bytes, sizeof copy);
    std::memcpy(copy + c.at, &c.value, 4);
    const std::vector<std::string> problems = host::CheckPackageHeader(Bytes(h, copy, sizeof copy));
    EXPECT_FALSE(problems.empty()) << c.what;
    if (c.says != nullptr) {
      // Contains rather than equality, because one bad word can break several rules at once.
      EXPECT_THAT(problems, ::testing::Contains(c.says)) << c.what;
    }
  }
}

// The relations of the info block, checked from the bytes alone.
std::vector<std::string> InfoBlockProblems(const uint8_t* b) {
  // Problems are collected rather than stopping at the first, so a failure names all the relations
  // that broke.
  std::vector<std::string> bad;
  auto R = [&](uint32_t at) { return U32(b, at); };
  auto u16 = [&](uint32_t at) {
    uint16_t v;
    std::memcpy(&v, b + at, 2);
    return static_cast<uint32_t>(v);
  };
  auto expect = [&](bool ok, const char* what) {
    if (!ok) bad.push_back(what);
  };
  uint32_t A = u16(0x4e), B = u16(0x50), C = u16(0x52), D = u16(0x54), E = u16(0x56);
  expect(R(0x00) == 3 && R(0x04) == 0x10, "head words");
  // The two words use different bases: 0x08 counts from the start of the block, 0x20 from byte
  // 0x10, hence the 0x10 between them.
  expect(R(0x08) == R(0x20) + 0x10, "closing table offset");
  expect(R(0x18) == 0x70 && R(0x1c) == 0x74 && R(0x24) == 1 && R(0x48) == 0x3c, "constants");
  expect(R(0x28) == 0xffff || R(0x28) == 0xffffffff, "marker");
  expect(R(0x30) == R(0x3c) + 64, "sixth area after the fifth");
  expect(R(0x38) == R(0x6c), "fourth list named twice");
  expect(R(0x40) == R(0x68) + 4 * C, "byte stream after the third list");
  expect(u16(0x44) == 1 && u16(0x46) == 1 && u16(0x4c) == 2, "u16 constants");
  expect(R(0x60) == 0x7c, "first list right after the head");
  // Entries of the first list take 8 bytes and those of the second 4. With 3 and 5 entries the
  // lists start at 124, 148 and 168.
  expect(R(0x64) == R(0x60) + 8 * A && R(0x68) == R(0x64) + 4 * B, "lists in order");
  expect(R(0x70) == R(0x38) + 4 * D, "fifth list after the fourth");
  // Rounds up to a multiple of 64. With 7 third-list entries the stream starts at 168 + 28 = 196;
  // 200 bytes later is 396, which rounds up to 448.
  expect(R(0x7c) == (R(0x40) + R(0x10) + 63) / 64 * 64, "fourth area after the padded stream");
  // The same rounding, here to a multiple of 16.
  expect(R(0x20) == (R(0x70) + 4 * E + 15) / 16 * 16, "closing table after the padded fifth list");
  expect(R(0x0c) > R(0x08), "length beyond the closing table");
  expect(R(0x10) > 0, "a byte stream");
  return bad;
}

constexpr InfoBlockDesc kCommon{.number = {'0', '3', '0', '7'}, .count_a = 3, .count_b = 5, .count_c = 7,
                                .count_d = 2, .count_e = 3, .stream_length = 200};
// Four empty lists and a one-byte stream: neighbouring lists then share an offset, and the padding
// is nearly a whole unit. It also uses the other accepted marker value.
constexpr InfoBlockDesc kSmall{.number = {'0', '0', '0', '0'}, .count_a = 1, .count_b = 0, .count_c = 0,
                               .count_d = 0, .count_e = 0, .stream_length = 1, .area4_size = 24,
                               .area6_size = 376, .closing_size = 408, .marker = 0xffffffff};
// The length is a template argument because the byte array's size must be a constant, so the
// layout is computed once for the size and the block is then built to fit. constinit rejects a
// build that cannot finish at compile time.
constinit auto CommonBlock = BuildInfoBlock<InfoBlockLayoutOf(kCommon).length>(kCommon, "Dec 15 2026", "05:31:07");
constinit auto SmallBlock = BuildInfoBlock<InfoBlockLayoutOf(kSmall).length>(kSmall, "Jan  3 2027", "23:59:59");

TEST(InfoBlock, LengthsAndOffsetsKeepEveryRelation) {
  for (const uint8_t* b : {CommonBlock.bytes, SmallBlock.bytes}) {
    EXPECT_EQ(InfoBlockProblems(b), std::vector<std::string>{});
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);
  }
  EXPECT_EQ(U32(CommonBlock.bytes, 0x0c), sizeof(CommonBlock.bytes));
  EXPECT_EQ(U32(SmallBlock.bytes, 0x0c), sizeof(SmallBlock.bytes));
  // From the closing table to the end of the block, with the sizes kCommon leaves at their
  // defaults.
  EXPECT_EQ(sizeof(CommonBlock.bytes) - (U32(CommonBlock.bytes, 0x08)), 428u);
  EXPECT_EQ(CommonBlock.bytes[sizeof(CommonBlock.bytes) - 1], 0xff);
}

TEST(InfoBlock, CarriesTheEffectNumberAndBuildTimeAsText) {
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(CommonBlock.bytes + 0x84), 4), "0307");
  // The offset in word 0x7c counts from byte 0x10, and the text starts 8 bytes into that area: 16
  // + 448 + 8 = 472 for this block.
  const char* when = reinterpret_cast<const char*>(CommonBlock.bytes + 0x10 + U32(CommonBlock.bytes, 0x7c) + 8);
  EXPECT_STREQ(when, "12/15 05:31:07");
  const char* when2 = reinterpret_cast<const char*>(SmallBlock.bytes + 0x10 + U32(SmallBlock.bytes, 0x7c) + 8);
  // The input pads a one-digit day with a space; the text must hold a zero there, turn the month
  // name into a number and drop the year.
  EXPECT_STREQ(when2, "01/03 23:59:59");
}

}  // namespace
