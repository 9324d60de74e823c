/*
 * Plays one plug-in in a test host while a ChainRun is being constructed, then answers questions
 * about that play. The constructor opens the shared object, builds the host from a world, applies
 * the optional setup and runs the play under a frame cap. The query methods filter either the
 * host's recorded events or the task records behind st(), often down to frame numbers that a test
 * can compare with Range.
 */
#include "tests/step_chain/chain_fixture.h"

#include <cstdlib>
#include <cstring>

#include "host/host.h"

namespace chain_test {

host::World Targets(int n) {
  host::World w;
  w.battle.targets.clear();
  for (int t = 1; t <= n; ++t) w.battle.targets.push_back(t);
  return w;
}

// The host is made even when the plug-in cannot be opened, so host_ is set either way, but then
// neither setup nor the play runs. setup comes before Play so that what it changes holds from the
// first frame.
ChainRun::ChainRun(const std::string& name, host::World world, std::function<void(host::HostCore&)> setup,
                   std::function<void(host::HostCore&, int)> before_frame) {
  std::string error;
  plugin_ = host::Plugin::Open(std::string(FX_SO_DIR) + "/" + name + ".so", &error);
  EXPECT_NE(plugin_, nullptr) << error;
  host_ = std::make_unique<host::HostCore>(std::move(world));
  if (plugin_ == nullptr) return;
  if (setup) setup(*host_);
  host::PlayOptions options;
  options.max_frames = 1500;
  host::HostCore* h = host_.get();
  if (before_frame) options.before_frame = [h, before_frame](int f) { before_frame(*h, f); };
  result_ = host::Play(*plugin_, *host_, options);
}

std::vector<int> ChainRun::Turns(int task) const {
  std::vector<int> out;
  for (const host::TaskStepCall& s : st().StepsOf(task)) out.push_back(s.frame);
  return out;
}

// args is matched as leading text of the JSON argument array, so "1" selects [1,5] and also
// [12,5], while "1," selects only the first. An empty args keeps every call.
std::vector<const host::Event*> ChainRun::Calls(const char* routine, const std::string& args) const {
  std::vector<const host::Event*> out;
  for (const host::Event* e : host_->CallsTo(routine))
    if (args.empty() || e->Json().compare(0, args.size() + 1, "[" + args) == 0) out.push_back(e);
  return out;
}

std::vector<int> ChainRun::Frames(const char* routine, const std::string& args) const {
  std::vector<int> out;
  for (const host::Event* e : Calls(routine, args)) out.push_back(e->frame);
  return out;
}

std::map<int, int> ChainRun::Hits() const { return host_->Get<host::Battle>().hits_per_target; }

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

// e must point into this run's own event list, as the pointers from Calls do. The index orders
// events that share a frame.
size_t ChainRun::IndexOf(const host::Event* e) const { return static_cast<size_t>(e - host_->Events().data()); }

std::vector<float> ChainRun::Floats(const host::Event& e, int n) {
  // Element n of the top-level JSON array.
  const std::string& s = e.Json();
  int depth = 0, element = 0;
  size_t begin = std::string::npos;
  // In [7,[1,2],3] with n = 1, the comma after 7 raises element to 1, the inner bracket sets
  // begin, and its closing bracket yields 1 and 2. Commas inside the inner array are not counted,
  // because depth is 2 there.
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '[') {
      if (++depth == 2 && element == n) begin = i + 1;
    } else if (c == ']') {
      if (depth-- == 2 && begin != std::string::npos) {
        std::vector<float> out;
        const char* p = s.c_str() + begin;
        const char* end = s.c_str() + i;
        while (p < end) {
          char* next = nullptr;
          out.push_back(std::strtof(p, &next));
          p = next;
          while (p < end && (*p == ',' || *p == ' ')) ++p;
        }
        return out;
      }
    } else if (c == ',' && depth == 1) {
      ++element;
    }
  }
  return {};
}

void ChainRun::ExpectCleanEnd() const {
  EXPECT_EQ(result_.status, host::kEnded) << result_.message;
  for (const std::string& f : result_.failures) ADD_FAILURE() << f;
  const host::Tasks& s = st();
  EXPECT_TRUE(s.created);
  EXPECT_EQ(s.LiveTasks(), 0);
  EXPECT_GE(s.finish_frame, 0) << "HostTaskContextFinish was called";
  EXPECT_EQ(result_.end_frame, s.over_frame) << "the host's task service decided the end";
  EXPECT_TRUE(s.handed_back);
  EXPECT_EQ(host_->CountCalls("EffectReportFinished"), 0);
  EXPECT_EQ(s.bound, 1) << "the package's one program set was bound";
}

// Both ends are included: Range(3, 5) is 3, 4, 5, and a from above to gives an empty list.
std::vector<int> Range(int from, int to) {
  std::vector<int> out;
  for (int f = from; f <= to; ++f) out.push_back(f);
  return out;
}

}  // namespace chain_test
