// In-process tests of the effect runtime: the runtime and the frame are linked
// into the test program and bound to a test host, so the tests call the
// runtime's routines directly and read what the host recorded.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "frame/frame.h"
#include "fxlib/battle_context.h"
#include "fxlib/effect.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/ppp_update.h"
#include "fxlib/script.h"
#include "fxlib/sprite_records.h"
#include "fxlib/task_pool.h"
#include "fxlib/tracked_list.h"
#include "host/host.h"

namespace fxtest {

// The test program's own package (4 sounds, 1 program set) and the routine
// its description names as the OnLoadedRoutine.
extern void* const kPackage;
extern int on_loaded_calls;

// Particle programs as the unit tests see them: program k of the list runs
// lifetimes[k] steps (PppInstanceStep answers 1 on the last), 0 = never
// ends. Recorded per instance record.
struct FakePrograms {
  std::vector<int> lifetimes = {3, 5, 0};
  std::vector<uint32_t> programs;     // addresses handed out by HandleResolve
  std::map<uintptr_t, int> steps;     // instance -> steps made
  std::map<uintptr_t, int> program;   // instance -> program index
  std::set<uintptr_t> released;
};

// Sprite animation resources the test host resolves: handle k (1 to 4) is
// resource k. Each has `frames` entries of the given durations; the last
// entry loops when `loop` is set. Every image's blend code is 0x40 + k.
struct FakeSprite {
  std::vector<int16_t> durations;
  bool loop = false;
};
constexpr int kSpriteHandles = 4;

// One sprite drawn through the capturing cache.
struct DrawnSprite {
  int frame = 0;
  uint64_t key = 0;
  bool built = false;      // built (else updated and drawn)
  int32_t bits = 0;        // the build's bits
  int32_t frameIndex = 0;
  std::array<uint8_t, 4> color{};
  Mat4 matrix{};
  bool depth = false;
  Mat4 depthMatrix{};
  int32_t lock = 0;        // the lock int during the call
};

class FxTest : public ::testing::Test {
 protected:
  void SetUp() override { Bind(host::World{}); }
  void TearDown() override { host_.reset(); }

  // A fresh host with the given world, bound as the plug-in's table, and the
  // runtime's state as a fresh load leaves it.
  void Bind(host::World world);
  host::HostCore& host() { return *host_; }

  // Installs the fake particle programs of FakePrograms and a ProgramSet in
  // the manager.
  void UseFakePrograms();

  // Installs sprite resources behind handles 1 to 4 (HandleResolve).
  void UseSprites(const std::vector<FakeSprite>& sprites);
  uint8_t* SpriteResource(int handle) { return resources_[handle].data(); }
  // Replaces the primitive cache with one that records every sprite draw
  // (presence by key; build, update and draw under the lock are checked).
  void CaptureSprites();
  // The view matrix the camera answers: the identity, so that a sprite's
  // row 3 is its world position.
  void IdentityCamera();

  // The calls to one routine, as the trace writes their arguments.
  std::vector<std::string> Args(const char* routine) const;
  // Names of the host calls made since the last Mark(), in order.
  void Mark() { mark_ = host_->Events().size(); }
  std::vector<std::string> CallsSinceMark() const;
  int CallsSinceMark(const char* routine) const;

  std::unique_ptr<host::HostCore> host_;
  std::shared_ptr<FakePrograms> fake_;
  std::vector<DrawnSprite> drawn_;
  std::set<uint64_t> present_;
  std::map<uint64_t, int> releases_;
  std::vector<std::vector<uint8_t>> resources_;
  size_t mark_ = 0;
};

// Runs the effect's phase 0 once as the draw routine would.
void RunPhase0();

}  // namespace fxtest
