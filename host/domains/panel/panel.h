// The host's panel service and the pads: the service's state words, its
// entries (the characters each names as bytes in host memory), the result
// the effect hands over (Draw2DText), and the pads' button words by frame.
//
// PanelGetEntry(handle, out length, i, out script index) answers entry i of
// the world's entries, script index 0 and length 0 past the last.
// PadButtonsA, B and C (pad, 0, frame) answer pad 0's word of host frame
// (now + frame), 0 for pad 1.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "host/core/host_core.h"

namespace host {

struct PanelText {
  int frame;
  std::array<uint8_t, 12> bytes;  // the result bytes as they stood at the call
  float value, size;
};

class Panel : public Domain {
 public:
  using Domain::Domain;
  std::string_view Name() const override { return "panel service and pads"; }
  void Install() override;

  std::vector<PanelText> texts;  // Draw2DText calls

 private:
  void InstallService();
  void InstallPads();
};

}  // namespace host
