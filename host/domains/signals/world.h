// The host's signals and requests to the effect.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "host/world_file.h"

namespace host {

struct SignalsWorld {
  // EffectSignalTest(k) answers, from each listed frame on, the value listed
  // (0 before the first entry and for unlisted signals); EffectOnHold the
  // same from on_hold. Nonzero hold also stops the task turns.
  std::map<int, std::map<int, int32_t>> schedule;
  std::map<int, int32_t> on_hold;
  // With no schedule, the host plays a host-signalled effect to its end by
  // itself: signal 0 (run) holds on every frame, and end_signal (-1: none)
  // from the frame after the effect, once it has begun its work, has been
  // quiet (no host call beyond the start-up wait, the draw head and the
  // signal tests) for quiet_frames frames, at the latest end_frames frames
  // after its first signal test; once raised it holds. Other signals answer
  // 0. An effect whose signals mean more than run and end has a default
  // schedule of its own: then every signal but end_signal follows
  // default_schedule, its frames counted from the effect's first signal test.
  bool use_default = true;
  int quiet_frames = 30;
  int end_frames = 1200;
  int end_signal = 1;
  std::map<int, std::map<int, int32_t>> default_schedule;
  // An effect whose first signal test asks for a signal above 1 reads
  // phases from eight signals (the highest held counting): without a
  // schedule or a default schedule it gets the host's phase sequence instead
  // of run and end: from the frame of that first test, signal k alone holds
  // for phases[k] frames, for k = 0 up; then no signal holds.
  std::vector<int> phases = {120, 760, 40, 250, 10, 210, 110, 400};
  // HostRequestPoll answers -1 for this many frames after HostRequestBegin,
  // then request_answer.
  int request_frames = 3;
  int32_t request_answer = 0;
  // HostRequestCreate answers these numbers in call order, the last one
  // again once they are used up (-1 when the list is empty). A number of 0
  // or more opens a request that HostRequestEnd closes; a negative one opens
  // none. HostQueryResult answers query_result.
  std::vector<int32_t> request_numbers;
  int32_t query_result = 0;
  // Overlay word 8, the end event of an effect that has one: the host calls
  // it once, at the start of a frame (before word 3). In frame
  // end_event_frame when that is 0 or more; with kEndEventAfterSignal,
  // end_event_delay frames after the frame of the effect's first
  // EffectSignal(1) (an effect that never signals gets no event); with
  // kEndEventNever, never.
  static constexpr int kEndEventAfterSignal = -1, kEndEventNever = -2;
  int end_event_frame = kEndEventAfterSignal;
  int end_event_delay = 90;
  // Every field by its name in a world file, with its range
  // (host/world_file.h): signals 0 to 255.
  template <class V>
  void Fields(V& v) {
    v("schedule", schedule, {.key = {0, 255}, .key2 = kFrames});
    v("on_hold", on_hold, {.key = kFrames});
    v("use_default", use_default);
    v("quiet_frames", quiet_frames, {.value = kFrames});
    v("end_frames", end_frames, {.value = kFrames});
    v("end_signal", end_signal, {.value = {-1, 255}});
    v("default_schedule", default_schedule, {.key = {0, 255}, .key2 = kFrames});
    v("phases", phases, {.value = kFrames, .items = 8});
    v("request_frames", request_frames, {.value = kFrames});
    v("request_answer", request_answer);
    v("request_numbers", request_numbers);
    v("query_result", query_result);
    v("end_event_frame", end_event_frame, {.value = {kEndEventNever, kFrames.hi}});
    v("end_event_delay", end_event_delay, {.value = kFrames});
  }
};

}  // namespace host
