// The host's open-addressed table from addresses to values.
#include <gtest/gtest.h>

#include <cstdint>

#include "host/core/address_table.h"

namespace {

// Record-like keys (aligned, in runs of several strides) through many
// growths, with key 0 and keys never added: each finds its own value, and
// adding a key again finds the entry it has.
TEST(AddressTable, EveryKeyFindsItsValueThroughEveryGrowth) {
  host::AddressTable<uint32_t> t;
  EXPECT_EQ(t.Find(0x1000), nullptr);
  EXPECT_EQ(t.Find(0), nullptr);
  constexpr uint32_t kKeys = 200000;
  auto key = [](uint32_t i) -> uintptr_t { return 0x30000000u + 16u * i + 0x100u * (i / 13); };
  bool added = false;
  t.At(0, &added) = 77;
  EXPECT_TRUE(added);
  for (uint32_t i = 0; i < kKeys; ++i) {
    t.At(key(i), &added) = i;
    ASSERT_TRUE(added) << i;
  }
  EXPECT_EQ(t.size(), kKeys + 1);
  for (uint32_t i = 0; i < kKeys; ++i) {
    const uint32_t* v = t.Find(key(i));
    ASSERT_NE(v, nullptr) << i;
    ASSERT_EQ(*v, i);
  }
  ASSERT_NE(t.Find(0), nullptr);
  EXPECT_EQ(*t.Find(0), 77u);
  for (uintptr_t absent : {uintptr_t{0x2fffff00}, key(5) + 4, key(kKeys) + 0x1000})
    EXPECT_FALSE(t.Contains(absent)) << absent;
  t.At(key(9), &added) += 1;
  EXPECT_FALSE(added);
  EXPECT_EQ(*t.Find(key(9)), 10u);
  EXPECT_EQ(t.size(), kKeys + 1);
}

}  // namespace
