// The effect's life as the host sees it: the load request and the load
// state, the end report, work areas and scratch blocks, handles, and the
// plug-in's debug print. Until another domain takes the decision over, the
// effect is over once the plug-in reports its end.
#pragma once

#include <string>
#include <vector>

#include "host/core/host_core.h"

namespace host {

class Lifecycle : public Domain {
 public:
  using Domain::Domain;
  std::string_view Name() const override { return "lifecycle"; }
  void Install() override;

  int load_request_frame = -1;
  int first_finished_frame = -1;
  int finished_reports = 0;
  int report_frames = 0;  // frames with at least one end report
  int last_report_frame = -1;
  int end_called_frame = -1;            // set by the driver when it calls the end routine
  std::vector<std::string> debug_texts;  // what the plug-in printed through the debug print

  bool Reported() const { return first_finished_frame >= 0; }

 private:
  void CheckHandle(std::string_view routine, int32_t handle);
  void InstallMemory();
};

}  // namespace host
