// The frame test plug-in, loaded in either build, with its table.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "frame/overlay.h"
#include "host/host.h"
#include "tests/common/play.h"

namespace fxtest {

// Probe queries answered by its word 9.
enum ProbeQuery { kPacketId = 0, kLock = 1, kServiceA = 2, kServiceB = 3, kFwdStartHook = 4,
                  kFwdLeanStartHook = 5, kInfoBlock = 6, kPackage = 7, kSineTable = 8, kFrameStep = 9, kPrograms = 10, kProgramsVtMimeSetup = 11,
                  kHostBlock0 = 100 };

struct ProbeTable {
  OverlayStart start;
  OverlayRoutine end, slot2, calc, draw, slot5, slot6;
  const void* info_block;
  OverlayRoutine call_everything;
  int (*query)(int);
  OverlayRoutine direct_forwarder;
  OverlayRoutine bind;
  OverlayRoutine rest[4];
};

inline std::unique_ptr<host::Plugin> OpenProbe(bool dll) { return OpenPlugin("frame_probe", dll); }

inline ProbeTable* TableOf(host::Plugin& p) { return static_cast<ProbeTable*>(p.get_table(0)); }

// The probe loaded in the build the parameter names (false: shared object,
// true: DLL), bound to a fresh host.
class BoundProbeTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    plugin_ = OpenProbe(GetParam());
    ASSERT_NE(plugin_, nullptr);
    plugin_->init(host_.Table());
    table_ = TableOf(*plugin_);
  }
  // A pointer the probe answered as a query.
  template <class T>
  T* Answer(int query) {
    return reinterpret_cast<T*>(static_cast<uintptr_t>(static_cast<uint32_t>(table_->query(query))));
  }
  std::unique_ptr<host::Plugin> plugin_;
  host::HostCore host_;
  ProbeTable* table_ = nullptr;
};

}  // namespace fxtest
