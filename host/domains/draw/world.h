// The drawing's part of the world: what the texture and model queries
// answer.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "host/world_file.h"

namespace host {

struct DrawWorld {
  int32_t texture_found = 1;      // TexturePageResolve's answer (0: the page is not found)
  int32_t model_query_value = 7;  // ModelQueryValue's answer
  // The model DrawRecordModel records for an actor: model_parts parts, each
  // a mesh whose vertex count is model_vertex_count (when not 0) or the
  // number of model_vertices, holding model_vertices at its vertex offset,
  // with an identity part matrix. The draw area
  // (DrawHandleGet) holds model_vertices from kDrawAreaVertices on.
  int32_t model_parts = 2;
  std::vector<std::array<float, 4>> model_vertices = {
      {-4.0f, -8.0f, -4.0f, 1.0f}, {4.0f, -8.0f, -4.0f, 1.0f}, {-4.0f, 0.0f, -4.0f, 1.0f}, {4.0f, 0.0f, -4.0f, 1.0f},
      {-4.0f, -8.0f, 4.0f, 1.0f},  {4.0f, -8.0f, 4.0f, 1.0f},  {-4.0f, 0.0f, 4.0f, 1.0f},  {4.0f, 0.0f, 4.0f, 1.0f}};
  int32_t model_vertex_count = 0;
  // The triangles DrawRecordModel writes in mode 0 (the model an effect
  // tests a path against): one part per entry, its triangles in one section
  // under the part's matrix, then an end section, or first a section of an
  // unknown type when unknown_section is set. None: mode 0 writes nothing.
  struct TrianglePart {
    std::vector<std::array<float, 4>> vertices;
    std::vector<std::array<uint16_t, 3>> triangles;
    std::array<float, 16> matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    bool unknown_section = false;
    template <class V>
    void Fields(V& v) {
      v("vertices", vertices, {.items = 1024});
      v("triangles", triangles, {.items = 1024});
      v("matrix", matrix);
      v("unknown_section", unknown_section);
    }
  };
  std::vector<TrianglePart> triangle_model;
  // The actors (by trace name, "actor:1") whose mode-1 recordings are the
  // triangle model instead of the part list (a captured surface).
  std::set<std::string> surface_actors;
  // ModelGetBounds and ModelGetBoundsAlt of every model: the corners p and q
  // in the host's thousandths, x and y negated (p the lower corner of x and
  // y and the upper of z): by default a model 8 wide and deep and 40 tall
  // standing on its origin.
  std::array<float, 4> bounds_p = {0.004f, 0.04f, 0.004f, 1.0f};
  std::array<float, 4> bounds_q = {-0.004f, 0.0f, -0.004f, 1.0f};
  // With check_given_back, the end checks report model draw settings left changed.
  bool check_given_back = true;
  // The draw mode DrawSetMode last set (0: the normal draw).
  int32_t draw_mode = 0;
  // Every field by its name in a world file, with its range
  // (host/world_file.h).
  template <class V>
  void Fields(V& v) {
    v("texture_found", texture_found);
    v("model_query_value", model_query_value);
    v("model_parts", model_parts, {.value = {0, 64}});
    v("model_vertices", model_vertices);
    v("model_vertex_count", model_vertex_count, {.value = {0, 4096}});
    v("check_given_back", check_given_back);
    v("triangle_model", triangle_model, {.items = 64});
    v("surface_actors", surface_actors);
    v("bounds_p", bounds_p);
    v("bounds_q", bounds_q);
    v("draw_mode", draw_mode);
  }
};

}  // namespace host
