// The host's open-addressed table from addresses to values.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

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

// The work of adding `count` keys, `key(i)` for i from 0: the slots the
// searches stepped past their homes and the entries moved as it grew.
template <class Key>
size_t WorkOfAdding(uint32_t count, Key key) {
  host::AddressTable<uint32_t> t;
  for (uint32_t i = 0; i < count; ++i) t.At(key(i));
  EXPECT_EQ(t.size(), count);
  return t.steps() + t.moved();
}

// Keys at every stride of 4 to 4,096 bytes that records may lie at, and
// random keys, cost a few steps and moves each, and twice the keys about
// twice the work. Both sizes fill three eighths of the slots they end with
// (16,384 and 32,768), so that a key costs at one what it costs at the other.
TEST(AddressTable, KeysAtAnyStrideCostWhatRandomKeysDo) {
  static constexpr uint32_t kSmall = 6144, kLarge = 2 * kSmall;
  const auto check = [](const std::string& what, size_t small, size_t large) {
    EXPECT_LE(small, 4u * kSmall) << what << ": " << small << " at " << kSmall << " keys";
    EXPECT_LE(large, 4u * kLarge) << what << ": " << large << " at " << kLarge << " keys";
    EXPECT_LE(large, 2 * small + small / 8) << what << ": " << small << " at " << kSmall << " keys, " << large
                                            << " at " << kLarge;
  };
  for (uint32_t stride = 4; stride <= 4096; stride += 4) {
    const auto key = [stride](uint32_t i) -> uintptr_t { return 0x10000000u + i * stride; };
    check("stride " + std::to_string(stride), WorkOfAdding(kSmall, key), WorkOfAdding(kLarge, key));
  }
  // Distinct random words but 0 (which the table keeps apart), the first
  // kSmall of them the smaller fill.
  std::mt19937 random(77);
  std::set<uint32_t> seen{0};
  std::vector<uint32_t> words;
  while (words.size() < kLarge)
    if (const uint32_t w = random(); seen.insert(w).second) words.push_back(w);
  const auto key = [&words](uint32_t i) -> uintptr_t { return words[i]; };
  check("random keys", WorkOfAdding(kSmall, key), WorkOfAdding(kLarge, key));
}

}  // namespace
