// What a run's world looks like: one named part per host domain, each
// defined in its domain's folder, every field settable per run and per test
// (world.battle.targets = {1, 2}; world.characters.positions[1] = {...}).
#pragma once

#include "host/domains/battle/world.h"
#include "host/domains/camera/world.h"
#include "host/domains/characters/world.h"
#include "host/domains/curves/world.h"
#include "host/domains/draw/world.h"
#include "host/domains/lifecycle/world.h"
#include "host/domains/maths/world.h"
#include "host/domains/panel/world.h"
#include "host/domains/particles/world.h"
#include "host/domains/prim/world.h"
#include "host/domains/resources/world.h"
#include "host/domains/scene/world.h"
#include "host/domains/signals/world.h"
#include "host/domains/sound/world.h"
#include "host/domains/tasks/world.h"
#include "host/domains/template_object/world.h"

namespace host {

struct World {
  EffectWorld effect;
  BattleWorld battle;
  CharactersWorld characters;
  ResourcesWorld resources;
  ParticlesWorld particles;
  TemplateWorld template_object;
  SceneWorld scene;
  CameraWorld camera;
  PrimWorld prim;
  DrawWorld draw;
  SoundWorld sound;
  SignalsWorld signals;
  CurvesWorld curves;
  TasksWorld tasks;
  MathsWorld maths;
  PanelWorld panel;
  // Every section by its name in a world file (host/world_file.h).
  template <class V>
  void Fields(V& v) {
    v("effect", effect);
    v("battle", battle);
    v("characters", characters);
    v("resources", resources);
    v("particles", particles);
    v("template_object", template_object);
    v("scene", scene);
    v("camera", camera);
    v("prim", prim);
    v("draw", draw);
    v("sound", sound);
    v("signals", signals);
    v("curves", curves);
    v("tasks", tasks);
    v("maths", maths);
    v("panel", panel);
  }
};

}  // namespace host
