// What a timed-table or event-table member carries of its own besides its
// code: its particle-program table (a writable copy of a constant table,
// bound by the host) and its resource package, whose host data begins with
// the description of its one program set, and whose kind-2 items carry
// texture page words.
//
//   TIMED_RESOURCES(Resources, PackageCounts({{2, 4}, {6, 4}}),
//                   MakePppTable(ppp::pppPoint, ppp::pppMove, ...), 4, kLifetimes);
//
// gives `Resources.table` (the table to bind) and `Resources.package`; the
// table's programs are split into 4 programs whose lifetimes (steps, or
// program_set::kNeverEnds) the array gives, or the host's default for null.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "frame/bytes.h"
#include "frame/ppp_table.h"
#include "frame/program_set.h"
#include "frame/resource_package.h"

template <size_t N, uint32_t PackageBytes>
struct alignas(16) TimedResources {
  PppTableImage<N> table;
  ResourcePackageImage<PackageBytes> package;
};

// The page word of kind-2 item k: texture id 0x100 + k on page k, 64 x 32
// texels (the width and height as powers of two at bits 26 and 30).
constexpr uint64_t TimedPageWord(uint32_t k) {
  return (0x100u + k) | (static_cast<uint64_t>(k & 0x3f) << 20) | (6ull << 26) | (5ull << 30);
}

template <uint32_t Size>
constexpr ResourcePackageImage<Size> WithPageWords(ResourcePackageImage<Size> img) {
  const uint32_t at = static_cast<uint32_t>(img.bytes[8]) | (static_cast<uint32_t>(img.bytes[9]) << 8) |
                      (static_cast<uint32_t>(img.bytes[10]) << 16) | (static_cast<uint32_t>(img.bytes[11]) << 24);
  const uint32_t count = static_cast<uint32_t>(img.bytes[0x44]) | (static_cast<uint32_t>(img.bytes[0x45]) << 8);
  for (uint32_t k = 0; k < count; ++k) {
    const uint64_t w = TimedPageWord(k);
    frame_bytes::Put32(img.bytes, at + 32 * k, static_cast<uint32_t>(w));
    frame_bytes::Put32(img.bytes, at + 32 * k + 4, static_cast<uint32_t>(w >> 32));
  }
  return img;
}

// The table stored is `table_expr` with the programs every table carries; the
// set's description names the programs of `table_expr`.
#define TIMED_RESOURCES(name, items, table_expr, programs, lifetimes)                                        \
  constexpr auto name##Table = table_expr;                                                                    \
  constexpr program_set::Plan name##Plan = program_set::PlanOf(name##Table, programs, lifetimes);             \
  constexpr PackageComposition name##Items = program_set::WithProgramSets(items, &name##Plan, 1);             \
  constinit TimedResources<FullPppTableSize(name##Table), PackageSize(name##Items)> name = {                 \
      FULL_PPP_TABLE(name##Table), WithPageWords(program_set::BuildPackage<PackageSize(name##Items)>(name##Items, &name##Plan, 1))}
