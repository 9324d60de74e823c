// The task service's part of the world: when the host gives the tasks their
// turns, and how long the waits last.
#pragma once

#include <map>

#include "host/world_file.h"

namespace host {

struct TasksWorld {
  int turn_word = 3;                 // overlay word (3 or 4) whose forwarded call gives the tasks their turns
  int chain_start_frames = 1;        // HostWaitChainStart is over this many frames after it was installed
  int opening_frames = 20;           // length of the opening EffectOpeningStart starts
  int action_frames = 30;            // length of an action CharacterRequestAction starts
  std::map<int, int> action_frames_by_id;  // the same per action id
  int move_frames = -1;              // length of a CharacterMoveTo move; -1: the frame count it names
  int show_frames = 30;              // length of a HostTaskShow visual
  std::map<int, int> show_frames_by_display;  // the same per display index
  int show2_frames = 20;             // length of a HostTaskShow2 or HostTaskShow3 visual
  int screen_fade_frames = 16;       // length of the fade ScreenFadeBack starts
  int chain_end_frames = 1;          // HostWaitChainEnd is over this many frames after HostTaskContextFinish
  int after_chain_end_frames = 1;    // HostWaitAfterChainEnd is over this many frames after that
  int wait_limit = 1200;             // a wait still not over after this many frames is a finding and ends
  // Every field by its name in a world file, with its range
  // (host/world_file.h).
  template <class V>
  void Fields(V& v) {
    v("turn_word", turn_word, {.value = {3, 4}});
    v("chain_start_frames", chain_start_frames, {.value = kFrames});
    v("opening_frames", opening_frames, {.value = kFrames});
    v("action_frames", action_frames, {.value = kFrames});
    v("action_frames_by_id", action_frames_by_id, {.value = kFrames});
    v("move_frames", move_frames, {.value = kFramesOrNone});
    v("show_frames", show_frames, {.value = kFrames});
    v("show_frames_by_display", show_frames_by_display, {.value = kFrames});
    v("show2_frames", show2_frames, {.value = kFrames});
    v("screen_fade_frames", screen_fade_frames, {.value = kFrames});
    v("chain_end_frames", chain_end_frames, {.value = kFrames});
    v("after_chain_end_frames", after_chain_end_frames, {.value = kFrames});
    v("wait_limit", wait_limit, {.value = {1, kFrames.hi}});
  }
};

}  // namespace host
