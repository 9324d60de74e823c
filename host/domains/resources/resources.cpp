#include "host/domains/resources/resources.h"

#include <cstring>

#include <sys/mman.h>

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
void Resources::Prepare(uint8_t* pkg) {
  HostCore& h = host();
  if (prepared_.insert(reinterpret_cast<uintptr_t>(pkg)).second)
    for (const std::string& why : CheckPackageHeader(pkg)) h.Finding("package: " + why);
  for (int k : {1, 4, 5, 8, 9}) {
    const uint32_t off = Get32(pkg + 4 * k);
    const uint16_t count = Get16(pkg + 0x40 + 2 * k);
    for (uint32_t i = 0; i < count; ++i) {
      if (Get32(pkg + off + 4 * i) != 0) continue;
      if (k == 8) {
        // Program sets are the particle programs' records.
        Put32(pkg + off + 4 * i, Addr(h.Get<Particles>().MakeProgramSet(pkg, static_cast<int>(i))));
        continue;
      }
      uint8_t* rec = ItemRecord();
      if (k == 9 && h.world().resources.item_sprite_frames > 0) SpriteOfProgram(rec, h.world().resources.item_sprite_frames);
      h.NameObject(rec, "item:" + std::to_string(k) + "." + std::to_string(i));
      Put32(pkg + off + 4 * i, Addr(rec));
    }
  }
}

// The item records lie in a region at the same address in every run (a
// plug-in may hand one back as a handle, which traces show as a number);
// records past the region come from the heap.
uint8_t* Resources::ItemRecord() {
  static uint8_t* const region = [] {
    void* p = mmap(reinterpret_cast<void*>(kItemRegionHint), kItemRegionSize, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
  }();
  if (region != nullptr && region_used_ + kItemRecordSize <= kItemRegionSize) {
    uint8_t* p = region + region_used_;
    region_used_ += kItemRecordSize;
    std::memset(p, 0, kItemRecordSize);
    return p;
  }
  items_.push_back(std::make_unique<uint8_t[]>(kItemRecordSize));
  std::memset(items_.back().get(), 0, kItemRecordSize);
  return items_.back().get();
}

void Resources::InstallPackages() {
  HostCore& h = host();
  Own<R::ResourcePackagePrepare>([this, &h](const args::ResourcePackagePrepare& a) {
    if (a.package == nullptr) {
      h.Finding("ResourcePackagePrepare of a null package");
      return;
    }
    Prepare(static_cast<uint8_t*>(a.package));
  });
  Own<R::ResourceGetItem>([this, &h](const args::ResourceGetItem& a) -> Result {
    const auto* pkg = static_cast<const uint8_t*>(a.package);
    if (!prepared_.count(reinterpret_cast<uintptr_t>(pkg))) {
      h.Finding("ResourceGetItem before the package was prepared");
      return Result::Ptr(nullptr);
    }
    if (a.kind < 1 || a.kind > 9 || PackageKindEntrySize(a.kind) == 0) return Result::Ptr(nullptr);
    const uint32_t off = Get32(pkg + 4 * a.kind);
    const uint16_t count = Get16(pkg + 0x40 + 2 * a.kind);
    if (a.index < 0 || a.index >= count) return Result::Ptr(nullptr);
    const uint32_t size = PackageKindEntrySize(a.kind);
    if (size == 4) return Result::Int(static_cast<int32_t>(Get32(pkg + off + 4 * a.index)));
    return Result::Ptr(pkg + off + size * a.index);
  });
  Own<R::ResourceItemInstall>([this, &h](const args::ResourceItemInstall& a) {
    installs.push_back({h.frame(), a.table, a.slot, Addr(a.item)});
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
    loads.push_back({h.frame(), Addr(a.package), a.first, a.last, a.group});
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
