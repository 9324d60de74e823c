// The scene's host sequence: its states from the start, and its misuse.
#include "model_fixture.h"

namespace {

using hm::Call;
using namespace hostdef;

// With sequence_frames at 3 and the start in frame 10, the state is 1 in frames 10 to 12 and 5
// from frame 13 (10 + 3). It stays 5, as frame 20 shows, until SequenceEnd puts it back to 0.
TEST(Sequence, StateIsOneWhileRunningAndFiveOnceItsFramesHavePassed) {
  host::World w;
  w.scene.sequence_frames = 3;
  host::HostCore h(w);
  h.SetFrame(10);
  EXPECT_EQ(Call<int32_t>(SequenceState), 0);
  Call(SequenceStart);
  Call(SequenceSetCharacter, 4);
  const std::pair<int, int32_t> states[] = {{10, 1}, {12, 1}, {13, 5}, {20, 5}};
  for (auto [frame, state] : states) {
    h.SetFrame(frame);
    EXPECT_EQ(Call<int32_t>(SequenceState), state) << frame;
  }
  Call(SequenceEnd);
  EXPECT_EQ(Call<int32_t>(SequenceState), 0);
  h.RunEndChecks();
  EXPECT_TRUE(h.Findings().empty()) << hm::AllFindings(h);
}

TEST(Sequence, MisuseIsAFinding) {
  struct Case {
    const char* name;
    void (*run)();
    const char* finding;
  };
  const Case cases[] = {
      {"character first", [] { Call(SequenceSetCharacter, 1); }, "SequenceSetCharacter with no sequence"},
      {"end first", [] { Call(SequenceEnd); }, "SequenceEnd with no sequence"},
      {"two starts", [] { Call(SequenceStart), Call(SequenceStart), Call(SequenceEnd); }, "SequenceStart while"},
      {"never ended", [] { Call(SequenceStart); }, "never ended"},
  };
  for (const Case& c : cases) {
    // The host is made before the case runs, because Call reaches the routines of the live host.
    // It goes out of scope with the iteration, so the next case starts with no sequence.
    host::HostCore h;
    c.run();
    h.RunEndChecks();
    EXPECT_TRUE(hm::HasFinding(h, c.finding)) << c.name << ": " << hm::AllFindings(h);
  }
  host::World never;
  // A negative length means the sequence does not run out: the state is still 1 at frame 10000.
  never.scene.sequence_frames = -1;
  host::HostCore h(never);
  Call(SequenceStart);
  h.SetFrame(10000);
  EXPECT_EQ(Call<int32_t>(SequenceState), 1);
}

}  // namespace
