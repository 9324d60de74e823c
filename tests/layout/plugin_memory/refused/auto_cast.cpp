// A cast of a variable whose type the file does not show.
float Auto(const args::ActorSetNodeMatrix& k) {
  auto at = k.matrix;
  const float* m = reinterpret_cast<const float*>(at);  // refused: a cast kept or read
  return m[0];
}
