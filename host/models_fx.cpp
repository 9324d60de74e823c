// Actor colour and alpha, scene light and scene id routines the effect
// runtime's script opcodes and utilities use.
//
// Actors (a part of the world's domain that models_world.cpp leaves out):
// an actor object is named "actor:N" or "alt:N" for character N.
// ActorSetColorScale, CharacterFade and ActorFadeTo keep the last colour and
// alpha per character.
//
// Scene (a part of the scene's domain that models_scene.cpp leaves out):
// SceneLightVectorGet(i) answers FxModelState::lights[i & 3];
// BattleGetSceneId answers FxModelState::scene_id; EffectScalarSet keeps its
// value.
#include "host/models_fx.h"

#include <cstring>
#include <memory>
#include <string>

namespace host {
namespace {

std::map<const TestHost*, std::weak_ptr<FxModelState>>& Registry() {
  static std::map<const TestHost*, std::weak_ptr<FxModelState>> r;
  return r;
}

struct Fx {
  TestHost* host;
  std::shared_ptr<FxModelState> st;

  // The actor's character; -1 for an object ObjectCreate made (it has no
  // character), a finding when the object is neither.
  int Actor(const Call& c, int n) {
    const int ch = ActorCharacter(*host, c.W(n));
    if (ch < 0 && host->Describe(c.W(n)).rfind("\"object:", 0) != 0)
      host->Finding(std::string(c.routine().name) + " called with an object that is no actor of the host (frame " +
                    std::to_string(host->frame()) + ")");
    return ch;
  }
};

}  // namespace

FxModelState* FxModelsOf(const TestHost& host) {
  auto it = Registry().find(&host);
  if (it == Registry().end()) return nullptr;
  return it->second.lock().get();
}

void InstallFxModels(TestHost& h) {
  if (FxModelsOf(h) != nullptr) return;
  auto m = std::make_shared<Fx>();
  m->host = &h;
  m->st = std::make_shared<FxModelState>();
  Registry()[&h] = m->st;

  h.SetModel("ActorSetColorScale", [m](Call& c) {
    const int ch = m->Actor(c, 0);
    if (ch >= 0) m->st->color_scale[ch] = {c.F(1), c.F(2), c.F(3)};
    return Result::None();
  });
  h.SetModel("ActorFadeTo", [m](Call& c) {
    const int ch = m->Actor(c, 0);
    if (ch >= 0) m->st->alpha[ch] = c.F(1);
    return Result::None();
  });
  h.SetModel("CharacterFade", [m](Call& c) {
    m->st->alpha[c.I(0)] = c.F(1);
    return Result::None();
  });

  h.SetModel("SceneLightVectorGet", [m](Call& c) {
    if (float* out = c.P<float>(1)) std::memcpy(out, m->st->lights[c.W(0) & 3].data(), 16);
    return Result::None();
  });
  h.SetModel("BattleGetSceneId", [m](Call&) { return Result::Int(m->st->scene_id); });
  h.SetModel("EffectScalarSet", [m](Call& c) {
    m->st->effect_scalar = c.I(0);
    return Result::None();
  });

  h.AddEndCheck([m] {
    if (!m->host->world().check_restored) return;
    for (const auto& [ch, color] : m->st->color_scale)
      if (color[0] != 1.0f || color[1] != 1.0f || color[2] != 1.0f)
        m->host->Finding("the colour scale of character " + std::to_string(ch) + " was left at (" +
                         FloatJson(color[0]) + ", " + FloatJson(color[1]) + ", " + FloatJson(color[2]) + ")");
  });
}

}  // namespace host
