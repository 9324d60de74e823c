// A benchmark of the world file reader: reads, N times over, a world of
// half a megabyte (a triangle model of 20 parts of 1024 vertices and
// triangles each) and a map of 80,000 entries, which it refuses; both texts
// are made at `scale` tenths of that size. The reader's work is linear in
// the text: the instructions the program runs (counted by an instruction
// counter of the emulator) at scale 10 are twice those at scale 5, less
// what making the texts and starting the program take.
//
// Usage: fx_world_bench [SCALE [N]]   (SCALE 1 to 10, default 10; N default 1)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/world.h"
#include "host/world_file.h"

namespace {

std::string Repeat(const std::string& item, int n) {
  std::string t;
  for (int i = 0; i < n; ++i) t += (i ? ", " : "") + item;
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  const int scale = argc > 1 ? std::atoi(argv[1]) : 10;
  const int times = argc > 2 ? std::atoi(argv[2]) : 1;
  if (scale < 1 || scale > 10 || times < 1 || times > 1000) {
    std::fprintf(stderr, "usage: fx_world_bench [SCALE 1 to 10 [N 1 to 1000]]\n");
    return 2;
  }
  std::string many = R"({"battle": {"hits": {)";
  for (int i = 0; i < 8000 * scale; ++i) many += (i ? ", \"" : "\"") + std::to_string(i) + "\": 1";
  many += "}}}";
  std::string parts;
  for (int k = 0; k < 2 * scale; ++k)
    parts += std::string(k ? ", " : "") + R"({"vertices": [)" + Repeat("[1.5, 2.5, 3.5, 1]", 1024) +
             R"(], "triangles": [)" + Repeat("[0, 1, 2]", 1024) + "]}";
  const std::string large = R"({"draw": {"triangle_model": [)" + parts + "]}}";
  for (int i = 0; i < times; ++i) {
    host::World w;
    std::string error;
    if (host::ReadWorldFile(many, &w, &error) || !host::ReadWorldFile(large, &w, &error) ||
        w.draw.triangle_model.size() != static_cast<size_t>(2 * scale)) {
      std::fprintf(stderr, "fx_world_bench: the texts were not read as they should be (%s)\n", error.c_str());
      return 1;
    }
  }
  std::printf("read %zu and %zu bytes %d times\n", many.size(), large.size(), times);
  return 0;
}
