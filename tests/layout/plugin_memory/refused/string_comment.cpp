// A line whose text holds what looks like a comment.
float Quoted(const args::ActorSetNodeMatrix& k, HostCore& h) {
  h.Finding("see http://host"); const float* m = reinterpret_cast<const float*>(k.matrix);  // refused: a cast kept or read
  return m[0];
}
