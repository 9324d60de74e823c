/*
 * Plays a plug-in through the shared player, notes the load frame, and reads results back from the
 * host's recorded calls. Play finds the plug-in by name and PlayOn reuses one already open; both
 * pass through RequestOf and WithLoadFrame. For a second play on the same plug-in, HandBackPackage
 * has to run while the first play's host still exists, because it finds the package in that host's
 * calls.
 */
#include "tests/families/timed_table/play_fixture.h"

#include <cstring>

#include "host/host.h"

namespace timed {

namespace {
fxtest::PlayRequest RequestOf(const std::string& name, PlaySetup setup) {
  return {.plugin = name, .dll = setup.dll, .world = std::move(setup.world), .setup = std::move(setup.models),
          .max_frames = setup.max_frames, .extra_frames = setup.extra_frames, .host_ends_at = setup.end_at};
}

// The first CameraGetViewMatrix call marks the load frame. Without a host or such a call, `loaded`
// keeps its default.
Played WithLoadFrame(fxtest::Played played) {
  Played p;
  static_cast<fxtest::Played&>(p) = std::move(played);
  if (p.host == nullptr) return p;
  const auto heads = p.host->CallsTo("CameraGetViewMatrix");
  if (!heads.empty()) p.loaded = heads.front()->frame;
  return p;
}
}  // namespace

Played PlayOn(host::Plugin& plugin, PlaySetup setup) {
  return WithLoadFrame(fxtest::PlayLoaded(plugin, RequestOf("", std::move(setup))));
}

Played Play(const std::string& name, PlaySetup setup) {
  return WithLoadFrame(fxtest::PlayPlugin(RequestOf(name, std::move(setup))));
}

std::vector<std::pair<int, int>> SoundsPlayed(const Played& p) {
  std::vector<std::pair<int, int>> out;
  const auto prepared = p.host->CallsTo("ResourcePackagePrepare");
  if (prepared.empty() || p.plugin == nullptr) return out;
  const uint8_t* package = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(prepared[0]->Words()[0]));
  uint32_t sounds;
  std::memcpy(&sounds, package + 4 * 6, 4);
  // Walking all events keeps SoundPlay and SoundPlayAt in one call order. The index is the item's
  // distance from the start of the sounds in 16-byte steps: 32 bytes in gives 2.
  for (const host::Event& e : p.host->Events()) {
    if (e.kind != host::Event::HostCall) continue;
    const std::string_view name = e.Name();
    if (name != "SoundPlay" && name != "SoundPlayAt") continue;
    const uintptr_t item = e.Words()[0];
    out.push_back({e.frame, static_cast<int>((item - reinterpret_cast<uintptr_t>(package) - sounds) / 16)});
  }
  return out;
}

void HandBackPackage(const Played& p) {
  const auto prepared = p.host->CallsTo("ResourcePackagePrepare");
  if (prepared.empty()) return;
  uint8_t* package = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(prepared[0]->Words()[0]));
  // Each kind has a 32-bit offset at 4 * kind and a 16-bit count at 0x40 + 2 * kind. For kind 4
  // these sit at 16 and 0x48, and a count of 3 clears 12 bytes.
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
    // An actor with no recorded start reads 0. Otherwise the last matching start counts, so a
    // restart begins again from 0: started in frame 10 and asked in 14, it reads 2048.
    int start = host->frame();
    for (const host::Event* e : host->CallsTo("ActorStartMotionInSet"))
      if (e->Words()[0] == a.actor) start = e->frame;
    return (host->frame() - start) * 512;
  });
}

std::map<int, std::vector<int>> HitFrames(const host::HostCore& h) {
  std::map<int, std::vector<int>> out;
  // The cast to signed makes a word such as -5 a negative key.
  for (const host::Event* e : h.CallsTo("BattleHit")) out[static_cast<int32_t>(e->Words()[1])].push_back(e->frame);
  return out;
}

std::vector<std::string> ArgsOf(const host::HostCore& h, const char* routine) {
  std::vector<std::string> out;
  for (const host::Event* e : h.CallsTo(routine)) out.push_back(e->Json());
  return out;
}

double ScreenFactorProduct(const host::HostCore& h) {
  double product = 1.0;
  for (const host::Event* e : h.CallsTo("ScreenApplyFactors")) product *= e->Float(0);
  return product;
}

std::vector<int> FramesWithWord(const host::HostCore& h, const char* routine, int word, uint32_t value) {
  std::vector<int> out;
  for (const host::Event* e : h.CallsTo(routine))
    if (e->Words()[word] == value) out.push_back(e->frame);
  return out;
}

std::vector<int> PropMotions(const host::HostCore& h) {
  std::vector<int> out;
  // rfind from position 0 can match only at the start, so this is a prefix test.
  for (const host::Event* e : h.CallsTo("ActorStartMotionInSet"))
    if (h.Describe(e->Words()[0]).rfind("\"object:", 0) == 0) out.push_back(static_cast<int32_t>(e->Words()[2]));
  return out;
}

void ExpectCleanEnd(const Played& p, int work_areas) {
  EXPECT_EQ(p.result.status, host::kEnded) << p.result.message;
  for (const std::string& f : p.result.failures) ADD_FAILURE() << f;
  EXPECT_EQ(p.result.work_areas, work_areas);
  EXPECT_EQ(p.result.work_areas_freed, work_areas);
  EXPECT_EQ(p.result.instances_started, p.result.instances_released) << "every instance started is released";
}

}  // namespace timed
