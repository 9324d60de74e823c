// The host's domains, in the order they are installed. The order fixes where
// the records they make at install lie (the targets' hit list, the objects'
// matrices, then the shard meshes), the order of their end checks, and that
// the draw hooks run before the template object's third pass.
#include "host/domains/battle/battle.h"
#include "host/domains/camera/camera.h"
#include "host/domains/characters/characters.h"
#include "host/domains/curves/curves.h"
#include "host/domains/draw/draw.h"
#include "host/domains/lifecycle/lifecycle.h"
#include "host/domains/maths/maths.h"
#include "host/domains/panel/panel.h"
#include "host/domains/particles/particles.h"
#include "host/domains/prim/prim.h"
#include "host/domains/resources/resources.h"
#include "host/domains/scene/scene.h"
#include "host/domains/signals/signals.h"
#include "host/domains/sound/sound.h"
#include "host/domains/tasks/tasks.h"
#include "host/domains/template_object/template_object.h"

namespace host {

std::vector<std::unique_ptr<Domain>> MakeDomains(HostCore& host) {
  std::vector<std::unique_ptr<Domain>> d;
  d.push_back(std::make_unique<Lifecycle>(host));
  d.push_back(std::make_unique<Maths>(host));
  d.push_back(std::make_unique<Resources>(host));
  d.push_back(std::make_unique<Battle>(host));
  d.push_back(std::make_unique<Characters>(host));
  d.push_back(std::make_unique<Particles>(host));
  d.push_back(std::make_unique<Scene>(host));
  d.push_back(std::make_unique<Cameras>(host));
  d.push_back(std::make_unique<PrimCache>(host));
  d.push_back(std::make_unique<Draw>(host));
  d.push_back(std::make_unique<Sound>(host));
  d.push_back(std::make_unique<Signals>(host));
  d.push_back(std::make_unique<Curves>(host));
  d.push_back(std::make_unique<Tasks>(host));
  d.push_back(std::make_unique<TemplateHost>(host));
  d.push_back(std::make_unique<Panel>(host));
  return d;
}

}  // namespace host
