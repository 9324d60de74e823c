// Plays the timed-table and event-table effects in the test host, with the
// frame-driven effects' host models, and reads what they did.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "tests/common/play.h"

namespace timed {

struct PlaySetup {
  host::World world;
  std::function<void(host::HostCore&)> models;  // models of the test, after the host's own
  bool dll = false;
  int max_frames = 800;
  int extra_frames = 2;
  int end_at = -1;  // >= 0: the host ends the effect itself in this frame (its end routine follows)
};

// A play, with the host frame that ran table frame 0 (the first frame the
// draw routine worked).
struct Played : fxtest::Played {
  int loaded = -1;
};

// One play of an opened plug-in (its statics carry over between plays).
Played PlayOn(host::Plugin& plugin, PlaySetup setup);
Played Play(const std::string& name, PlaySetup setup = {});

using fxtest::WorldWithTargets;

// BattleHit calls per target (the second argument) and their frames.
std::map<int, std::vector<int>> HitFrames(const host::HostCore& h);
// Argument lists (as the trace writes them) of every call to a routine.
std::vector<std::string> ArgsOf(const host::HostCore& h, const char* routine);
// The product of every factor handed to ScreenApplyFactors (the host's
// screen factors as a multiple of where they started).
double ScreenFactorProduct(const host::HostCore& h);
// Frames in which a routine was called with the given first word.
std::vector<int> FramesWithWord(const host::HostCore& h, const char* routine, int word, uint32_t value);
// Motions started on actor objects made by ObjectCreate (third argument of
// ActorStartMotionInSet), in order.
std::vector<int> PropMotions(const host::HostCore& h);

// Sounds played (SoundPlay and SoundPlayAt) as (frame, kind-6 item index of
// the plug-in's package); the plug-in must still be loaded.
std::vector<std::pair<int, int>> SoundsPlayed(const Played& p);
// A motion frame counter that moves two frames per host frame (ActorGetMotionFrame
// from the last motion started on the actor).
void FastMotionFrames(host::HostCore& h);

// Clears the item slots the host filled in the plug-in's package (kinds 1,
// 4, 5, 8 and 9), as a host does before the plug-in plays again while it
// stays loaded; the plug-in must still be loaded.
void HandBackPackage(const Played& p);

// Expects a clean end: status, no finding, the work areas taken (one, or
// none for the members on static blocks) all freed.
void ExpectCleanEnd(const Played& p, int work_areas = 1);

}  // namespace timed
