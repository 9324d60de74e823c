// Host behaviour the on-loaded-routine effects rely on (models_onloaded.cpp):
// actor heights, the effect's character list, the shape draw, and the host's
// drawing of shape-program instances that call back into the plug-in.
#pragma once

#include <cstdint>

#include "host/test_host.h"

namespace host {

void InstallOnLoadedModels(TestHost& host);

// The shape data the host hands to shape programs of every manager while it
// draws them (DrawShapeHooks), and the mode byte it holds at byte 0x16 of
// the entry at `entry_offset`: 0x10 + entry_offset / 0x10.
constexpr uint32_t kShapeDataSize = 0x400;
constexpr uint8_t ShapeEntryMode(uint32_t entry_offset) { return static_cast<uint8_t>(0x10 + entry_offset / 0x10); }

// The host's draw of the live particle-program instances whose step
// parameter is a hook record: for each, in start order, with the instance's
// manager current and the host's shape data as that manager's model word
// (put back afterwards), the routine at `hook_offset` of the record is
// called with the host's draw object, whose 16-bit level words at 0x116 and
// 0x136 hold `level_a` and `level_b`. Returns the number of hooks called.
int DrawShapeHooks(TestHost& host, uint32_t hook_offset, uint16_t level_a, uint16_t level_b);
// The draw object DrawShapeHooks hands to the hooks.
const void* ShapeDrawObject(TestHost& host);
const void* ShapeData(TestHost& host);

}  // namespace host
