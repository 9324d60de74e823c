// What the test host's primitive cache holds, for tests to read: the keys it
// made, the primitives built and not yet released, the owner streams, and
// the screen the projection maps onto.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/test_host.h"

namespace host {

// The screen: 512 x 416 pixels whose top-left corner lies at (1792, 1840)
// pixels of the drawing area; ProjectPointToScreen answers in sixteenths of
// a pixel of that area, so the screen centre is (2048, 2048) pixels.
inline constexpr int kScreenWidth = 512, kScreenHeight = 416;
inline constexpr int kScreenLeft = 1792, kScreenTop = 1840;
inline constexpr int kScreenCentreX = kScreenLeft + kScreenWidth / 2, kScreenCentreY = kScreenTop + kScreenHeight / 2;

// The buffer DrawHandleGet hands out (the same one on every call): the
// largest user writes below 0x110000 (levels at +0xf0000 for up to 32767
// vertices), so 2 MiB leaves room.
inline constexpr size_t kDrawHandleSize = 0x200000;

struct PrimKeyInfo {
  std::string owner;  // the owner's stable name: "work:0+64", "item:4.2", "int:515", "img#3", "mem#1"
  int32_t id = 0;
  bool owner_key = false;  // made by PrimCacheMakeOwnerKey
};

struct PrimEntry {
  std::string built_by;  // the routine that built it
  int built_frame = -1;
  uint32_t bits = 0;     // the bits argument of the build (0 where there is none)
  int updates = 0, draws = 0;
  int elements = 0, capacity = -1;  // element lists (PrimCacheBuildList / PrimCacheWriteElement)
};

// An owner's packet stream, open from PrimOwnerBegin with a count until the
// closing PrimOwnerSubmit(owner, null, fresh).
struct PrimOwnerStream {
  int fresh = 0;
  int32_t count = 0;  // packets announced (fresh: the capacity)
  int submitted = 0;
  int frame = -1;
};

struct PrimCacheState {
  std::map<uint64_t, PrimKeyInfo> keys;           // every key the host made
  std::map<uint64_t, PrimEntry> present;          // built and not yet released
  std::map<uint64_t, PrimOwnerStream> streams;    // open owner streams, by the owner's key (owner, 0)
  int builds = 0, releases = 0;
  int unknown_releases = 0;  // releases of keys that held nothing (harmless)
  int lock_faults = 0;       // cache calls made with the lock int other than 1
  int unmade_keys = 0;       // calls with a key the host never made
  int owner_packets = 0;     // packets submitted through PrimOwnerSubmit
  void* draw_handle = nullptr;

  bool Present(uint64_t key) const { return present.count(key) != 0; }
  // "owner/id" (or "owner/owner") for messages; "?" for keys the host never made.
  std::string Name(uint64_t key) const;
  // The key made for an owner name and id, or 0 when none was made.
  uint64_t KeyOf(const std::string& owner, int32_t id) const;

  // Owner naming (first-use order of plug-in addresses).
  std::map<std::string, uint32_t> owner_numbers;
  std::map<uint32_t, std::string> plugin_owner_names;
};

// The primitive-cache state of a live host.
PrimCacheState& PrimCacheOf(const TestHost& host);

}  // namespace host
