// Plays one on-loaded-routine effect through the test host and keeps what
// its checks need: the frame of its set-up, every host call with its frame
// counted from that set-up, and the particle-program instances as the
// effect placed them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "host/host.h"

namespace onloaded {

struct Vec3 {
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

// One particle-program instance: what the host saw of it and what the
// effect wrote into its record. Frames count from the set-up frame.
struct Strike {
  int program = -1;
  int set = -1;         // kind-8 item of its program set
  int first_step = -1;  // frame of its first step
  int release = -1;     // frame the host released it
  int steps = 0;
  int lifetime = 0;
  Vec3 scale;
  Vec3 base;
  float facing = 0.0f;
  Vec3 offset;
  int32_t user = 0;       // target index word
  int32_t trigger = 0;    // trigger frame of the timed callback
  bool timed = false;     // has a timed callback
  bool per_frame = false; // has a per-frame callback (as left at the end)
  uint32_t step_param = 0;
  int cue_record = -1;    // index of its cue record among the distinct ones, -1 none
};

struct HostCall {
  int frame = 0;          // counted from the set-up frame
  std::string name;
  std::vector<uint32_t> words;
  std::string args;       // as the trace writes them
  std::vector<float> floats;  // what its first vector or matrix argument pointed at
  std::vector<float> numbers;               // per argument, its word read as a float
  std::vector<std::vector<float>> vectors;  // per argument, what a vector or matrix argument pointed at
  int32_t lock = 0;
  int item = -1;          // kind-6 item of the effect's package the first word names, or -1
  std::string Text() const { return name + args; }
};

// A ShapeDraw call as the host saw it while the call ran.
struct ShapeDrawSeen {
  int frame = 0;
  int64_t entry = -1;     // shape entry offset in the host's shape data
  uint8_t color[4] = {};
  uint32_t mode = 0;
  int64_t transform = -1; // offset of the transform in the draw object
  bool rest_zero = false;
  int32_t lock = 0;
};

struct Request {
  std::string plugin;        // spell_NNNN
  host::World world;
  bool dll = false;
  int hook_offset = -1;      // >= 0: the host draws the shape instances' hooks every frame
  uint16_t level_a = 0x3f80; // level words of the host's draw object
  uint16_t level_b = 0x2000;
  bool keep_trace = false;
  // Called before each frame's overlay calls with the host and the frame
  // (absolute), to look at what the effect left in host-visible records.
  std::function<void(host::HostCore&, int frame)> each_frame;
  int max_frames = 3000;     // a run that has not ended by then is kNotEnded
};

// A particle the host handed to an instance's particle callback.
struct ParticleSeen {
  int emitted = -1;          // frame, counted from the set-up frame
  int calls = 0;
  int done = -1;             // frame it was marked done, -1 never
  float x = 0.0f, y = 0.0f, z = 0.0f;  // its position in the instance's frame at the end
};

struct PlayRun {
  host::PlayResult result;
  int loaded = -1;                  // absolute frame of the OnLoadedRoutine
  std::vector<Strike> strikes;      // in start order
  std::vector<HostCall> calls;
  std::vector<ShapeDrawSeen> shapes;
  std::vector<ParticleSeen> particles;  // in emission order
  host::TraceTape trace;

  std::vector<const HostCall*> Of(std::string_view name) const;
  // The frames of the calls to one routine, in call order.
  std::vector<int> FramesOf(std::string_view name) const;
  // First end report, counted from the set-up frame; -1 when none.
  int EndReport() const;
  int LastRelease() const;
  // BattleHit count per target character.
  std::map<int32_t, int> HitsPerTarget() const;
};

PlayRun Play(const Request& request);
// A member played in the given world with the request's other defaults.
PlayRun Play(const std::string& plugin, const host::World& world);

// The frames first to last, both included.
std::vector<int> FrameRange(int first, int last);

// The world of the tests: caster 0 and targets 1..n; character c stands at
// (10c, -2c, 20 + c) with yaw 0.25c (the caster at (-30, 0, -40), yaw 2.5).
host::World BaseWorld(int targets);
Vec3 Position(const host::World& w, int character);
Vec3 Point(const host::World& w, int character, int point);  // k units above the position
float HeightY(const host::World& w, int character);           // the host's top of the actor
float Facing(const host::World& w, int character);            // 3pi/2 - yaw, wrapped
float DirectionFacing(float dx, float dz);                    // 3pi/2 - atan2(dz, dx), wrapped
// An angle brought into [-pi, pi] by one turn when it lies strictly outside.
float WrapAngle(float a);

// The frame forms: start A (battle context), B (none), C (battle context and
// the sound bank of item 6.1) or O (0102's own: bank 6.2); the start-up
// wait's load flag; the sound end.
struct Forms {
  char start;
  int load_flag;
  bool sound_end;
};

// Checks the run against the forms (gtest assertions).
void CheckForms(const PlayRun& run, const Forms& forms, const std::string& label);

// The name of a (case, target count) parameter: "<case name>_<n>_targets".
struct CaseAndTargetsName {
  template <class Param>
  std::string operator()(const Param& info) const {
    return std::string(std::get<0>(info.param).name) + "_" + std::to_string(std::get<1>(info.param)) + "_targets";
  }
};

// gtest checks of a placed vector and of an instance: its program, first
// step, scale (in all three), base and facing.
void ExpectVecNear(Vec3 got, Vec3 want, const std::string& what, float tolerance = 1e-4f);
void ExpectInstance(const Strike& s, int program, int first_step, float scale, Vec3 base, float facing,
                    const std::string& what);

// Plays the request as shared object and as DLL, each to its end, and
// checks that their traces agree (gtest assertions).
void ExpectSameTraces(Request rq);

}  // namespace onloaded
