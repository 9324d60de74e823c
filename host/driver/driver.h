// Plays one plug-in from start to end the way the host does, and checks what
// it left behind.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/core/host_core.h"
#include "host/loader/plugin.h"

namespace host {

struct PlayOptions {
  int max_frames = 6000;   // a run that has not ended by then fails (the longest effect plays about 4000)
  int extra_frames = 0;    // frames played after the end was reported, before the end routine
  // True once the test declares the effect over. Unset: the end is the
  // decision of the host's domain that takes it over, else the plug-in's
  // first end report.
  std::function<bool()> host_decides_end;
  // Called before each frame's overlay calls, to script the world per frame.
  std::function<void(int frame)> before_frame;
  // The calls the host keeps: every call where anything reads them back
  // once the play is over (a test, a tape to compare another run with); the
  // summary where only the end checks and the summary line do, a trace
  // being written or compared as it plays.
  CallRecord calls = CallRecord::kEvery;
  // The processor seconds each call into plug-in code from the host may
  // take before it is stopped (a status of kPluginFault); 0 takes
  // DefaultCallBoundSeconds().
  double call_bound_seconds = 0;
};

// fxplay's exit statuses: the one list that a play's status maps to
// (ExitStatus), that fxplay --help prints and that the README's list is
// held to (tests/fxplay).
enum ExitCode : int {
  kExitEnded = 0,
  kExitNotEnded = 1,
  kExitFailed = 2,
  kExitRefused = 3,
  kExitTracesDiffer = 4,
  kExitPluginFault = 5,
};
struct ExitCodeText {
  ExitCode code;
  const char* text;
};
inline constexpr ExitCodeText kExitCodes[] = {
    {kExitEnded, "the play ended with every end check passed"},
    {kExitNotEnded, "the play did not end within the frame cap"},
    {kExitFailed, "an end check failed, or the play stopped on damaged data"},
    {kExitRefused,
     "refused: the plug-in cannot be loaded, an option, the world file or the trace file is refused, or output "
     "cannot be written"},
    {kExitTracesDiffer, "(--same-trace) both plays ended, but their traces differ"},
    {kExitPluginFault,
     "plug-in code faulted, did not return within the call bound, broke the calling convention as it "
     "returned (the stack pointer, a callee-saved register or the floating-point control state changed, DF, "
     "AC or TF set, a segment register changed, the x87 register stack not empty) or as it called the host "
     "(its stack pointer outside its stack, the x87 register stack in use, AC or TF set, a segment register "
     "changed), nested its calls through the host more than 16 deep, or called the host more often in a "
     "frame than a frame may"},
};

// How a run ended. kStoppedOnDamage: the play stopped on damaged data (an
// address the plug-in handed the host that it may not go through).
// kPluginFault: plug-in code faulted, did not return within the bound, or
// broke the calling convention (host/core/guest_call.h).
enum PlayStatus { kEnded, kNotEnded, kEndCheckFailed, kStoppedOnDamage, kCannotLoad, kPluginFault };
// The exit status fxplay gives a run.
constexpr ExitCode ExitStatus(PlayStatus s) {
  switch (s) {
    case kEnded: return kExitEnded;
    case kNotEnded: return kExitNotEnded;
    case kEndCheckFailed:
    case kStoppedOnDamage: return kExitFailed;
    case kCannotLoad: return kExitRefused;
    case kPluginFault: return kExitPluginFault;
  }
  return kExitRefused;
}

struct PlayResult {
  PlayStatus status = kNotEnded;
  std::string message;        // one line
  int frames = 0;             // frames played (calc/draw pairs)
  int end_frame = -1;         // frame of the first end report (or of the host's decision)
  int finished_reports = 0;
  int sounds = 0, hits = 0;
  int instances_started = 0, instances_released = 0;
  int work_areas = 0, work_areas_freed = 0;
  std::vector<std::string> failures;  // end checks that failed
  int line_failure = -1;              // the failure the message shows (its index), -1: none
};

PlayResult Play(Plugin& plugin, HostCore& host, const PlayOptions& options = {});

// Loads a plug-in file afresh (see Plugin::Open) and plays it in a fresh
// host made with `world` as it is: the callers start it from the plug-in's
// own world (LoadPluginWorld) and apply theirs on top. `made` runs once the
// host is made, `played` once the play is over (both may be empty). A file
// that cannot be loaded or played is status kCannotLoad with the reason as
// the message.
PlayResult PlayFile(const std::string& path, bool as_dll, const World& world, const PlayOptions& options,
                    const std::function<void(HostCore&)>& made = {},
                    const std::function<void(HostCore&)>& played = {});

// A file's name without its folder and extension (spell_0307).
std::string PluginName(const std::string& path);

// One summary line of a run, as fxplay and build.sh print it.
std::string SummaryLine(const std::string& name, const PlayResult& r);
// The failures of a run that its summary line does not show, in order.
std::vector<std::string> FailuresNotInLine(const PlayResult& r);

}  // namespace host
