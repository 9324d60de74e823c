// Resource packages: the effect's resource container in the plug-in's data,
// handed to the host by address. The plug-in never interprets the resources;
// this builds the header and the entry areas for a count of items per kind.
//
// Layout: 16 u32 offsets by kind (kinds 0 to 14; word 15 is the end of the
// entry areas), 16 u16 counts at 0x40, entry areas of kinds 1 to 9 from 0x60
// in kind order, then the host's data. Kind 0 and kinds 10 to 15 are never
// used and kind 7 is always empty. Kinds 1, 4, 5, 8 and 9 have 4-byte slots
// that the host fills (their area padded to 16 bytes); kinds 2 (32 bytes),
// 3 and 6 (16 bytes) hold host-format descriptors, carried as zero bytes.
#pragma once

#include <stdint.h>

#include "frame/bytes.h"

inline constexpr uint32_t kPackageHeaderSize = 0x60;

struct ResourcePackageHeader {
  uint32_t offset[16];
  uint16_t count[16];
};
static_assert(sizeof(ResourcePackageHeader) == kPackageHeaderSize);
static_assert(__builtin_offsetof(ResourcePackageHeader, count) == 0x40);

struct PackageComposition {
  uint16_t count[16];       // items by kind
  uint32_t host_bytes = 0;  // host data after the entry areas
};

constexpr uint32_t PackageEntrySize(int kind) {
  switch (kind) {
    case 2: return 32;
    case 3:
    case 6: return 16;
    case 1:
    case 4:
    case 5:
    case 8:
    case 9: return 4;
    default: return 0;
  }
}

constexpr uint32_t PackageAreaSize(int kind, uint32_t count) {
  const uint32_t bytes = PackageEntrySize(kind) * count;
  return PackageEntrySize(kind) == 4 ? frame_bytes::RoundUp(bytes, 16) : bytes;
}

namespace package_detail {
void CompositionUsesAKindThatIsNeverUsed();
constexpr bool Valid(const PackageComposition& c) {
  for (int k = 0; k < 16; ++k)
    if (c.count[k] != 0 && (k == 0 || k == 7 || k >= 10)) return false;
  return true;
}
}  // namespace package_detail

constexpr uint32_t PackageAreasEnd(const PackageComposition& c) {
  uint32_t at = kPackageHeaderSize;
  for (int k = 1; k <= 9; ++k) at += PackageAreaSize(k, c.count[k]);
  return at;
}

constexpr uint32_t PackageSize(const PackageComposition& c) {
  return frame_bytes::RoundUp(PackageAreasEnd(c) + c.host_bytes, 16);
}

template <uint32_t Size>
struct alignas(16) ResourcePackageImage {
  uint8_t bytes[Size];
};

// Size is PackageSize(C); the composition travels as a plain argument.
template <uint32_t Size>
constexpr ResourcePackageImage<Size> BuildResourcePackage(const PackageComposition& C) {
  if (!package_detail::Valid(C) || PackageSize(C) != Size) package_detail::CompositionUsesAKindThatIsNeverUsed();
  ResourcePackageImage<Size> img{};
  uint32_t at = kPackageHeaderSize;
  for (int k = 1; k <= 9; ++k) {
    frame_bytes::Put32(img.bytes, 4 * k, at);
    frame_bytes::Put16(img.bytes, 0x40 + 2 * k, C.count[k]);
    at += PackageAreaSize(k, C.count[k]);
  }
  frame_bytes::Put32(img.bytes, 4 * 15, at);
  return img;
}

// Item counts by kind: PackageCounts({{6, 3}, {8, 1}}) is three sounds and one
// program set.
struct KindCount {
  int kind;
  uint16_t count;
};
template <size_t N>
constexpr PackageComposition PackageCounts(const KindCount (&items)[N], uint32_t host_bytes = 0) {
  PackageComposition c{};
  for (const KindCount& kc : items) c.count[kc.kind] = kc.count;
  c.host_bytes = host_bytes;
  return c;
}

// Defines a package in writable data: RESOURCE_PACKAGE(Package, kComposition);
#define RESOURCE_PACKAGE(name, composition) \
  constinit ResourcePackageImage<PackageSize(composition)> name = \
      BuildResourcePackage<PackageSize(composition)>(composition)
