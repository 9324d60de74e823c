// In-process tests of the effect runtime: the runtime and the frame are linked
// into the test program and bound to a test host, so the tests call the
// runtime's routines directly and read what the host recorded.
#pragma once

#include <gtest/gtest.h>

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

class FxTest : public ::testing::Test {
 protected:
  void SetUp() override { Bind(host::World{}); }

  // A fresh host with the given world, bound as the plug-in's table, and the
  // runtime's state as a fresh load leaves it.
  void Bind(host::World world);
  host::HostCore& host() { return *host_; }

  // Installs the fake particle programs of FakePrograms and a ProgramSet in
  // the manager.
  void UseFakePrograms();

  // The calls to one routine, as their JSON argument texts.
  std::vector<std::string> Args(const char* routine) const;
  // Names of the host calls made since the last Mark(), in order.
  void Mark() { mark_ = host_->Events().size(); }
  std::vector<std::string> CallsSinceMark() const;

  std::unique_ptr<host::HostCore> host_;
  std::shared_ptr<FakePrograms> fake_;
  size_t mark_ = 0;
};

}  // namespace fxtest
