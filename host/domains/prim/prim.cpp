/*
 * Keeps the host's books on primitive-cache keys, built primitives and owner packet streams, and
 * turns a broken calling rule into a finding while the run goes on. Install ties each routine to a
 * handler; most check the lock int first, then that the key was made, then change `present`. Keys
 * enter through MakeKey, the owner-key handler or Widened, and must be known before a build or use
 * counts. Owner streams run begin, submit, close over the same `present` map. EndChecks reports
 * what is still built, open or overwritten, so it belongs after the plug-in's last call.
 */
#include "host/domains/prim/prim.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/domains/camera/camera.h"

namespace host {
namespace {

using R = Routine;
// Bit 63 of a key. Without it an owner key would equal the key (owner, 0): for owner number 3 the
// two are 0x8000000300000000 and 0x0000000300000000.
constexpr uint32_t kOwnerKeyBit = 0x80000000u;

// Writes the screen position of p under m in sixteenths of a pixel.
template <class M, class P>
void Project(const GuestBytes& out, const M& m, const P& p, float h) {
  // Row vector times matrix: q[j] gathers p[k] * m[4k + j], so a translation sits in m[12] to
  // m[14]. q[3] plays no part below, because the divide is by depth.
  float q[4];
  for (int j = 0; j < 4; ++j) q[j] = p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j] + p[3] * m[12 + j];
  // The floor keeps the divide away from zero and stops points behind the eye from flipping sign.
  // A NaN depth fails the comparison, stays NaN and is caught in clamp.
  const float z = q[2] < 0.001f ? 0.001f : q[2];
  // With h = 512 and q = (1, 0, 4), x is 2048 + 512 / 4 = 2176 pixels, written as 34816
  // sixteenths; y is the centre, 32768.
  const double sx = (kScreenCentreX + static_cast<double>(h) * q[0] / z) * 16.0;
  const double sy = (kScreenCentreY + static_cast<double>(h) * q[1] / z) * 16.0;
  // Converting a NaN or an out-of-range double to int32_t is undefined, so NaN becomes 0 and the
  // rest is held within 2^30 either way. The floor matters for negatives: -0.5 becomes -1, where
  // the cast alone would give 0.
  auto clamp = [](double v) {
    if (std::isnan(v)) return 0;
    v = std::floor(v);
    return static_cast<int32_t>(std::clamp(v, -1073741824.0, 1073741824.0));
  };
  out.Put32(0, static_cast<uint32_t>(clamp(sx)));
  out.Put32(4, static_cast<uint32_t>(clamp(sy)));
}

}  // namespace

std::string PrimCache::Name(uint64_t key) const {
  auto it = keys.find(key);
  if (it == keys.end()) return "?";
  // Owner keys store id 0, so the word "owner" is what tells them from (owner, 0) in messages.
  return it->second.owner + "/" + (it->second.owner_key ? std::string("owner") : std::to_string(it->second.id));
}

// Walks all keys, passing over owner keys because they share name and id 0 with (owner, 0). The
// answer 0 is free to mean none: a made key has an owner number of at least 1 in its upper half,
// and a widened one is at least 0x10000.
uint64_t PrimCache::KeyOf(const std::string& owner, int32_t id) const {
  for (auto& [key, info] : keys)
    if (!info.owner_key && info.owner == owner && info.id == id) return key;
  return 0;
}

// The text of once_key sets how often a finding can appear: "lock " plus the routine gives one per
// routine, "rebuild " plus the key one per key. Counters such as lock_faults are raised by the
// callers and still count every case.
void PrimCache::Report(const std::string& once_key, const std::string& what) {
  if (reported_.insert(once_key).second) host().Finding(what);
}

// Only records the fault. Callers carry on, so the books stay the same as if the lock had been
// held.
void PrimCache::CheckLock(std::string_view routine) {
  const int32_t lock = host().data().lock_flag;
  if (lock == 1) return;
  ++lock_faults;
  Report("lock " + std::string(routine),
         std::string(routine) + " called with the lock int at " + std::to_string(lock) + At());
}

std::string PrimCache::OwnerName(uint32_t v) {
  if (v < 0x10000) return "int:" + std::to_string(v);
  std::string d = host().Describe(v);
  // Describe gives these addresses one shared word, so each address gets a numbered name of its
  // own: the first image owner is "img#1", the first stack owner "mem#1". The map is searched
  // before a counter moves, so an address keeps its name on later calls.
  if (d == "\"img\"" || d == "\"stk\"") {
    auto it = plugin_owner_names.find(v);
    if (it != plugin_owner_names.end()) return it->second;
    const bool image = d == "\"img\"";
    std::string name = (image ? "img#" : "mem#") + std::to_string(++(image ? image_owners_ : memory_owners_));
    plugin_owner_names[v] = name;
    return name;
  }
  // Strips the quotes around a described name, so that owner names read plainly in messages and in
  // KeyOf.
  if (d.size() >= 2 && d.front() == '"') d = d.substr(1, d.size() - 2);
  return d;
}

// An owner is named once per address, and again only once something that
// names the address has come since (HostMemory::SameNameSince).
const PrimCache::OwnerAt& PrimCache::Owner(uint32_t v) {
  // Small values skip the check for a changed name, since their name follows from the value alone.
  // The reference returned stays valid when owner_at_ grows, because unordered_map does not move
  // its elements.
  const HostMemory& m = host().memory();
  auto [it, fresh] = owner_at_.try_emplace(v);
  OwnerAt& o = it->second;
  if (fresh || (v >= 0x10000 && !m.SameNameSince(v, o.at))) {
    o.name = OwnerName(v);
    o.number = OwnerNumber(o.name);
  }
  // The name has just been confirmed or renewed, so the next lookup need only ask about changes
  // from here on.
  o.at = m.Now();
  return o;
}

// Numbers hang on the name, not the address: a name seen before gets its old number back, even at
// another address. size() + 1 is a new number only as long as entries are never removed from
// owner_numbers.
uint32_t PrimCache::OwnerNumber(const std::string& name) {
  auto it = owner_numbers.find(name);
  if (it != owner_numbers.end()) return it->second;
  const uint32_t n = static_cast<uint32_t>(owner_numbers.size()) + 1;
  owner_numbers[name] = n;
  return n;
}

// The one place that fills made_ and keys, which must hold the same set. The first naming of a key
// stands; a repeated call changes nothing.
void PrimCache::AddKey(uint64_t key, const std::string& owner, int32_t id, bool owner_key) {
  if (made_.insert(key).second) keys.emplace(key, PrimKeyInfo{owner, id, owner_key});
}

uint64_t PrimCache::MakeKey(uint32_t owner, int32_t id) {
  const OwnerAt& o = Owner(owner);
  // The id goes through uint32_t so that a negative one does not spread its sign into the owner's
  // half: owner 2 with id -1 gives 0x00000002ffffffff.
  const uint64_t key = (static_cast<uint64_t>(o.number) << 32) | static_cast<uint32_t>(id);
  AddKey(key, o.name, id, false);
  return key;
}

// A key that is an address of the plug-in's own image or stack widened to
// 64 bits (a player word's, say) is taken as made on first use and named in
// that order, so that the traces of both builds name it alike.
bool PrimCache::Widened(uint64_t key) {
  // Comes first so that a key already made takes no second "key#n" number.
  if (made_.count(key)) return true;
  const uint32_t p = static_cast<uint32_t>(key);
  // A value with anything in its upper half cannot be a widened 32-bit address, and one below
  // 0x10000 counts as a plain number.
  if ((key >> 32) != 0 || p < 0x10000) return false;
  const std::string d = host().Describe(p);
  if (d != "\"img\"" && d != "\"stk\"") return false;
  const std::string name = "key#" + std::to_string(++widened_keys);
  host().NameObject(p, name);
  AddKey(key, name, 0, false);
  return true;
}

// A key argument: known keys pass; others are a finding.
bool PrimCache::Known(std::string_view routine, uint64_t key) {
  // This is more than a query: Widened may enter the key as made.
  if (Widened(key)) return true;
  ++unmade_keys;
  Report("unmade " + std::string(routine),
         std::string(routine) + " with a key the host never made (" + std::to_string(key) + ")" + At());
  return false;
}

void PrimCache::Build(std::string_view routine, uint64_t key, uint32_t bits, int capacity) {
  CheckLock(routine);
  // An unknown key is turned away here, so what this method puts in `present` can be named by
  // Name.
  if (!Known(routine, key)) return;
  if (Present(key))
    Report("rebuild " + std::to_string(key),
           std::string(routine) + " built " + Name(key) + " again while it was present" + At());
  // A rebuild is reported above but still replaces the entry, which sets its updates, draws and
  // elements back to 0. It counts in `builds` too, so builds less releases can exceed the number
  // of present keys.
  PrimEntry e;
  e.built_by = std::string(routine);
  e.built_frame = host().frame();
  e.bits = bits;
  e.capacity = capacity;
  present[key] = e;
  ++builds;
}

// Null means the fault has been recorded already, so a caller only has to skip its own
// bookkeeping. The pointer lasts until the key is released.
PrimEntry* PrimCache::Use(std::string_view routine, uint64_t key) {
  CheckLock(routine);
  if (!Known(routine, key)) return nullptr;
  auto it = present.find(key);
  if (it == present.end()) {
    Report("absent " + std::string(routine) + std::to_string(key),
           std::string(routine) + " on " + Name(key) + ", which is not present" + At());
    return nullptr;
  }
  return &it->second;
}

void PrimCache::ReleaseKey(uint64_t key) {
  if (present.erase(key))
    ++releases;
  else
    ++unknown_releases;
}

// A mesh the plug-in built (in its image, on its stack or in a work area),
// as opposed to a host mesh item, whose contents are the host's.
bool PrimCache::PluginMemory(uint32_t p) const {
  // What Describe writes as "img", "stk" or a name that starts "work:" (a
  // work area's, or a name given so), read from the name itself.
  const HostMemory& m = host().memory();
  const TraceName n = m.NameOf(p, m.Now());
  if (n.tag == tv::kImage || n.tag == tv::kOutside) return true;
  // A given name must start with "work:" to count, while the bare name "work" counts only for an
  // allocation.
  if (n.tag != tv::kAlloc && n.tag != tv::kName) return false;
  const std::string_view text = Interned(n.name);
  return text.starts_with("work:") || (n.tag == tv::kAlloc && text == "work");
}

// The draw parameters and mesh of a mesh build or update.
void PrimCache::CheckMesh(std::string_view routine, const GuestBytes& source, const GuestBytes& par) {
  // The checks go from the outside in, and a failed one returns where later reads would depend on
  // it. Faults in single fields are reported and the checking goes on.
  const std::string name(routine);
  if (!source || !par) {
    Report("null " + name, name + " without a mesh source or draw parameters" + At());
    return;
  }
  // +0x04: the current DrawContextWord, or the draw area DrawHandleGet hands
  // out, which some effects' draw records carry there instead.
  const uint32_t context = par.U32(0x04);
  if (context != host().data().draw_context_word && (draw_handle == nullptr || context != Addr(draw_handle)))
    Report("context " + name,
           name + ": draw parameters +0x04 do not hold the current DrawContextWord (nor the draw handle)" + At());
  const uint32_t mesh_word = source.U32(0x1c);
  if (mesh_word == 0) {
    Report("mesh " + name, name + ": the mesh source holds no mesh at +0x1c" + At());
    return;
  }
  if (!PluginMemory(mesh_word)) return;
  GuestMemory& guest = host().guest();
  auto bytes = [&](uintptr_t p, size_t n, const char* what) {
    return guest.Bytes(p, n, [&] { return name + ": the mesh " + what + " at " + AddressText(p); });
  };
  const std::optional<GuestBytes> mesh = bytes(mesh_word, 0x12, "source's mesh");
  if (!mesh) return;
  const uint32_t strip = mesh->U32(0x04), vertices = mesh->U32(0x08);
  if (mesh->U16(0x10) != 1) Report("mesh one " + name, name + ": mesh +0x10 is not 1" + At());
  // The words at +0x04 and +0x08 are offsets from the mesh's start, whereas +0x38 is a full
  // address: a mesh at 0x500000 with vertex offset 0x200 needs 0x500200 there.
  if (par.U32(0x38) != mesh_word + vertices)
    Report("vertex " + name, name + ": draw parameters +0x38 do not address the mesh's vertex section" + At());
  if (strip == 0 || strip > 0x100000) {
    Report("strip " + name, name + ": the mesh has no strip section" + At());
    return;
  }
  const uintptr_t section = uintptr_t{mesh_word} + strip;
  const std::optional<GuestBytes> head = bytes(section, 4, "strip section");
  if (!head) return;
  // 0xff in the second byte is what an end marker carries there, so a mesh that starts with one
  // has no strip entries to check.
  if (head->U8(1) == 0xff) return;
  if (head->U8(1) != 0x04) {
    Report("strip type " + name, name + ": the mesh's first section is not a strip section" + At());
    return;
  }
  const uint16_t entries = head->U16(2);
  if (entries > 0x1000) return;
  // A build names the primitive's capacity, which the mesh may not fill yet:
  // its end marker may come after fewer entries.
  const bool build = name == "PrimCacheBuildMesh";
  // Entries are 24 bytes each after a 16-byte head. With entries = 3, an update looks for the
  // marker only at +88, while a build takes the first one found at +16, +40, +64 or +88.
  bool ended = false;
  // Tries the whole section in one piece, with 2 bytes for a marker after the last entry. If that
  // range cannot be had, the loop fetches entry by entry, so a build whose marker comes early does
  // not need memory for its full capacity.
  const std::optional<GuestBytes> all = guest.Bytes(section, 16 + 24u * entries + 2);
  for (uint32_t k = build ? 0 : entries; k <= entries && !ended; ++k) {
    const std::optional<GuestBytes> entry = all ? all->Sub(16 + 24 * k, 2) : bytes(section + 16 + 24 * k, 2, "strip entry");
    if (!entry) return;
    ended = entry->U8(0) == 0 && entry->U8(1) == 0xff;
  }
  if (!ended) Report("end " + name, name + ": no end marker after the mesh's strip entries" + At());
}

void PrimCache::Install() {
  InstallKeys();
  InstallBuilds();
  InstallUses();
  InstallOwnerStreams();
  InstallDrawing();
}

void PrimCache::InstallKeys() {
  Own<R::PrimCacheMakeKey>([this](const args::PrimCacheMakeKey& a) { return MakeKey(a.owner, a.id); });
  Own<R::PrimCacheMakeOwnerKey>([this](const args::PrimCacheMakeOwnerKey& a) {
    const OwnerAt& o = Owner(a.owner);
    const uint64_t key = static_cast<uint64_t>(o.number | kOwnerKeyBit) << 32;
    AddKey(key, o.name, 0, true);
    return key;
  });
  Own<R::PrimCacheFind>([this](const args::PrimCacheFind& a) {
    CheckLock("PrimCacheFind");
    if (!Known("PrimCacheFind", a.key)) return 0;
    return Present(a.key) ? 1 : 0;
  });
  Own<R::PrimCacheRelease>([this](const args::PrimCacheRelease& a) {
    CheckLock("PrimCacheRelease");
    // The result is dropped on purpose: the call is there to name an address key on first use. A
    // key never made is no finding here; ReleaseKey counts it among the unknown releases.
    Widened(a.key);
    ReleaseKey(a.key);
  });
  // The mask keeps high bits of the code out of the fixed 0x10000: codes 0x44 and 0x144 both give
  // 0x14400.
  Own<R::PrimBlendBits>([](const args::PrimBlendBits& a) {
    return static_cast<int32_t>(0x10000u | (static_cast<uint32_t>(a.code) & 0xffu) << 8);
  });
  Own<R::PrimModeBits>([](const args::PrimModeBits& a) { return a.matrix != 0 ? 3 : 1; });
}

// Builds: (key, ..., bits) with the bits last, except the element list,
// whose third word is its capacity and fourth its blend bits.
void PrimCache::InstallBuilds() {
  Own<R::PrimCacheBuildSprite>([this](const args::PrimCacheBuildSprite& a) {
    Build("PrimCacheBuildSprite", a.key, static_cast<uint32_t>(a.bits));
  });
  Own<R::PrimCacheBuildMesh>([this](const args::PrimCacheBuildMesh& a) {
    // Runs before the key is looked at, so a bad mesh is reported even when Build then turns the
    // key away.
    CheckMesh("PrimCacheBuildMesh", a.source, a.params);
    Build("PrimCacheBuildMesh", a.key, static_cast<uint32_t>(a.bits));
  });
  Own<R::PrimCacheBuildBlock>([this](const args::PrimCacheBuildBlock& a) {
    Build("PrimCacheBuildBlock", a.key, static_cast<uint32_t>(a.bits));
  });
  Own<R::PrimCacheBuildShape>([this](const args::PrimCacheBuildShape& a) {
    Build("PrimCacheBuildShape", a.key, static_cast<uint32_t>(a.bits));
  });
  Own<R::PrimCacheBuildShapeAlt>([this](const args::PrimCacheBuildShapeAlt& a) {
    Build("PrimCacheBuildShapeAlt", a.key, static_cast<uint32_t>(a.bits));
  });
  Own<R::PrimCacheBuildList>([this](const args::PrimCacheBuildList& a) {
    // The one build in this group that passes a capacity; the others leave it at -1, which
    // PrimCacheWriteElement takes as no limit.
    Build("PrimCacheBuildList", a.key, static_cast<uint32_t>(a.bits), a.capacity);
  });
}

void PrimCache::InstallUses() {
  Own<R::PrimCacheUpdateMesh>([this](const args::PrimCacheUpdateMesh& a) {
    if (PrimEntry* e = Use("PrimCacheUpdateMesh", a.key)) {
      ++e->updates;
      // built_by is compared as text, so it must match the name InstallBuilds passes to Build.
      // Updates of primitives built by another routine are only counted.
      if (e->built_by == "PrimCacheBuildMesh") CheckMesh("PrimCacheUpdateMesh", a.source, a.params);
    }
  });
  // The handlers hold copies of this lambda, because the local is gone once InstallUses returns.
  // The copies keep `this`, so the cache must outlive its handlers.
  auto update = [this](const char* routine, uint64_t key) {
    if (PrimEntry* e = Use(routine, key)) ++e->updates;
  };
  Own<R::PrimCacheUpdateSprite>(
      [update](const args::PrimCacheUpdateSprite& a) { update("PrimCacheUpdateSprite", a.key); });
  Own<R::PrimCacheUpdateShape>(
      [update](const args::PrimCacheUpdateShape& a) { update("PrimCacheUpdateShape", a.key); });
  auto draw = [this](const char* routine, uint64_t key) {
    if (PrimEntry* e = Use(routine, key)) ++e->draws;
  };
  // A textured quad drawn under a key the host keeps from its first draw
  // until the key is released; the draw asks for no lock.
  Own<R::DrawQuadEx>([this](const args::DrawQuadEx& a) {
    if (!Known("DrawQuadEx", a.key)) return;
    // An entry already present is left as it is, whichever routine built it, and only gains a
    // draw.
    auto [it, fresh] = present.try_emplace(a.key, PrimEntry{"DrawQuadEx", host().frame()});
    if (fresh) ++builds;
    ++it->second.draws;
  });
  Own<R::PrimCacheDraw>([draw](const args::PrimCacheDraw& a) { draw("PrimCacheDraw", a.key); });
  Own<R::PrimCacheDrawFlags>([draw](const args::PrimCacheDrawFlags& a) { draw("PrimCacheDrawFlags", a.key); });
  Own<R::PrimCacheDrawBlock>([draw](const args::PrimCacheDrawBlock& a) { draw("PrimCacheDrawBlock", a.key); });
  Own<R::PrimCacheWriteElement>([this](const args::PrimCacheWriteElement& a) {
    if (PrimEntry* e = Use("PrimCacheWriteElement", a.key)) {
      // Counts every write since the build or the last discard, so with a capacity of 4 the fifth
      // write is the first one reported.
      ++e->elements;
      if (e->capacity >= 0 && e->elements > e->capacity)
        Report("elements " + std::to_string(a.key), "PrimCacheWriteElement wrote more than the " +
                                                        std::to_string(e->capacity) + " elements of " + Name(a.key) +
                                                        At());
    }
  });
  Own<R::PrimCacheDiscard>([this](const args::PrimCacheDiscard& a) {
    // Only the count starts over; the primitive stays present and keeps its capacity.
    if (PrimEntry* e = Use("PrimCacheDiscard", a.key)) e->elements = 0;
  });
  Own<R::PrimCacheCheckSize>([this](const args::PrimCacheCheckSize&) {
    CheckLock("PrimCacheCheckSize");
    return host().world().prim.check_size;
  });
}

// MakeKey enters the owner's key if it is new, so no check for an unknown key is needed here. An
// earlier stream left open is reported and then dropped in all cases, including a begin that only
// releases the primitive.
void PrimCache::OwnerBegin(const args::PrimOwnerBegin& a) {
  CheckLock("PrimOwnerBegin");
  const uint64_t key = MakeKey(a.owner, 0);
  const int32_t n = a.count;
  if (streams.count(key))
    Report("reopen " + std::to_string(key),
           "PrimOwnerBegin on " + Name(key) + " before its last stream was closed" + At());
  streams.erase(key);
  if (a.fresh != 0) {
    if (Present(key))
      Report("fresh " + std::to_string(key), "PrimOwnerBegin fresh on " + Name(key) + ", which is present" + At());
    PrimEntry e;
    e.built_by = "PrimOwnerBegin";
    e.built_frame = host().frame();
    e.capacity = n;
    present[key] = e;
    ++builds;
    streams[key] = PrimOwnerStream{1, n, 0, host().frame()};
  } else if (n == 0) {
    ReleaseKey(key);
  } else {
    // The stream is opened even when its primitive is missing, so that the submits that follow are
    // not each taken for packets without a stream.
    if (!Present(key))
      Report("absent begin " + std::to_string(key),
             "PrimOwnerBegin into " + Name(key) + ", which is not present" + At());
    streams[key] = PrimOwnerStream{0, n, 0, host().frame()};
  }
}

void PrimCache::OwnerSubmit(const args::PrimOwnerSubmit& a) {
  CheckLock("PrimOwnerSubmit");
  const uint64_t key = MakeKey(a.owner, 0);
  auto it = streams.find(key);
  if (it == streams.end()) {
    Report("no stream " + std::to_string(key), "PrimOwnerSubmit to " + Name(key) + " with no stream open" + At());
    return;
  }
  PrimOwnerStream& s = it->second;
  // A flag that differs is reported only; the checks below go by the flag given at PrimOwnerBegin.
  if (a.fresh != s.fresh)
    Report("fresh submit " + std::to_string(key),
           "PrimOwnerSubmit to " + Name(key) + " with a fresh flag its PrimOwnerBegin did not give" + At());
  // A packet is counted even with a bad header or past the announced count, and then returns.
  // Everything after this block is the closing call.
  if (const GuestBytes& words = a.packet) {
    if (words.U32(0) != 0x70000009u || words.U32(0x18) != 0x50u)
      Report("packet " + std::to_string(key), "PrimOwnerSubmit of a packet without its header words" + At());
    ++s.submitted;
    ++owner_packets;
    if (s.submitted > s.count)
      Report("overrun " + std::to_string(key), "PrimOwnerSubmit of more packets than the " + std::to_string(s.count) +
                                                   " PrimOwnerBegin announced for " + Name(key) + At());
    return;
  }
  // With 5 packets announced and 3 sent, a stream into an existing primitive is reported as short,
  // while a fresh one closes quietly because its count is only room.
  if (!s.fresh && s.submitted != s.count)
    Report("short " + std::to_string(key), "PrimOwnerSubmit closed " + Name(key) + " after " +
                                               std::to_string(s.submitted) + " of " + std::to_string(s.count) +
                                               " packets" + At());
  // Must stay last, since `s` refers to the element erased here.
  streams.erase(it);
}

void PrimCache::InstallOwnerStreams() {
  Own<R::PrimOwnerBegin>([this](const args::PrimOwnerBegin& a) { OwnerBegin(a); });
  Own<R::PrimOwnerSubmit>([this](const args::PrimOwnerSubmit& a) { OwnerSubmit(a); });
}

void PrimCache::InstallDrawing() {
  HostCore& h = host();
  Own<R::DrawHandleGet>([this, &h](const args::DrawHandleGet&) {
    if (draw_handle == nullptr) {
      auto* area = static_cast<uint8_t*>(h.Allocate("draw", kDrawHandleSize + kDrawGuardSize, 16));
      const auto& vertices = h.world().draw.model_vertices;
      // Whole 16-byte vertices that fit between kDrawAreaVertices and the end of the area; world
      // vertices beyond that are left out, so the copy cannot run into the guard.
      const size_t room = (kDrawHandleSize - kDrawAreaVertices) / 16;
      for (size_t k = 0; k < vertices.size() && k < room; ++k)
        std::memcpy(area + kDrawAreaVertices + 16 * k, vertices[k].data(), 16);
      // The guard is filled before the plug-in gets the address, so that EndChecks can compare
      // every byte of it.
      std::memset(area + kDrawHandleSize, kDrawGuardByte, kDrawGuardSize);
      draw_handle = area;
    }
    return draw_handle;
  });
  Own<R::ProjectPointToScreen>([this, &h](const args::ProjectPointToScreen& a) {
    if (!a.out || !a.m || !a.p) {
      Report("project null", "ProjectPointToScreen with a null argument" + At());
      return;
    }
    // The projection value is fetched on each call, so a change of camera value shows in the next
    // projection.
    Project(a.out, a.m, a.p, h.Get<Cameras>().ProjectionValue());
  });
}

void PrimCache::EndChecks() {
  // Stays empty when DrawHandleGet was never called, and the guard check is then skipped.
  const GuestBytes area =
      draw_handle != nullptr ? host().guest().HostBytes(draw_handle, kDrawHandleSize + kDrawGuardSize) : GuestBytes();
  if (area)
    for (size_t k = 0; k < kDrawGuardSize; ++k)
      if (area.U8(kDrawHandleSize + k) != kDrawGuardByte) {
        // One finding for the first changed byte is enough, as a single overrun can alter
        // thousands.
        host().Finding("the plug-in wrote past the draw area's " + std::to_string(kDrawHandleSize) +
                       " bytes (at byte " + std::to_string(kDrawHandleSize + k) + ")");
        break;
      }
  if (!present.empty()) {
    // First means the lowest key, not the earliest build: widened addresses sort ahead of owners,
    // and owners go by number.
    const auto& [key, e] = *present.begin();
    host().Finding(std::to_string(present.size()) + " primitive-cache keys built and never released (first: " +
                   Name(key) + ", built by " + e.built_by + " at frame " + std::to_string(e.built_frame) + ")");
  }
  if (!streams.empty()) host().Finding("the owner stream of " + Name(streams.begin()->first) + " was never closed");
}

}  // namespace host
