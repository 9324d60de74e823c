/*
 * Answers the effect's signal, hold and request calls from the world's schedules and lists. With
 * no signal schedule and the default in use, signal tests go to DefaultSignal, whose first call
 * starts its clock and chooses between phases and run-and-end; later calls judge from the host's
 * call counts whether the effect has gone quiet. EffectSignal records frames that BeforeFrame
 * reads to time the end event. The request routines keep the counters that EndChecks compares.
 */
#include "host/domains/signals/signals.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>

#include "frame/overlay.h"

namespace host {
namespace {

using R = Routine;

// The calls that do not count as the effect doing something: its start-up
// wait, its draw head (the camera matrices), the signal tests and the end report.
constexpr Routine kQuiet[] = {R::SceneIsRunning, R::ResourceGroupBusy, R::EffectLoadRequest, R::EffectLoadState,
                              R::CameraGetProjectionMatrix, R::CameraGetViewMatrix, R::EffectSignalTest,
                              R::EffectOnHold, R::EffectReportFinished};

constexpr std::array<bool, kRoutineCount> QuietTable() {
  std::array<bool, kRoutineCount> quiet{};
  for (Routine r : kQuiet) quiet[static_cast<size_t>(r)] = true;
  return quiet;
}
constexpr std::array<bool, kRoutineCount> kIsQuiet = QuietTable();

int32_t Scheduled(const std::map<int, int32_t>& schedule, int frame) {
  // upper_bound finds the first entry after the frame, so the one before it is in force. With
  // entries 10: 1 and 20: 0, frame 9 answers 0, frames 10 to 19 answer 1, and frame 20 on answers
  // 0.
  auto it = schedule.upper_bound(frame);
  return it == schedule.begin() ? 0 : std::prev(it)->second;
}

// The signal the phase sequence holds `frames` frames after its start, or
// -1 once it is over.
int PhaseSignalAt(const SignalsWorld& w, int frames) {
  // Each pass takes a finished phase off the count: with phases of 120 and 760, 130 frames leave
  // 10 within phase 1, so signal 1 holds.
  for (size_t k = 0; k < w.phases.size(); ++k) {
    if (frames < w.phases[k]) return static_cast<int>(k);
    frames -= w.phases[k];
  }
  return -1;
}

}  // namespace

int32_t SignalAt(const World& world, int signal, int frame) {
  auto it = world.signals.schedule.find(signal);
  return it == world.signals.schedule.end() ? 0 : Scheduled(it->second, frame);
}

int32_t OnHoldAt(const World& world, int frame) { return Scheduled(world.signals.on_hold, frame); }

int32_t Signals::DefaultSignal(int32_t signal) {
  HostCore& h = host();
  const SignalsWorld& w = h.world().signals;
  const int f = h.frame();
  const bool own = !w.default_schedule.empty();
  if (first_signal_frame < 0) {
    first_signal_frame = last_active_frame = f;
    // Decided once, by the first signal asked for; a default schedule rules the phases out.
    phases = !own && signal > 1;
  }
  if (phases) return signal == PhaseSignalAt(w, f - first_signal_frame) ? 1 : 0;
  // The last frame with a call outside the head, looked for again only once
  // more such calls were made.
  uint64_t outside = h.CountAllCalls();
  for (Routine q : kQuiet) outside -= static_cast<uint64_t>(h.CountCalls(q));
  if (outside != outside_calls_seen_) {
    outside_calls_seen_ = outside;
    int last = -1;
    for (Routine r : h.CalledRoutines())
      if (!kIsQuiet[static_cast<size_t>(r)]) last = std::max(last, h.LastCallFrame(r));
    // last_active_frame began at the frame of the first test, so work in that frame or before it
    // does not set active_seen.
    if (last > last_active_frame) {
      last_active_frame = last;
      active_seen = true;
    }
  }
  if (signal != w.end_signal) {
    if (!own) return signal == 0 ? 1 : 0;
    auto it = w.default_schedule.find(signal);
    return it == w.default_schedule.end() ? 0 : Scheduled(it->second, f - first_signal_frame);
  }
  const bool quiet = active_seen && f - last_active_frame > w.quiet_frames;
  const bool late = f - first_signal_frame >= w.end_frames;
  // The end signal latches here, when the effect asks for it. With quiet_frames 30 and the last
  // work in frame 100, frame 130 is not yet quiet and frame 131 is.
  if (end_signal_frame < 0 && (quiet || late)) end_signal_frame = f;
  return end_signal_frame >= 0 ? 1 : 0;
}

void Signals::BeforeFrame(const void* table) {
  HostCore& h = host();
  const SignalsWorld& w = h.world().signals;
  if (end_event_frame >= 0 || w.end_event_frame == SignalsWorld::kEndEventNever) return;
  bool due;
  if (w.end_event_frame >= 0) {
    due = h.frame() == w.end_event_frame;
  } else {
    auto it = effect_signals.find(1);
    due = it != effect_signals.end() && h.frame() >= it->second + w.end_event_delay;
  }
  if (!due) return;
  // Set before the table is looked at, so a table without this routine is not tried again next
  // frame.
  end_event_frame = h.frame();
  constexpr int kWord = offsetof(EffectOverlayTable, ExtraRoutines) / 4;
  constexpr const char* kEvent = "the overlay table's end-event routine";
  if (const uint32_t event = h.guest().TableRoutine(
          reinterpret_cast<uintptr_t>(table), kWord, true, [] { return std::string(kEvent) + " word"; }, kEvent)) {
    h.RecordOverlay(kWord);
    CallPlugin({kEvent, "word", kWord}, uintptr_t{event});
  }
}

void Signals::Install() {
  HostCore& h = host();
  Own<R::EffectSignalTest>([this, &h](const args::EffectSignalTest& a) {
    const World& w = h.world();
    if (!w.signals.schedule.empty() || !w.signals.use_default) return SignalAt(w, a.signal, h.frame());
    return DefaultSignal(a.signal);
  });
  Own<R::EffectOnHold>([&h](const args::EffectOnHold&) { return OnHoldAt(h.world(), h.frame()); });
  // emplace keeps the frame of the first call with a value, so repeating signal 1 does not push
  // the end event back.
  Own<R::EffectSignal>([this, &h](const args::EffectSignal& a) { effect_signals.emplace(a.signal, h.frame()); });
  Own<R::HostRequestBegin>([this, &h](const args::HostRequestBegin& a) { requests_[a.character] = h.frame(); });
  Own<R::HostRequestCreate>([this, &h](const args::HostRequestCreate&) {
    const std::vector<int32_t>& numbers = h.world().signals.request_numbers;
    int32_t v = -1;
    // The index stops at the last number: a list of 5, 7 answers 5, 7, 7.
    if (!numbers.empty()) v = numbers[std::min<size_t>(static_cast<size_t>(requests_asked), numbers.size() - 1)];
    requests_asked += 1;
    if (v >= 0) requests_created += 1;
    return v;
  });
  Own<R::HostRequestEnd>([this](const args::HostRequestEnd&) {
    // Surplus ends are not counted, so they cannot make up for a request opened later.
    if (requests_ended < requests_created) requests_ended += 1;
  });
  Own<R::HostQueryResult>([&h](const args::HostQueryResult&) { return h.world().signals.query_result; });
  Own<R::HostRequestPoll>([this, &h](const args::HostRequestPoll& a) {
    auto it = requests_.find(a.character);
    if (it == requests_.end()) return -1;
    // With request_frames 3, a request begun in frame 10 is answered from frame 13 on.
    if (h.frame() < it->second + h.world().signals.request_frames) return -1;
    return h.world().signals.request_answer;
  });
}

void Signals::EndChecks() {
  const int open = requests_created - requests_ended;
  if (open > 0)
    host().Finding(std::to_string(open) + " host request(s) of HostRequestCreate never ended by HostRequestEnd");
}

}  // namespace host
