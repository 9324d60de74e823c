#include "host/driver/driver.h"

#include <cstddef>
#include <iterator>
#include <sstream>
#include <string_view>
#include <utility>
#include <variant>

#include "frame/overlay.h"
#include "host/core/guest_call.h"
#include "host/domains/lifecycle/lifecycle.h"

namespace host {
namespace {

using R = Routine;

// The overlay words the driver calls, as the trace numbers them.
constexpr int kStartWord = offsetof(EffectOverlayTable, StartRoutine) / 4;
constexpr int kEndWord = offsetof(EffectOverlayTable, EndRoutine) / 4;
constexpr int kCalcWord = offsetof(EffectOverlayTable, CalcRoutine) / 4;
constexpr int kDrawWord = offsetof(EffectOverlayTable, DrawRoutine) / 4;

static_assert([] {
  for (size_t i = 0; i < std::size(kExitCodes); ++i)
    if (kExitCodes[i].code != static_cast<int>(i)) return false;
  return true;
}(), "kExitCodes lists every exit status once, in order");

constexpr GuestSite kInitSite{"the export InitMagicPRX"};
constexpr GuestSite kTableSite{"the export GetEffectOverlayTable"};
constexpr GuestSite kStartSite{"the overlay table's start routine", "word", kStartWord};
constexpr GuestSite kEndSite{"the overlay table's end routine", "word", kEndWord};
constexpr GuestSite kCalcSite{"the overlay table's calc routine", "word", kCalcWord};
constexpr GuestSite kDrawSite{"the overlay table's draw routine", "word", kDrawWord};

int Count(const HostCore& h, std::initializer_list<Routine> routines) {
  int n = 0;
  for (Routine r : routines) n += h.CountCalls(r);
  return n;
}

// What the effect was still doing in its last frame, so that a run that
// never ends names what it waited for: how many host calls it made there and
// the first few by name, a run of calls to one routine as one ("DrawPrim x3").
std::string LastFrameCalls(const HostCore& h, int frame) {
  constexpr size_t kShown = 4;  // runs named
  std::vector<std::pair<std::string_view, int>> runs;
  int calls = 0, shown = 0;
  bool named = false;  // the call before was named
  for (const Event& e : h.FrameEvents()) {
    if (e.kind != Event::HostCall || e.frame != frame) continue;
    ++calls;
    if (named && runs.back().first == e.Name()) {
      ++runs.back().second;
    } else if ((named = runs.size() < kShown)) {
      runs.emplace_back(e.Name(), 1);
    }
    if (named) ++shown;
  }
  if (calls == 0) return "its last frame made no host call";
  std::string out = "its last frame made " + std::to_string(calls) + (calls == 1 ? " host call: " : " host calls: ");
  for (size_t i = 0; i < runs.size(); ++i) {
    out += (i == 0 ? "" : ", ") + std::string(runs[i].first);
    if (runs[i].second > 1) out += " x" + std::to_string(runs[i].second);
  }
  if (calls > shown) out += " and " + std::to_string(calls - shown) + " more";
  return out;
}

// Calls an overlay word's routine, its line written out first: a play that
// stops or hangs in it leaves a trace that holds every call up to it.
template <class... A>
void CallOverlay(HostCore& host, const GuestSite& site, int word, uintptr_t routine, A... args) {
  host.RecordOverlay(word);
  host.FlushTrace();
  CallPlugin(site, routine, args...);
}

// The routine an overlay word holds when the driver calls it: the plug-in
// may rewrite its table while it plays, so each call reads and checks it
// again, by the one rule of every routine word the host calls
// (GuestMemory::MayCall). One that breaks it is an address finding, and
// not called.
uintptr_t CheckedRoutine(HostCore& host, const EffectOverlayTable* table, int word, const char* name) {
  const auto routine = [name] { return std::string("the overlay table's ") + name + " routine"; };
  GuestMemory& guest = host.guest();
  const std::optional<uint32_t> held =
      guest.Word(reinterpret_cast<uintptr_t>(table) + 4 * static_cast<size_t>(word), [&] { return routine() + " word"; });
  if (!held || *held == 0) return 0;
  if (!guest.MayCall(*held)) [[unlikely]] {
    guest.Finding(routine() + " holds " + AddressText(*held) + ", which lies in no code");
    return 0;
  }
  return *held;
}

// Plays frames until the end is decided (and the extra frames are played);
// true when it was. A frame in which the plug-in handed the host an address
// outside its image and the host's memory is the last: what its damaged data
// would do next is not played.
bool PlayFrames(HostCore& host, const EffectOverlayTable* table, const PlayOptions& options, PlayResult& r) {
  const Lifecycle& life = host.Get<Lifecycle>();
  int frame = 0;
  bool ended = false;
  while (frame < options.max_frames && !host.HasAddressFindings() && !GuestStopped()) {
    ++frame;
    host.SetFrame(frame);
    // The calls of the last frame the cap lets it play name what a play that
    // does not end waited for.
    if (frame == options.max_frames) host.KeepFrameCalls();
    host.data().frame_counter = frame;
    if (options.before_frame) options.before_frame(frame);
    host.BeforeFrame(table);
    if (const uintptr_t calc = CheckedRoutine(host, table, kCalcWord, "calc"))
      CallOverlay(host, kCalcSite, kCalcWord, calc);
    if (const uintptr_t draw = CheckedRoutine(host, table, kDrawWord, "draw"))
      CallOverlay(host, kDrawSite, kDrawWord, draw);
    host.AfterFrame(table);
    host.FlushTrace();
    if (GuestStopped()) break;
    if (r.end_frame < 0) {
      // Where a domain of the host decides the end (the template object of a
      // data-only effect, the task service of a step chain), it does;
      // otherwise the plug-in's first end report is the end.
      bool over;
      if (options.host_decides_end)
        over = options.host_decides_end();
      else if (std::optional<bool> decided = host.HostDecidesEnd())
        over = *decided;
      else
        over = life.Reported();
      if (over) r.end_frame = frame;
    }
    if (r.end_frame >= 0 && frame >= r.end_frame + options.extra_frames) {
      ended = true;
      break;
    }
  }
  r.frames = frame;
  return ended;
}

// The overlay table must lie in the image, and the routines the driver
// calls through it in its code: a damaged image could answer any address.
// Answers the start routine, or why the table is refused.
std::variant<uintptr_t, std::string> CheckTable(const HostCore& host, const EffectOverlayTable* table) {
  const GuestMemory& guest = host.guest();
  const uintptr_t at = reinterpret_cast<uintptr_t>(table);
  const std::optional<GuestBytes> words = guest.Bytes(at, sizeof *table);
  if (!guest.InImage(at, sizeof *table) || !words) return "the overlay table does not lie in the plug-in's image";
  const std::pair<const char*, int> routines[] = {{"start", kStartWord}, {"end", kEndWord}, {"calc", kCalcWord},
                                                  {"draw", kDrawWord}};
  for (const auto& [name, word] : routines) {
    const uint32_t routine = words->U32(4 * static_cast<size_t>(word));
    if (routine != 0 && !guest.MayCall(routine))
      return std::string("the overlay table's ") + name + " routine does not lie in the plug-in's code";
  }
  if (words->U32(4 * kStartWord) == 0) return "the overlay table has no start routine";
  return uintptr_t{words->U32(4 * kStartWord)};
}

// A play whose plug-in code was stopped (guest_call.h) ends with the stop's
// line, whatever else was found.
PlayResult& Stopped(PlayResult& r) {
  // A bound that could not be armed refuses the play, as one that cannot
  // be armed before it starts does.
  r.status = CurrentGuestStop().kind == GuestStopKind::kNoBound ? kCannotLoad : kPluginFault;
  r.failures.insert(r.failures.begin(), GuestStopText(CurrentGuestStop()));
  r.line_failure = 0;
  r.message = "stopped at frame " + std::to_string(r.frames) + ": " + r.failures.front();
  return r;
}

// The line of a play whose end came, but not the end of the extra frames
// asked for, before the cap.
std::string ExtraPastCap(const PlayOptions& options, const PlayResult& r) {
  const int asked = options.extra_frames, past = r.end_frame + asked - options.max_frames;
  std::string s = "the ";
  if (past == 1 && asked > 1) s += "last of the ";
  else if (past < asked) s += "last " + std::to_string(past) + " of the ";
  s += std::to_string(asked) + (asked == 1 ? " extra frame" : " extra frames") + " asked for ";
  return s + (past == 1 ? "lies" : "lie") + " past the cap of " + std::to_string(options.max_frames);
}

// Play, the trace's text not yet written out; *started once the start
// routine is called (a play refused before that never started).
PlayResult PlayAndCheck(Plugin& plugin, HostCore& host, const PlayOptions& options, bool* started) {
  PlayResult r;
  host.KeepCalls(options.calls);
  host.SetImageRanges(plugin.ranges, plugin.sections);
  const int32_t lock_before = host.data().lock_flag;
  Lifecycle& life = host.Get<Lifecycle>();

  const uintptr_t image_begin = plugin.ranges.empty() ? 0 : plugin.ranges.front().first;
  const uintptr_t image_end = plugin.ranges.empty() ? 0 : plugin.ranges.back().second;
  const GuestPlay guard(options.call_bound_seconds > 0 ? options.call_bound_seconds : DefaultCallBoundSeconds(),
                        image_begin, image_end);
  if (!guard.Refusal().empty()) {
    r.status = kCannotLoad;
    r.message = guard.Refusal();
    return r;
  }

  host.SetFrame(0);
  std::optional<void*> t, one, minus;
  if (CallPlugin(kInitSite, plugin.init, host.Table())) {
    t = CallPlugin<void*>(kTableSite, plugin.get_table, 0);
    one = CallPlugin<void*>(kTableSite, plugin.get_table, 1);
    minus = CallPlugin<void*>(kTableSite, plugin.get_table, -1);
  }
  if (GuestStopped()) return Stopped(r);
  if (!t || !one || !minus) {
    // An export that lies in no code: its finding says so.
    r.status = kCannotLoad;
    r.message = host.HasAddressFindings() ? host.Findings()[host.FirstAddressFindingIndex()]
                                          : "the plug-in's exports could not be called";
    return r;
  }
  if (*t == nullptr || *one != nullptr || *minus != nullptr) {
    r.status = kCannotLoad;
    r.message = "GetEffectOverlayTable does not answer 0 with its table and other flags with null";
    return r;
  }
  auto* table = static_cast<EffectOverlayTable*>(*t);
  const std::variant<uintptr_t, std::string> start = CheckTable(host, table);
  if (const std::string* why = std::get_if<std::string>(&start)) {
    r.status = kCannotLoad;
    r.message = *why;
    return r;
  }
  *started = true;
  CallOverlay(host, kStartSite, kStartWord, std::get<uintptr_t>(start), host.world().effect.handle);

  const bool ended = !GuestStopped() && PlayFrames(host, table, options, r);
  r.finished_reports = life.finished_reports;
  if (ended) {
    life.end_called_frame = r.frames;
    if (const uintptr_t end = CheckedRoutine(host, table, kEndWord, "end")) CallOverlay(host, kEndSite, kEndWord, end);
    if (!GuestStopped()) host.RunEndChecks();
    // The end is reported once, or on every frame until the end routine;
    // a report repeated for a while and then dropped is neither.
    if (!options.host_decides_end && !host.HostDecidesEnd() && options.extra_frames > 0 &&
        life.report_frames > 1 && life.report_frames < 1 + options.extra_frames)
      r.failures.push_back("the end report was repeated after the first, but not on every frame until the end routine");
  }

  r.sounds =
      Count(host, {R::SoundPlay, R::SoundPlayAt, R::SoundPlayItemEx, R::HostTaskPlaySound, R::HostTaskPlaySound2});
  r.hits = Count(host, {R::BattleHit, R::TargetHit});
  r.instances_started = host.CountCalls(R::PppInstanceStart);
  r.instances_released = host.CountCalls(R::PppInstanceRelease);
  for (const auto& a : host.Allocations()) {
    if (a.kind != "work") continue;
    ++r.work_areas;
    if (a.freed) ++r.work_areas_freed;
    else if (ended) r.failures.push_back("work area " + std::to_string(a.number) + " taken at frame " +
                                         std::to_string(a.frame) + " was never freed");
  }
  if (ended && host.data().lock_flag != lock_before)
    r.failures.push_back("the lock int was left at " + std::to_string(host.data().lock_flag));
  if (ended)
    for (const std::string& f : host.Leftovers()) r.failures.push_back(f);
  const size_t findings_from = r.failures.size();
  for (const std::string& f : host.Findings()) r.failures.push_back(f);

  if (GuestStopped()) {
    return Stopped(r);
  } else if (!ended && host.HasAddressFindings()) {
    r.status = kStoppedOnDamage;
    r.line_failure = static_cast<int>(findings_from + host.FirstAddressFindingIndex());
    r.message = "stopped at frame " + std::to_string(r.frames) + ": " + r.failures[r.line_failure];
  } else if (!ended && r.end_frame >= 0) {
    r.status = kNotEnded;
    r.message = ExtraPastCap(options, r);
  } else if (!ended) {
    r.status = kNotEnded;
    r.message = "did not end within " + std::to_string(options.max_frames) +
                (options.max_frames == 1 ? " frame; " : " frames; ") + LastFrameCalls(host, r.frames);
  } else if (!r.failures.empty()) {
    r.status = kEndCheckFailed;
    r.line_failure = 0;
    r.message = r.failures.front();
  } else {
    r.status = kEnded;
    r.message = "ok";
  }
  return r;
}

}  // namespace

PlayResult Play(Plugin& plugin, HostCore& host, const PlayOptions& options) {
  bool started = false;
  const PlayResult r = PlayAndCheck(plugin, host, options, &started);
  // However the play stopped once started (at its end, at the cap, on a
  // refusal or a guard's stop), its trace holds every call up to there; a
  // play refused before it started writes none out.
  if (started) host.FlushTrace();
  return r;
}

std::string PluginName(const std::string& path) {
  std::string b = path.substr(path.find_last_of('/') + 1);
  const size_t dot = b.find_last_of('.');
  return dot == std::string::npos ? b : b.substr(0, dot);
}

PlayResult PlayFile(const std::string& path, bool as_dll, const World& world, const PlayOptions& options,
                    const std::function<void(HostCore&)>& made, const std::function<void(HostCore&)>& played) {
  std::string error;
  auto plugin = Plugin::Open(path, &error, as_dll);
  if (!plugin) {
    PlayResult r;
    r.status = kCannotLoad;
    r.message = error;
    return r;
  }
  HostCore h(world);
  if (made) made(h);
  PlayResult r = Play(*plugin, h, options);
  if (r.status == kCannotLoad) r.message = path + ": " + r.message;
  if (played) played(h);
  return r;
}

std::string SummaryLine(const std::string& name, const PlayResult& r) {
  std::ostringstream s;
  s << name << ": ";
  if (r.end_frame >= 0)
    s << "ended at frame " << r.end_frame;
  else
    s << "no end after " << r.frames << (r.frames == 1 ? " frame" : " frames");
  s << ", sounds " << r.sounds << ", hits " << r.hits << ", instances " << r.instances_started << "/"
    << r.instances_released << ", work areas " << r.work_areas << "/" << r.work_areas_freed << ": "
    << (r.status == kEnded ? "ok" : r.message);
  return s.str();
}

std::vector<std::string> FailuresNotInLine(const PlayResult& r) {
  std::vector<std::string> more;
  for (size_t i = 0; i < r.failures.size(); ++i)
    if (static_cast<int>(i) != r.line_failure) more.push_back(r.failures[i]);
  return more;
}

}  // namespace host
