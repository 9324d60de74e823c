// The host fills a resource package's slots only from a header its check
// accepts, only within each kind's declared area, and at a cost that grows
// with the slots filled: no header, however large its counts, stalls it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frame/resource_package.h"
#include "host/host.h"

namespace {

using ::testing::AnyOf;
using ::testing::Contains;
using ::testing::HasSubstr;

// A package in memory the host handed over (a work area), laid out as the
// build lays one out: the header, the kinds' areas in kind order, then host
// bytes. Every byte past the areas holds kCanary.
class PackageInHost {
 public:
  static constexpr uint8_t kCanary = 0xa5;
  static constexpr uint32_t kHostBytes = 64;

  PackageInHost(host::HostCore& h, const uint16_t (&counts)[16]) {
    uint32_t at = kPackageHeaderSize;
    for (int k = 1; k <= 9; ++k) at += PackageAreaSize(k, counts[k]);
    areas_end_ = at;
    size_ = at + kHostBytes;
    p_ = static_cast<uint8_t*>(h.Allocate("work", size_, 16));
    at = kPackageHeaderSize;
    for (int k = 1; k <= 9; ++k) {
      Put32(4 * k, at);
      Put16(0x40 + 2 * k, counts[k]);
      offset_[k] = at;
      count_[k] = counts[k];
      at += PackageAreaSize(k, counts[k]);
    }
    Put32(60, at);
    std::memset(p_ + areas_end_, kCanary, kHostBytes);
  }

  uint8_t* Bytes() const { return p_; }
  uint32_t Offset(int kind) const { return Get32(kind * 4); }
  uint16_t Count(int kind) const {
    uint16_t v;
    std::memcpy(&v, p_ + 0x40 + 2 * kind, 2);
    return v;
  }
  uint32_t Get32(uint32_t at) const {
    uint32_t v;
    std::memcpy(&v, p_ + at, 4);
    return v;
  }
  void Put32(uint32_t at, uint32_t v) { std::memcpy(p_ + at, &v, 4); }
  void Put16(uint32_t at, uint16_t v) { std::memcpy(p_ + at, &v, 2); }
  // Whether every 4-byte slot of the package as it was made is still zero,
  // but for the one at `except`.
  bool SlotsEmpty(uint32_t except = 0) const {
    for (int k : {1, 4, 5, 8, 9})
      for (uint32_t i = 0; i < count_[k]; ++i)
        if (offset_[k] + 4 * i != except && Get32(offset_[k] + 4 * i) != 0) return false;
    return true;
  }
  bool CanaryIntact() const {
    for (uint32_t i = areas_end_; i < size_; ++i)
      if (p_[i] != kCanary) return false;
    return true;
  }

 private:
  uint8_t* p_ = nullptr;
  uint32_t areas_end_ = 0, size_ = 0;
  uint32_t offset_[16] = {};  // as made, before any damage
  uint16_t count_[16] = {};
};

void Prepare(host::HostCore& h, void* package) {
  using Fn = void (*)(void*);
  reinterpret_cast<Fn>(static_cast<uintptr_t>(h.Table()->words[hostdef::ResourcePackagePrepare / 4]))(package);
}

// The host's memory as a plug-in's image bounds it: nothing of the host
// program may be written, only what the host handed over.
std::unique_ptr<host::HostCore> StrictHost(host::World world = {}) {
  auto h = std::make_unique<host::HostCore>(std::move(world));
  h->SetImageRanges({{0x7000000, 0x7001000}});
  return h;
}

constexpr uint16_t kMixed[16] = {0, 2, 3, 2, 5, 1, 4, 0, 3, 6};

// A header the check refuses is a finding, and not one slot is filled from
// it; the host's own memory an offset names is never written.
TEST(PackagePrepare, ARefusedHeaderFillsNothing) {
  static uint32_t host_words[8] = {};  // the host program's own memory
  struct Case {
    const char* what;
    std::function<void(PackageInHost&)> damage;
    ::testing::Matcher<const std::string&> finding;
    bool planted = false;  // the damage wrote kind 4's second slot
  };
  const Case cases[] = {
      {"kind 8's count raised by 256",
       [](PackageInHost& p) { p.Put16(0x40 + 2 * 8, static_cast<uint16_t>(p.Count(8) + 256)); },
       HasSubstr("area of kind 8 is 16 bytes, expected 1040")},
      {"kind 9's count 0x4000 and its offset far past the package",
       [](PackageInHost& p) {
         p.Put16(0x40 + 2 * 9, 0x4000);
         p.Put32(4 * 9, 0x100000);
       },
       HasSubstr("word 15 (the end of the entry areas) lies below the offset of kind 9")},
      {"kind 9's area in the host program's own memory",
       [](PackageInHost& p) {
         p.Put32(4 * 9, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(host_words) -
                                              reinterpret_cast<uintptr_t>(p.Bytes())));
         p.Put32(60, p.Offset(9) + 16);
       },
       AnyOf(HasSubstr("area of kind 8 is"), HasSubstr("offset of kind 9 lies below the offset of kind 8"))},
      {"a slot already holding a word", [](PackageInHost& p) { p.Put32(p.Offset(4) + 4, 0x1234); },
       HasSubstr("slot area of kind 4 is not zero"), true},
  };
  for (const Case& c : cases) {
    auto h = StrictHost();
    PackageInHost p(*h, kMixed);
    c.damage(p);
    Prepare(*h, p.Bytes());
    EXPECT_TRUE(h->HasAddressFindings()) << c.what;
    EXPECT_THAT(h->Findings(), Contains(c.finding)) << c.what;
    EXPECT_TRUE(p.SlotsEmpty(c.planted ? p.Offset(4) + 4 : 0)) << c.what;
    if (c.planted) {
      EXPECT_EQ(p.Get32(p.Offset(4) + 4), 0x1234u) << c.what;
    }
    EXPECT_TRUE(p.CanaryIntact()) << c.what;
    for (uint32_t w : host_words) EXPECT_EQ(w, 0u) << c.what;
  }
}

// The item records lie at the same addresses for every host a process
// makes: what one play wrote into them is gone for the next.
TEST(PackagePrepare, ASecondHostGetsItsItemRecordsZeroed) {
  uint32_t first = 0;
  for (int run = 0; run < 2; ++run) {
    auto h = StrictHost();
    PackageInHost p(*h, kMixed);
    Prepare(*h, p.Bytes());
    ASSERT_THAT(h->Findings(), ::testing::IsEmpty());
    auto* record = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(p.Get32(p.Offset(1))));
    if (run == 0) {
      first = p.Get32(p.Offset(1));
      std::memset(record, 0x5c, 0x100);  // as a plug-in may
      continue;
    }
    EXPECT_EQ(p.Get32(p.Offset(1)), first);
    for (int i = 0; i < 0x100; ++i) ASSERT_EQ(record[i], 0) << "byte " << i;
  }
}

// The work of filling a package of every kind at `count` slots, texture
// palettes on: each 4-byte slot gets a record of its own, each kind-3
// descriptor its palette, and nothing past the areas is touched. What the
// fill made and registered is counted apart from what making the host did.
struct FillWork {
  host::MemoryWork memory;
  size_t runs_cut = 0, blocks_handed = 0;
};
FillWork FillEveryKind(uint16_t count) {
  host::World world;
  world.resources.texture_palettes = true;
  auto h = StrictHost(world);
  uint16_t counts[16] = {};
  for (int k = 1; k <= 9; ++k)
    if (k != 7) counts[k] = count;
  PackageInHost p(*h, counts);
  const host::MemoryWork before = h->memory().Work();
  const size_t runs_before = h->HostMemoryRunsCut();
  const size_t blocks_before = h->HostMemoryBlocksHanded();
  Prepare(*h, p.Bytes());
  const host::MemoryWork after = h->memory().Work();
  EXPECT_THAT(h->Findings(), ::testing::IsEmpty());
  for (int k : {1, 4, 5, 8, 9}) {
    uint32_t filled = 0;
    for (uint32_t i = 0; i < p.Count(k); ++i) filled += p.Get32(p.Offset(k) + 4 * i) != 0;
    EXPECT_EQ(filled, count) << "kind " << k;
  }
  uint32_t palettes = 0;
  for (uint32_t i = 0; i < p.Count(3); ++i) palettes += p.Get32(p.Offset(3) + 16 * i + 4) != 0;
  EXPECT_EQ(palettes, count);
  EXPECT_TRUE(p.CanaryIntact());
  EXPECT_TRUE(h->guest().MayRead(p.Get32(p.Offset(9) + 4 * (count - 1u)), 0x100));
  EXPECT_NE(p.Get32(p.Offset(1)), p.Get32(p.Offset(9) + 4 * (count - 1u)));
  return {{after.records - before.records, after.names - before.names, after.name_steps - before.name_steps,
           after.names_moved - before.names_moved},
          h->HostMemoryRunsCut() - runs_before, h->HostMemoryBlocksHanded() - blocks_before};
}

// Every kind at its largest count fills, and at half of it (0x7fff slots a
// kind, then 0xffff) the fill's work grows in proportion to the slots: the
// records made and names given, the steps and moves of the table that keeps
// the names (by the records' addresses, wherever the allocator puts them),
// and the blocks handed over, each of which cuts at most three runs of the
// host's memory map, wherever the blocks lie. A fill that searched or
// rebuilt in proportion to what it had made so far would do some four times
// the work at twice the slots.
TEST(PackagePrepare, EveryKindAtItsLargestCountFillsWithinItsAreasInWorkLinearInItsSlots) {
  const FillWork half = FillEveryKind(0x7fff);
  const FillWork full = FillEveryKind(0xffff);
  // Each slot is named once, and each palette and program set is a record.
  EXPECT_GE(half.memory.names, 6u * 0x7fff);
  EXPECT_GE(half.memory.records, 2u * 0x7fff);
  const std::pair<const char*, std::pair<size_t, size_t>> counts[] = {
      {"records made", {half.memory.records, full.memory.records}},
      {"names given", {half.memory.names, full.memory.names}},
      {"steps of the name table", {half.memory.name_steps, full.memory.name_steps}},
      {"names moved as the table grew", {half.memory.names_moved, full.memory.names_moved}},
      {"blocks handed over", {half.blocks_handed, full.blocks_handed}},
  };
  for (const FillWork* w : {&half, &full})
    EXPECT_LE(w->runs_cut, 3 * w->blocks_handed) << "runs of the memory map cut by " << w->blocks_handed << " blocks";
  for (const auto& [what, n] : counts) {
    // Twice the slots (and one), a little more for the table's doubling and
    // for a block handed over whole.
    EXPECT_LE(n.second, 2 * n.first + n.first / 8 + 64) << what << ": " << n.first << " at 0x7fff slots a kind, "
                                                          << n.second << " at 0xffff";
  }
}

}  // namespace
