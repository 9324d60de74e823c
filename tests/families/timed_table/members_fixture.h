// What the playthroughs of the host-signalled timed-table members share:
// scripted signal worlds, the instances a play started, and the sprites it
// drew through the primitive cache.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fxlib/ppp_records.h"
#include "host/host.h"
#include "tests/families/timed_table/play_fixture.h"

namespace timed {

inline constexpr int kTargetCounts[] = {1, 3, 8, 32};

// Targets 1 to n; signal 0 from host frame 1 on, signal 1 (the end) from
// host frame `end` on.
host::World SignalWorld(int targets, int end);

// An instance a play started: its table frame (host frame minus the frame
// that ran table frame 0), program index, record (the plug-in's, still
// readable while the plug-in stays loaded) and release frame (-1: never).
struct Started {
  int frame;
  int program;
  const PppHostInstance* record;
  int released;
};
std::vector<Started> StartedInstances(const Played& p);

// One sprite drawn through the primitive cache: its table frame, key, the
// key's owner ("item:4.0") and the alpha byte of the draw record.
struct Drawn {
  int frame;
  uint64_t key;
  std::string owner;
  int alpha;
  bool built;
};
// Records every sprite build and update of a play into `into` (install
// through PlaySetup::models).
void RecordSprites(host::HostCore& h, std::shared_ptr<std::vector<Drawn>> into);
// The frames of `into` made relative to the frame that ran table frame 0.
std::vector<Drawn> RelativeTo(const std::vector<Drawn>& drawn, const Played& p);

// Calls to a routine in table frames (relative to table frame 0).
std::vector<int> TableFramesOf(const Played& p, const char* routine);

}  // namespace timed
