// Instances that face the screen: a per-frame step that pins a particle
// program in front of the camera and keeps its size on screen constant. Each
// plug-in gives its own size factor through a callback of its own:
//   void MemberFacingStep(PppInstance* p) { ScreenFacingInstanceStep(p, 0.01f); }
// The instance must use matrix mode 2 (its rows are the ones written here).
#pragma once

#include "fxlib/ppp_records.h"

// The instance's matrix = the camera's view matrix transposed (both camera
// matrices are read); its base position = that matrix applied to
// (0, 0, 5, 1), w 1. The instance keeps its own scale: a step for an
// instance whose size the program sets.
void ScreenFacingPlace(PppInstance* p);
// ScreenFacingPlace, then all four scale floats = 1024 / the camera's
// projection distance x `factor`.
void ScreenFacingInstanceStep(PppInstance* p, float factor);
