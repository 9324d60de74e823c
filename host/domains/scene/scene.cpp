/*
 * Answers the scene routines from the world's scene fields and writes the setters' values into
 * those same fields, so a later getter sees what the effect last set. Install registers the
 * handlers. During play, options_enabled_ and lights_given_ remember what the effect touched.
 * EndChecks then compares them with the world as the play left it and reports options, lights, a
 * sequence or registered records that were not given back.
 */
#include "host/domains/scene/scene.h"

#include <cstring>

namespace host {
namespace {

using R = Routine;

// A getter copies its 16-byte block out; a setter copies one in.
template <class V>
void GetBlock(const V& out, const void* field) {
  // A null destination is passed over silently, while SetBlock reports a null source.
  if (out) BytesOf(out).CopyIn(0, field, 16);
}
template <class V>
void SetBlock(HostCore& h, const char* routine, void* field, const V& in) {
  // Without a block the field keeps its old value, and the finding carries the routine's name.
  if (in)
    BytesOf(in).CopyOut(0, field, 16);
  else
    h.Finding(std::string(routine) + " with a null block");
}

}  // namespace

void Scene::Install() {
  InstallBlocks();
  InstallState();
  InstallLightSetters();
  InstallSequence();
}

void Scene::InstallBlocks() {
  HostCore& h = host();
  // The handlers keep a reference to the world's fields, not a copy: they see each change at once,
  // and the world must outlive them.
  SceneWorld& w = h.world().scene;
  Own<R::AmbientColorGet>([&w](const args::AmbientColorGet& a) { GetBlock(a.out, w.ambient_color); });
  Own<R::AmbientColorSet>(
      [&h, &w](const args::AmbientColorSet& a) { SetBlock(h, "AmbientColorSet", w.ambient_color, a.in); });
  Own<R::ColorFactorsGet>([&w](const args::ColorFactorsGet& a) { GetBlock(a.out, w.color_factors); });
  Own<R::ColorFactorsSet>(
      [&h, &w](const args::ColorFactorsSet& a) { SetBlock(h, "ColorFactorsSet", w.color_factors, a.in); });
  Own<R::RenderColorGet>([&w](const args::RenderColorGet& a) { GetBlock(a.out, w.render_color); });
  Own<R::RenderColorSet>(
      [&h, &w](const args::RenderColorSet& a) { SetBlock(h, "RenderColorSet", w.render_color, a.in); });
  // This getter reads the block that BackgroundSetFactors writes. SceneAmbientSet goes to
  // ambient_light, three separate values.
  Own<R::SceneAmbientGet>([&w](const args::SceneAmbientGet& a) { GetBlock(a.out, w.background); });
  Own<R::BackgroundSetFactors>(
      [&h, &w](const args::BackgroundSetFactors& a) { SetBlock(h, "BackgroundSetFactors", w.background, a.in); });
  Own<R::SceneAmbientSet>([&w](const args::SceneAmbientSet& a) {
    w.ambient_light[0] = a.r, w.ambient_light[1] = a.g, w.ambient_light[2] = a.b;
  });
}

void Scene::InstallState() {
  HostCore& h = host();
  SceneWorld& w = h.world().scene;
  // Set and clear touch only the bits passed in: with flags at 5, setting 2 gives 7 and clearing 4
  // then gives 3.
  Own<R::SceneFlagsSet>([&w](const args::SceneFlagsSet& a) { w.flags |= static_cast<uint32_t>(a.flags); });
  Own<R::SceneFlagsClear>([&w](const args::SceneFlagsClear& a) { w.flags &= ~static_cast<uint32_t>(a.flags); });
  Own<R::SceneSetFlagA>([&w](const args::SceneSetFlagA& a) { w.flag_a = a.on; });
  Own<R::SceneSetFlagB>([&w](const args::SceneSetFlagB& a) { w.flag_b = a.on; });
  Own<R::SceneSetFlagC>([&w](const args::SceneSetFlagC& a) { w.flag_c = a.on; });
  Own<R::SceneSetSpecial>([&w](const args::SceneSetSpecial& a) { w.special = a.on; });
  Own<R::SceneSetDistance>([&w](const args::SceneSetDistance& a) { w.distances[a.which] = a.distance; });
  Own<R::SceneSetFlagD>([&w](const args::SceneSetFlagD& a) { w.flag_d = a.on; });
  // The option is noted twice: options holds what is on now, options_enabled_ what the effect ever
  // switched on. EndChecks needs both, so that an option the world had on from the start, and the
  // effect never enabled, is not reported.
  Own<R::SceneEnableOption>([this, &w](const args::SceneEnableOption& a) {
    w.options.insert(a.option);
    options_enabled_.insert(a.option);
  });
  // options_enabled_ keeps its entry; EndChecks reports an option only if it is still in options
  // as well.
  Own<R::SceneDisableOption>([&w](const args::SceneDisableOption& a) { w.options.erase(a.option); });
  Own<R::SceneNotifyA>([&w](const args::SceneNotifyA&) { ++w.notices_a; });
  Own<R::SceneNotifyB>([&w](const args::SceneNotifyB&) { ++w.notices_b; });
  // 0 in the frames of the pause schedule: the scene stands still.
  Own<R::SceneIsRunning>([&h, &w](const args::SceneIsRunning&) {
    const int f = h.frame();
    // Both ends of a span count: with {10, 12} the answer is 0 in frames 10, 11 and 12, and 1
    // again in frame 13.
    for (const auto& [first, last] : w.paused)
      if (f >= first && f <= last) return 0;
    return 1;
  });
  // SceneGetMode: 1 in the frames of the mode schedule, else 0.
  Own<R::SceneGetMode>([&h, &w](const args::SceneGetMode&) {
    const int f = h.frame();
    // Spans are inclusive here too, and an empty schedule gives 0 throughout.
    for (const auto& [first, last] : w.mode_one)
      if (f >= first && f <= last) return 1;
    return 0;
  });
  // The pair's second value is its first: a ramp passes through unchanged.
  Own<R::ScenePairGet>([](const args::ScenePairGet& a) {
    // Without a ramp the value written is 0; without a destination nothing is written.
    if (a.value) a.value.PutF32(0, a.ramp ? a.ramp.F32(0) : 0.0f);
  });
  Own<R::SceneLightVectorGet>([&w](const args::SceneLightVectorGet& a) {
    // The mask keeps the index within the four lights: 5 reads light 1 and -1 reads light 3. The
    // setters refuse such numbers instead of wrapping them.
    if (a.out) a.out.Store(w.lights[static_cast<uint32_t>(a.light) & 3]);
  });
  Own<R::SceneLightDirectionGet>([&w](const args::SceneLightDirectionGet& a) {
    if (a.out) a.out.Store(w.light_directions[static_cast<uint32_t>(a.light) & 3]);
  });
  Own<R::BattleGetSceneId>([&w](const args::BattleGetSceneId&) { return w.scene_id; });
  Own<R::HostFlagsGet>([&w](const args::HostFlagsGet&) { return w.host_flags; });
  Own<R::HostFlagsSet>([&w](const args::HostFlagsSet& a) { w.host_flags = a.flags; });
  // A null address clears the slot.
  Own<R::SceneSetRecord>([&w](const args::SceneSetRecord& a) {
    if (!a.v)
      w.records.erase(a.which);
    else
      w.records[a.which] = a.v.address();
  });
  Own<R::BattleGetCenter>([&w](const args::BattleGetCenter&) { return w.centre; });
  Own<R::SceneGetFloorHeight>([&w](const args::SceneGetFloorHeight&) { return w.floor_height; });
  Own<R::RegionBoxUpdate>([this](const args::RegionBoxUpdate&) { ++region_boxes; });
  Own<R::RegionSetFlags>([this](const args::RegionSetFlags& a) { region_flags = a.flags; });
  Own<R::EffectScalarSet>([this](const args::EffectScalarSet& a) { effect_scalar = a.level; });
}

// The effect's light colours (B) and directions (C).
void Scene::InstallLightSetters() {
  HostCore& h = host();
  // Both setters share this lambda and hold it by copy, since the local ends with this method;
  // direction picks the array written.
  auto set = [this, &h](std::string_view routine, int32_t light, const GuestVector<true>& v, bool direction) {
    SceneWorld& w = h.world().scene;
    // Taken once, before the first write, so that LightEndChecks compares with the lights the
    // effect found and not with a value it set itself.
    if (!lights_given_)
      lights_given_ = std::array<std::array<std::array<float, 4>, 4>, 2>{w.lights, w.light_directions};
    // A refused call leaves the lights unchanged.
    if (!v || light < 0 || light > 3) {
      h.Finding(std::string(routine) + " of light " + std::to_string(light) + " with no vector");
      return;
    }
    (direction ? w.light_directions : w.lights)[static_cast<size_t>(light)] = v.Load();
  };
  Own<R::SceneLightVectorSetB>(
      [set](const args::SceneLightVectorSetB& a) { set("SceneLightVectorSetB", a.light, a.colour, false); });
  Own<R::SceneLightVectorSetC>(
      [set](const args::SceneLightVectorSetC& a) { set("SceneLightVectorSetC", a.light, a.dir, true); });
}

void Scene::EndChecks() {
  const SceneWorld& w = host().world().scene;
  // Goes through the options the effect enabled, not all that are on.
  for (int32_t option : options_enabled_)
    if (w.options.count(option) != 0)
      host().Finding("scene option " + std::to_string(option) + " was switched on and left on");
  LightEndChecks();
  SequenceEndChecks();
  // The plug-in's storage goes with it: no registration may still point there.
  for (const auto& [slot, address] : w.records)
    if (host().guest().InImage(address))
      host().Finding("scene record " + std::to_string(slot) + " still holds the plug-in's address " +
                     host().Describe(address));
}

void Scene::LightEndChecks() {
  // No setter was called, so there is nothing to compare.
  if (!lights_given_) return;
  const SceneWorld& w = host().world().scene;
  const char* what[2] = {"colour", "direction"};
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < 4; ++i) {
      const auto& now = k == 0 ? w.lights[i] : w.light_directions[i];
      const auto& was = (*lights_given_)[k][i];
      // Only the first three components count; a change in the fourth alone is not reported. The
      // comparison is exact, so a light put back with a rounding difference is still a finding.
      if (now[0] != was[0] || now[1] != was[1] || now[2] != was[2])
        host().Finding(std::string("the ") + what[k] + " of scene light " + std::to_string(i) + " was left changed");
    }
}

}  // namespace host
