#include "host/domains/scene/scene.h"

#include <cstring>

namespace host {
namespace {

using R = Routine;

// A getter copies its 16-byte block out; a setter copies one in.
void GetBlock(void* out, const void* field) {
  if (out != nullptr) std::memcpy(out, field, 16);
}
void SetBlock(HostCore& h, const char* routine, void* field, const void* in) {
  if (in != nullptr)
    std::memcpy(field, in, 16);
  else
    h.Finding(std::string(routine) + " with a null block");
}

}  // namespace

void Scene::Install() {
  InstallBlocks();
  InstallState();
}

void Scene::InstallBlocks() {
  HostCore& h = host();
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
  Own<R::SceneFlagsSet>([&w](const args::SceneFlagsSet& a) { w.flags |= static_cast<uint32_t>(a.flags); });
  Own<R::SceneFlagsClear>([&w](const args::SceneFlagsClear& a) { w.flags &= ~static_cast<uint32_t>(a.flags); });
  // 0 in the frames of the pause schedule: the scene stands still.
  Own<R::SceneIsRunning>([&h, &w](const args::SceneIsRunning&) {
    const int f = h.frame();
    for (const auto& [first, last] : w.paused)
      if (f >= first && f <= last) return 0;
    return 1;
  });
  Own<R::SceneLightVectorGet>([&w](const args::SceneLightVectorGet& a) {
    if (a.out != nullptr) std::memcpy(a.out, w.lights[static_cast<uint32_t>(a.light) & 3].data(), 16);
  });
  Own<R::BattleGetSceneId>([&w](const args::BattleGetSceneId&) { return w.scene_id; });
  Own<R::BattleGetCenter>([&w](const args::BattleGetCenter&) { return w.centre; });
  Own<R::RegionBoxUpdate>([this](const args::RegionBoxUpdate&) { ++region_boxes; });
  Own<R::EffectScalarSet>([this](const args::EffectScalarSet& a) { effect_scalar = a.level; });
}

}  // namespace host
