// Free-model helpers.
#include "ego/ego_model.h"

#include "frame/host_table.h"

// Forwards free-model requests to host actor calls; the position helpers read all three
// coordinates first and then overwrite y with the actor's height.
constinit void* EgoModelActor = nullptr;

void ModelStartMotion(void* model, int32_t motion) { Host::ActorStartMotionInSet(model, 1, motion); }

void ModelCommand(void* model) { Host::ActorSetMotionOption(model, 0); }

void EgoModelPositionOf(void* actor, Vec4* out) {
  Host::ActorGetPosition(actor, &out->x, &out->y, &out->z);
  out->y = Host::ActorGetHeightY(actor);
}

void EgoModelPosition(Vec4* out) { EgoModelPositionOf(EgoModelActor, out); }
