#include "host/domains/resources/resources.h"

#include <cstring>
#include <string>

#include <sys/mman.h>

#include "frame/resource_package.h"
#include "host/domains/particles/particles.h"
#include "host/domains/resources/package_check.h"

namespace host {
namespace {
using R = Routine;
constexpr uintptr_t kItemRegionHint = 0x38000000;
constexpr size_t kItemRegionSize = 1u << 20;
constexpr size_t kItemRecordSize = 0x100;

}  // namespace

void Resources::Install() {
  InstallPackages();
  InstallLoads();
  InstallExtras();
}

// Fills every empty 4-byte slot (kinds 1, 4, 5, 8 and 9) with a host record
// of its own (kind 9's are handles); ResourceGetItem then answers the same
// address on every call.
//
// The header comes from the plug-in's data: a header the check refuses is a
// finding that stops the play, and nothing is filled from it; an area the
// host would fill outside the plug-in's memory is a finding, and left alone.
void Resources::Prepare(const GuestBytes& header) {
  HostCore& h = host();
  GuestMemory& guest = h.guest();
  const uint32_t at = header.address();
  const auto [known, fresh] = prepared_.try_emplace(at, false);
  if (fresh) {
    const std::vector<std::string> bad =
        CheckPackageHeader(header, [&guest, at](uint32_t offset, size_t n) { return guest.Bytes(at + offset, n); });
    for (const std::string& why : bad) h.AddressFinding("package at " + AddressText(at) + ": " + why);
    known->second = !bad.empty();
  }
  if (known->second) return;
  // The entries of kind k, where they may be filled in; a finding when not.
  auto entries = [&](int k) -> std::optional<GuestBytes> {
    const uint32_t off = header.U32(4 * static_cast<size_t>(k));
    const uint16_t count = header.U16(0x40 + 2 * static_cast<size_t>(k));
    return guest.WritableBytes(at + off, size_t{PackageKindEntrySize(k)} * count, [&] {
      return "package at " + AddressText(at) + ": the area of the " + std::to_string(count) + " entries of kind " +
             std::to_string(k) + " at offset " + AddressText(off);
    });
  };
  Particles& particles = h.Get<Particles>();
  for (int k : {1, 4, 5, 8, 9}) {
    const uint16_t count = header.U16(0x40 + 2 * static_cast<size_t>(k));
    if (count == 0) continue;
    const std::optional<GuestBytes> slots = entries(k);
    if (!slots) continue;
    for (uint32_t i = 0; i < count; ++i) {
      if (slots->U32(4 * i) != 0) continue;
      if (k == 8) {
        // Program sets are the particle programs' records.
        slots->Put32(4 * i, Addr(particles.MakeProgramSet(at, static_cast<int>(i))));
        continue;
      }
      if (k == 4 && i == 0) {
        if (const int n = h.world().resources.shard_mesh_entries; n > 0) {
          slots->Put32(0, Addr(MakeShardMesh(n, h.world().resources.shard_mesh_flat)));
          continue;
        }
      }
      uint8_t* rec = ItemRecord();
      if (k == 9 && h.world().resources.item_sprite_frames > 0)
        SpriteOfProgram(guest.HostBytes(rec, kItemRecordSize), h.world().resources.item_sprite_frames);
      h.NameObject(rec, LaterName("item:", k, ".", static_cast<int32_t>(i)));
      slots->Put32(4 * i, Addr(rec));
    }
  }
  if (h.world().resources.texture_palettes) {
    const uint16_t count = header.U16(0x40 + 2 * 3);
    if (count == 0) return;
    const std::optional<GuestBytes> palettes = entries(3);
    if (!palettes) return;
    for (uint32_t i = 0; i < count; ++i) {
      const size_t entry = PackageKindEntrySize(3) * i;
      if (palettes->U32(entry + 4) != 0) continue;
      auto* palette = static_cast<uint8_t*>(h.Record(1024, "palette"));
      h.NameObject(palette, LaterName("palette:3.", static_cast<int32_t>(i)));
      palettes->Put32(entry + 4, h.Handle(palette));
    }
  }
}

// A shard mesh of `entries` type-1 entries: a 32-byte head (group list
// offset at byte 4, vertex array offset at byte 8, the total entry count at
// byte 16), one vertex of three i16 per entry, then a type-1 group with the
// first half of the entries (28 bytes each, vertex index at byte 12), a
// type-3 group of two entries that carries none, and a type-1 group with the
// rest. Vertex i lies at x = 100 (i % 10) - 450, y = 7 and z spread evenly
// from -450 to 450 in entry order (0 when flat).
uint8_t* Resources::MakeShardMesh(int entries, bool flat) {
  const int first = (entries + 1) / 2, second = entries - first;
  const uint32_t head = 32, vertices = head, groups = (vertices + 6 * entries + 3) & ~3u;
  const uint32_t size = groups + 16 + 28 * first + 16 + 16 + 28 * second;
  auto* record = static_cast<uint8_t*>(host().Record(size, "shard-mesh"));
  const GuestBytes m = host().guest().HostBytes(record, size);
  m.Fill(0, size, 0);
  m.Put32(4, groups);
  m.Put32(8, vertices);
  m.Put16(16, static_cast<uint16_t>(entries + 2));
  for (int i = 0; i < entries; ++i) {
    const size_t v = vertices + 6 * static_cast<size_t>(i);
    m.Put16(v, static_cast<uint16_t>(100 * (i % 10) - 450));
    m.Put16(v + 2, 7);
    m.Put16(v + 4, static_cast<uint16_t>(flat || entries == 1 ? 0 : 900 * i / (entries - 1) - 450));
  }
  size_t g = groups;
  int index = 0;
  auto group = [&](int type, int count, bool carries) {
    m.Put8(g + 1, static_cast<uint8_t>(type));
    m.Put16(g + 2, static_cast<uint16_t>(count));
    g += 16;
    for (int e = 0; carries && e < count; ++e, g += 28) m.Put16(g + 12, static_cast<uint16_t>(index++));
  };
  group(1, first, true);
  group(3, 2, false);
  group(1, second, true);
  return record;
}

// The item records lie in a region at the same address in every run (a
// plug-in may hand one back as a handle, which traces show as a number);
// records past the region come from blocks of fresh pages mapped for this
// host, a block of them at a time. Both are the host's memory for its
// address checks. The region serves every host the process makes, so its
// records are cleared as they are handed out; a block's pages are zero as
// they are mapped.
uint8_t* Resources::ItemRecord() {
  static uint8_t* const region = [] {
    void* p = mmap(reinterpret_cast<void*>(kItemRegionHint), kItemRegionSize, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
  }();
  if (region != nullptr && region_used_ + kItemRecordSize <= kItemRegionSize) {
    if (region_used_ == 0) host().AddHostMemory(region, kItemRegionSize);
    uint8_t* p = region + region_used_;
    region_used_ += kItemRecordSize;
    std::memset(p, 0, kItemRecordSize);
    return p;
  }
  if (items_.empty() || block_used_ + kItemRecordSize > kItemRegionSize) {
    items_.emplace_back(kItemRegionSize);
    host().AddHostMemory(items_.back().get(), kItemRegionSize);
    block_used_ = 0;
  }
  uint8_t* p = items_.back().get() + block_used_;
  block_used_ += kItemRecordSize;
  return p;
}

void Resources::InstallPackages() {
  HostCore& h = host();
  Own<R::ResourcePackagePrepare>([this, &h](const args::ResourcePackagePrepare& a) {
    if (!a.package) {
      h.Finding("ResourcePackagePrepare of a null package");
      return;
    }
    Prepare(a.package);
  });
  // A block of the effect handed over with a work area: the area must be a
  // live one of the host and the block readable for its size.
  Own<R::DataBlockLoad>([&h](const args::DataBlockLoad& a) {
    const Allocation* area = h.FindAllocation(a.workArea);
    if (area == nullptr || area->freed || area->kind != "work")
      h.Finding("DataBlockLoad with " + h.Describe(a.workArea) + ", which is no live work area");
    if (a.package == 0 || a.size <= 0 || !h.guest().MayRead(a.package, static_cast<size_t>(a.size)))
      h.Finding("DataBlockLoad of a block of " + std::to_string(a.size) + " bytes that cannot be read");
  });
  // Switching an item's kind on or off changes nothing the host answers.
  Own<R::ResourceKind2Enable>([](const args::ResourceKind2Enable&) {});
  Own<R::ResourceKind3Enable>([](const args::ResourceKind3Enable&) {});
  Own<R::ResourceGetItem>([this, &h](const args::ResourceGetItem& a) -> Result {
    const uint32_t pkg = a.package;
    const auto known = prepared_.find(pkg);
    if (known == prepared_.end()) {
      h.Finding("ResourceGetItem before the package was prepared");
      return Result::Address(0);
    }
    if (known->second) return Result::Address(0);
    const uint32_t size = a.kind >= 1 && a.kind <= 9 ? PackageKindEntrySize(a.kind) : 0;
    if (size == 0) return Result::Address(0);
    // The header its preparation checked, read again where it lies now.
    const std::optional<GuestBytes> header = h.guest().Bytes(
        pkg, kPackageHeaderSize, [&] { return "ResourceGetItem: the header of the package at " + AddressText(pkg); });
    if (!header) return Result::Address(0);
    const uint32_t off = header->U32(4 * static_cast<size_t>(a.kind));
    const uint16_t count = header->U16(0x40 + 2 * static_cast<size_t>(a.kind));
    if (a.index < 0 || a.index >= count) return Result::Address(0);
    if (size == 4) {
      const uintptr_t slot = pkg + off + 4u * static_cast<uint32_t>(a.index);
      const std::optional<uint32_t> item = h.guest().Word(slot, [&] {
        return "ResourceGetItem: slot " + std::to_string(a.index) + " of kind " + std::to_string(a.kind) +
               " of the package at " + AddressText(pkg);
      });
      return Result::Int(static_cast<int32_t>(item.value_or(0)));
    }
    return Result::Address(pkg + off + size * static_cast<uint32_t>(a.index));
  });
  Own<R::ResourceItemInstall>([this, &h](const args::ResourceItemInstall& a) {
    installs.push_back({h.frame(), a.table, a.slot, a.item});
  });
}

void Resources::MarkBusy(int32_t group) {
  const int until = host().frame() + host().world().resources.load_busy_frames;
  int& u = group_busy_until[group];
  if (until > u) u = until;
}

// Loads keep their group busy for the world's number of frames; the polls
// and flushes do not shorten them.
void Resources::InstallLoads() {
  HostCore& h = host();
  Own<R::ResourceLoadRange>([this, &h](const args::ResourceLoadRange& a) {
    loads.push_back({h.frame(), a.package, a.first, a.last, a.group});
    MarkBusy(a.group);
  });
  Own<R::ResourceRegisterRange>([this](const args::ResourceRegisterRange& a) { MarkBusy(a.group); });
  auto busy = [this, &h](int32_t group) {
    auto it = group_busy_until.find(group);
    return it != group_busy_until.end() && h.frame() < it->second ? 1 : 0;
  };
  Own<R::ResourceGroupBusy>([busy](const args::ResourceGroupBusy& a) { return busy(a.group); });
  Own<R::ResourceGroupBusy2>([busy](const args::ResourceGroupBusy2& a) { return busy(a.group); });
  Own<R::ResourceGroupFlush>([this, &h](const args::ResourceGroupFlush&) { flushes.push_back(h.frame()); });
}

// A part bound that is not loaded, a part released twice and a part still
// held at the end are findings (a release of a part never loaded is only
// recorded); so is a whole resource given back twice (ExtraResourceRelease).
void Resources::InstallExtras() {
  HostCore& h = host();
  Own<R::ExtraResourceLoad>([this](const args::ExtraResourceLoad& a) {
    resources_loaded.insert(a.id);
    resources_released.erase(a.id);
  });
  Own<R::ExtraResourceRelease>([this, &h](const args::ExtraResourceRelease& a) {
    if (resources_released.count(a.id)) {
      h.Finding("ExtraResourceRelease(" + std::to_string(a.id) + ", " + std::to_string(a.part) + ") twice");
    } else if (resources_loaded.count(a.id)) {
      resources_loaded.erase(a.id);
      resources_released.insert(a.id);
    }
  });
  Own<R::ExtraResourceLoadPart>([this](const args::ExtraResourceLoadPart& a) {
    parts_held.insert({a.id, a.part});
    parts_released.erase({a.id, a.part});
  });
  Own<R::ExtraResourceBindPart>([this, &h](const args::ExtraResourceBindPart& a) {
    if (!parts_held.count({a.id, a.part}))
      h.Finding("ExtraResourceBindPart(" + std::to_string(a.id) + ", " + std::to_string(a.part) +
                ") of a part that is not loaded");
  });
  Own<R::ExtraResourceReleasePart>([this, &h](const args::ExtraResourceReleasePart& a) {
    const std::pair<int, int> part{a.id, a.part};
    if (parts_released.count(part)) {
      h.Finding("ExtraResourceReleasePart(" + std::to_string(a.id) + ", " + std::to_string(a.part) + ") twice");
    } else if (parts_held.count(part)) {
      parts_held.erase(part);
      parts_released.insert(part);
    }
  });
  Own<R::ExtraResourceIsLoading>([](const args::ExtraResourceIsLoading&) { return 0; });
  Own<R::ExtraResourceIsLoadingPart>([](const args::ExtraResourceIsLoadingPart&) { return 0; });
}

void Resources::EndChecks() {
  for (const auto& [id, part] : parts_held)
    host().Finding("part " + std::to_string(part) + " of extra resource " + std::to_string(id) + " was never released");
}

}  // namespace host
