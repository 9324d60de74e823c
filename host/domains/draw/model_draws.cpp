// The effects' own draws of models: recorded draws of an actor's model and
// their replays, the model and part matrices they set, the screen matrix,
// the model switches around them, the sprites drawn on a model, and the
// models drawn through a draw hook once per queued draw.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>

#include "frame/prim_formats.h"
#include "host/domains/characters/characters.h"
#include "host/domains/draw/draw.h"

namespace host {
namespace {

using R = Routine;
constexpr float kScreen[16] = {256, 0, 0, 0, 0, 208, 0, 0, 0, 0, 1, 0, 2048, 2048, 0, 1};

}  // namespace

// A ModelPartList of the world's triangle model into the plug-in's list:
// each part's data holds a triangle section, an optional section of an
// unknown type, an end section and the vertices, in host records made here.
void Draw::WriteTriangles(const GuestBytes& list, const std::string& name) {
  HostCore& h = host();
  const auto& parts = h.world().draw.triangle_model;
  if (parts.empty()) return;
  list.Fill(0, sizeof(ModelPartListHead), 0);
  list.Put16(offsetof(ModelPartListHead, partCount), static_cast<uint16_t>(parts.size()));
  for (size_t k = 0; k < parts.size(); ++k) {
    const DrawWorld::TrianglePart& part = parts[k];
    const uint32_t sections = sizeof(ModelPartSection) * (part.unknown_section ? 3 : 2) +
                              static_cast<uint32_t>(sizeof(ModelTriangle) * part.triangles.size());
    const uint32_t vertex_at = (0x20 + sections + 15) & ~15u;
    const std::string tag = name + "." + std::to_string(k) + "#" + std::to_string(triangle_writes_);
    const size_t size = vertex_at + 16 * part.vertices.size();
    const GuestBytes mesh = h.guest().HostBytes(h.Record(size, "triangles:" + tag), size);
    mesh.Put32(offsetof(ModelPartMesh, sectionOffset), 0x20);
    mesh.Put32(offsetof(ModelPartMesh, vertexOffset), vertex_at);
    mesh.Put16(offsetof(ModelPartMesh, vertexCount), static_cast<uint16_t>(part.vertices.size()));
    mesh.Put16(offsetof(ModelPartMesh, triangleTotal), static_cast<uint16_t>(part.triangles.size()));
    size_t at = 0x20;
    ModelPartSection tri{};
    tri.type = kPrimSectionTriangles;
    tri.count = static_cast<uint16_t>(part.triangles.size());
    mesh.CopyIn(at, &tri, sizeof tri);
    for (size_t i = 0; i < part.triangles.size(); ++i)
      mesh.CopyIn(at + sizeof(ModelPartSection) + sizeof(ModelTriangle) * i + offsetof(ModelTriangle, vertex),
                  part.triangles[i].data(), sizeof(ModelTriangle::vertex));
    at += ModelPartSectionSize(tri);
    if (part.unknown_section) {
      mesh.Put8(at + offsetof(ModelPartSection, type), 0x20);
      at += sizeof(ModelPartSection);
    }
    mesh.Put8(at + offsetof(ModelPartSection, type), kPrimSectionEnd);
    mesh.CopyIn(vertex_at, part.vertices.data(), 16 * part.vertices.size());
    const GuestBytes matrix = h.guest().HostBytes(h.Record(64, "triangle-matrix:" + tag), 64);
    matrix.CopyIn(0, part.matrix.data(), 64);
    const ModelPartRecord record{h.Handle(mesh.address()), h.Handle(matrix.address()), {}};
    list.CopyIn(sizeof(ModelPartListHead) + sizeof record * k, &record, sizeof record);
  }
  ++triangle_writes_;
}

// A ModelPartList of the world's model parts for the actor `name` into the
// plug-in's list: its part meshes (made on its first record, kept for the
// later ones) and the part matrices the actors share.
int32_t Draw::WriteParts(const GuestBytes& list, const std::string& name) {
  HostCore& h = host();
  const DrawWorld& w = h.world().draw;
  const int32_t parts = w.model_parts < 0 ? 0 : w.model_parts;
  const int32_t vertices =
      w.model_vertex_count != 0 ? w.model_vertex_count : static_cast<int32_t>(w.model_vertices.size());
  auto& meshes = meshes_[name];
  list.Fill(0, sizeof(ModelPartListHead), 0);
  list.Put16(offsetof(ModelPartListHead, partCount), static_cast<uint16_t>(parts));
  // Each mesh holds its vertices (the world's, zeros past them) from
  // kMeshVertexAt on; each part's record names its part in its 16-bit
  // word at +0x0a.
  constexpr uint32_t kMeshVertexAt = 0x20;
  for (int32_t k = 0; k < parts; ++k) {
    if (static_cast<size_t>(k) >= meshes.size()) {
      const size_t room = std::max<size_t>(static_cast<size_t>(std::max(vertices, 0)), w.model_vertices.size());
      const size_t size = std::max<size_t>(0x40, kMeshVertexAt + 16 * room);
      const GuestBytes mesh = h.guest().HostBytes(h.Record(size, "mesh:" + name + "." + std::to_string(k)), size);
      mesh.Put32(offsetof(ModelPartMesh, vertexOffset), kMeshVertexAt);
      for (size_t v = 0; v < w.model_vertices.size(); ++v)
        mesh.CopyIn(kMeshVertexAt + 16 * v, w.model_vertices[v].data(), 16);
      meshes.push_back(mesh);
    }
    if (static_cast<size_t>(k) >= part_matrices_.size()) {
      void* m = h.Record(64, "part-matrix:" + std::to_string(k));
      h.guest().HostBytes(m, 64).CopyIn(0, kIdentityMatrix.data(), 64);
      part_matrices_.push_back(m);
    }
    // The host's mesh, as the plug-in may have changed it since.
    const GuestBytes& mesh = meshes[static_cast<size_t>(k)];
    mesh.Put16(offsetof(ModelPartMesh, vertexCount), static_cast<uint16_t>(vertices));
    const ModelPartRecord record{h.Handle(mesh.address()),
                                 h.Handle(part_matrices_[static_cast<size_t>(k)]),
                                 {static_cast<uint32_t>(k) << 16, 0}};
    list.CopyIn(sizeof(ModelPartListHead) + sizeof record * static_cast<size_t>(k), &record, sizeof record);
  }
  return parts;
}

void Draw::InstallRecordedModels() {
  HostCore& h = host();
  Own<R::DrawRecordModel>([this, &h](const args::DrawRecordModel& a) {
    if (!a.record || !h.Get<Characters>().IsActor(a.actor)) {
      h.Finding("DrawRecordModel without a buffer or an actor" + At());
      return;
    }
    // Mode 1 records the model's parts, mode 0 its triangles where the world
    // gives them; the other modes record a draw of their own forms, which no
    // model here describes.
    // The list the host writes: its head and a record per part.
    auto list = [&](size_t parts) {
      return h.guest().ArgumentBytes(R::DrawRecordModel, "record", a.record.address(),
                                     sizeof(ModelPartListHead) + sizeof(ModelPartRecord) * parts, true);
    };
    const std::string name = host().PlainName(a.actor);
    const bool triangles = a.mode == 0 || (a.mode == 1 && h.world().draw.surface_actors.count(name) != 0);
    const size_t triangle_parts = h.world().draw.triangle_model.size();
    std::optional<GuestBytes> triangle_list;
    if (triangles && triangle_parts != 0 && !(triangle_list = list(triangle_parts))) return;
    if (a.mode == 0) {
      if (triangle_list) WriteTriangles(*triangle_list, name);
      return;
    }
    if (a.mode != 1) return;
    std::optional<GuestBytes> part_list;
    if (!triangles && !(part_list = list(static_cast<size_t>(std::max(h.world().draw.model_parts, 0))))) return;
    h.Get<Characters>().GiveModel(a.actor, "model:" + name);
    // A world that records its triangle model as the captured surface: mode
    // 1 writes the triangle model for the listed actors.
    if (h.world().draw.surface_actors.count(name) != 0) {
      if (triangle_list) WriteTriangles(*triangle_list, name);
      recorded[a.record.address()] = static_cast<int32_t>(triangle_parts);
      return;
    }
    recorded[a.record.address()] = WriteParts(*part_list, name);
  });
  Own<R::ModelSetMatrix>([this, &h](const args::ModelSetMatrix& a) {
    ModelMatrixSet m{h.frame(), a.model, -2, {}};
    if (a.matrix) m.matrix = a.matrix.Load();
    matrices.push_back(m);
  });
  Own<R::ModelSetPartMatrixAlt>([this, &h](const args::ModelSetPartMatrixAlt& a) {
    ModelMatrixSet m{h.frame(), a.model, a.part, {}};
    if (a.matrix) m.matrix = a.matrix.Load();
    matrices.push_back(m);
  });
  // The screen matrix: one host record, made on the first request.
  Own<R::ScreenMatrixGet>([this, &h](const args::ScreenMatrixGet&) {
    if (screen_ == nullptr) {
      screen_ = h.Record(64, "screen-matrix");
      std::memcpy(screen_, kScreen, 64);
    }
    return screen_;
  });
  Own<R::ModelSetLighting>([this](const args::ModelSetLighting& a) { lighting[host().PlainName(a.actor)] = a.on; });
  Own<R::ModelRecordSetup>([this](const args::ModelRecordSetup&) { ++model_records_open; });
  Own<R::ModelRecordUpdate>([this](const args::ModelRecordUpdate&) {
    if (model_records_open > 0) --model_records_open;
  });
  Own<R::DrawSpriteEx>([this, &h](const args::DrawSpriteEx& a) {
    SpriteOnModel s{h.frame(), static_cast<uint32_t>(a.modelWord), a.phase, {}, a.bits};
    if (a.colour) s.colour = a.colour.Load();
    if (a.modelWord == 0) h.Finding("DrawSpriteEx on no model" + At());
    sprites.push_back(s);
  });
}

// Models with a draw hook: ModelSetDrawHook(model, routine) installs the
// routine (null removes it); every ModelSetFlag(model, 0) queues one draw of
// a model copy in this frame. The models of the battle characters' actors
// are drawn every frame instead (their queued draws aside).
void Draw::InstallModelHooks() {
  Own<R::ModelSetDrawHook>([this](const args::ModelSetDrawHook& a) {
    if (a.hook == 0)
      model_hooks_.erase(a.model);
    else
      model_hooks_[a.model] = a.hook;
  });
  Own<R::ModelSetFlag>([this](const args::ModelSetFlag& a) {
    if (a.flag == 0) ++queued_[a.model];
  });
  // ModelGetBoundsAlt's two corners are written like ModelGetBounds's (the
  // table names them as vectors read; the host fills them).
  auto bounds = [&h = host()](const GuestFloats<4, true, true>& p, const GuestFloats<4, true, true>& q) {
    const DrawWorld& w = h.world().draw;
    if (p) p.Store(w.bounds_p);
    if (q) q.Store(w.bounds_q);
  };
  Own<R::ModelGetBounds>([bounds](const args::ModelGetBounds& a) { bounds(a.p, a.q); });
  Own<R::ModelGetBoundsAlt>([bounds](const args::ModelGetBoundsAlt& a) { bounds(a.p, a.q); });
}

// The frame's draw of the models that carry a hook: a model copy's hook is
// called with the model once per queued draw while it stays installed. An
// actor's model is drawn in up to two passes: its hook is called, and when
// that call installed another routine for the model, the host draws the
// second pass through that one.
void Draw::DrawHookedModels() {
  static constexpr GuestSite kModelHook{"a model's draw hook"};
  const Characters& characters = host().Get<Characters>();
  std::map<uint32_t, int> queued;
  queued.swap(queued_);
  for (const auto& [model, hook] : std::map<uint32_t, uint32_t>(model_hooks_)) {
    if (!characters.IsActorModel(model)) continue;
    uint32_t last = 0;
    for (int pass = 0; pass < 2; ++pass) {
      auto it = model_hooks_.find(model);
      if (it == model_hooks_.end() || it->second == last) break;
      last = it->second;
      hook_calls.push_back({host().frame(), model});
      if (!CallPlugin(kModelHook, uintptr_t{last}, model) && GuestStopped()) return;
    }
  }
  for (const auto& [model, count] : queued)
    for (int k = 0; k < count && !characters.IsActorModel(model); ++k) {
      auto hook = model_hooks_.find(model);
      if (hook == model_hooks_.end()) break;
      hook_calls.push_back({host().frame(), model});
      if (!CallPlugin(kModelHook, uintptr_t{hook->second}, model) && GuestStopped()) return;
    }
}

void Draw::InstallLights() {
  HostCore& h = host();
  Own<R::LightBegin>([this, &h](const args::LightBegin&) {
    if (lights_open) h.Finding("LightBegin while the lights are open" + At());
    lights_open = true;
    ++light_sets;
  });
  Own<R::LightSetPoint>([this, &h](const args::LightSetPoint& a) {
    if (!lights_open) h.Finding("LightSetPoint " + std::to_string(a.light) + " without LightBegin" + At());
  });
  Own<R::LightEnd>([this, &h](const args::LightEnd&) {
    if (!lights_open) h.Finding("LightEnd without LightBegin" + At());
    lights_open = false;
  });
  Own<R::ModelSetLightMask>([this](const args::ModelSetLightMask& a) { light_masks[host().PlainName(a.actor)] = a.mask; });
}

void Draw::ModelEndChecks() {
  HostCore& h = host();
  if (lights_open) h.Finding("the lights were left open (LightBegin without LightEnd)");
  for (const auto& [model, routine] : model_hooks_)
    h.Finding("the draw hook of model " + h.Describe(model) + " was never removed");
  if (model_records_open > 0) h.Finding("a model record was set up and never updated");
}

}  // namespace host
