/*
 * Builds the shard meshes as raw bytes in host records and installs models that log calls into a
 * per-host state. MakeMesh writes the layout and ShardCentroid walks the same bytes back, so a
 * change of offsets or record sizes must be made in both. InstallScriptedModels creates the state
 * and meshes first, because its closures and ShardCentroid depend on them.
 */
#include "host/models_scripted.h"
#include "host/bytes.h"

#include <cstring>
#include <memory>
#include <string>

#include "host/models_ppp.h"

namespace host {
namespace {

struct Holder {
  ScriptedModelState st;
};
std::map<const TestHost*, std::shared_ptr<Holder>>& Holders() {
  static std::map<const TestHost*, std::shared_ptr<Holder>> h;
  return h;
}


// Mesh k: eight vertices of a box around (6k - 50, -3k, 40 - 5k), two
// triangles, a group of another type that carries no records, and a quad;
// every fifth mesh has no other-type group, and the last mesh has no
// primitives at all.
uint8_t* MakeMesh(TestHost& h, int k) {
  constexpr uint32_t kHead = 32, kVertices = 8;
  const bool empty = k == kShardMeshes - 1;
  const bool other = k % 5 != 0;
  const uint32_t prims = kHead + kVertices * 6 + 2;  // vertex array padded to 4 bytes
  const uint32_t size = prims + 16 + 2 * 32 + (other ? 16 : 0) + 16 + 40;
  uint8_t* m = static_cast<uint8_t*>(HostRecord(h, size, "shard-mesh:" + std::to_string(k)));
  // Zeroing matters for the last mesh: it returns before a primitive total is written, so byte 16
  // must already read 0.
  std::memset(m, 0, size);
  Put32(m + 4, prims);
  Put32(m + 8, kHead);
  const int cx = 6 * k - 50, cy = -3 * k, cz = 40 - 5 * k;
  for (int v = 0; v < 8; ++v) {
    uint8_t* p = m + kHead + 6 * v;
    // Bits 0, 1 and 2 of v choose the x, y and z side. In mesh 0, vertex 5 (bits 0 and 2) lands at
    // (-43, -4, 43). Width and height grow with k, so the meshes differ in shape as well as place.
    Put16(p, static_cast<int16_t>(cx + ((v & 1) ? 7 + k : -5)));
    Put16(p + 2, static_cast<int16_t>(cy + ((v & 2) ? 9 : -4 - k)));
    Put16(p + 4, static_cast<int16_t>(cz + ((v & 4) ? 3 : -11)));
  }
  if (empty) return m;
  uint8_t* g = m + prims;
  g[1] = 2;
  Put16(g + 2, 2);
  const int tri[2][3] = {{0, 1, 2}, {3, 5, 6}};
  for (int t = 0; t < 2; ++t)
    for (int c = 0; c < 3; ++c) Put16(g + 16 + 32 * t + 12 + 2 * c, static_cast<int16_t>(tri[t][c]));
  // Steps over the group header and two 32-byte triangles to the next header.
  g += 16 + 64;
  // Counts primitives, not groups: two triangles and the quad. The group without records adds one
  // more, so mesh 1 has 4 and mesh 5 has 3.
  int16_t total = 3;
  if (other) {
    g[1] = 4;
    Put16(g + 2, 1);
    g += 16;
    total += 1;
  }
  g[1] = 6;
  Put16(g + 2, 1);
  const int quad[4] = {4, 5, 7, 6};
  for (int c = 0; c < 4; ++c) Put16(g + 16 + 16 + 2 * c, static_cast<int16_t>(quad[c]));
  Put16(m + 16, total);
  return m;
}

}  // namespace

// Creates an empty state on first use; the reference holds until InstallScriptedModels replaces
// this host's entry.
ScriptedModelState& ScriptedOf(TestHost& host) {
  auto& holder = Holders()[&host];
  if (!holder) holder = std::make_shared<Holder>();
  return holder->st;
}

std::array<double, 4> ShardCentroid(TestHost& host, int k) {
  // at() throws std::out_of_range for a k without a mesh, which includes any k before
  // installation.
  const uint8_t* m = ScriptedOf(host).meshes.at(static_cast<size_t>(k));
  const uint8_t* g = m + Get32(m + 4);
  const uint8_t* verts = m + Get32(m + 8);
  const int total = GetS16(m + 16);
  double acc[3] = {0, 0, 0};
  auto corners = [&](const uint8_t* rec, int first, int n) {
    for (int c = 0; c < n; ++c) {
      const uint8_t* v = verts + 6 * static_cast<uint16_t>(GetS16(rec + first + 2 * c));
      // Dividing by n here gives triangles and quads equal weight despite their different corner
      // counts.
      for (int a = 0; a < 3; ++a) acc[a] += GetS16(v + 2 * a) / static_cast<double>(n);
    }
  };
  // Ends by primitive count, since no end marker exists: mesh 1 goes 2, 3, 4 and stops.
  for (int seen = 0; seen < total;) {
    const int type = g[1], count = GetS16(g + 2);
    const uint8_t* rec = g + 16;
    // Other types skip this loop, so rec stays just behind the header, where the next group
    // starts, while their count still goes into seen.
    for (int n = 0; n < count && (type == 2 || type == 6); ++n) {
      corners(rec, type == 2 ? 12 : 16, type == 2 ? 3 : 4);
      rec += type == 2 ? 32 : 40;
    }
    g = rec;
    seen += count;
  }
  // An empty mesh yields (0, 0, 0, 1) instead of dividing by zero. In mesh 1 three vertex means
  // are divided by 4.
  if (total > 0)
    for (double& a : acc) a /= total;
  return {acc[0], acc[1], acc[2], 1.0};
}

void InstallScriptedModels(TestHost& h) {
  TestHost* host = &h;
  // A fresh Holder drops anything logged earlier under this address; the closures below keep a raw
  // pointer into it.
  Holders()[&h] = std::make_shared<Holder>();
  ScriptedModelState* st = &ScriptedOf(h);
  for (int k = 0; k < kShardMeshes; ++k) st->meshes.push_back(MakeMesh(h, k));

  h.SetModel("BattleGetCenter", [st](Call&) { return Result::Ptr(st->centre); });
  h.SetModel("RegionBoxUpdate", [st](Call&) {
    ++st->region_boxes;
    return Result::None();
  });
  h.SetModel("CharacterSetYaw", [st](Call& c) {
    st->caster_yaws.push_back(c.F(2));
    return Result::None();
  });

  // Staged loads: recorded, then busy as the life-cycle model makes them.
  Model load = h.ModelOf("ResourceLoadRange");
  h.SetModel("ResourceLoadRange", [host, st, load](Call& c) {
    st->loads.push_back({host->frame(), c.W(0), c.I(1), c.I(2), c.I(3)});
    // The call is logged first, then passed to the model that was installed before, if there was
    // one.
    return load ? load(c) : Result::None();
  });
  // Polls: the flushes are recorded; the loads still end when the life-cycle
  // model lets them.
  h.SetModel("ResourceGroupFlush", [host, st](Call&) {
    st->flushes.push_back(host->frame());
    return Result::None();
  });
  h.SetModel("ResourceItemInstall", [host, st](Call& c) {
    st->installs.push_back({host->frame(), c.I(0), c.I(1), c.W(2)});
    return Result::None();
  });

  // Every manager's model carries the 18 part entries; a part entry and its
  // mesh name the same cached primitive.
  Model init = h.ModelOf("PppManagerInit");
  h.SetModel("PppManagerInit", [host, st, init](Call& c) {
    // The wrapped model runs first, and the model address at manager + 32 is read only afterwards.
    Result r = init ? init(c) : Result::None();
    uint8_t* manager = c.P<uint8_t>(0);
    if (manager == nullptr) return r;
    uint8_t* model = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(Get32(manager + 32)));
    // Entries are written only into a model that is a host record; otherwise the wrapped result is
    // returned unchanged.
    if (model == nullptr || !IsHostRecord(*host, reinterpret_cast<uintptr_t>(model))) return r;
    for (int k = 0; k < kShardMeshes; ++k) {
      uint8_t* entry = model + kShardEntryOffset + 32 * k;
      // Entry 1 starts at byte 864 of the model, so its mesh address goes to byte 892.
      Put32(entry + 28, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(st->meshes[k])));
      const std::string name = "shard-mesh:" + std::to_string(k);
      host->NameObject(entry, name);
      host->NameObject(st->meshes[k], name);
    }
    return r;
  });
}

}  // namespace host
