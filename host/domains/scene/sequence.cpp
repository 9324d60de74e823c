// The host sequence: its states from the start, and its misuse.
#include <string>

#include "host/domains/scene/scene.h"

namespace host {
namespace {

using R = Routine;
constexpr int32_t kSequenceRunning = 1;
constexpr int32_t kSequenceDone = 5;

}  // namespace

void Scene::InstallSequence() {
  HostCore& h = host();
  auto at = [&h] { return " (frame " + std::to_string(h.frame()) + ")"; };
  // A second start is reported but still takes effect: the frame count begins anew from the
  // current frame.
  Own<R::SequenceStart>([this, &h, at](const args::SequenceStart&) {
    if (sequence_start >= 0)
      h.Finding("SequenceStart while the sequence of frame " + std::to_string(sequence_start) + " runs" + at());
    sequence_start = h.frame();
  });
  Own<R::SequenceSetCharacter>([this, &h, at](const args::SequenceSetCharacter&) {
    if (sequence_start < 0) h.Finding("SequenceSetCharacter with no sequence begun" + at());
  });
  // With sequence_frames 30 and a start in frame 100, the answer is 1 up to frame 129 and 5 from
  // frame 130; with 0 it is 5 at once. Reaching 5 does not end the sequence: sequence_start stays
  // set until SequenceEnd.
  Own<R::SequenceState>([this, &h](const args::SequenceState&) {
    if (sequence_start < 0) return 0;
    const int n = h.world().scene.sequence_frames;
    return n >= 0 && h.frame() >= sequence_start + n ? kSequenceDone : kSequenceRunning;
  });
  Own<R::SequenceEnd>([this, &h, at](const args::SequenceEnd&) {
    if (sequence_start < 0) h.Finding("SequenceEnd with no sequence begun" + at());
    // Back to -1, so a later start is accepted and SequenceEndChecks stays quiet.
    sequence_start = -1;
  });
}

void Scene::SequenceEndChecks() {
  if (sequence_start >= 0)
    host().Finding("the sequence begun in frame " + std::to_string(sequence_start) + " was never ended");
}

}  // namespace host
