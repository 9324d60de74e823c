// A functional cast through an alias of a pointer type.
using Matrix = const float*;
float Functional(const args::ActorSetNodeMatrix& k) {
  const Matrix m = Matrix(k.matrix);  // refused: a cast kept or read
  return m[0];
}
