// Frame code the Ego test plug-ins share: the end of a program, and their
// overlay table (the standard Ego start, load gate and frame routine).
#pragma once

#include "ego/ego.h"
#include "frame/overlay.h"

namespace egoprobe {

// A program's end: its task taken out of its list.
inline void EndProgram(EgoProgramTask* task) {
  EgoEvalContext u = {task, 0, 0, {0, 0}};
  EgoListUnlink(&u);
}

}  // namespace egoprobe

#define EGO_PROBE_OVERLAY_TABLE(start_form, info_block)                                                  \
  EFFECT_OVERLAY_TABLE(MakeOverlayTable(OverlayGroup::G3,                                                \
                                        {.start = &EgoStandardStart<start_form>, .calc = &EgoLoadGate<>, \
                                         .draw = &EgoFrameRoutine<>},                                    \
                                        &info_block))
