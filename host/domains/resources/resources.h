// Resources and loads: resource packages (their item slots filled with host
// records once prepared, kind-8 slots with the particle programs' sets), the
// loads and registrations that keep a group busy for a number of frames, the
// staged loads, flushes and installs of cue items, and the extra resources
// and their parts, which load at once and must be released by the end.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "host/core/host_core.h"

namespace host {

struct ResourceLoad {
  int frame;
  uint32_t package;
  int32_t first, last, group;
};
struct ItemInstall {
  int frame;
  int32_t table, slot;
  uint32_t item;
};

class Resources : public Domain {
 public:
  using Domain::Domain;
  std::string_view Name() const override { return "resources and loads"; }
  void Install() override;
  void EndChecks() override;

  std::map<int, int> group_busy_until;  // group -> first frame at which it is idle
  std::vector<ResourceLoad> loads;      // ResourceLoadRange calls
  std::vector<int> flushes;             // frames of ResourceGroupFlush
  std::vector<ItemInstall> installs;    // ResourceItemInstall calls
  // Extra resources: parts loaded and not yet released, parts released,
  // whole resources loaded and given back.
  std::set<std::pair<int, int>> parts_held, parts_released;
  std::set<int> resources_loaded, resources_released;

 private:
  void InstallPackages();
  void InstallLoads();
  void InstallExtras();
  void Prepare(const GuestBytes& header);
  uint8_t* MakeShardMesh(int entries, bool flat);
  void MarkBusy(int32_t group);

  // The packages prepared, by address: true for one whose header the check
  // refused.
  std::map<uint32_t, bool> prepared_;
  uint8_t* ItemRecord();
  std::vector<FreshPages> items_;  // blocks of the host records behind the item slots past the region
  size_t region_used_ = 0;                         // bytes of the items' region this host has handed out
  size_t block_used_ = 0;                          // bytes of the last block handed out
};

}  // namespace host
