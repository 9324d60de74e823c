// Screen, background, light and scene state: the getters answer what the
// world's scene fields hold and the setters write them; the scene's pause
// schedule; the sound group's busy state, which falls per call.
#include <cstring>
#include <map>

#include "host/test_host.h"

namespace host {

// Installs closures that read and write the host's World in place, so a change to one of its
// fields shows in the next call that uses it. The closures keep pointers and references into the
// host, which must outlive them. Only the sound group's countdown lives outside World, in a map
// its closure shares.
void InstallSceneModels(TestHost& h) {
  TestHost* host = &h;
  World& w = h.world();

  auto get_words = [&h](const char* name, auto field) {
    h.SetModel(name, [field](Call& c) {
      // A null out pointer is skipped without a finding, unlike a null block passed to the setters
      // below.
      if (void* out = c.P(0)) std::memcpy(out, field(), 16);
      return Result::None();
    });
  };
  auto set_words = [&h, host](const char* name, auto field) {
    h.SetModel(name, [host, name, field](Call& c) {
      if (const void* in = c.P(0)) {
        std::memcpy(field(), in, 16);
      } else {
        host->Finding(std::string(name) + " with a null block");
      }
      return Result::None();
    });
  };
  auto ambient = [&w] { return static_cast<void*>(w.ambient_color); };
  auto factors = [&w] { return static_cast<void*>(w.color_factors); };
  auto render = [&w] { return static_cast<void*>(w.render_color); };
  auto background = [&w] { return static_cast<void*>(w.background); };
  get_words("AmbientColorGet", ambient);
  set_words("AmbientColorSet", ambient);
  get_words("ColorFactorsGet", factors);
  set_words("ColorFactorsSet", factors);
  get_words("RenderColorGet", render);
  set_words("RenderColorSet", render);
  // Both names work on w.background; SceneAmbientSet writes w.ambient_light instead.
  get_words("SceneAmbientGet", background);
  set_words("BackgroundSetFactors", background);

  h.SetModel("SceneAmbientSet", [&w](Call& c) {
    for (int i = 0; i < 3; ++i) w.ambient_light[i] = c.F(i);
    return Result::None();
  });
  h.SetModel("ScreenSetColorScale", [&w](Call& c) {
    for (int i = 0; i < 4; ++i) w.color_scale[i] = c.F(i);
    return Result::None();
  });
  h.SetModel("ScreenApplyFactors", [&w](Call& c) {
    for (int i = 0; i < 6; ++i) w.screen_factors[i] = c.F(i);
    return Result::None();
  });
  h.SetModel("ScreenGetLevel", [&w](Call&) { return Result::Float(w.screen_level); });
  h.SetModel("ScreenSetLevel", [&w](Call& c) {
    w.screen_level = c.F(0);
    return Result::None();
  });
  h.SetModel("SceneFlagsSet", [&w](Call& c) {
    w.scene_flags |= c.W(0);
    return Result::None();
  });
  h.SetModel("SceneFlagsClear", [&w](Call& c) {
    // Clears just the bits named: flags 0x5 with argument 0x4 leave 0x1.
    w.scene_flags &= ~c.W(0);
    return Result::None();
  });

  h.SetModel("SceneIsRunning", [host, &w](Call&) {
    const int f = host->frame();
    // Both ends are inclusive: a pause {10, 12} answers 0 in frames 10, 11 and 12, and 1 again in
    // frame 13 unless another range covers it.
    for (const auto& [first, last] : w.scene_paused)
      if (f >= first && f <= last) return Result::Int(0);
    return Result::Int(1);
  });

  auto sound_busy = std::make_shared<std::map<int, int>>();
  h.SetModel("SoundGroupBusy", [sound_busy, &w](Call& c) {
    // try_emplace reads the starting count on a group's first query only, so later changes to
    // sound_busy_calls don't reach that group. With 2 it answers 1, 1, then 0 from there on.
    auto it = sound_busy->try_emplace(c.I(0), w.sound_busy_calls).first;
    if (it->second <= 0) return Result::Int(0);
    --it->second;
    return Result::Int(1);
  });
}

}  // namespace host
