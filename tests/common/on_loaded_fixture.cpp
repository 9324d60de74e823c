/*
 * Plays an effect in the test host and turns what the host recorded into a PlayRun, which tests
 * compare with values worked out from the same world. Play builds the request and runs the
 * plug-in, then reads the recorded calls, particles and instances in that order. ReadCalls has to
 * come first: it finds the set-up frame, and every later reader subtracts it from the host's
 * absolute frames. The rest builds worlds, computes expected positions and angles, and holds the
 * gtest checks.
 */
#include "tests/common/on_loaded_fixture.h"

#include "frame/fmath.h"
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "fxlib/ppp_records.h"
#include "host/host.h"
#include "tests/common/play.h"

namespace onloaded {
namespace {
// Copies the bytes out instead of casting the pointer, so the offset need not be aligned for T and
// the memory may have been written as another type.
template <class T>
T Read(const void* base, size_t offset) {
  T v;
  std::memcpy(&v, static_cast<const uint8_t*>(base) + offset, sizeof v);
  return v;
}

Vec3 Read3(const void* base, size_t offset) {
  return Vec3{Read<float>(base, offset), Read<float>(base, offset + 4), Read<float>(base, offset + 8)};
}

// The floats of the first vector or matrix argument of a call; empty when
// it has none or it was null.
std::vector<float> FirstVectorArgument(const host::Event& e) {
  // The signature holds one character per argument, so the index of the matching character is also
  // the argument number.
  const std::string_view sig = host::Info(e.id()).sig;
  for (size_t n = 0; n < sig.size(); ++n)
    if (const host::PointerCode* p = host::PointerCodeOf(sig[n]); p != nullptr && p->floats != 0)
      return e.Floats(static_cast<int>(n));
  return {};
}

}  // namespace

// The pointers lead into this run's own calls, so they hold only while the run lives and its calls
// vector is not changed.
std::vector<const HostCall*> PlayRun::Of(std::string_view name) const {
  std::vector<const HostCall*> out;
  for (const HostCall& c : calls)
    if (c.name == name) out.push_back(&c);
  return out;
}

int PlayRun::EndReport() const {
  for (const HostCall& c : calls)
    if (c.name == "EffectReportFinished") return c.frame;
  return -1;
}

std::vector<int> PlayRun::FramesOf(std::string_view name) const {
  std::vector<int> out;
  for (const HostCall& c : calls)
    if (c.name == name) out.push_back(c.frame);
  return out;
}

// A strike that was not released carries -1 and so cannot raise the maximum; the answer is -1 when
// nothing was released.
int PlayRun::LastRelease() const {
  int last = -1;
  for (const Strike& s : strikes)
    if (s.release > last) last = s.release;
  return last;
}

// The second word of a BattleHit is the target, so each recorded hit must have at least two words.
std::map<int32_t, int> PlayRun::HitsPerTarget() const {
  std::map<int32_t, int> hits;
  for (const HostCall* c : Of("BattleHit")) ++hits[static_cast<int32_t>(c->words[1])];
  return hits;
}

PlayRun Play(const std::string& plugin, const host::World& world) {
  Request rq;
  rq.plugin = plugin;
  rq.world = world;
  return Play(rq);
}

// Gives 3, 4, 5 for (3, 5), and an empty list when last lies before first.
std::vector<int> FrameRange(int first, int last) {
  std::vector<int> out;
  for (int f = first; f <= last; ++f) out.push_back(f);
  return out;
}

namespace {

// The play the request asks for: with its shape hooks, the ShapeDraw calls
// seen into *shapes; with its per-frame look, that after the hooks.
fxtest::PlayRequest PlayRequestOf(const Request& rq, std::vector<ShapeDrawSeen>* shapes) {
  fxtest::PlayRequest play{.plugin = rq.plugin, .dll = rq.dll, .world = rq.world, .max_frames = rq.max_frames,
                              .extra_frames = 2};
  // A negative hook offset leaves both hooks unset: ShapeDraw is not overridden and the shapes
  // list stays empty.
  if (rq.hook_offset >= 0) {
    play.setup = [shapes](host::HostCore& h) {
      const uintptr_t object = reinterpret_cast<uintptr_t>(h.Get<host::Particles>().ShapeDrawObject());
      const uintptr_t data = reinterpret_cast<uintptr_t>(h.Get<host::Particles>().ShapeData());
      h.Override<host::Routine::ShapeDraw>([&h, shapes, object, data](const host::args::ShapeDraw& a) {
        ShapeDrawSeen s;
        s.frame = h.frame();
        // Stored as an offset from the host's shape data, so an expected value does not depend on
        // where that data lies in memory.
        s.entry = static_cast<int64_t>(a.entry) - static_cast<int64_t>(data);
        s.lock = h.data().lock_flag;
        // With null parameters the record keeps its defaults: colour and mode 0, transform -1,
        // rest_zero false.
        if (const auto* p = fxtest::Ptr<const uint8_t>(a.params)) {
          std::memcpy(s.color, p, 4);
          s.mode = Read<uint32_t>(p, 4);
          // The block is read as four colour bytes, the mode at byte 4, the transform's address at
          // byte 8, and five further words at bytes 12 to 31 that rest_zero requires to be zero.
          s.transform = static_cast<int64_t>(Read<uint32_t>(p, 8)) - static_cast<int64_t>(object);
          s.rest_zero = true;
          for (size_t w = 3; w < 8; ++w) s.rest_zero = s.rest_zero && Read<uint32_t>(p, 4 * w) == 0;
        }
        // An offset into the host's draw object means nothing if the call passed another object,
        // so it is replaced by -1.
        if (a.object != object) s.transform = -1;
        shapes->push_back(s);
      });
    };
    // Captures the request by reference, so the request must outlive the play; the one passed to
    // Play does.
    play.before_frame = [&rq](host::HostCore& h, int) {
      h.Get<host::Particles>().DrawShapeHooks(rq.hook_offset, rq.level_a, rq.level_b);
    };
  }
  if (rq.each_frame) {
    // The earlier callback is copied before the member is overwritten, so the new one can call it.
    // It is empty when no hooks are drawn, hence the test before the call.
    auto before = play.before_frame;
    play.before_frame = [&rq, before](host::HostCore& h, int frame) {
      if (before) before(h, frame);
      rq.each_frame(h, frame);
    };
  }
  return play;
}

// The set-up frame, then every host call counted from it, with the kind-6
// item of the package its first word names; *steps_of gets the absolute
// frames of each instance record's steps.
void ReadCalls(const host::HostCore& h, PlayRun* run, std::map<uint32_t, std::vector<int>>* steps_of) {
  // A first pass finds the package and the set-up frame, because calls made before the set-up need
  // both as well. The first ProgramSetBind fixes the frame; without one, loaded stays -1 and the
  // frames come out one above the absolute ones.
  uintptr_t package = 0;
  for (const host::Event& e : h.Events()) {
    if (e.kind != host::Event::HostCall) continue;
    const std::string_view name = e.Name();
    if (name == "ResourcePackagePrepare" && package == 0) package = e.Words().empty() ? 0 : e.Words()[0];
    if (name == "ProgramSetBind" && run->loaded < 0) run->loaded = e.frame;
  }
  uint32_t sounds_at = 0, sound_count = 0;
  if (package != 0) {
    // Word 6 of the package header is the offset of the kind-6 items from the package start, and
    // the 16-bit count for that kind lies at 0x40 + 12 = 0x4c.
    sounds_at = static_cast<uint32_t>(package) + Read<uint32_t>(reinterpret_cast<const void*>(package), 4 * 6);
    sound_count = Read<uint16_t>(reinterpret_cast<const void*>(package), 0x40 + 2 * 6);
  }
  for (const host::Event& e : h.Events()) {
    if (e.kind != host::Event::HostCall) continue;
    HostCall c;
    // Calls before the set-up get negative frames: with the set-up in frame 4, a call in frame 1
    // is kept as -3.
    c.frame = e.frame - run->loaded;
    c.name = std::string(e.Name());
    c.words = e.Words();
    c.args = e.Json();
    c.floats = FirstVectorArgument(e);
    const std::string_view sig = host::Info(e.id()).sig;
    // A signature of "?" gives no argument layout, so numbers and vectors stay empty for such a
    // call.
    if (sig != "?")
      for (int n = 0; n < static_cast<int>(sig.size()); ++n) {
        c.numbers.push_back(e.Float(n));
        c.vectors.push_back(e.Floats(n));
      }
    c.lock = e.lock;
    // Items are 16 bytes long, and only a word on an item's first byte counts. With items at
    // 0x1000 and a count of 4, 0x1020 is item 2, while 0x1024 and 0x1040 leave -1. Without a
    // package the range is empty and nothing matches.
    if ((c.name == "SoundPlay" || c.name == "SoundPlayAt" || c.name == "SoundUpdateAt" || c.name == "SoundBankLoad") &&
        !c.words.empty() && c.words[0] >= sounds_at && c.words[0] < sounds_at + 16 * sound_count &&
        (c.words[0] - sounds_at) % 16 == 0)
      c.item = static_cast<int>((c.words[0] - sounds_at) / 16);
    // Kept absolute, since ReadStrikes compares these frames with the instance's absolute start
    // frame.
    if (c.name == "PppInstanceStep" && !c.words.empty()) (*steps_of)[c.words[0]].push_back(e.frame);
    run->calls.push_back(std::move(c));
  }
}

// The particles the host handed to the instances' callbacks.
void ReadParticles(const host::HostCore& h, PlayRun* run) {
  for (const host::PppParticleInfo& p : h.Get<host::Particles>().HandedParticles()) {
    run->particles.push_back({.emitted = p.emitted_frame - run->loaded,
                              .calls = p.calls,
                              .done = p.done_frame >= 0 ? p.done_frame - run->loaded : -1,
                              .x = p.record->position[0],
                              .y = p.record->position[1],
                              .z = p.record->position[2]});
  }
}

// The instances as the host saw them and as the effect left their records.
void ReadStrikes(const host::HostCore& h, std::map<uint32_t, std::vector<int>>& steps_of, PlayRun* run) {
  // Numbers the distinct cue record addresses in order of first appearance: a new address gets the
  // map's size before insertion, a known one keeps its number.
  std::map<uint32_t, int> cue_records;
  for (const host::PppInstanceInfo& in : h.Get<host::Particles>().Instances()) {
    Strike s;
    s.program = in.program_index;
    s.set = in.set_item;
    s.release = in.release_frame >= 0 ? in.release_frame - run->loaded : -1;
    s.steps = in.steps;
    s.lifetime = in.lifetime;
    const uint32_t rec = in.record;
    // Steps are filed by record address, and instances may share one, so steps before this
    // instance's start are passed over. With steps at 10, 11 and 40 and a start at 40, the first
    // step is 40.
    for (int f : steps_of[rec])
      if (f >= in.start_frame) {
        s.first_step = f - run->loaded;
        break;
      }
    // The record is read after the play has ended, so these fields show the values last written to
    // it, not those at the start.
    const void* r = fxtest::Ptr<const void>(in.record);
    s.scale = Read3(r, __builtin_offsetof(PppInstance, scale));
    s.base = Read3(r, __builtin_offsetof(PppInstance, translation));
    // The facing is the second float of the angles.
    s.facing = Read<float>(r, __builtin_offsetof(PppInstance, angles) + 4);
    s.offset = Read3(r, __builtin_offsetof(PppInstance, offset));
    s.user = Read<int32_t>(r, __builtin_offsetof(PppInstance, userWord));
    s.trigger = Read<int32_t>(r, __builtin_offsetof(PppInstance, callbackFrame));
    s.timed = Read<uint32_t>(r, __builtin_offsetof(PppInstance, frameCallback)) != 0;
    s.per_frame = Read<uint32_t>(r, __builtin_offsetof(PppInstance, updateCallback)) != 0;
    s.step_param = Read<uint32_t>(r, __builtin_offsetof(PppInstance, stepParam));
    const uint32_t cues = Read<uint32_t>(r, __builtin_offsetof(PppInstance, soundCues));
    if (cues != 0) s.cue_record = cue_records.emplace(cues, static_cast<int>(cue_records.size())).first->second;
    run->strikes.push_back(s);
  }
}

}  // namespace

PlayRun Play(const Request& rq) {
  PlayRun run;
  std::vector<ShapeDrawSeen> shapes;  // filled while the play runs
  const fxtest::PlayRequest play = PlayRequestOf(rq, &shapes);
  // The plug-in stays loaded while its package is read below.
  const fxtest::Played played = fxtest::PlayPlugin(play);
  // Nothing can be read without a host, so only the status is set and the run keeps its defaults,
  // loaded at -1 among them.
  if (played.host == nullptr) {
    run.result.status = host::kCannotLoad;
    return run;
  }
  const host::HostCore& h = played.H();
  run.result = played.result;
  if (rq.keep_trace) run.trace = played.Tape();

  std::map<uint32_t, std::vector<int>> steps_of;  // record -> absolute frames of its steps
  ReadCalls(h, &run, &steps_of);
  // The set-up frame was not known while the shapes were recorded, so they are shifted here, after
  // ReadCalls has found it.
  for (ShapeDrawSeen& s : shapes) s.frame -= run.loaded;
  run.shapes = std::move(shapes);
  ReadParticles(h, &run);
  ReadStrikes(h, steps_of, &run);
  return run;
}

host::World BaseWorld(int targets) {
  host::World w;
  w.battle.caster = 0;
  w.battle.targets.clear();
  // All 40 characters get distinct places, whatever the target count; character 3 stands at (30,
  // -6, 23) with yaw 0.75.
  for (int c = 1; c <= 40; ++c) {
    w.characters.positions[c] = host::Place{10.0f * c, -2.0f * c, 20.0f + c};
    w.characters.yaws[c] = 0.25f * c;
  }
  w.characters.positions[0] = host::Place{-30.0f, 0.0f, -40.0f};
  w.characters.yaws[0] = 2.5f;
  for (int i = 1; i <= targets; ++i) w.battle.targets.push_back(i);
  return w;
}

Vec3 Position(const host::World& w, int character) {
  auto it = w.characters.positions.find(character);
  // A character without an entry is taken to stand at (10c, 0, 20), so character 5 is at (50, 0,
  // 20).
  if (it == w.characters.positions.end()) return Vec3{10.0f * character, 0.0f, 20.0f};
  return Vec3{it->second.x, it->second.y, it->second.z};
}

Vec3 Point(const host::World& w, int character, int point) {
  Vec3 p = Position(w, character);
  p.y += static_cast<float>(point);
  return p;
}

float HeightY(const host::World& w, int character) {
  auto it = w.characters.height_y.find(character);
  // Without an entry the height is 40 less than the position's y: -42 for a character at y = -2.
  return it != w.characters.height_y.end() ? it->second : Position(w, character).y - 40.0f;
}

// One turn is enough for inputs within three half turns either way; 3pi/2 becomes -pi/2, and
// exactly pi stays as it is.
float WrapAngle(float a) { return a > kPi ? a - kTwoPi : a < -kPi ? a + kTwoPi : a; }

float Facing(const host::World& w, int character) {
  auto it = w.characters.yaws.find(character);
  // A missing yaw counts as 0, which gives -pi/2. A yaw of 10 gives about 4.712 - 10 = -5.288,
  // wrapped to 0.995.
  return WrapAngle(kThreeHalfPi - (it != w.characters.yaws.end() ? it->second : 0.0f));
}

// atan2 lies in [-pi, pi], so the difference lies between pi/2 and 5pi/2 and a single turn always
// brings it into range. Direction (1, 0) gives -pi/2.
float DirectionFacing(float dx, float dz) { return WrapAngle(kThreeHalfPi - std::atan2(dz, dx)); }

void CheckForms(const PlayRun& run, const Forms& f, const std::string& label) {
  // Absolute frame 0 in the run's own counting: -4 when the set-up came in frame 4.
  const int start = -run.loaded;  // the start routine runs in frame 0
  int context = 0, bank = -1;
  for (const HostCall& c : run.calls) {
    if (c.frame != start) continue;
    if (c.name == "EffectGetCasterId") ++context;
    if (c.name == "SoundBankLoad") bank = c.item;
  }
  EXPECT_EQ(context, f.start == 'B' ? 0 : 1) << label;
  EXPECT_EQ(bank, f.start == 'C' ? 1 : f.start == 'O' ? 2 : -1) << label;
  const auto requests = run.Of("EffectLoadRequest");
  // Asserted rather than expected, because the next check indexes the first request; a failure
  // leaves the function here.
  ASSERT_EQ(requests.size(), 1u) << label;
  EXPECT_EQ(requests[0]->words[1], static_cast<uint32_t>(f.load_flag)) << label;
  // The set-up runs once, on the first frame the load state is reported.
  const auto states = run.Of("EffectLoadState");
  ASSERT_FALSE(states.empty()) << label;
  // The last query falls in the set-up frame, so the wait must have stopped asking once the set-up
  // ran.
  EXPECT_EQ(states.back()->frame, 0) << label;
  EXPECT_EQ(run.Of("ProgramSetBind").size(), 1u) << label;
  // The end routine: the sound group is asked after only in the sound end.
  const int end_frame = run.result.frames - run.loaded;
  int busy_at_end = 0;
  for (const HostCall* c : run.Of("SoundGroupBusy"))
    if (c->frame == end_frame) ++busy_at_end;
  EXPECT_EQ(busy_at_end, f.sound_end ? 1 : 0) << label;
  EXPECT_EQ(run.Of("SceneFlagsClear").size(), 1u) << label;
}

void ExpectVecNear(Vec3 got, Vec3 want, const std::string& what, float tolerance) {
  EXPECT_NEAR(got.x, want.x, tolerance) << what << " x";
  EXPECT_NEAR(got.y, want.y, tolerance) << what << " y";
  EXPECT_NEAR(got.z, want.z, tolerance) << what << " z";
}

void ExpectInstance(const Strike& s, int program, int first_step, float scale, Vec3 base, float facing,
                    const std::string& what) {
  EXPECT_EQ(s.program, program) << what;
  EXPECT_EQ(s.first_step, first_step) << what;
  ExpectVecNear(s.scale, Vec3{scale, scale, scale}, what + " scale");
  ExpectVecNear(s.base, base, what + " base");
  // The angles are compared as plain numbers: -pi and pi count as different, so the expected
  // facing must already be wrapped the same way.
  EXPECT_NEAR(s.facing, facing, 1e-5) << what << " facing";
}

// Takes the request by value, since it changes the trace and dll settings between the two plays.
// Both runs must have ended before the traces are compared, so a failed load or a run cut off at
// max_frames is reported as such.
void ExpectSameTraces(Request rq) {
  rq.keep_trace = true;
  rq.dll = false;
  const PlayRun so = Play(rq);
  rq.dll = true;
  const PlayRun dll = Play(rq);
  ASSERT_EQ(so.result.status, host::kEnded) << rq.plugin << ": " << so.result.message;
  ASSERT_EQ(dll.result.status, host::kEnded) << rq.plugin << ": " << dll.result.message;
  EXPECT_TRUE(fxtest::SameTrace(so.trace, dll.trace)) << rq.plugin;
}

}  // namespace onloaded
