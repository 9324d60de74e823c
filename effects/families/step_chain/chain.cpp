/*
 * Brings a host task into the state an object row describes, then shows it and leaves it waiting
 * for its visual to finish before the end step.
 */
#include "effects/families/step_chain/chain.h"

void ChainObjectPlace(HostTask* task, const ChainObject& object, int32_t character) {
  if (object.attach == ChainAttach::Point)
    Host::HostTaskAttachToCharacterPoint(task, character, object.attachArg);
  else if (object.attach == ChainAttach::Character)
    Host::HostTaskAttachToCharacter(task, character, object.attachArg);
  if (object.flags != 0) Host::HostTaskSetFlags(task, object.flags);
  // A row without a position or rotation leaves the task's own values alone, while the scale is
  // written every time.
  if (object.hasPosition) ChainSetVec(task->position, object.position[0], object.position[1], object.position[2]);
  if (object.hasRotation) ChainSetVec(task->rotation, object.rotation[0], object.rotation[1], object.rotation[2]);
  ChainSetScale(task, object.scale);
}

int ChainObjectStep(HostTask* task, const ChainObject& object, int32_t character) {
  ChainObjectPlace(task, object, character);
  ChainObjectShow(task, object);
  return ChainEndOnShowDone(task);
}
