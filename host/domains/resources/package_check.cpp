/*
 * Tests the layout a package header describes and collects a message for each breach found instead
 * of stopping at the first. The header holds sixteen 32-bit offsets from byte 0 and sixteen 16-bit
 * counts from 0x40, which is why the first entry area must start at 0x60. The areas of kinds 1 to
 * 9 must follow one another without gaps. The overload for a whole package supplies the reader
 * through which the general one looks into slot areas.
 */
#include "host/domains/resources/package_check.h"

#include <cstdio>
#include <cstring>

#include "frame/resource_package.h"

namespace host {

uint32_t PackageKindEntrySize(int kind) { return PackageEntrySize(kind); }

std::vector<std::string> CheckPackageHeader(const GuestBytes& header,
                                            const std::function<std::optional<GuestBytes>(uint32_t, size_t)>& area) {
  std::vector<std::string> bad;
  auto off = [&](int k) { return header.U32(4 * static_cast<size_t>(k)); };
  auto count = [&](int k) { return header.U16(0x40 + 2 * static_cast<size_t>(k)); };
  for (int k : {0, 10, 11, 12, 13, 14})
    if (off(k) != 0) bad.push_back("offset of unused kind " + std::to_string(k) + " is not 0");
  // Kinds 7 and 15 must be empty, but their offsets still count below: 7 ends kind 6 and 15 ends
  // kind 9.
  for (int k : {0, 7, 10, 11, 12, 13, 14, 15})
    if (count(k) != 0) bad.push_back("count of unused kind " + std::to_string(k) + " is not 0");
  if (off(1) != 0x60) bad.push_back("kind 1 does not start at 0x60");
  for (int k = 1; k <= 9; ++k) {
    uint32_t end = k == 9 ? off(15) : off(k + 1);
    // Tested first because the unsigned difference below would wrap.
    if (end < off(k)) {
      bad.push_back((k == 9 ? std::string("word 15 (the end of the entry areas)")
                            : "offset of kind " + std::to_string(k + 1)) +
                    " lies below the offset of kind " + std::to_string(k));
      continue;
    }
    uint32_t size = PackageKindEntrySize(k) * count(k);
    // Slot areas are padded to 16 bytes: 5 entries take 20, so 32 are expected.
    if (PackageKindEntrySize(k) == 4) size = (size + 15) / 16 * 16;
    if (end - off(k) != size)
      bad.push_back("area of kind " + std::to_string(k) + " is " + std::to_string(end - off(k)) +
                    " bytes, expected " + std::to_string(size));
    if (PackageKindEntrySize(k) != 4 || size == 0 || size != end - off(k)) continue;
    const std::optional<GuestBytes> slots = area(off(k), size);
    if (!slots) {
      char at[16];
      std::snprintf(at, sizeof at, "0x%x", static_cast<unsigned>(off(k)));
      bad.push_back("slot area of kind " + std::to_string(k) + " at offset " + at + " lies outside readable memory");
      continue;
    }
    // The padding must be zero too; one message per kind is enough.
    for (uint32_t i = 0; i < size; i += 4)
      if (slots->U32(i) != 0) {
        bad.push_back("slot area of kind " + std::to_string(k) + " is not zero");
        break;
      }
  }
  return bad;
}

std::vector<std::string> CheckPackageHeader(const GuestBytes& package) {
  return CheckPackageHeader(package.Sub(0, kPackageHeaderSize), [&package](uint32_t offset, size_t n) {
    return package.Has(offset, n) ? std::optional<GuestBytes>(package.Sub(offset, n)) : std::nullopt;
  });
}

}  // namespace host
