// The particle programs' part of the world: how long the programs run, how
// many a program set of no description has, and which callbacks the host's
// particle draw calls.
#pragma once

#include <array>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "host/domains/particles/program_commands.h"
#include "host/world_file.h"

namespace host {

struct ParticlesWorld {
  static constexpr int kNever = -1;           // a lifetime that never ends
  int lifetime = 30;                          // steps until PppInstanceStep reports a program's end
  std::map<std::pair<int, int>, int> lifetimes;  // (kind-8 item, program index) -> steps; wins over all else
  int programs = 8;                           // programs of a set its package does not describe
  // (kind-8 item, program index) -> the program's command table; the
  // programs not named have none.
  std::map<std::pair<int, int>, ProgramCommands> program_commands;
  std::set<std::pair<int, int>> null_programs;  // left out of the set's program array (address 0)
  std::vector<int> callback_entries;          // PppRunParticleCallbacks calls these table entries
                                              // with its first and third arguments
  // Nonzero (1 to 3): every entry of a manager's handle list (the program
  // records) is also a sprite of that many frames, one step each, played
  // once, so that the sprites the effects take from it are drawn. 0: the
  // entries have no frames and nothing is drawn of them.
  int handle_sprite_frames = 0;
  // Particles of the instances whose callback table has a particle entry
  // (PppRunParticleCallbacks): on each call the host emits one more, up to
  // particle_count; particle k starts at (4 (k % 4) - 6, 0, 4 (k / 4 % 4) - 6)
  // in the instance's own frame and falls particle_fall units (y grows
  // downward) on every later call. The entry is called with every particle
  // in emission order, each call after its fall, until the particle's state
  // word holds the done mark.
  int particle_count = 16;
  float particle_fall = 4.0f;
  // Flight particles: with flight_particles > 0, PppRunParticleCallbacks
  // hands a live instance that many records of the flight layout
  // (PppFlightParticle) in place of the above, all made on its first call
  // and handed again, in the same order, on every call: particle k through
  // table entry k % flight_entries (its program's callback number), a null
  // entry skipped. Particle k starts at the origin with its rotation words 0
  // and direction flight_directions[k % size] (none given: (1, -1, k % 5 - 2)).
  int flight_particles = 0;
  // Numbered particles: an instance of a listed program ((kind-8 item,
  // program index) -> particle count) has that many records of the
  // numbered layout (PppNumberedParticle), made on its first call, handed
  // again on every call: particle k (number k) through table entry k, a
  // null entry skipped. Particle k starts at (4 (k % 4) - 6, 0, 4 (k / 4 %
  // 4) - 6) with direction (k % 5 - 2, 1, 1) and its angle words 0. The
  // count must not pass the effect's table. Wins over the forms above.
  std::map<std::pair<int, int>, int> numbered_particles;
  int flight_entries = 87;
  std::vector<std::array<float, 3>> flight_directions;
  // Every field by its name in a world file, with its range
  // (host/world_file.h).
  template <class V>
  void Fields(V& v) {
    v("lifetime", lifetime, {.value = {kNever, 500000}});
    v("lifetimes", lifetimes, {.key = {0, 65535}, .key2 = {0, 65535}, .value = {kNever, 500000}});
    v("programs", programs, {.value = {1, 256}});
    v("callback_entries", callback_entries, {.value = {0, 255}});
    v("handle_sprite_frames", handle_sprite_frames, {.value = {0, 3}});
    v("particle_count", particle_count, {.value = {0, 256}});
    v("numbered_particles", numbered_particles, {.key = {0, 65535}, .key2 = {0, 65535}, .value = {0, 256}});
    v("particle_fall", particle_fall);
    v("flight_particles", flight_particles, {.value = {0, 256}});
    v("flight_entries", flight_entries, {.value = {1, 256}});
    v("flight_directions", flight_directions);
    v("program_commands", program_commands, {.key = {0, 65535}, .key2 = {0, 65535}});
    v("null_programs", null_programs, {.key = {0, 65535}, .key2 = {0, 65535}});
  }
};

}  // namespace host
