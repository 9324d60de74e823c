/*
 * Opens a plug-in as a shared object or a DLL, plays it in a new host, and reduces the recording
 * to values that tests compare. Play joins OpenPlugin and PlayOn and returns a Played, which keeps
 * the host, the plug-in, the result and the trace text together. The remaining helpers read the
 * host's recorded calls by routine name and argument word, except for the few that prepare a
 * world, override a routine or edit the package in memory.
 */
#include "tests/timed_table/play_fixture.h"

#include <cstring>
#include <sstream>

#include "host/host.h"

namespace timed {

std::string PluginPath(const std::string& name, bool dll) {
  if (!dll) return std::string(FX_PLUGIN_SO_DIR) + "/" + name + ".so";
  // rfind with position 0 tests for a prefix, so only names that begin with spell_ come from the
  // deliverable folder. Shared objects share one folder and need no such choice.
  const bool deliverable = name.rfind("spell_", 0) == 0;
  return std::string(deliverable ? FX_DELIVERABLE_DLL_DIR : FX_TEST_DLL_DIR) + "/" + name + ".dll";
}

std::unique_ptr<host::Plugin> OpenPlugin(const std::string& name, bool dll) {
  std::string error;
  auto plugin = host::Plugin::Open(PluginPath(name, dll), &error);
  EXPECT_NE(plugin, nullptr) << error;
  return plugin;
}

Played PlayOn(host::Plugin& plugin, PlaySetup setup) {
  Played p;
  p.host = std::make_unique<host::HostCore>(std::move(setup.world));
  // The models are installed before the play so that their overrides answer from the plug-in's
  // first call.
  if (setup.models) setup.models(*p.host);
  host::PlayOptions options;
  options.max_frames = setup.max_frames;
  options.extra_frames = setup.extra_frames;
  p.result = host::Play(plugin, *p.host, options);
  // loaded takes the frame of the first view matrix call and keeps its initial value when there
  // was none.
  const auto heads = p.host->CallsTo("CameraGetViewMatrix");
  if (!heads.empty()) p.loaded = heads.front()->frame;
  std::ostringstream trace;
  p.host->WriteTrace(trace);
  p.trace = trace.str();
  return p;
}

Played Play(const std::string& name, PlaySetup setup) {
  auto plugin = OpenPlugin(name, setup.dll);
  if (plugin == nullptr) return {};
  Played p = PlayOn(*plugin, std::move(setup));
  // The plug-in moves into the result so that it outlives this function, since SoundsPlayed and
  // HandBackPackage read the package through its address after the play. A Played from PlayOn has
  // no plug-in, and SoundsPlayed returns an empty list for it.
  p.plugin = std::move(plugin);
  return p;
}

std::vector<std::pair<int, int>> SoundsPlayed(const Played& p) {
  std::vector<std::pair<int, int>> out;
  const auto prepared = p.host->CallsTo("ResourcePackagePrepare");
  if (prepared.empty() || p.plugin == nullptr) return out;
  const uint8_t* package = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(prepared[0]->words[0]));
  uint32_t sounds;
  // Word 6 of the package header is the byte offset of the sound items, which are 16 bytes each.
  // With an offset of 0x200, an item at package + 0x220 has index 2.
  std::memcpy(&sounds, package + 4 * 6, 4);
  for (const host::Event& e : p.host->Events()) {
    if (e.kind != host::Event::HostCall) continue;
    const std::string_view name = e.Name();
    if (name != "SoundPlay" && name != "SoundPlayAt") continue;
    const uintptr_t item = e.words[0];
    out.push_back({e.frame, static_cast<int>((item - reinterpret_cast<uintptr_t>(package) - sounds) / 16)});
  }
  return out;
}

void HandBackPackage(const Played& p) {
  const auto prepared = p.host->CallsTo("ResourcePackagePrepare");
  if (prepared.empty()) return;
  uint8_t* package = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(prepared[0]->words[0]));
  // For each kind, the header holds a 32-bit offset at 4 * kind and a 16-bit count at 0x40 + 2 *
  // kind; for kind 4 these are bytes 16 and 0x48. Clearing 4 * count bytes at the offset zeroes
  // that kind's table of 32-bit entries.
  for (int kind : {1, 4, 5, 8, 9}) {
    uint32_t offset;
    uint16_t count;
    std::memcpy(&offset, package + 4 * kind, 4);
    std::memcpy(&count, package + 0x40 + 2 * kind, 2);
    std::memset(package + offset, 0, 4u * count);
  }
}

void FastMotionFrames(host::HostCore& h) {
  host::HostCore* host = &h;
  h.Override<host::Routine::ActorGetMotionFrame>([host](const host::args::ActorGetMotionFrame& a) {
    // The loop keeps the last start recorded for this actor, so a new motion counts from zero
    // again. Three frames after a start the answer is 1536; an actor with no recorded start gets
    // 0.
    int start = host->frame();
    for (const host::Event* e : host->CallsTo("ActorStartMotionInSet"))
      if (e->words[0] == host::Addr(a.actor)) start = e->frame;
    return (host->frame() - start) * 512;
  });
}

host::World WorldWithTargets(int n) {
  host::World w;
  w.battle.targets.clear();
  for (int t = 1; t <= n; ++t) w.battle.targets.push_back(t);
  return w;
}

std::vector<int> FramesOf(const host::HostCore& h, const char* routine) {
  std::vector<int> out;
  for (const host::Event* e : h.CallsTo(routine)) out.push_back(e->frame);
  return out;
}

std::map<int, std::vector<int>> HitFrames(const host::HostCore& h) {
  std::map<int, std::vector<int>> out;
  for (const host::Event* e : h.CallsTo("BattleHit")) out[static_cast<int32_t>(e->words[1])].push_back(e->frame);
  return out;
}

std::vector<std::string> ArgsOf(const host::HostCore& h, const char* routine) {
  std::vector<std::string> out;
  for (const host::Event* e : h.CallsTo(routine)) out.push_back(e->Json());
  return out;
}

float FloatArg(const host::Event& e, int n) {
  float f;
  // The word holds the float's bit pattern, so its bytes are copied; a cast would convert the
  // integer's value instead.
  std::memcpy(&f, &e.words[n], 4);
  return f;
}

double ScreenFactorProduct(const host::HostCore& h) {
  // With no calls the product stays 1.0; factors of 0.5 and 0.5 give 0.25.
  double product = 1.0;
  for (const host::Event* e : h.CallsTo("ScreenApplyFactors")) product *= FloatArg(*e, 0);
  return product;
}

std::vector<int> FramesWithWord(const host::HostCore& h, const char* routine, int word, uint32_t value) {
  std::vector<int> out;
  for (const host::Event* e : h.CallsTo(routine))
    if (e->words[word] == value) out.push_back(e->frame);
  return out;
}

// An actor counts as a prop when the host's description of its address starts with a quote
// followed by object:, and argument word 2 is then returned as a signed number.
std::vector<int> PropMotions(const host::HostCore& h) {
  std::vector<int> out;
  for (const host::Event* e : h.CallsTo("ActorStartMotionInSet"))
    if (h.Describe(e->words[0]).rfind("\"object:", 0) == 0) out.push_back(static_cast<int32_t>(e->words[2]));
  return out;
}

void ExpectCleanEnd(const Played& p) {
  EXPECT_EQ(p.result.status, host::kEnded) << p.result.message;
  for (const std::string& f : p.result.failures) ADD_FAILURE() << f;
  EXPECT_EQ(p.result.work_areas, 1);
  EXPECT_EQ(p.result.work_areas_freed, 1);
  EXPECT_EQ(p.result.instances_started, p.result.instances_released) << "every instance started is released";
}

}  // namespace timed
