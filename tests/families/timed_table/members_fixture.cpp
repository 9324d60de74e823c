/*
 * Turns what a play's host recorded into table frames by subtracting `loaded`, and builds the
 * two-signal worlds such plays run in. RecordSprites is installed before the play, so its entries
 * hold host frames until RelativeTo converts a copy of them afterwards.
 */
#include "tests/families/timed_table/members_fixture.h"

namespace timed {

host::World SignalWorld(int targets, int end) {
  host::World w = WorldWithTargets(targets);
  w.signals.schedule[0] = {{1, 1}};
  w.signals.schedule[1] = {{end, 1}};
  return w;
}

std::vector<Started> StartedInstances(const Played& p) {
  std::vector<Started> out;
  for (const host::PppInstanceInfo& in : p.H().Get<host::Particles>().Instances())
    out.push_back(
        {in.start_frame - p.loaded, in.program_index, fxtest::Ptr<const PppHostInstance>(in.record), in.release_frame});
  return out;
}

void RecordSprites(host::HostCore& h, std::shared_ptr<std::vector<Drawn>> into) {
  host::HostCore* host = &h;
  // Both observers hold a copy of this lambda, and its shared_ptr keeps the vector alive for as
  // long as they exist.
  auto drawn = [host, into](uint64_t key, uint32_t params, bool built) {
    const auto& keys = host->Get<host::PrimCache>().keys;
    auto k = keys.find(key);
    const auto* record = fxtest::Ptr<const uint8_t>(params);
    // A key the cache does not list gets the owner "?", and a null record gets alpha -1, a value
    // no byte can have.
    into->push_back({host->frame(), key, k != keys.end() ? k->second.owner : "?", record ? record[7] : -1, built});
  };
  h.Observe<host::Routine::PrimCacheBuildSprite>(
      [drawn](const host::args::PrimCacheBuildSprite& a) { drawn(a.key, a.params, true); });
  h.Observe<host::Routine::PrimCacheUpdateSprite>(
      [drawn](const host::args::PrimCacheUpdateSprite& a) { drawn(a.key, a.params, false); });
}

std::vector<Drawn> RelativeTo(const std::vector<Drawn>& drawn, const Played& p) {
  std::vector<Drawn> out = drawn;
  for (Drawn& d : out) d.frame -= p.loaded;
  return out;
}

std::vector<int> TableFramesOf(const Played& p, const char* routine) {
  std::vector<int> out;
  for (int f : p.H().FramesOf(routine)) out.push_back(f - p.loaded);
  return out;
}

}  // namespace timed
