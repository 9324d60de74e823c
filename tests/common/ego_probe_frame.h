// Frame code the Ego test plug-ins share: their start form, the end of a
// program, and their overlay table (the standard Ego start, load gate and
// frame routine).
#pragma once

#include "ego/ego.h"
#include "frame/overlay.h"

namespace egoprobe {

// The start form of a probe whose main task runs from the standard start,
// clearing `clear_words` words of its program after the step.
constexpr EgoStartForm StartForm(void* package, PppEntry* table, EgoTask* main_task, EgoTaskProgram main_program,
                                 uint8_t* work_buffer, int32_t work_size, int32_t clear_words) {
  EgoStartForm f{};
  f.package = package;
  f.table = table;
  f.mainTask = main_task;
  f.mainProgram = main_program;
  f.workBuffer = work_buffer;
  f.workSize = work_size;
  f.clearProgramWords = clear_words;
  return f;
}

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
