// The stage's camera object.
#include "effects/families/free_model_stage/camera_build.h"

// The braces fill the setup struct by position, so swapping `aim` and `eye` would still compile.
void FreeModelCameraBuildWith(const CameraBuildForm& form, EgoCamMat* camera, EgoVec* aim, EgoVec* eye) {
  EgoCamMatSetupWith({camera, form.parent, &EgoRootMatrix, nullptr, nullptr, nullptr, aim, form.lookFrame, eye,
                      &EgoRootMatrix},
                     form.setup);
}
