// The primitive cache, draw handles and screen projection.
//
// Keys. PrimCacheMakeKey(owner, id) answers (owner number << 32) | id in the
// register pair; PrimCacheMakeOwnerKey(owner) answers (owner number |
// 0x80000000) << 32. The owner number counts distinct owners from 1 in the
// order the plug-in first names them, and an owner is told apart by what it
// is, not by where it lies: host memory by its trace name (a work area, a
// package item record), values below 0x10000 by value, and addresses in the
// plug-in's own image or stack by address, named in the order of first use.
// A shared object and a DLL of one plug-in lie at different addresses but
// name their owners in the same order, so both get the same keys.
//
// Keys a plug-in forms itself: an address of its image or stack widened to
// 64 bits is a key from its first use, named "key#n" in the order of first
// use (the traces show that name).
//
// Presence. A build makes its key present, PrimCacheRelease makes it absent;
// PrimCacheFind answers 1 exactly for present keys. Updates, draws, element
// writes and discards need a present key; building a present key again, or
// using a key the host never made, is a finding. Releasing a key that holds
// nothing is harmless and only counted. Keys still present after the end
// routine are an end-check finding. DrawQuadEx draws under a key that its
// first draw makes present (it asks for no lock).
//
// The lock int must be 1 inside every cache call except the two key makers
// and the two pure encodings (PrimBlendBits, PrimModeBits).
//
// Owner streams. The owner's primitive is the key (owner, 0):
// PrimOwnerBegin(owner, n, 1) builds it with room for n packets,
// PrimOwnerBegin(owner, n, 0) with n > 0 opens a stream of n packets into a
// present one, PrimOwnerBegin(owner, 0, 0) drops it. PrimOwnerSubmit(owner,
// packet, fresh) adds a packet (header word 0x70000009, 0x50 at +0x18), and
// PrimOwnerSubmit(owner, null, fresh) closes the stream: a stream into a
// present primitive must carry exactly the packets announced, a fresh one at
// most its room.
//
// A mesh build names the primitive's capacity in its counts; the mesh's end
// marker may come after fewer strip entries. An update's counts are exact.
//
// Host encodings: PrimBlendBits(code) = 0x10000 | (code & 0xff) << 8;
// PrimModeBits(matrix) = 1, or 3 when a matrix is given (never the address).
//
// Projection. ProjectPointToScreen(out, m, p, 0): q = p m (as VecTransform),
// then out = 16 x (2048 + H q.x / q.z, 2048 + H q.y / q.z), rounded down, with
// H the battle camera's projection value; depths below 0.001 count as 0.001.
// The host applies H itself, so the projection matrix it publishes
// (CameraGetProjectionMatrix) is the identity and a product of it with the
// view matrix, in either order, projects the same way.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <set>
#include <unordered_map>
#include <unordered_set>

#include "frame/prim_formats.h"
#include "host/core/host_core.h"

namespace host {

// The screen: 512 x 416 pixels whose top-left corner lies at (1792, 1840)
// pixels of the drawing area; ProjectPointToScreen answers in sixteenths of
// a pixel of that area, so the screen centre is (2048, 2048) pixels.
inline constexpr int kScreenWidth = 512, kScreenHeight = 416;
inline constexpr int kScreenLeft = 1792, kScreenTop = 1840;
inline constexpr int kScreenCentreX = kScreenLeft + kScreenWidth / 2, kScreenCentreY = kScreenTop + kScreenHeight / 2;

// The draw area DrawHandleGet hands out (the same one on every call), of
// the size the host states (frame/prim_formats.h), holding the world's model
// vertices from kDrawAreaVertices; behind it a guard that the plug-in must
// leave untouched (an end check).
inline constexpr size_t kDrawHandleSize = kDrawAreaSize;
inline constexpr size_t kDrawGuardSize = 0x10000;
inline constexpr uint8_t kDrawGuardByte = 0xa5;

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

class PrimCache : public Domain {
 public:
  using Domain::Domain;
  std::string_view Name() const override { return "primitive cache"; }
  void Install() override;
  void EndChecks() override;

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

 private:
  void InstallKeys();
  void InstallBuilds();
  void InstallUses();
  void InstallOwnerStreams();
  void InstallDrawing();
  void OwnerBegin(const args::PrimOwnerBegin& a);
  void OwnerSubmit(const args::PrimOwnerSubmit& a);
  void Report(const std::string& once_key, const std::string& what);
  std::string At() const { return " (frame " + std::to_string(host().frame()) + ")"; }
  void CheckLock(std::string_view routine);
  // An owner address's name and number as found at `at`.
  struct OwnerAt {
    Epoch at;
    uint32_t number = 0;
    std::string name;
  };
  const OwnerAt& Owner(uint32_t v);
  std::string OwnerName(uint32_t v);
  uint32_t OwnerNumber(const std::string& name);
  void AddKey(uint64_t key, const std::string& owner, int32_t id, bool owner_key);
  uint64_t MakeKey(uint32_t owner, int32_t id);
  bool Known(std::string_view routine, uint64_t key);
  bool Widened(uint64_t key);
  int widened_keys = 0;
  void Build(std::string_view routine, uint64_t key, uint32_t bits, int capacity = -1);
  PrimEntry* Use(std::string_view routine, uint64_t key);
  void ReleaseKey(uint64_t key);
  bool PluginMemory(uint32_t p) const;
  void CheckMesh(std::string_view routine, const GuestBytes& source, const GuestBytes& params);

  std::set<std::string> reported_;
  std::unordered_map<uint32_t, OwnerAt> owner_at_;
  // A key's owner number lies in its upper half, which a 32-bit size_t
  // leaves out of the plain hash: both halves are mixed.
  struct KeyHash {
    size_t operator()(uint64_t k) const {
      return static_cast<size_t>(((k >> 32) * 0x9e3779b1u) ^ (static_cast<uint32_t>(k) * 0x85ebca77u));
    }
  };
  std::unordered_set<uint64_t, KeyHash> made_;  // the keys of `keys`, to look up a call's key quickly
  int image_owners_ = 0, memory_owners_ = 0;  // img#n and mem#n names given
};

}  // namespace host
