// Vector, matrix, angle, curve-table and random routines, computed exactly.
//
// Conventions: vectors are four floats; matrices are 4 x 4 floats stored by
// rows with row 3 the translation, and points are row vectors (p' = p M), so
// MatMultiply(out, a, b) = a b applies a first. MatRotateX/Y/Z(out, in, r) =
// in R: the rotation applies after what `in` does; MatRotateAngles(out, in,
// angles) = in Rz Rx Ry. Lengths, dots, crosses and normalisation use x, y
// and z; w is copied from the input (0 for a cross).
// The host's random routines draw from one generator seeded by the world.
#pragma once

#include <memory>
#include <random>

#include "host/core/host_core.h"

namespace host {

// The rotation by `radians` about axis 0 (x), 1 (y) or 2 (z), as the host's
// MatRotateX/Y/Z apply it.
void MatRotation(float out[16], int axis, float radians);
// out = a b (out may be a or b).
void MatMul(float out[16], const float a[16], const float b[16]);
// Rx Ry Rz: the turns by angles[0] about x, then angles[1] about y, then
// angles[2] about z (radians), as MatFromAnglesTrans makes them.
void MatFromAngles(float out[16], const float angles[3]);
// An angle of 65536 units per turn in radians, as the host's matrices from
// integer angles take it.
float UnitAngle(int32_t units);

class Maths : public Domain {
 public:
  using Domain::Domain;
  std::string_view Name() const override { return "maths"; }
  void Install() override;

 private:
  void InstallVectors();
  void InstallMatrices();
  void InstallAngleMatrices();
  void InstallAngles();
  void InstallCurveTables();
  void InstallRandom();
  float Unit();  // [0, 1)

  std::unique_ptr<std::mt19937> rng_;
  // Records handed to the plug-in.
  float* angle_y_ = nullptr;  // MatFromAngleY's answer
  float* angle_a_ = nullptr;  // MatFromAngleA's answer
  float* angle_b_ = nullptr;  // MatFromAngleB's answer
  float* base_ = nullptr;     // MatBaseGet's answer
};

}  // namespace host
