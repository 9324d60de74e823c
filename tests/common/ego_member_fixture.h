// Playthroughs of the Ego family plug-ins in the test host, and what the
// tests read back from the recorded calls. Frames are counted as the main
// program counts them: call 1 is the first frame in which the frame routine
// runs past the load gate (the first frame with camera matrices read).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "tests/common/play.h"

namespace egofam {

struct Playthrough : fxtest::Played {
  int load_frame = -1;  // host frame of the main program's first call
  uint32_t sound_items = 0;  // address of the package's first kind-6 item (16-byte entries)
  host::World snapshot;      // the world right after call PlaySetup::snapshot_call

  // The index of the sound item a SoundPlayAt call started, or -1.
  int SoundIndex(const host::Event& e) const {
    const uint32_t item = e.Words().at(0);
    if (sound_items == 0 || item < sound_items || (item - sound_items) % 16 != 0) return -1;
    return static_cast<int>((item - sound_items) / 16);
  }

  // The call number (1 = the main program's first call) of a host frame.
  int Call(int frame) const { return frame - load_frame + 1; }
  std::vector<const host::Event*> Calls(const char* routine) const { return host->CallsTo(routine); }
  // Call numbers of every call to a routine.
  std::vector<int> CallsOf(const char* routine) const {
    std::vector<int> out;
    for (const host::Event* e : host->CallsTo(routine)) out.push_back(Call(e->frame));
    return out;
  }
  int EndCall() const { return Call(result.end_frame); }
  // The instances started, in start order.
  const std::vector<host::PppInstanceInfo>& Instances() const { return host->Get<host::Particles>().Instances(); }
  std::vector<int> InstanceStarts() const {
    std::vector<int> out;
    for (const auto& i : Instances()) out.push_back(Call(i.start_frame));
    return out;
  }
  std::vector<int> InstancePrograms() const {
    std::vector<int> out;
    for (const auto& i : Instances()) out.push_back(i.program_index);
    return out;
  }
  // The world matrix an instance was first stepped with: the node's matrix
  // as it was copied into the host's world matrix before its first step.
  std::vector<float> FirstStepMatrix(size_t instance) const;
  // The world matrix of every step of an instance, in step order.
  std::vector<std::vector<float>> StepMatrices(size_t instance) const;
};

inline std::vector<std::vector<float>> Playthrough::StepMatrices(size_t instance) const {
  std::vector<std::vector<float>> out;
  const auto& starts = Calls("PppInstanceStart");
  if (instance >= starts.size()) return out;
  const uint32_t record = starts[instance]->Words().at(0);
  const auto& events = host->Events();
  const uint32_t world = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(host->data().world));

  size_t at = 0;
  for (; at < events.size(); ++at)
    if (&events[at] == starts[instance]) break;
  std::vector<float> last;
  for (size_t i = at + 1; i < events.size(); ++i) {
    const host::Event& e = events[i];
    if (e.kind != host::Event::HostCall) continue;
    if (e.Is(host::Routine::PppInstanceStart) && e.Words().at(0) == record) break;  // the record's next instance
    if (e.Is(host::Routine::MatCopy) && e.Words().at(0) == world) last = e.Floats(1);
    if (e.Is(host::Routine::PppInstanceStep) && e.Words().at(0) == record) out.push_back(last);
  }
  return out;
}

inline std::vector<float> Playthrough::FirstStepMatrix(size_t instance) const {
  std::vector<std::vector<float>> all = StepMatrices(instance);
  return all.empty() ? std::vector<float>{} : all.front();
}

struct PlaySetup {
  host::World world;
  std::function<void(host::HostCore&)> models;  // more models, after the standard ones
  std::function<void(int frame)> before_frame;
  int extra_frames = 2;
  int max_frames = 3000;
  int snapshot_call = -1;  // the call after which the world is kept in Playthrough::snapshot
};

// Plays an opened plug-in in a fresh host.
inline Playthrough PlayWith(host::Plugin& plugin, PlaySetup setup) {
  Playthrough run;
  fxtest::PlayRequest rq{.world = std::move(setup.world), .setup = std::move(setup.models),
                         .max_frames = setup.max_frames, .extra_frames = setup.extra_frames};
  // Before the first frame, while the plug-in's package is there to read:
  // where its kind-6 items lie.
  uint32_t* sound_items = &run.sound_items;
  host::World* snapshot = &run.snapshot;
  rq.before_frame = [sound_items, snapshot, snap = setup.snapshot_call, inner = setup.before_frame](host::HostCore& h,
                                                                                                    int frame) {
    auto loaded = h.CallsTo("CameraGetProjectionMatrix");
    if (snap > 0 && !loaded.empty() && frame == loaded[0]->frame + snap) *snapshot = h.world();
    if (frame == 1) {
      auto gets = h.CallsTo("ResourceGetItem");
      if (!gets.empty()) {
        const uint8_t* pkg = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(gets[0]->Words().at(0)));
        uint32_t off = 0;
        std::memcpy(&off, pkg + 4 * 6, 4);
        *sound_items = gets[0]->Words().at(0) + off;
      }
    }
    if (inner) inner(frame);
  };
  static_cast<fxtest::Played&>(run) = fxtest::PlayLoaded(plugin, rq);
  auto first = run.host->CallsTo("CameraGetProjectionMatrix");
  if (!first.empty()) run.load_frame = first[0]->frame;
  return run;
}

inline std::unique_ptr<host::Plugin> Open(const std::string& name, bool dll = false) {
  return fxtest::OpenPlugin(name, dll);
}

inline Playthrough Play(const std::string& name, PlaySetup setup, bool dll = false) {
  auto plugin = Open(name, dll);
  if (plugin == nullptr) return {};
  Playthrough run = PlayWith(*plugin, std::move(setup));
  run.plugin = std::move(plugin);
  return run;
}

// A scripted character list for CharacterListGet (the list form of the groups).
inline std::function<void(host::HostCore&)> ListedCharacters(std::vector<int> list) {
  return [list](host::HostCore& h) {
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    h.Override<host::Routine::CharacterListGet>([list, bytes](const host::args::CharacterListGet& a) {
      bytes->assign(list.begin(), list.end());
      bytes->push_back(255);
      if (a.count) a.count.Put32(0, static_cast<uint32_t>(list.size()));
      return bytes->data();
    });
  };
}

// Characters 1 to n.
inline std::vector<int> Characters(int n) {
  std::vector<int> v;
  for (int i = 1; i <= n; ++i) v.push_back(i);
  return v;
}

// Every end check passed and nothing was left behind.
inline void ExpectCleanEnd(const Playthrough& run) {
  ASSERT_NE(run.host, nullptr);
  const host::PlayResult& r = run.result;
  ASSERT_EQ(r.status, host::kEnded) << r.message;
  EXPECT_TRUE(r.failures.empty()) << (r.failures.empty() ? "" : r.failures.front());
  EXPECT_EQ(r.instances_started, r.instances_released);
  EXPECT_EQ(run.host->data().lock_flag, 0);
  // The end is reported on every frame from the first report to the end routine.
  EXPECT_EQ(r.finished_reports, 3);
  EXPECT_TRUE(run.host->Traps().empty());
}

// The scene's values are back where they were.
inline void ExpectSceneRestored(const Playthrough& run, const host::World& start) {
  const host::World& w = run.host->world();
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(w.scene.ambient_color[i], start.scene.ambient_color[i]) << i;
    EXPECT_EQ(w.scene.color_factors[i], 1.0f) << i;
    EXPECT_EQ(w.scene.background[i], start.scene.background[i]) << i;
  }
  EXPECT_EQ(w.camera.screen_level, start.camera.screen_level);
  EXPECT_EQ(w.scene.flags & 4u, 0u);
  EXPECT_EQ(w.scene.flags & 1u, 1u);
}

// The call numbers of the ColorFactorsSet calls that handed the host these
// colour factors.
inline std::vector<int> FactorCalls(const Playthrough& run, float r, float g, float b, float a) {
  std::vector<int> out;
  for (const host::Event* e : run.Calls("ColorFactorsSet")) {
    std::vector<float> f = e->Floats(0);
    if (f.size() == 4 && f[0] == r && f[1] == g && f[2] == b && f[3] == a) out.push_back(run.Call(e->frame));
  }
  return out;
}

}  // namespace egofam
