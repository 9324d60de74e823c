// Playthroughs of the free-model stage members and the frames their
// timelines give. Frames are counted from the main program's first call
// (frame 0: the first frame past the load gate).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "tests/common/ego_member_fixture.h"

namespace stagetest {

using egofam::Playthrough;
using egofam::PlaySetup;

// Calls of a program that adds 1/30 s per call after a reset, until its
// seconds reach `seconds` (the sum kept in single precision, as the program
// keeps it).
inline int CallsUntil(float seconds) {
  volatile float s = 0.0f;
  int n = 0;
  while (s < seconds) {
    s = s + 0.033333335f;
    ++n;
  }
  return n;
}

struct StagePlay {
  Playthrough run;
  uint32_t sounds = 0;  // the second package's first kind-6 item

  int F(int frame) const { return frame - run.load_frame; }
  int F(const host::Event* e) const { return F(e->frame); }
  std::vector<const host::Event*> Calls(const char* routine) const { return run.Calls(routine); }
  std::vector<int> FramesOf(const char* routine) const {
    std::vector<int> out;
    for (const host::Event* e : Calls(routine)) out.push_back(F(e));
    return out;
  }
  // The calls of a routine whose first word is `word`.
  std::vector<const host::Event*> CallsWith(const char* routine, uint32_t word) const {
    std::vector<const host::Event*> out;
    for (const host::Event* e : Calls(routine))
      if (!e->Words().empty() && e->Words()[0] == word) out.push_back(e);
    return out;
  }
  std::vector<int> FramesWith(const char* routine, int32_t word) const {
    std::vector<int> out;
    for (const host::Event* e : CallsWith(routine, static_cast<uint32_t>(word))) out.push_back(F(e));
    return out;
  }
  // Sound starts: (frame, sound index) in order, positional or not.
  struct Sound {
    int frame;
    int index;
    bool positional;
    bool operator==(const Sound&) const = default;
    bool operator<(const Sound& o) const { return frame != o.frame ? frame < o.frame : index < o.index; }
    friend void PrintTo(const Sound& s, std::ostream* os) {
      *os << "sound " << s.index << " at " << s.frame << (s.positional ? " placed" : "");
    }
  };
  std::vector<Sound> Sounds() const {
    std::vector<Sound> out;
    for (const host::Event& e : run.host->Events()) {
      if (!e.Is(host::Routine::SoundPlay) && !e.Is(host::Routine::SoundPlayAt)) continue;
      out.push_back({F(e.frame), static_cast<int>((e.Words().at(0) - sounds) / 16), e.Is(host::Routine::SoundPlayAt)});
    }
    return out;
  }
  // In frame order; sounds of one frame by index (their nodes start in the
  // order the tree evaluates them).
  std::vector<Sound> SortedSounds() const {
    std::vector<Sound> out = Sounds();
    std::sort(out.begin(), out.end());
    return out;
  }
  // The frame of the end routine.
  int EndRoutine() const { return F(run.result.frames); }
  // The program indices of the instances started, with their frames.
  std::vector<std::pair<int, int>> Starts() const {
    std::vector<std::pair<int, int>> out;
    for (const auto& i : run.Instances()) out.push_back({F(i.start_frame), i.program_index});
    return out;
  }
  int StartsOf(int program) const {
    int n = 0;
    for (const auto& i : run.Instances()) n += i.program_index == program ? 1 : 0;
    return n;
  }
  // The address of an object the host made, by its trace name.
  uint32_t Named(const std::string& name) const {
    for (const host::Event& e : run.host->Events())
      for (uint32_t w : e.Words())
        if (run.host->PlainName(reinterpret_cast<const void*>(static_cast<uintptr_t>(w))) == name) return w;
    return 0;
  }
};

struct StageSetup {
  host::World world;
  std::function<void(host::HostCore&)> models;
  int max_frames = 3000;
};

inline StagePlay PlayStage(const std::string& name, StageSetup s, bool dll = false) {
  StagePlay out;
  PlaySetup setup;
  setup.world = std::move(s.world);
  setup.max_frames = s.max_frames;
  setup.models = s.models;
  // Where the second package's sounds lie, read while the plug-in is there.
  uint32_t* sounds = &out.sounds;
  setup.before_frame = [sounds](int frame) {
    if (frame != 1) return;
    auto prepares = host::CurrentHost()->CallsTo(host::Routine::ResourcePackagePrepare);
    if (prepares.size() < 2) return;
    const uint32_t pkg = prepares[1]->Words().at(0);
    uint32_t off = 0;
    std::memcpy(&off, reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(pkg)) + 4 * 6, 4);
    *sounds = pkg + off;
  };
  out.run = egofam::Play(name, std::move(setup), dll);
  return out;
}

}  // namespace stagetest
