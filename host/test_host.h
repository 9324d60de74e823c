// The test host: a simulator of the host's service table. Every named routine
// word is a routine of its own that records the call and runs its model (or
// a test's replacement); unnamed words trap. Data words point at storage the
// host owns. Only one host is live at a time (the plug-in calls back into
// whichever host built the table it was handed).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "frame/host_table.h"
#include "host/routines.h"

namespace host {

// What a run's world looks like; every field can be set per run and per test.
struct World {
  int caster = 0;                        // battle character index of the caster
  std::vector<int> targets = {1, 2, 3};  // target character indices, 0 to 32 of them
  int load_busy_frames = 2;              // frames a loaded or registered group stays busy
  int load_state_delay = 0;              // frames after EffectLoadRequest until the effect is loaded
  uint32_t seed = 1;                     // seeds the plug-ins' rand() and the host's random routines
  int32_t frame_step = 1;                // value behind FrameStep
  int32_t packet_id = 0;                 // value behind HostPacketId
  uint32_t host_block[16] = {};          // words behind HostBlockSource
  int32_t effect_handle = 0x1000;        // handle passed to the start routine (low byte a valid index)

  // --- particle programs (models_ppp.cpp) ---
  static constexpr int kPppNever = -1;               // a lifetime that never ends
  int ppp_lifetime = 30;                             // steps until PppInstanceStep reports a program's end
  std::map<std::pair<int, int>, int> ppp_lifetimes;  // (kind-8 item, program index) -> steps; wins over all else
  int ppp_programs = 8;                              // programs of a set its package does not describe
  std::vector<int> ppp_callback_entries;             // PppRunParticleCallbacks calls these table entries
                                                     // with its first and third arguments

  // --- the data-only effect's host object (models_template.cpp) ---
  // One element of the host's template program: bound, attached and then
  // stepped (or killed) in its phase until its program ends.
  struct TemplateElementPlan {
    int set = 0;           // kind-8 item of the object's package; -1: a program set of no package
    int program = 0;       // index in the set's program list
    uint32_t key = 0;      // slot key (byte 0x1e x 65536 + u16 0x1a); 0: 0x10000 + element number + 1
    int start_frame = 1;   // frame in which it is bound and attached
    int phase = 0;         // 0 calc, 1 draw, 2 third pass: the phase that attaches and steps it
    int kill_frame = -1;   // from this frame on the host marks it done (state 3) and asks for its release
    int part_index = -1;   // >= 0: after the attach, overlay word 25 with this object index
  };
  std::vector<TemplateElementPlan> template_elements;  // empty: three elements per program set
  enum class TemplateOp { SaveReleaseAll, ReleaseAll, ClearProgramSlots, RestoreSaved };
  // What the host object does once every element is done; then the effect is over.
  std::vector<TemplateOp> template_finale = {TemplateOp::SaveReleaseAll, TemplateOp::RestoreSaved,
                                             TemplateOp::ClearProgramSlots, TemplateOp::ReleaseAll};
  struct TemplatePacketChange {
    int frame;      // frame of the change
    int phase;      // -1: before the frame's calls; 0 to 2: during that phase
    int32_t value;  // written to object 0x58
  };
  std::vector<TemplatePacketChange> template_packets;
  uint8_t template_flag_mode = 0;     // TemplateFlagRecord mode byte (0x10)
  uint16_t template_mode = 0;         // TemplateModeRecord 16-bit mode (0x40)
  int sine_table_bit = -1;            // 0 or 1: the SineTable lies where bit 0x10 of its address is so;
                                      // -1: where the host data puts it
  bool template_alt_package = false;  // the host offers an alternative package (HostBlock word 5 and
                                      // mode record 0xa8)

  // --- characters, actors, motions, sounds, hooks (models_world.cpp) ---
  // Characters (battle character indices) and their actor objects: each
  // index has an actor (CharacterGetActor) and an alternate actor
  // (CharacterGetActorAlt), host records that stay valid for the run.
  // Unlisted characters stand at (10 x index, 0, 20) with yaw 0.
  struct Place {
    float x, y, z;
  };
  std::map<int, Place> positions;                 // live: CharacterSetPosition writes it
  Place PositionOf(int character) const {
    auto it = positions.find(character);
    return it != positions.end() ? it->second : Place{10.0f * static_cast<float>(character), 0.0f, 20.0f};
  }
  std::map<int, float> yaws;                      // ActorGetYaw, radians
  std::map<int, int32_t> kinds;                   // CharacterGetKind (0 when unlisted)
  std::vector<int> large_characters;              // CharacterHasLargeFlag answers 1
  std::map<int, int32_t> hits;                    // BattleGetHitCount per target (1 when unlisted)
  std::map<int, int32_t> hit_flags;               // BattleGetHitFlags per target (0 when unlisted)
  std::map<int, int32_t> hit_flag_words;          // written through BattleGetHitFlags's third argument (0 when unlisted)
  // Host character lists 9 (the caster's side) and 11 (the other side);
  // empty: {caster} and the targets. CharacterIsSideA is 1 for list 9.
  std::vector<int> list9, list11;
  // Motions run this many frames (CharacterStartMotion and ActorGetMotionEnd
  // answer it); a motion started in frame f has ended from frame f + length.
  int motion_frames = 30;
  std::map<int, int32_t> motion_frames_by_motion;
  // The sense of ActorIsMotionPlaying: the command lists wait while it is
  // nonzero; the model-form readers take nonzero as finished. Every answer is
  // counted under the form it was given in.
  enum class PlayingSense { NonzeroWhilePlaying, NonzeroWhenDone } playing_sense = PlayingSense::NonzeroWhilePlaying;
  std::map<std::string, int> forms_asked;  // "Routine:form" -> answers given
  int sound_frames = 20;                   // a placed sound plays this long (SoundUpdateAt answers 1)
  // HostRequestPoll answers -1 for this many frames after HostRequestBegin,
  // then `request_answer`.
  int request_frames = 3;
  int32_t request_answer = 0;
  int32_t target_value = 1;  // EffectGetTargetValue
  // Live state the models keep for the end checks and the tests.
  std::map<int, int32_t> visible;         // CharacterSetVisible per character (1 when never set)
  std::map<int, int32_t> hidden;          // ActorSetHidden per character of the actor (0 when never set)
  std::map<int, int32_t> motion_speed;    // CharacterSetMotionSpeed / ActorSetMotionRate (256 when never set)
  std::map<int, int32_t> character_state; // last CharacterSetState
  // With check_restored, the end checks report every character left
  // invisible, actor left hidden and motion speed not back at 256.
  bool check_restored = false;
  // Draw hooks registered with DrawHookAdd and not removed; the driver calls
  // each after words 3 and 4 of every frame, in the order they were added.
  struct DrawHook {
    int32_t handle;
    uintptr_t routine;
    uint32_t args[3];
  };
  std::vector<DrawHook> draw_hooks;

  // --- screen, background, light, scene (models_scene.cpp) ---
  // The live scene state: each getter answers what its field holds and each
  // setter writes it, so a test compares the fields after a run with the
  // values it started from.
  float screen_level = 1.0f;                             // ScreenGetLevel / ScreenSetLevel
  int32_t ambient_color[4] = {128, 128, 128, 128};       // AmbientColorGet / AmbientColorSet
  float color_factors[4] = {1.0f, 1.0f, 1.0f, 1.0f};     // ColorFactorsGet / ColorFactorsSet
  int32_t render_color[4] = {128, 128, 128, 128};        // RenderColorGet / RenderColorSet
  int32_t background[4] = {100, 100, 100, 128};          // SceneAmbientGet / BackgroundSetFactors
  float ambient_light[3] = {1.0f, 1.0f, 1.0f};           // SceneAmbientSet
  float color_scale[4] = {1.0f, 1.0f, 1.0f, 1.0f};       // ScreenSetColorScale
  float screen_factors[6] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};  // last ScreenApplyFactors
  uint32_t scene_flags = 1;                              // SceneFlagsSet / SceneFlagsClear
  // Frames [first, last] in which SceneIsRunning answers 0 (the scene pauses).
  std::vector<std::pair<int, int>> scene_paused;
  // Calls per sound group that SoundGroupBusy answers busy before it falls
  // to 0; counted per call, so a loop inside one call ends too.
  int sound_busy_calls = 1;

  // --- primitive cache and camera (models_prim.cpp, models_camera.cpp) ---
  int32_t prim_check_size = 1;  // PrimCacheCheckSize's answer (nonzero: the entry has room)
  // The battle camera until an effect moves it, and after CameraResetPoint.
  float camera_eye[4] = {0.0f, -60.0f, -300.0f, 1.0f};
  float camera_look[4] = {0.0f, -30.0f, 0.0f, 1.0f};
  float camera_projection = 1024.0f;  // distance of the screen plane, in pixels

  // --- the host's task service (models_task.cpp) ---
  int task_turn_word = 3;                 // overlay word (3 or 4) whose forwarded call gives the tasks their turns
  int task_chain_start_frames = 1;        // HostWaitChainStart is over this many frames after it was installed
  int task_opening_frames = 20;           // length of the opening EffectOpeningStart starts
  int task_action_frames = 30;            // length of an action CharacterRequestAction starts
  std::map<int, int> task_action_frames_by_id;  // the same per action id
  int task_move_frames = -1;              // length of a CharacterMoveTo move; -1: the frame count it names
  int task_show_frames = 30;              // length of a HostTaskShow visual
  std::map<int, int> task_show_frames_by_display;  // the same per display index
  int task_show2_frames = 20;             // length of a HostTaskShow2 or HostTaskShow3 visual
  int task_screen_fade_frames = 16;       // length of the fade ScreenFadeBack starts
  int task_chain_end_frames = 1;          // HostWaitChainEnd is over this many frames after HostTaskContextFinish
  int task_after_chain_end_frames = 1;    // HostWaitAfterChainEnd is over this many frames after that
  int task_wait_limit = 1200;             // a wait still not over after this many frames is a finding and ends
  // Characters as the step chains query them (models_task.cpp): point k of a
  // character lies at its base plus task_points[{character, k}], or else plus
  // (0, -(4 + k % 12), 0) (point 0 is the base itself); a character held on an
  // effect matrix (CharacterSetMatrix) has that matrix's translation as base.
  std::map<std::pair<int, int>, Place> task_points;
  float task_extent_x = 4.0f, task_extent_y = 12.0f;  // CharacterGetExtentX / Y of every character
  std::map<int, int32_t> task_size_class;  // CharacterGetSizeClass (0 when unlisted)
  std::vector<int> task_special;           // CharacterCheckSpecial answers 1
  float task_hold_height = 20.0f;          // a part matrix holds its character this far above its parent
  bool task_interpolate_ease = true;       // MathInterpolate mode 1: sine ease (t 1 at b, t 2 back at a); false: linear
  // Host signals: EffectSignalTest(k) answers, from each listed frame on, the
  // value listed (0 before the first entry and for unlisted signals);
  // EffectOnHold the same from on_hold. Nonzero hold also stops the task turns.
  std::map<int, std::map<int, int32_t>> signals;
  std::map<int, int32_t> on_hold;

  // --- actor heights, the effect's character list, shape draws (models_onloaded.cpp) ---
  std::map<int, float> height_y;      // ActorGetHeightY per character; unlisted: position y - 40
  std::map<int, float> base_heights;  // ActorGetBaseHeight per character; unlisted: 40
  std::map<int, float> body_widths;   // CharacterGetBodyWidth per character; unlisted: 6
  std::vector<int> character_list;    // CharacterListGet's list; empty: the targets

  // --- frame-driven effects: signals, extra objects, screen values, textures (models_frame_driven.cpp) ---
  // With no signal schedule, the host plays a host-signalled effect to its
  // end by itself: signal 0 (run) holds on every frame, and signal 1 (end)
  // from the frame after the effect has been quiet (no host call beyond the
  // start-up wait, the draw head and the signal tests) for
  // signal_quiet_frames frames, at the latest signal_end_frames frames after
  // its first signal test; once raised it holds. Other signals answer 0.
  bool signal_default = true;
  int signal_quiet_frames = 30;
  int signal_end_frames = 1200;
  std::vector<int> hit_list;         // HitListGet's list; empty: the targets
  std::map<int, int32_t> actions;    // CharacterGetAction per character (0 when unlisted)
  std::map<int, float> base_widths;  // ActorGetBaseWidth per character (8 when unlisted)
  // Screen values the dimming effects save and restore (ScreenGetParams3,
  // ScreenGetParamA/B/C and their setters write them back).
  float screen_params3[3] = {0.25f, 0.5f, 0.75f};
  float screen_param_a = 1.5f, screen_param_b = 2.5f, screen_param_c = 3.5f;
  int32_t texture_page_found = 1;    // TexturePageResolve's answer
};

// A value a host routine returns.
struct Result {
  RetKind kind = RetKind::Void;
  uint32_t lo = 0, hi = 0;
  float f = 0.0f;
  static Result None() { return {}; }
  static Result Int(int32_t v) { return {RetKind::Int, static_cast<uint32_t>(v), 0, 0.0f}; }
  static Result Ptr(const void* p) {
    return {RetKind::Ptr, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)), 0, 0.0f};
  }
  static Result Float(float v) { return {RetKind::Float, 0, 0, v}; }
  static Result U64(uint64_t v) {
    return {RetKind::U64, static_cast<uint32_t>(v), static_cast<uint32_t>(v >> 32), 0.0f};
  }
};

// One host call in progress: its routine and its stack words.
class Call {
 public:
  Call(const RoutineInfo& routine, const uint32_t* words) : routine_(routine), words_(words) {}
  const RoutineInfo& routine() const { return routine_; }
  uint32_t W(int n) const { return words_[n]; }
  int32_t I(int n) const { return static_cast<int32_t>(words_[n]); }
  float F(int n) const;
  uint64_t K(int n) const { return words_[n] | (static_cast<uint64_t>(words_[n + 1]) << 32); }
  template <class T = void>
  T* P(int n) const {
    return reinterpret_cast<T*>(static_cast<uintptr_t>(words_[n]));
  }

 private:
  const RoutineInfo& routine_;
  const uint32_t* words_;
};

using Model = std::function<Result(Call&)>;

struct Event {
  enum Kind { HostCall, Overlay } kind = HostCall;
  int frame = 0;
  int routine = -1;             // index into Routines(), or the overlay word
  std::vector<uint32_t> words;  // raw stack words as recorded
  std::string args;             // JSON array of the arguments as values
  std::string ret;              // JSON value of the result ("null" for none)
  int32_t lock = 0;             // the lock int during the call
};

// Host-owned storage behind the data words.
// Over-aligned so that the low address bits of every member (which some
// plug-ins test, such as bit 0x10 of the SineTable address) are the same on
// every run.
struct alignas(64) HostData {
  void* current_ppp_manager = nullptr;
  int32_t packet_id = 0;
  uint32_t host_block[16] = {};
  float template_view[16] = {}, template_projection[16] = {};
  alignas(16) uint8_t template_mode_record[0x100] = {};
  alignas(16) uint8_t current_package_record[0x40] = {};
  alignas(16) uint8_t template_flag_record[0x40] = {};
  alignas(16) uint8_t part_address_record[0x80] = {};
  alignas(32) float sine[4096] = {};  // bit 0x10 of its address clear
  float view[16] = {}, world[16] = {}, current_world_view[16] = {}, projection[16] = {}, world_view[16] = {};
  int32_t ppp_step_state = 0, host_pause = 0, ppp_step_param = 0;
  uint32_t draw_context_word = 0x0dc0de00;
  alignas(16) uint8_t host_task_context[0x400] = {};
  float ppp_draw_color[4] = {1, 1, 1, 1};
  alignas(16) uint8_t screen_surface_record[0x100] = {};
  int32_t frame_counter = 0;
  int8_t signed_bytes[64] = {};
  int32_t frame_step = 1;
  int32_t lock_flag = 0;
  int32_t extra_count[64] = {};
  int32_t draw_callback_flag = 0;
};

class TestHost {
 public:
  explicit TestHost(World world = {});
  ~TestHost();
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;

  HostTable* Table() { return &table_; }
  World& world() { return world_; }
  HostData& data() { return *data_; }

  int frame() const { return frame_; }
  void SetFrame(int f) { frame_ = f; }

  // Replaces the model of a named routine (the call is still recorded).
  void SetModel(std::string_view routine, Model model);
  // The model a routine has now (empty when it has none), so that a model
  // that handles some calls itself can hand the others on to it.
  Model ModelOf(std::string_view routine) const;
  // Replaces a table word with any routine (takes effect at the next call).
  void SetWord(uint32_t offset, uintptr_t routine) { table_.words[offset / 4] = static_cast<uint32_t>(routine); }
  uintptr_t EntryOf(std::string_view routine) const;

  // Recording.
  const std::vector<Event>& Events() const { return events_; }
  std::vector<const Event*> CallsTo(std::string_view routine) const;
  int CountCalls(std::string_view routine) const;
  void RecordOverlay(int word);
  void ClearEvents() { events_.clear(); }
  // Writes the recorded events as JSON Lines.
  void WriteTrace(std::ostream& out) const;

  // Checks the models run after the end routine (each reports through Finding).
  void AddEndCheck(std::function<void()> check) { end_checks_.push_back(std::move(check)); }
  void RunEndChecks() {
    for (auto& check : end_checks_) check();
  }

  // Problems found while playing (end-check failures, misuse of host routines).
  void Finding(std::string what) { findings_.push_back(std::move(what)); }
  const std::vector<std::string>& Findings() const { return findings_; }
  const std::vector<uint32_t>& Traps() const { return traps_; }

  // Trace names for pointers.
  void SetImageRanges(std::vector<std::pair<uintptr_t, uintptr_t>> ranges) { image_ranges_ = std::move(ranges); }
  void NameObject(const void* p, std::string name) { objects_[reinterpret_cast<uintptr_t>(p)] = std::move(name); }
  bool InImage(uintptr_t p) const;
  std::string Describe(uint32_t pointer) const;

  // Host allocations (work areas and other host memory handed to the plug-in).
  struct Allocation {
    int number;
    std::string kind;
    uintptr_t address;
    size_t size;
    int frame;
    bool freed = false;
  };
  void* Allocate(std::string_view kind, size_t size, size_t align);
  Allocation* FindAllocation(uintptr_t address, bool inside = false);
  bool IsAllocated(uintptr_t address) const;
  const std::vector<Allocation>& Allocations() const { return allocations_; }
  // Releases an allocation; double and unknown releases are findings.
  bool Release(std::string_view kind, uintptr_t address);

  // Life-cycle state the models keep.
  struct EffectState {
    std::map<int, int> group_busy_until;  // group -> first frame at which it is idle
    int load_request_frame = -1;
    int first_finished_frame = -1;
    int finished_reports = 0;
    int end_called_frame = -1;
  };
  EffectState& effect() { return effect_; }

  // Texts the plug-in printed through the debug print.
  std::vector<std::string> debug_texts;

  // The dispatcher the table's entries call.
  Result Dispatch(int routine, const uint32_t* words);
  void TrapHit(uint32_t offset);

 private:
  std::string FormatArgs(const RoutineInfo& r, const uint32_t* words) const;
  std::string FormatResult(const RoutineInfo& r, const Result& res) const;

  World world_;
  HostTable table_{};
  std::unique_ptr<HostData> data_;
  int frame_ = 0;
  std::vector<Model> models_;
  std::vector<Event> events_;
  std::vector<std::string> findings_;
  std::vector<std::function<void()>> end_checks_;
  std::vector<uint32_t> traps_;
  std::vector<std::pair<uintptr_t, uintptr_t>> image_ranges_;
  std::vector<std::pair<uintptr_t, std::pair<size_t, std::string>>> host_ranges_;
  std::map<uintptr_t, std::string> objects_;
  std::vector<Allocation> allocations_;
  std::vector<std::unique_ptr<uint8_t[]>> blocks_;
  EffectState effect_;
};

// The host whose table the plug-in was handed.
TestHost* CurrentHost();

// Default models, grouped by what they model.
void InstallLifecycleModels(TestHost& host);  // models_lifecycle.cpp
void InstallMathModels(TestHost& host);       // models_math.cpp
void InstallPppModels(TestHost& host);        // models_ppp.cpp: program sets, binding, instances
void InstallTemplateModels(TestHost& host);   // models_template.cpp: the data-only effect's host object
void InstallWorldModels(TestHost& host);      // models_world.cpp: characters, actors, motions, sounds, hooks
void InstallSceneModels(TestHost& host);      // models_scene.cpp: screen, background, light, scene state
void InstallPrimModels(TestHost& host);       // models_prim.cpp: primitive cache, draw handles, projection
void InstallCameraModels(TestHost& host);     // models_camera.cpp: camera handles and the recorded camera path
void InstallTaskModels(TestHost& host);       // models_task.cpp: the host's task service

// The character index behind an actor object of the world models ("actor:N",
// "alt:N"), or -1 for anything else.
int ActorCharacter(const TestHost& host, uint32_t object);

// The Windows C runtime's pseudo-random sequence, which the host owns for the
// plug-ins of both builds.
void CrtSeed(uint32_t seed);
int CrtRand();

// Formats a float so that it reads back to the same bits.
std::string FloatJson(float f);

}  // namespace host
