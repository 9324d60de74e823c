// Models of the routines an effect meets from start to end: caster and
// targets, work areas, resource hand-over and loading, the end report, and
// the debug print.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "host/models_ppp.h"
#include "host/package_check.h"
#include "host/test_host.h"

namespace host {
namespace {

// Upper limit for one block, 16 MiB (16 x 2^20 bytes). The limit itself is still accepted;
// WorkAreaAlloc and ScratchAlloc answer null for anything above it.
constexpr size_t kMaxWorkArea = 16u << 20;

struct PackageState {
  bool prepared = false;
};

// Host records behind the package's item slots; they belong to the host and
// live as long as the host.
struct LifecycleState {
  // Keyed by the package's address, so a package counts as prepared by where it lies and not by
  // what it holds.
  std::map<uintptr_t, PackageState> packages;
  // The vector may move its pointers when it grows, but the blocks stay where they are, so the
  // addresses written into package slots remain valid.
  std::vector<std::unique_ptr<uint8_t[]>> records;
};

}  // namespace

void InstallLifecycleModels(TestHost& h) {
  auto st = std::make_shared<LifecycleState>();
  TestHost* host = &h;

  // A wrong handle is only reported. The calling model carries on and answers as usual, so one
  // mistake does not change the rest of the run.
  auto check_handle = [host](const Call& c, int n) {
    if (c.I(n) != host->world().effect_handle)
      host->Finding(std::string(c.routine().name) + " called with a handle the host never gave");
  };

  h.SetModel("EffectGetCasterId", [host, check_handle](Call& c) {
    check_handle(c, 0);
    return Result::Int(host->world().caster);
  });
  h.SetModel("WorkAreaAlloc", [host](Call& c) {
    int32_t size = c.I(0);
    // The sign is tested before the cast, because a negative size would turn into a huge unsigned
    // one. Size 0 passes.
    if (size < 0 || static_cast<size_t>(size) > kMaxWorkArea) {
      host->Finding("WorkAreaAlloc of " + std::to_string(size) + " bytes refused");
      return Result::Ptr(nullptr);
    }
    // Alignments below 16 are raised to 16 and larger ones kept: 4 becomes 16, 64 stays 64.
    int32_t align = c.I(1) > 16 ? c.I(1) : 16;
    return Result::Ptr(host->Allocate("work", static_cast<size_t>(size), static_cast<size_t>(align)));
  });
  h.SetModel("WorkAreaFree", [host](Call& c) {
    host->Release("work", c.W(0));
    return Result::None();
  });
  h.SetModel("ScratchAlloc", [host](Call& c) {
    int32_t size = c.I(0);
    // Unlike WorkAreaAlloc, a refused size gives null here without a finding.
    if (size < 0 || static_cast<size_t>(size) > kMaxWorkArea) return Result::Ptr(nullptr);
    return Result::Ptr(host->Allocate("scratch", static_cast<size_t>(size), 16));
  });
  h.SetModel("ScratchRelease", [host](Call& c) {
    // Released by size: the newest scratch block of that size still held.
    const auto& all = host->Allocations();
    // The caller names a size and no address, so the search runs from the newest block back. With
    // two 256-byte blocks held, the later one goes first.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
      if (it->kind == "scratch" && !it->freed && it->size == static_cast<size_t>(c.I(0))) {
        host->Release("scratch", it->address);
        return Result::None();
      }
    host->Finding("ScratchRelease of " + std::to_string(c.I(0)) + " bytes that are not held");
    return Result::None();
  });

  h.SetModel("ResourcePackagePrepare", [host, st](Call& c) {
    uint8_t* pkg = c.P<uint8_t>(0);
    if (pkg == nullptr) {
      host->Finding("ResourcePackagePrepare of a null package");
      return Result::None();
    }
    PackageState& ps = st->packages[reinterpret_cast<uintptr_t>(pkg)];
    // The header is checked at the first call for this address, so preparing a package again does
    // not repeat its findings.
    if (!ps.prepared) {
      for (const std::string& why : CheckPackageHeader(pkg)) host->Finding("package: " + why);
    }
    ps.prepared = true;
    // Fill every 4-byte slot with a host record of its own.
    for (int k : {1, 4, 5, 8, 9}) {
      // Kind k has its 32-bit offset at 4 * k and its 16-bit count at 0x40 + 2 * k; for kind 5
      // these are 0x14 and 0x4a. The count is copied into the low half of a zeroed word.
      uint32_t off, count16 = 0;
      std::memcpy(&off, pkg + 4 * k, 4);
      std::memcpy(&count16, pkg + 0x40 + 2 * k, 2);
      for (uint32_t i = 0; i < (count16 & 0xffff); ++i) {
        uint32_t slot;
        std::memcpy(&slot, pkg + off + 4 * i, 4);
        // A filled slot is kept, so a second prepare leaves the records and the addresses already
        // handed out unchanged.
        if (slot != 0) continue;
        // PppMakeProgramSet throws unless InstallPppModels has run for this host, so a package
        // with kind 8 entries needs those models first.
        if (k == 8) {
          // Program sets are the particle-program models' records.
          uint32_t a = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(PppMakeProgramSet(*host, pkg, i)));
          std::memcpy(pkg + off + 4 * i, &a, 4);
          continue;
        }
        auto rec = std::make_unique<uint8_t[]>(0x100);
        std::memset(rec.get(), 0, 0x100);
        host->NameObject(rec.get(), "item:" + std::to_string(k) + "." + std::to_string(i));
        // Slots are 4 bytes wide, so the address goes in as a 32-bit word, which ResourceGetItem
        // later hands back. Moving the owner into the list below does not move the block.
        uint32_t a = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(rec.get()));
        std::memcpy(pkg + off + 4 * i, &a, 4);
        st->records.push_back(std::move(rec));
      }
    }
    return Result::None();
  });
  h.SetModel("ResourceGetItem", [host, st](Call& c) {
    uint8_t* pkg = c.P<uint8_t>(0);
    int32_t kind = c.I(1), index = c.I(2);
    // Uses find and not the index operator, so asking about an unknown package does not create an
    // entry for it.
    auto it = st->packages.find(reinterpret_cast<uintptr_t>(pkg));
    if (it == st->packages.end() || !it->second.prepared) {
      host->Finding("ResourceGetItem before the package was prepared");
      return Result::Ptr(nullptr);
    }
    if (kind < 1 || kind > 9 || PackageKindEntrySize(kind) == 0) return Result::Ptr(nullptr);
    uint32_t off;
    uint16_t count;
    std::memcpy(&off, pkg + 4 * kind, 4);
    std::memcpy(&count, pkg + 0x40 + 2 * kind, 2);
    if (index < 0 || index >= count) return Result::Ptr(nullptr);
    uint32_t size = PackageKindEntrySize(kind);
    // A 4-byte entry is a slot, and the answer is the record address stored in it. Larger entries
    // are answered with their own address inside the package.
    if (size == 4) {
      uint32_t slot;
      std::memcpy(&slot, pkg + off + 4 * index, 4);
      return Result::Int(static_cast<int32_t>(slot));
    }
    return Result::Ptr(pkg + off + size * index);
  });
  // Extends the group's busy time and never shortens it. A load at frame 10 with 5 busy frames
  // gives 15: the group is busy up to frame 14 and free at 15.
  auto mark_busy = [host](Call& c) {
    int group = c.I(3);
    int until = host->frame() + host->world().load_busy_frames;
    int& u = host->effect().group_busy_until[group];
    if (until > u) u = until;
    return Result::None();
  };
  h.SetModel("ResourceLoadRange", mark_busy);
  h.SetModel("ResourceRegisterRange", mark_busy);
  auto busy = [host](Call& c) {
    auto& m = host->effect().group_busy_until;
    auto it = m.find(c.I(0));
    return Result::Int(it != m.end() && host->frame() < it->second ? 1 : 0);
  };
  h.SetModel("ResourceGroupBusy", busy);
  h.SetModel("ResourceGroupBusy2", busy);
  h.SetModel("EffectLoadRequest", [host, check_handle](Call& c) {
    check_handle(c, 0);
    // The first request fixes the frame; later ones do not restart the delay that EffectLoadState
    // measures.
    if (host->effect().load_request_frame < 0) host->effect().load_request_frame = host->frame();
    return Result::None();
  });
  h.SetModel("EffectLoadState", [host, check_handle](Call& c) {
    check_handle(c, 0);
    int req = host->effect().load_request_frame;
    // With a request at frame 3 and a delay of 2, the answer is 0 up to frame 4 and 1 from frame 5
    // on. Without a request it stays 0.
    return Result::Int(req >= 0 && host->frame() >= req + host->world().load_state_delay ? 1 : 0);
  });
  h.SetModel("EffectReportFinished", [host, check_handle](Call& c) {
    check_handle(c, 0);
    auto& e = host->effect();
    if (e.end_called_frame >= 0) host->Finding("EffectReportFinished after the end routine");
    if (e.first_finished_frame < 0) e.first_finished_frame = host->frame();
    ++e.finished_reports;
    return Result::None();
  });

  h.SetModel("DebugVPrint", [host](Call& c) {
    // The argument list is the 32-bit convention's plain pointer to the
    // first variable argument in both builds.
    const char* format = c.P<const char>(0);
    if (format != nullptr) {
      char text[512];
      va_list args;
      char* list = c.P<char>(1);
      // The pointer's bytes are copied because va_list has no portable conversion from a pointer.
      // This relies on va_list being a plain pointer, as on 32-bit x86. Text beyond 511 characters
      // is cut off by vsnprintf.
      std::memcpy(static_cast<void*>(&args), &list, sizeof list);
      std::vsnprintf(text, sizeof text, format, args);
      host->debug_texts.push_back(text);
    }
    return Result::None();
  });
}

}  // namespace host
