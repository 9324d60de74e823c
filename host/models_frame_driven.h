// Host behaviour the frame-driven effects rely on (models_frame_driven.cpp):
// the host's signals with a default that plays a host-signalled effect to
// its end, extra resources and their parts, the screen values the dimming
// effects save and restore, texture pages and textured shapes, the curve
// tables, and the actor, battle and character queries of the prop effects.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <utility>

#include "host/test_host.h"

namespace host {

// Installs the models on a host (once per host; later calls do nothing).
void InstallFrameDrivenModels(TestHost& host);

struct FrameDrivenState {
  // Extra resources: parts loaded (ExtraResourceLoadPart) and not yet
  // released, parts released, whole resources loaded.
  std::set<std::pair<int, int>> parts_held, parts_released;
  std::set<int> resources_loaded;
  int page_resolves = 0, shapes_drawn = 0;
  // The default signals: the first frame the effect asked, the last frame
  // it did more than the frame's head.
  int first_signal_frame = -1, last_active_frame = -1;
  int end_signal_frame = -1;  // once raised, the end signal holds
  size_t events_scanned = 0;
};
// The state of a host the models are installed on, or null.
FrameDrivenState* FrameDrivenStateOf(TestHost& host);

}  // namespace host
