// The test host as programs and tests use it: the core, every domain's model
// set and state, the driver and the plug-in loader.
#pragma once

#include "host/core/forwarder.h"
#include "host/core/host_core.h"
#include "host/domains/battle/battle.h"
#include "host/domains/camera/camera.h"
#include "host/domains/characters/characters.h"
#include "host/domains/curves/curves.h"
#include "host/domains/draw/draw.h"
#include "host/domains/lifecycle/lifecycle.h"
#include "host/domains/maths/maths.h"
#include "host/domains/particles/particles.h"
#include "host/domains/prim/prim.h"
#include "host/domains/resources/package_check.h"
#include "host/domains/resources/resources.h"
#include "host/domains/scene/scene.h"
#include "host/domains/signals/signals.h"
#include "host/domains/sound/sound.h"
#include "host/domains/tasks/tasks.h"
#include "host/domains/template_object/template_object.h"
#include "host/driver/driver.h"
#include "host/loader/plugin.h"
