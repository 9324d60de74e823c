// The stage's camera object: an EgoCamMat whose eye is the point-1 offset
// placed in the point-1 frame and whose look-at point follows the point-0
// offset placed in the point-0 frame (both frames switched by the camera
// program later). The plug-ins differ in the root the object hangs under,
// its first point-0 frame and how it takes the host camera.
#pragma once

#include "ego/ego.h"

struct CameraBuildForm {
  EgoNodeHeader* parent;  // the root the camera object hangs under
  EgoMat* lookFrame;      // its first point-0 frame
  EgoCamMatForm setup;    // how it takes the host camera
};

// Builds `camera` with the point-0 offset `aim` and the point-1 offset `eye`
// (EgoRootMatrix its parent matrix and first point-1 frame).
void FreeModelCameraBuildWith(const CameraBuildForm& form, EgoCamMat* camera, EgoVec* aim, EgoVec* eye);
template <const CameraBuildForm& Form>
void FreeModelCameraBuild(EgoCamMat* camera, EgoVec* aim, EgoVec* eye) {
  FreeModelCameraBuildWith(Form, camera, aim, eye);
}
