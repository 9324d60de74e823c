// A cast split over lines, named at the line it starts on.
float Split(const args::ActorSetNodeMatrix& k) {
  const float* m = reinterpret_cast<  // refused: a cast kept or read
      const float*>(
      k.matrix);
  return m[0];
}
