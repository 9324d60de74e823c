/*
 * Plays one plug-in effect against the test host and judges the run. Play initialises the plug-in,
 * takes its overlay table, calls the start routine and then runs calc, draw, the draw hooks and
 * the template object's pass each frame until the end is decided or the frame cap is reached. Only
 * a run that ended gets the end routine and the end checks. The host's recorded calls, allocations
 * and findings then fill the result, and the first failure gathered becomes its message.
 */
#include "host/driver.h"

#include <set>
#include <sstream>

#include "frame/overlay.h"
#include "host/models_ppp.h"
#include "host/models_template.h"
#include "host/task_service.h"

namespace host {
namespace {

int Count(const TestHost& h, std::initializer_list<const char*> names) {
  int n = 0;
  for (const char* name : names) n += h.CountCalls(name);
  return n;
}

// What the effect was still doing in its last frame: the routines it called
// there, so that a run that never ends names what it waited for.
std::string LastFrameCalls(const TestHost& h, int frame) {
  std::set<std::string> seen;
  std::string out;
  for (const Event& e : h.Events())
    if (e.kind == Event::HostCall && e.frame == frame) {
      const RoutineInfo& r = Routines()[e.routine];
      // The cut arguments are part of the text compared, so calls to one routine with different
      // arguments are listed apart, while those differing only past 40 characters merge if their
      // results match. The list keeps the order of first calls.
      std::string s = std::string(r.name) + e.args.substr(0, 40) + " -> " + e.ret;
      if (seen.insert(s).second) out += (out.empty() ? "" : ", ") + s;
    }
  return out.empty() ? "no host calls in the last frame" : out;
}

}  // namespace

PlayResult Play(Plugin& plugin, TestHost& host, const PlayOptions& options) {
  PlayResult r;
  host.SetImageRanges(plugin.ranges);
  // Taken before any plug-in code runs, so that a lock still held after the end routine shows as a
  // difference.
  const int32_t lock_before = host.data().lock_flag;

  host.SetFrame(0);
  plugin.init(host.Table());
  auto* table = static_cast<EffectOverlayTable*>(plugin.get_table(0));
  // Only flag 0 may yield a table. A refusal returns before the start routine, so there is nothing
  // to end or check.
  if (table == nullptr || plugin.get_table(1) != nullptr || plugin.get_table(-1) != nullptr) {
    r.status = kCannotLoad;
    r.message = "GetEffectOverlayTable does not answer 0 with its table and other flags with null";
    return r;
  }
  host.RecordOverlay(0);
  table->StartRoutine(host.world().effect_handle);

  bool ended = false;
  int frame = 0;
  while (frame < options.max_frames) {
    ++frame;
    host.SetFrame(frame);
    host.data().frame_counter = frame;
    if (options.before_frame) options.before_frame(frame);
    // Read from the table again each frame, so a routine the plug-in swaps or clears while playing
    // takes effect; a null word is skipped and not recorded.
    if (OverlayRoutine calc = table->CalcRoutine) {
      host.RecordOverlay(3);
      calc();
    }
    if (OverlayRoutine draw = table->DrawRoutine) {
      host.RecordOverlay(4);
      draw();
    }
    // The host then draws, calling every registered draw hook with the words
    // it was registered with (a hook may remove itself or others).
    for (const World::DrawHook& hook : std::vector<World::DrawHook>(host.world().draw_hooks)) {
      // The outer loop walks a copy, since a hook may change the host's list. Looking the handle
      // up in the live list skips hooks removed earlier in this pass, and hooks added during it
      // wait for the next frame.
      bool still = false;
      for (const World::DrawHook& h : host.world().draw_hooks) still = still || h.handle == hook.handle;
      if (still) reinterpret_cast<uint32_t (*)(uint32_t, uint32_t, uint32_t)>(hook.routine)(hook.args[0], hook.args[1], hook.args[2]);
    }
    // A data-only effect's host object runs its third pass.
    TemplateFrameEnd(host, table);
    auto& e = host.effect();
    if (r.end_frame < 0) {
      // The data-only effect never reports its end: its host object decides
      // it; so does the host's task service for a step-chain effect.
      bool over;
      // The first decider that applies wins: the caller's function, the template object, the task
      // service, then the plug-in's own report.
      if (options.host_decides_end)
        over = options.host_decides_end();
      else if (TemplateObjectCreated(host))
        over = TemplateEffectOver(host);
      else if (TaskServiceOf(host).created)
        over = StepChainOver(host);
      else
        over = e.first_finished_frame >= 0;
      if (over) r.end_frame = frame;
    }
    // With an end at frame 20 and 3 extra frames, play stops after frame 23. If the cap comes
    // first, the run counts as not ended and the end routine is not called.
    if (r.end_frame >= 0 && frame >= r.end_frame + options.extra_frames) {
      ended = true;
      break;
    }
  }
  r.frames = frame;
  r.finished_reports = host.effect().finished_reports;

  if (ended) {
    host.effect().end_called_frame = frame;
    if (OverlayRoutine end = table->EndRoutine) {
      host.RecordOverlay(1);
      end();
    }
    host.RunEndChecks();
    // Applies only where the plug-in itself reports the end: with 3 extra frames it must have
    // reported at least 4 times, once in the end frame and once in each extra one.
    if (!options.host_decides_end && !TemplateObjectCreated(host) && !TaskServiceOf(host).created &&
        options.extra_frames > 0 &&
        r.finished_reports < 1 + options.extra_frames)
      r.failures.push_back("the end report was not repeated on every frame until the end routine");
  }

  r.sounds = Count(host, {"SoundPlay", "SoundPlayAt", "SoundPlayItemEx", "HostTaskPlaySound", "HostTaskPlaySound2"});
  r.hits = Count(host, {"BattleHit", "TargetHit"});
  r.instances_started = host.CountCalls("PppInstanceStart");
  r.instances_released = host.CountCalls("PppInstanceRelease");
  // Work areas are counted for every run, but an unfreed one is a failure only after the end
  // routine has had its chance to free it.
  for (const auto& a : host.Allocations()) {
    if (a.kind != "work") continue;
    ++r.work_areas;
    if (a.freed) ++r.work_areas_freed;
    else if (ended) r.failures.push_back("work area " + std::to_string(a.number) + " taken at frame " +
                                         std::to_string(a.frame) + " was never freed");
  }
  if (ended && host.data().lock_flag != lock_before)
    r.failures.push_back("the lock int was left at " + std::to_string(host.data().lock_flag));
  if (ended) {
    for (const std::string& f : PppEndCheck(host)) r.failures.push_back(f);
    for (const std::string& f : TemplateEndCheck(host)) r.failures.push_back(f);
  }
  for (const std::string& f : host.Findings()) r.failures.push_back(f);

  // Reaching the cap outranks any failures, which stay in the list but do not become the message.
  if (!ended) {
    r.status = kNotEnded;
    r.message = "did not end within " + std::to_string(options.max_frames) + " frames; still waiting: " +
                LastFrameCalls(host, frame);
  } else if (!r.failures.empty()) {
    r.status = kEndCheckFailed;
    r.message = r.failures.front();
  } else {
    r.status = kEnded;
    r.message = "ok";
  }
  return r;
}

// The paired numbers are started/released and taken/freed, so "work areas 2/1" means one was left
// unfreed.
std::string SummaryLine(const std::string& name, const PlayResult& r) {
  std::ostringstream s;
  s << name << ": ";
  if (r.end_frame >= 0)
    s << "ended at frame " << r.end_frame;
  else
    s << "no end after " << r.frames << " frames";
  s << ", sounds " << r.sounds << ", hits " << r.hits << ", instances " << r.instances_started << "/"
    << r.instances_released << ", work areas " << r.work_areas << "/" << r.work_areas_freed << ": "
    << (r.status == kEnded ? "ok" : r.message);
  return s.str();
}

}  // namespace host
