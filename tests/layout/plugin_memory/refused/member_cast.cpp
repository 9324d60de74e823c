// A cast of a member of an argument record and of the host's own record.
float Member(const args::ActorSetNodeMatrix& k, const Attachment* attached) {
  const float* m = reinterpret_cast<const float*>(k.matrix);  // refused: a cast kept or read
  const float* n = reinterpret_cast<const float*>(attached->matrix);  // refused: a cast kept or read
  return m[0] + n[0];
}
