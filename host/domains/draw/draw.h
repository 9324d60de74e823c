// Drawing: the draw passes and actor draws, texture pages and textured
// shapes, model draw settings and shader values, palettes, the packets and
// draw records the plug-in hands over (recorded with what their buffers
// held at the call), and the draw hooks the host calls after each frame's
// draw in the order they were added; the effects' own model draws:
// recorded draws of an actor's model (DrawRecordModel mode 1 writes a
// ModelPartList, frame/prim_formats.h, of the world's parts, each a host mesh
// with its vertex count and an identity part matrix, named by handles) and
// their replays (DrawRecordSubmit of a ModelReplayRecord), model and part
// matrices, the screen matrix, sprites on a model, and the models drawn
// through a draw hook once per queued draw after the draw hooks; and the
// render passes the host calls after the draw hooks.
//
// RecordPush and RecordPop hand over a 100-byte record (kept with the
// packets), under the lock; a pop names the record pushed last, and a record
// never popped is a finding.
//
// Actor drawing is a mode: ActorDrawBegin turns it on (effects ask for it
// again on every frame they need it), ActorDrawEnd turns it off, whether or
// not it was on; left on after the end it is a finding.
//
// Render passes: RenderPassAdd(routine, a, b, c) registers the routine with
// its three words and answers the pass's handle, a host record
// ("render-pass:N"); a null routine is a finding and registers nothing.
// RenderPassEnable(on) switches every registered pass on or off. While they
// are on, the host calls each registered pass once per frame after the draw
// hooks, in the order they were added, with its three words. Removing a
// handle that is not registered (never handed out, or removed already) is a
// finding, and so is a pass still registered after the end routine.
// DrawFlush, ViewReset, ShapeAnimRegister and SceneSetDistance, which the
// passes call, are recorded only.
//
// Texture pages: TextureDescSet and TextureDescSetB(descriptor, page,
// format, mode, x, y, width, height) set a descriptor of the plug-in's;
// TextureUpload(descriptor, image) copies width x height x 4 bytes of the
// plug-in's memory into the page; TextureUploadB(descriptor, pixels) takes
// a palette when its second word is a handle, and otherwise copies the page
// back into the plug-in's memory. A descriptor never set, or an image that
// is not the plug-in's memory of the page's size, is a finding.
//
// Point lights: LightBegin opens the set of lights, LightSetPoint defines
// one of them, LightEnd closes it. A begin while the set is open, a point or
// an end while it is closed, and a set still open at the end are findings.
// ModelSetLightMask and ModelSetLighting are kept by actor.
//
// TexturePageResolve answers the world's texture_found; while it is nonzero
// the host fills the page record (words 0 to 3: the id, the page, the width
// and the height); at 0 the page is not found and the record is left alone.
// DrawTexturedShape must get a page record that a resolve of the same frame
// found, under the lock. DrawPrimitiveRaw is kept with its colour bytes and
// must come under the lock.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/core/host_core.h"

namespace host {

struct PacketDraw {
  int frame;
  std::string routine;  // PrimitiveListDraw, CommandPacketWrite, MeshDrawPacket, DrawRecordSubmit, ColorObjectUpdate
  uint32_t buffer;      // the buffer address the plug-in passed
  std::vector<uint8_t> bytes;  // what the buffer held at the call (the packet or record)
  std::vector<uint32_t> words; // the other argument words
};

// A primitive the plug-in drew with DrawPrimitiveRaw: its colour is the low
// byte of each of its three colour arguments.
struct RawPrimitive {
  int frame;
  int32_t a, b, c, d;  // the other arguments
  uint8_t rgb[3];
};

struct ShaderValue {
  int frame;
  std::string object, name;
  float v[4];
};

// A matrix an effect set on a model: part -2 ModelSetMatrix, else the part
// of ModelSetPartMatrixAlt (-1 the whole model).
struct ModelMatrixSet {
  int frame;
  uint32_t model;
  int32_t part;
  std::array<float, 16> matrix;
};

struct SpriteOnModel {
  int frame;
  uint32_t model_word;
  float phase;
  std::array<float, 4> colour;
  int32_t bits;
};

struct ModelHookCall {
  int frame;
  uint32_t model;
};

struct DrawHook {
  int32_t handle;
  uintptr_t routine;
  uint32_t args[3];
  int frame;  // the frame it was added in
};

struct RenderPass {
  uint32_t handle;  // the host record RenderPassAdd answered
  uintptr_t routine;
  uint32_t args[3];
  int frame;  // the frame it was added in
};

class Draw : public Domain {
 public:
  using Domain::Domain;
  std::string_view Name() const override { return "drawing"; }
  void Install() override;
  void EndChecks() override;
  void AfterFrame(const void* table) override;

  std::vector<PacketDraw> packets;
  std::vector<ShaderValue> shader_values;
  std::map<std::string, std::array<int32_t, 2>> draw_params;  // ModelDrawParamA/B, last third word, by model name
  int model_value_applies = 0;                       // ModelApplyValues calls
  std::vector<std::pair<int, uint32_t>> part_transforms;  // MeshTransformPart: (frame, part)
  std::vector<int32_t> draw_passes;                 // DrawSetPass, in order
  int draw_begun = 0;                               // 1 from ActorDrawBegin until ActorDrawEnd
  std::vector<std::vector<uint8_t>> uploaded_palettes;  // TextureUploadB: the palette's 1024 bytes
  std::string sampler_object, sampler_name;         // last ModelSetShaderSampler
  uint32_t sampler_page = 0;
  int page_resolves = 0, shapes_drawn = 0;
  std::vector<RawPrimitive> raw_primitives;         // DrawPrimitiveRaw, in order
  std::vector<DrawHook> hooks;                      // added and not removed
  // The effects' own model draws.
  std::vector<ModelMatrixSet> matrices;             // ModelSetMatrix and ModelSetPartMatrixAlt, in order
  std::vector<SpriteOnModel> sprites;               // DrawSpriteEx
  std::map<std::string, int32_t> lighting;          // ModelSetLighting, last, by actor
  std::map<std::string, int32_t> light_masks;       // ModelSetLightMask, last, by actor
  bool lights_open = false;                         // from LightBegin to LightEnd
  int light_sets = 0;                               // LightBegin calls
  std::map<int32_t, std::vector<uint8_t>> pages;    // texture page -> its bytes
  int uploads = 0, read_backs = 0;                  // TextureUpload, TextureUploadB into an image
  int model_records_open = 0;                       // ModelRecordSetup minus ModelRecordUpdate
  std::map<uint32_t, int32_t> recorded;             // buffer -> parts DrawRecordModel wrote there
  std::vector<ModelHookCall> hook_calls;            // every call of a model's draw hook
  std::vector<RenderPass> passes;                   // added and not removed
  bool passes_enabled = false;                      // RenderPassEnable
  static constexpr size_t kPushedRecordSize = 100;  // RecordPush and RecordPop keep this much
  std::vector<uint32_t> pushed_records;             // pushed and not yet popped, in order

 private:
  void InstallPackets();
  void InstallTextures();
  void InstallModels();
  void InstallHooks();
  void InstallRecordedModels();
  void WriteTriangles(const GuestBytes& list, const std::string& name);
  int32_t WriteParts(const GuestBytes& list, const std::string& name);  // the number of parts written
  int triangle_writes_ = 0;
  void InstallModelHooks();
  void DrawHookedModels();
  void ModelEndChecks();
  void InstallPasses();
  void InstallLights();
  struct TextureDesc {
    int32_t page, format, width, height;
  };
  std::pair<const TextureDesc*, GuestBytes> PageImage(std::string_view routine, uint32_t descriptor, uint32_t image,
                                                      bool write);
  // A packet or record the plug-in handed over, as `buffer` holds it now.
  void Packet(std::string_view routine, const GuestBytes& buffer, std::vector<uint32_t> words);
  Result Cursor(std::string_view routine, const GuestBytes& record, size_t used, std::vector<uint32_t> words);
  std::string At() const { return " (frame " + std::to_string(host().frame()) + ")"; }

  int32_t next_hook_ = 1;
  std::map<std::string, std::vector<GuestBytes>> meshes_;  // actor -> its part meshes, host records
  std::vector<void*> part_matrices_;
  void* screen_ = nullptr;
  std::map<uint32_t, uint32_t> model_hooks_;  // model -> its installed draw hook
  std::map<uint32_t, int> queued_;            // model -> draws queued this frame
  int next_pass_ = 1;
  std::map<uint32_t, TextureDesc> descriptors_;  // descriptor address -> what it was set to
  std::map<uint32_t, std::pair<int, bool>> resolves_;  // page record -> (frame, found) of its last resolve
};

}  // namespace host
