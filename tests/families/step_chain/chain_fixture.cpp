/*
 * Plays one plug-in to its end as the object is constructed, then answers questions from what the
 * host recorded. The queries filter either the host's event list or its task state and keep the
 * recorded order, so tests can compare whole vectors. Returned pointers refer into the host held
 * by the run, so they must not outlive it.
 */
#include "tests/families/step_chain/chain_fixture.h"

#include <cstdlib>
#include <cstring>

#include "host/host.h"

namespace chain_test {

ChainRun::ChainRun(const std::string& name, host::World world, std::function<void(host::HostCore&)> setup,
                   std::function<void(host::HostCore&, int)> before_frame)
    : played_(fxtest::PlayPlugin({.plugin = name, .world = world, .setup = std::move(setup),
                                  .before_frame = std::move(before_frame), .max_frames = 1500})) {
  // The play above was given a copy of the world, so it can still be moved here. Without this host
  // the accessors would dereference null after a play that returned none.
  if (played_.host == nullptr) played_.host = std::make_unique<host::HostCore>(std::move(world));
}

std::vector<int> ChainRun::Turns(int task) const {
  std::vector<int> out;
  for (const host::TaskStepCall& s : st().StepsOf(task)) out.push_back(s.frame);
  return out;
}

std::vector<const host::Event*> ChainRun::Calls(const char* routine, const std::string& args) const {
  std::vector<const host::Event*> out;
  // The extra character is the opening bracket. The match is on text, not whole arguments: "0,2"
  // compares four characters and also accepts "[0,20]", so end with a comma to close a number.
  for (const host::Event* e : played_.host->CallsTo(routine))
    if (args.empty() || e->Json().compare(0, args.size() + 1, "[" + args) == 0) out.push_back(e);
  return out;
}

std::vector<int> ChainRun::Frames(const char* routine, const std::string& args) const {
  std::vector<int> out;
  for (const host::Event* e : Calls(routine, args)) out.push_back(e->frame);
  return out;
}

std::map<int, int> ChainRun::Hits() const { return played_.host->Get<host::Battle>().hits_per_target; }

std::vector<std::pair<int, int>> ChainRun::Sounds(int form) const {
  std::vector<std::pair<int, int>> out;
  for (const host::TaskSound& s : st().sounds)
    if (s.form == form) out.emplace_back(s.frame, s.index);
  return out;
}

std::vector<const host::HostTaskInfo*> ChainRun::Children(int task) const {
  std::vector<const host::HostTaskInfo*> out;
  for (const auto& t : st().tasks)
    if (t->spawned_by == task) out.push_back(t.get());
  return out;
}

std::vector<const host::HostTaskInfo*> ChainRun::Shown(int kind, int arg) const {
  std::vector<const host::HostTaskInfo*> out;
  for (const auto& t : st().tasks)
    if (t->show_kind == kind && t->show_arg == arg) out.push_back(t.get());
  return out;
}

size_t ChainRun::IndexOf(const host::Event* e) const {
  const auto events = played_.host->Events();
  // Events are matched by address, so an equal event from another run is not found.
  for (size_t i = 0; i < events.size(); ++i)
    if (&events[i] == e) return i;
  ADD_FAILURE() << "the call is not among the recorded events";
  // The failure above does not stop the test, and this value is one past the last valid index.
  return events.size();
}

void ChainRun::ExpectCleanEnd() const {
  EXPECT_EQ(played_.result.status, host::kEnded) << played_.result.message;
  for (const std::string& f : played_.result.failures) ADD_FAILURE() << f;
  const host::Tasks& s = st();
  EXPECT_TRUE(s.created);
  EXPECT_EQ(s.LiveTasks(), 0);
  EXPECT_GE(s.finish_frame, 0) << "HostTaskContextFinish was called";
  EXPECT_EQ(played_.result.end_frame, s.over_frame) << "the host's task service decided the end";
  EXPECT_TRUE(s.handed_back);
  EXPECT_EQ(played_.host->CountCalls("EffectReportFinished"), 0);
  EXPECT_EQ(s.bound, 1) << "the package's one program set was bound";
}

// Gives an empty list when from is greater than to.
std::vector<int> Range(int from, int to) {
  std::vector<int> out;
  for (int f = from; f <= to; ++f) out.push_back(f);
  return out;
}

}  // namespace chain_test
