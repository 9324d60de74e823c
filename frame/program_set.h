// Program sets: the host's record behind a package's kind-8 item, and the
// description of its programs that a package carries for the host.
//
// The host builds the record when the package is prepared. Plug-ins read only
// its head: the program count, the handle of the program list (an array of
// program addresses), three more handles for the manager, and one 16-byte
// scale entry per program.
//
// The description lies at the start of the package's host data (right after
// the entry areas). It names, per kind-8 item, the particle programs of the
// set and the steps of each program, so that the host knows which names the
// set will look up in the table it is bound to. It is built at compile time
// from the plug-in's own tables, so a set names only programs its table
// carries. All words are 32-bit little-endian:
//
//   0x00 magic "PSD1"   0x04 set count S   0x08 size in bytes   0x0c 0
//   then S set records (16 bytes each):
//     name count N, program count P, offset of the name list, offset of the program list
//   program list: P records of 8 bytes:
//     u16 lifetime in steps (0 = the host's default, 0xffff = never ends),
//     u16 step count, u32 offset of the steps (u16 name indices, 0 to N - 1)
//   name list: N offsets of NUL-terminated names
//
// Offsets are from the start of the description.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "frame/bytes.h"
#include "frame/ppp_table.h"
#include "frame/resource_package.h"

// The head of the host's program-set record.
struct ProgramSetHead {
  uint32_t host0[2];           // 0x00 the host's
  uint16_t host1;              // 0x08 the host's
  uint16_t programCount;       // 0x0a
  uint32_t host2;              // 0x0c the host's
  uint32_t programListHandle;  // 0x10 handle of the array of program addresses
  uint32_t managerHandles[3];  // 0x14 handles that become manager words 8, 9 and 10
};
static_assert(sizeof(ProgramSetHead) == 0x20);
static_assert(__builtin_offsetof(ProgramSetHead, programCount) == 0x0a);
static_assert(__builtin_offsetof(ProgramSetHead, programListHandle) == 0x10);
static_assert(__builtin_offsetof(ProgramSetHead, managerHandles) == 0x14);
// One scale entry (x, y, z, w) per program from byte 0x20.
inline constexpr uint32_t kProgramSetScaleOffset = 0x20;

namespace program_set {

inline constexpr uint32_t kMagic = 0x31445350;  // "PSD1"
inline constexpr uint32_t kHeadSize = 16;
inline constexpr uint32_t kSetSize = 16;
inline constexpr uint32_t kProgramSize = 8;
inline constexpr uint16_t kDefaultLifetime = 0;
inline constexpr uint16_t kNeverEnds = 0xffff;

// What the description says about one set: the table whose names it uses,
// how many programs it has and, optionally, their lifetimes.
struct Plan {
  const PppEntry* entries;
  uint32_t count;
  uint32_t programs;
  const uint16_t* lifetimes = nullptr;  // `programs` values, or null for the host's default
};

template <size_t N>
constexpr Plan PlanOf(const PppTableImage<N>& table, uint32_t programs, const uint16_t* lifetimes = nullptr) {
  return Plan{table.entry, static_cast<uint32_t>(N), programs, lifetimes};
}

constexpr uint32_t NameLength(const char* s) {
  uint32_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

// Steps of program p of a set: the set's names taken round robin, so that
// every name of the table is used by exactly one program.
constexpr uint32_t StepCount(const Plan& s, uint32_t p) {
  return s.count / s.programs + (p < s.count % s.programs ? 1 : 0);
}

struct Layout {
  uint32_t programs, steps, names, texts, size;
};

constexpr Layout LayoutOf(const Plan* sets, uint32_t n) {
  Layout l{};
  uint32_t programs = 0, steps = 0, names = 0, texts = 0;
  for (uint32_t i = 0; i < n; ++i) {
    programs += sets[i].programs;
    steps += sets[i].count;
    names += sets[i].count;
    for (uint32_t k = 0; k < sets[i].count; ++k) texts += NameLength(sets[i].entries[k].name) + 1;
  }
  l.programs = kHeadSize + kSetSize * n;
  l.steps = l.programs + kProgramSize * programs;
  l.names = frame_bytes::RoundUp(l.steps + 2 * steps, 4);
  l.texts = l.names + 4 * names;
  l.size = frame_bytes::RoundUp(l.texts + texts, 16);
  return l;
}

constexpr uint32_t DescriptionSize(const Plan* sets, uint32_t n) { return LayoutOf(sets, n).size; }

void ProgramSetWithoutPrograms();

constexpr void WriteDescription(uint8_t* out, const Plan* sets, uint32_t n) {
  using frame_bytes::Put16;
  using frame_bytes::Put32;
  const Layout l = LayoutOf(sets, n);
  Put32(out, 0x00, kMagic);
  Put32(out, 0x04, n);
  Put32(out, 0x08, l.size);
  uint32_t program_at = l.programs, step_at = l.steps, name_at = l.names, text_at = l.texts;
  for (uint32_t i = 0; i < n; ++i) {
    const Plan& s = sets[i];
    if (s.programs == 0 || s.programs > s.count) ProgramSetWithoutPrograms();
    const uint32_t rec = kHeadSize + kSetSize * i;
    Put32(out, rec + 0, s.count);
    Put32(out, rec + 4, s.programs);
    Put32(out, rec + 8, name_at);
    Put32(out, rec + 12, program_at);
    for (uint32_t p = 0; p < s.programs; ++p) {
      Put16(out, program_at, s.lifetimes != nullptr ? s.lifetimes[p] : kDefaultLifetime);
      Put16(out, program_at + 2, StepCount(s, p));
      Put32(out, program_at + 4, step_at);
      program_at += kProgramSize;
      for (uint32_t k = p; k < s.count; k += s.programs) {
        Put16(out, step_at, k);
        step_at += 2;
      }
    }
    for (uint32_t k = 0; k < s.count; ++k) {
      Put32(out, name_at, text_at);
      name_at += 4;
      const char* t = s.entries[k].name;
      for (uint32_t c = 0; t[c] != 0; ++c) out[text_at++] = static_cast<uint8_t>(t[c]);
      out[text_at++] = 0;
    }
  }
}

// The package composition with `n` kind-8 items and room for their
// description at the start of the host data.
constexpr PackageComposition WithProgramSets(PackageComposition c, const Plan* sets, uint32_t n) {
  c.count[8] = static_cast<uint16_t>(n);
  c.host_bytes += DescriptionSize(sets, n);
  return c;
}

// Builds a package whose host data begins with the description of its sets;
// `c` is the composition WithProgramSets returned.
template <uint32_t Size>
constexpr ResourcePackageImage<Size> BuildPackage(const PackageComposition& c, const Plan* sets, uint32_t n) {
  ResourcePackageImage<Size> img = BuildResourcePackage<Size>(c);
  WriteDescription(img.bytes + PackageAreasEnd(c), sets, n);
  return img;
}

}  // namespace program_set
