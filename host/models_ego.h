// What the Ego runtime's nodes meet in the host beyond the world, scene,
// camera and primitive-cache models (models_ego.cpp): target lists asked for
// with the effect handle or the caster, character lists, battle hits, body
// measures and character placements, matrix attachments, screen passes and
// the buffers the plug-in hands over, model-data and draw records, textures
// and shader values, and the host's curve service. The sinks are recorded
// with what the Parts' buffers held at the call, for tests to read.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/test_host.h"

namespace host {

struct EgoHit {
  int frame;
  int32_t acting;  // first argument as given (the caster index, or whatever the plug-in passed)
  int32_t target;  // -5: every target
  int32_t kind;
};

struct EgoScreenPass {
  int frame;
  float color[4];
  float scale[2];
  float offset[4];
};

struct EgoPacketDraw {
  int frame;
  std::string routine;  // PrimitiveListDraw, CommandPacketWrite, MeshDrawPacket, DrawRecordSubmit, ColorObjectUpdate
  uint32_t buffer;      // the buffer address the plug-in passed
  std::vector<uint8_t> bytes;  // what the buffer held at the call (the packet or record)
  std::vector<uint32_t> words; // the other argument words
};

struct EgoFadeRect {
  int frame;
  float color[4];
  int32_t bits;
};

struct EgoCurve {
  uint32_t record = 0;      // the curve record's address
  uint32_t key_table = 0;   // its key table (host memory)
  int resets = 0, set_points = 0, updates = 0, draws = 0;
  int updates_since_aim = 0;
  int arrived_frame = -1;  // frame of the update that set the arrival bits
  int last_draw_frame = -1;
  std::vector<std::array<float, 3>> points;  // the chain at the last update, first to last
};

struct EgoShaderValue {
  int frame;
  std::string object, name;
  float v[4];
};

struct EgoModelsState {
  // --- configuration (set after InstallEgoModels, before the run)
  std::set<int> dead;                   // CharacterIsAlive answers 0
  std::map<int, float> body_heights;    // CharacterGetBodyHeight (40 when unlisted)
  std::map<int, float> factors;         // CharacterGetFactor (8 when unlisted)
  std::map<int, float> yaws;            // CharacterGetYaw, radians (the world's yaws when unlisted)
  int32_t texture_found = 1;            // TexturePageResolve's answer
  int32_t model_query_value = 7;        // ModelQueryValue's answer
  // A curve's throw arrives (bits 0x800 and 0x2000 of its key table's flag
  // word at 0x3e) at its this-many-th ThCstUpdate after a reset or a
  // ThCstSetPoints.
  int throw_updates = 12;
  // With true, the end checks also report levels, part values and draw
  // settings left changed.
  bool check_given_back = true;

  // --- what happened
  std::vector<EgoHit> hits;             // BattleHit
  std::vector<EgoHit> target_hits;      // TargetHit (acting 0)
  std::map<int, int> hits_per_target;   // both routines, -5 counted on every target
  std::vector<EgoScreenPass> passes;    // complete screen passes
  std::vector<EgoPacketDraw> packets;
  std::vector<EgoFadeRect> fade_rects;
  std::map<uint32_t, EgoCurve> curves;  // by curve record address
  std::vector<EgoShaderValue> shader_values;
  std::map<std::string, uint32_t> attached;        // actor name -> matrix address, while attached
  std::map<std::string, int> attach_frames;         // actor name -> frame of the attach
  std::map<std::string, std::array<float, 3>> placements;  // ActorSetPlacement, last
  std::map<std::string, float> set_yaws;            // ActorSetYaw, last
  std::map<std::string, int32_t> levels;            // ActorSetLevel, last
  std::map<std::string, float> part_values;         // ActorSetPartValue, last, by "actor/part"
  std::map<std::string, std::array<int32_t, 2>> draw_params;  // ModelDrawParamA/B, last second word
  std::map<int, int32_t> restored_settings;         // CharacterRestoreSetting, last
  std::vector<int32_t> draw_passes;                 // DrawSetPass, in order
  int draw_begun = 0;                               // ActorDrawBegin minus ActorDrawEnd
  std::vector<std::vector<uint8_t>> uploaded_palettes;  // TextureUploadB: the palette's 1024 bytes
  std::string sampler_object, sampler_name;         // last ModelSetShaderSampler
  uint32_t sampler_page = 0;
};

// Installs the models (the host calls this once it lists the file; tests may
// call it on a fresh host before a run).
void InstallEgoModels(TestHost& host);
EgoModelsState& EgoModelsOf(const TestHost& host);

}  // namespace host
