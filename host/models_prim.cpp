// The primitive cache, draw handles and scratch buffers, and screen projection.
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
// Presence. A build makes its key present, PrimCacheRelease makes it absent;
// PrimCacheFind answers 1 exactly for present keys. Updates, draws, element
// writes and discards need a present key; building a present key again, or
// using a key the host never made, is a finding. Releasing a key that holds
// nothing is harmless and only counted. Keys still present after the end
// routine are an end-check finding.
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
// Host encodings: PrimBlendBits(code) = 0x10000 | (code & 0xff) << 8;
// PrimModeBits(matrix) = 1, or 3 when a matrix is given (never the address).
//
// Projection. ProjectPointToScreen(out, m, p, 0): q = p m (as VecTransform),
// then out = 16 x (2048 + H q.x / q.z, 2048 + H q.y / q.z), rounded down, with
// H the battle camera's projection value; depths below 0.001 count as 0.001.
// The host applies H itself, so the projection matrix it publishes
// (CameraGetProjectionMatrix) is the identity and a product of it with the
// view matrix, in either order, projects the same way.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <memory>
#include <set>

#include "host/camera_path.h"
#include "host/prim_cache.h"

namespace host {
namespace {

std::map<const TestHost*, std::weak_ptr<PrimCacheState>>& Registry() {
  static std::map<const TestHost*, std::weak_ptr<PrimCacheState>> r;
  return r;
}

constexpr uint32_t kOwnerKeyBit = 0x80000000u;

struct Prim {
  TestHost* host;
  std::shared_ptr<PrimCacheState> st;
  std::set<std::string> reported;

  void Report(const std::string& once_key, const std::string& what) {
    if (reported.insert(once_key).second) host->Finding(what);
  }
  std::string At() const { return " (frame " + std::to_string(host->frame()) + ")"; }

  // The lock int must be 1 inside a cache call.
  void CheckLock(const Call& c) {
    int32_t lock = host->data().lock_flag;
    if (lock == 1) return;
    ++st->lock_faults;
    Report(std::string("lock ") + std::string(c.routine().name),
           std::string(c.routine().name) + " called with the lock int at " + std::to_string(lock) + At());
  }

  std::string OwnerName(uint32_t v) {
    if (v < 0x10000) return "int:" + std::to_string(v);
    std::string d = host->Describe(v);
    if (d == "\"img\"" || d == "\"stk\"") {
      auto it = st->plugin_owner_names.find(v);
      if (it != st->plugin_owner_names.end()) return it->second;
      int n = 0;
      const std::string tag = d == "\"img\"" ? "img#" : "mem#";
      for (auto& [a, name] : st->plugin_owner_names)
        if (name.compare(0, 4, tag) == 0) ++n;
      std::string name = tag + std::to_string(n + 1);
      st->plugin_owner_names[v] = name;
      return name;
    }
    if (d.size() >= 2 && d.front() == '"') d = d.substr(1, d.size() - 2);
    return d;
  }

  uint32_t OwnerNumber(const std::string& name) {
    auto it = st->owner_numbers.find(name);
    if (it != st->owner_numbers.end()) return it->second;
    uint32_t n = static_cast<uint32_t>(st->owner_numbers.size()) + 1;
    st->owner_numbers[name] = n;
    return n;
  }

  uint64_t MakeKey(uint32_t owner, int32_t id) {
    std::string name = OwnerName(owner);
    uint64_t key = (static_cast<uint64_t>(OwnerNumber(name)) << 32) | static_cast<uint32_t>(id);
    st->keys.emplace(key, PrimKeyInfo{name, id, false});
    return key;
  }

  // A key argument: known keys pass; others are a finding.
  bool Known(const Call& c, uint64_t key) {
    if (st->keys.count(key)) return true;
    ++st->unmade_keys;
    Report(std::string("unmade ") + std::string(c.routine().name),
           std::string(c.routine().name) + " with a key the host never made (" + std::to_string(key) + ")" + At());
    return false;
  }

  void Build(const Call& c, uint64_t key, uint32_t bits, int capacity = -1) {
    CheckLock(c);
    if (!Known(c, key)) return;
    if (st->Present(key))
      Report("rebuild " + std::to_string(key), std::string(c.routine().name) + " built " + st->Name(key) +
                                                  " again while it was present" + At());
    PrimEntry e;
    e.built_by = std::string(c.routine().name);
    e.built_frame = host->frame();
    e.bits = bits;
    e.capacity = capacity;
    st->present[key] = e;
    ++st->builds;
  }

  PrimEntry* Use(const Call& c, uint64_t key) {
    CheckLock(c);
    if (!Known(c, key)) return nullptr;
    auto it = st->present.find(key);
    if (it == st->present.end()) {
      Report(std::string("absent ") + std::string(c.routine().name) + std::to_string(key),
             std::string(c.routine().name) + " on " + st->Name(key) + ", which is not present" + At());
      return nullptr;
    }
    return &it->second;
  }

  void Release(uint64_t key) {
    if (st->present.erase(key))
      ++st->releases;
    else
      ++st->unknown_releases;
  }

  // A mesh the plug-in built (in its image, on its stack or in a work area),
  // as opposed to a host mesh item, whose contents are the host's.
  bool PluginMemory(uint32_t p) {
    std::string d = host->Describe(p);
    return d == "\"img\"" || d == "\"stk\"" || d.compare(0, 6, "\"work:") == 0;
  }

  // The draw parameters and mesh of a mesh build or update.
  void CheckMesh(const Call& c, const uint8_t* source, const uint8_t* params) {
    const std::string name(c.routine().name);
    if (source == nullptr || params == nullptr) {
      Report("null " + name, name + " without a mesh source or draw parameters" + At());
      return;
    }
    uint32_t context, mesh_word;
    std::memcpy(&context, params + 0x04, 4);
    if (context != host->data().draw_context_word)
      Report("context " + name, name + ": draw parameters +0x04 do not hold the current DrawContextWord" + At());
    std::memcpy(&mesh_word, source + 0x1c, 4);
    const uint8_t* mesh = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(mesh_word));
    if (mesh == nullptr) {
      Report("mesh " + name, name + ": the mesh source holds no mesh at +0x1c" + At());
      return;
    }
    if (!PluginMemory(mesh_word)) return;
    uint16_t one;
    uint32_t strip, vertices, vertex_section;
    std::memcpy(&one, mesh + 0x10, 2);
    std::memcpy(&strip, mesh + 0x04, 4);
    std::memcpy(&vertices, mesh + 0x08, 4);
    std::memcpy(&vertex_section, params + 0x38, 4);
    if (one != 1) Report("mesh one " + name, name + ": mesh +0x10 is not 1" + At());
    if (vertex_section != mesh_word + vertices)
      Report("vertex " + name, name + ": draw parameters +0x38 do not address the mesh's vertex section" + At());
    if (strip == 0 || strip > 0x100000) {
      Report("strip " + name, name + ": the mesh has no strip section" + At());
      return;
    }
    const uint8_t* section = mesh + strip;
    if (section[1] == 0xff) return;
    if (section[1] != 0x04) {
      Report("strip type " + name, name + ": the mesh's first section is not a strip section" + At());
      return;
    }
    uint16_t entries;
    std::memcpy(&entries, section + 2, 2);
    if (entries <= 0x1000 && section[16 + 24 * entries + 1] != 0xff)
      Report("end " + name, name + ": no end marker after the mesh's strip entries" + At());
  }
};

// Writes the screen position of p under m in sixteenths of a pixel.
void Project(int32_t out[2], const float m[16], const float p[4], float h) {
  float q[4];
  for (int j = 0; j < 4; ++j) q[j] = p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j] + p[3] * m[12 + j];
  float z = q[2] < 0.001f ? 0.001f : q[2];
  double sx = (kScreenCentreX + static_cast<double>(h) * q[0] / z) * 16.0;
  double sy = (kScreenCentreY + static_cast<double>(h) * q[1] / z) * 16.0;
  auto clamp = [](double v) {
    if (std::isnan(v)) return 0;
    v = std::floor(v);
    return static_cast<int32_t>(std::clamp(v, -1073741824.0, 1073741824.0));
  };
  out[0] = clamp(sx);
  out[1] = clamp(sy);
}

}  // namespace

std::string PrimCacheState::Name(uint64_t key) const {
  auto it = keys.find(key);
  if (it == keys.end()) return "?";
  return it->second.owner + "/" + (it->second.owner_key ? std::string("owner") : std::to_string(it->second.id));
}

uint64_t PrimCacheState::KeyOf(const std::string& owner, int32_t id) const {
  for (auto& [key, info] : keys)
    if (!info.owner_key && info.owner == owner && info.id == id) return key;
  return 0;
}

PrimCacheState& PrimCacheOf(const TestHost& host) {
  auto it = Registry().find(&host);
  std::shared_ptr<PrimCacheState> st = it == Registry().end() ? nullptr : it->second.lock();
  if (!st) throw std::logic_error("no primitive cache for this host");
  return *st;
}

void InstallPrimModels(TestHost& h) {
  auto p = std::make_shared<Prim>();
  p->host = &h;
  p->st = std::make_shared<PrimCacheState>();
  Registry()[&h] = p->st;

  h.SetModel("PrimCacheMakeKey", [p](Call& c) { return Result::U64(p->MakeKey(c.W(0), c.I(1))); });
  h.SetModel("PrimCacheMakeOwnerKey", [p](Call& c) {
    std::string name = p->OwnerName(c.W(0));
    uint64_t key = static_cast<uint64_t>(p->OwnerNumber(name) | kOwnerKeyBit) << 32;
    p->st->keys.emplace(key, PrimKeyInfo{name, 0, true});
    return Result::U64(key);
  });
  h.SetModel("PrimCacheFind", [p](Call& c) {
    p->CheckLock(c);
    uint64_t key = c.K(0);
    if (!p->Known(c, key)) return Result::Int(0);
    return Result::Int(p->st->Present(key) ? 1 : 0);
  });
  h.SetModel("PrimCacheRelease", [p](Call& c) {
    p->CheckLock(c);
    p->Release(c.K(0));
    return Result::None();
  });

  // Builds: (key, ..., bits) with the bits last, except the element list,
  // whose third word is its capacity and fourth its blend bits.
  h.SetModel("PrimCacheBuildSprite", [p](Call& c) {
    p->Build(c, c.K(0), c.W(5));
    return Result::None();
  });
  h.SetModel("PrimCacheBuildMesh", [p](Call& c) {
    p->CheckMesh(c, c.P<uint8_t>(2), c.P<uint8_t>(3));
    p->Build(c, c.K(0), c.W(4));
    return Result::None();
  });
  for (const char* r : {"PrimCacheBuildBlock", "PrimCacheBuildShape", "PrimCacheBuildShapeAlt"})
    h.SetModel(r, [p](Call& c) {
      p->Build(c, c.K(0), c.W(4));
      return Result::None();
    });
  h.SetModel("PrimCacheBuildList", [p](Call& c) {
    p->Build(c, c.K(0), c.W(4), c.I(3));
    return Result::None();
  });

  h.SetModel("PrimCacheUpdateMesh", [p](Call& c) {
    if (PrimEntry* e = p->Use(c, c.K(0))) {
      ++e->updates;
      if (e->built_by == "PrimCacheBuildMesh") p->CheckMesh(c, c.P<uint8_t>(2), c.P<uint8_t>(3));
    }
    return Result::None();
  });
  for (const char* r : {"PrimCacheUpdateSprite", "PrimCacheUpdateShape"})
    h.SetModel(r, [p](Call& c) {
      if (PrimEntry* e = p->Use(c, c.K(0))) ++e->updates;
      return Result::None();
    });
  for (const char* r : {"PrimCacheDraw", "PrimCacheDrawFlags", "PrimCacheDrawBlock"})
    h.SetModel(r, [p](Call& c) {
      if (PrimEntry* e = p->Use(c, c.K(0))) ++e->draws;
      return Result::None();
    });
  h.SetModel("PrimCacheWriteElement", [p](Call& c) {
    if (PrimEntry* e = p->Use(c, c.K(0))) {
      ++e->elements;
      if (e->capacity >= 0 && e->elements > e->capacity)
        p->Report("elements " + std::to_string(c.K(0)),
                  "PrimCacheWriteElement wrote more than the " + std::to_string(e->capacity) + " elements of " +
                      p->st->Name(c.K(0)) + p->At());
    }
    return Result::None();
  });
  h.SetModel("PrimCacheDiscard", [p](Call& c) {
    if (PrimEntry* e = p->Use(c, c.K(0))) e->elements = 0;
    return Result::None();
  });
  h.SetModel("PrimCacheCheckSize", [p, host = &h](Call& c) {
    p->CheckLock(c);
    return Result::Int(host->world().prim_check_size);
  });

  h.SetModel("PrimOwnerBegin", [p](Call& c) {
    p->CheckLock(c);
    uint64_t key = p->MakeKey(c.W(0), 0);
    int32_t n = c.I(1);
    int fresh = c.I(2);
    auto& st = *p->st;
    if (st.streams.count(key))
      p->Report("reopen " + std::to_string(key), "PrimOwnerBegin on " + st.Name(key) + " before its last stream was closed" + p->At());
    st.streams.erase(key);
    if (fresh != 0) {
      if (st.Present(key))
        p->Report("fresh " + std::to_string(key), "PrimOwnerBegin fresh on " + st.Name(key) + ", which is present" + p->At());
      PrimEntry e;
      e.built_by = "PrimOwnerBegin";
      e.built_frame = p->host->frame();
      e.capacity = n;
      st.present[key] = e;
      ++st.builds;
      st.streams[key] = PrimOwnerStream{1, n, 0, p->host->frame()};
    } else if (n == 0) {
      p->Release(key);
    } else {
      if (!st.Present(key))
        p->Report("absent begin " + std::to_string(key),
                  "PrimOwnerBegin into " + st.Name(key) + ", which is not present" + p->At());
      st.streams[key] = PrimOwnerStream{0, n, 0, p->host->frame()};
    }
    return Result::None();
  });
  h.SetModel("PrimOwnerSubmit", [p](Call& c) {
    p->CheckLock(c);
    uint64_t key = p->MakeKey(c.W(0), 0);
    auto& st = *p->st;
    auto it = st.streams.find(key);
    if (it == st.streams.end()) {
      p->Report("no stream " + std::to_string(key), "PrimOwnerSubmit to " + st.Name(key) + " with no stream open" + p->At());
      return Result::None();
    }
    PrimOwnerStream& s = it->second;
    if (c.I(2) != s.fresh)
      p->Report("fresh submit " + std::to_string(key),
                "PrimOwnerSubmit to " + st.Name(key) + " with a fresh flag its PrimOwnerBegin did not give" + p->At());
    const uint8_t* packet = c.P<uint8_t>(1);
    if (packet != nullptr) {
      uint32_t head, size;
      std::memcpy(&head, packet, 4);
      std::memcpy(&size, packet + 0x18, 4);
      if (head != 0x70000009u || size != 0x50u)
        p->Report("packet " + std::to_string(key), "PrimOwnerSubmit of a packet without its header words" + p->At());
      ++s.submitted;
      ++st.owner_packets;
      if (s.submitted > s.count)
        p->Report("overrun " + std::to_string(key), "PrimOwnerSubmit of more packets than the " + std::to_string(s.count) +
                                                        " PrimOwnerBegin announced for " + st.Name(key) + p->At());
      return Result::None();
    }
    if (!s.fresh && s.submitted != s.count)
      p->Report("short " + std::to_string(key), "PrimOwnerSubmit closed " + st.Name(key) + " after " +
                                                    std::to_string(s.submitted) + " of " + std::to_string(s.count) +
                                                    " packets" + p->At());
    st.streams.erase(it);
    return Result::None();
  });

  h.SetModel("PrimBlendBits", [](Call& c) { return Result::Int(static_cast<int32_t>(0x10000u | (c.W(0) & 0xffu) << 8)); });
  h.SetModel("PrimModeBits", [](Call& c) { return Result::Int(c.W(0) != 0 ? 3 : 1); });

  h.SetModel("DrawHandleGet", [p](Call&) {
    if (p->st->draw_handle == nullptr) p->st->draw_handle = p->host->Allocate("draw", kDrawHandleSize, 16);
    return Result::Ptr(p->st->draw_handle);
  });

  h.SetModel("ProjectPointToScreen", [p](Call& c) {
    int32_t* out = c.P<int32_t>(0);
    const float* m = c.P<const float>(1);
    const float* v = c.P<const float>(2);
    if (out == nullptr || m == nullptr || v == nullptr) {
      p->Report("project null", "ProjectPointToScreen with a null argument" + p->At());
      return Result::None();
    }
    Project(out, m, v, CameraProjectionValue(*p->host));
    return Result::None();
  });

  h.AddEndCheck([p] {
    auto& st = *p->st;
    if (!st.present.empty()) {
      const auto& [key, e] = *st.present.begin();
      p->host->Finding(std::to_string(st.present.size()) + " primitive-cache keys built and never released (first: " +
                       st.Name(key) + ", built by " + e.built_by + " at frame " + std::to_string(e.built_frame) + ")");
    }
    if (!st.streams.empty())
      p->host->Finding("the owner stream of " + st.Name(st.streams.begin()->first) + " was never closed");
  });
}

}  // namespace host
