// The particle-program binding table: for every particle-program name the
// effect's resources use, an entry that binds the name to host routines
// through forwarders. The host binds the table to a program set, matching
// entries by name (the table has no count and no terminator).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "frame/forwarders.h"
#include "frame/overlay.h"

struct PppEntry {
  const char* name;          // NUL-terminated, begins with ppp
  OverlayRoutine slot[9];    // slots 1 to 9; 0 where empty
};
static_assert(sizeof(PppEntry) == 40);
static_assert(__builtin_offsetof(PppEntry, slot) == 4);

// One constant entry per program, named after it: ppp::pppAccele.
namespace ppp {
#define FWD(routine) &HostFwd_##routine
#define NIL nullptr
#define PPP_PROGRAM(name, s1, s2, s3, s4, s5, s6, s7, s8, s9) \
  inline constexpr PppEntry name = {#name, {s1, s2, s3, s4, s5, s6, s7, s8, s9}};
#include "frame/ppp_programs.def"
#undef PPP_PROGRAM
// The form of pppVtMime whose slot 8 is its set-up routine again.
inline constexpr PppEntry pppVtMimeSetupTwice = {
    "pppVtMime", {NIL, NIL, FWD(pppVtMimeDraw), NIL, NIL, NIL, FWD(pppVtMimeSetup), FWD(pppVtMimeSetup), FWD(pppVtMimeExtra9)}};
#undef FWD
#undef NIL

inline constexpr const char* kMasterOrder[] = {
#define PPP_PROGRAM(name, ...) #name,
#include "frame/ppp_programs.def"
#undef PPP_PROGRAM
};
}  // namespace ppp

namespace ppp_detail {
void ProgramNotInTheMasterOrder();
void TableNotInTheMasterOrder();

constexpr bool SameName(const char* a, const char* b) {
  while (*a != 0 && *a == *b) ++a, ++b;
  return *a == *b;
}
constexpr int MasterIndex(const char* name) {
  int i = 0;
  for (const char* n : ppp::kMasterOrder) {
    if (SameName(n, name)) return i;
    ++i;
  }
  ProgramNotInTheMasterOrder();
  return -1;
}
}  // namespace ppp_detail

template <size_t N>
struct PppTableImage {
  PppEntry entry[N];
  constexpr PppEntry* Entries() { return entry; }
};

// Builds a table from program entries, which must follow the master order
// with each name at most once (checked at compile time).
template <class... E>
constexpr PppTableImage<sizeof...(E)> MakePppTable(const E&... entries) {
  PppTableImage<sizeof...(E)> t{{entries...}};
  int last = -1;
  for (const PppEntry& e : t.entry) {
    int i = ppp_detail::MasterIndex(e.name);
    if (i <= last) ppp_detail::TableNotInTheMasterOrder();
    last = i;
  }
  return t;
}

// The programs every binding table carries, beside those its program set
// uses (in the master order).
namespace ppp {
inline constexpr const PppEntry* kEveryTable[] = {&pppColAccele, &pppColMove, &pppPoint, &pppAngle,
                                                  &pppScale,     &pppColor,   &pppMatrixXYZ};
}  // namespace ppp

namespace ppp_detail {
template <size_t N>
constexpr bool Holds(const PppTableImage<N>& t, const char* name) {
  for (const PppEntry& e : t.entry)
    if (SameName(e.name, name)) return true;
  return false;
}
}  // namespace ppp_detail

// Entries of `programs` and of the programs every table carries, together.
template <size_t N>
constexpr size_t FullPppTableSize(const PppTableImage<N>& programs) {
  size_t n = N;
  for (const PppEntry* e : ppp::kEveryTable) n += ppp_detail::Holds(programs, e->name) ? 0 : 1;
  return n;
}

// `programs` with the programs every table carries merged in at their places
// of the master order; the entries of `programs` stay as they are.
template <size_t M, size_t N>
constexpr PppTableImage<M> MakeFullPppTable(const PppTableImage<N>& programs) {
  PppTableImage<M> t{};
  size_t out = 0, next = 0;
  constexpr size_t kEvery = sizeof(ppp::kEveryTable) / sizeof(ppp::kEveryTable[0]);
  auto add_every_before = [&](int index) {
    for (; next < kEvery && ppp_detail::MasterIndex(ppp::kEveryTable[next]->name) < index; ++next)
      if (!ppp_detail::Holds(programs, ppp::kEveryTable[next]->name)) t.entry[out++] = *ppp::kEveryTable[next];
  };
  for (const PppEntry& e : programs.entry) {
    add_every_before(ppp_detail::MasterIndex(e.name));
    t.entry[out++] = e;
  }
  add_every_before(static_cast<int>(sizeof(ppp::kMasterOrder) / sizeof(ppp::kMasterOrder[0])));
  return t;
}

// The table a plug-in binds: its set's programs and those every table carries.
#define FULL_PPP_TABLE(programs) MakeFullPppTable<FullPppTableSize(programs)>(programs)

// Defines a table of exactly the programs given in writable data:
// PPP_TABLE(Table, ppp::pppAccele, ppp::pppMove);
#define PPP_TABLE(name, ...) constinit auto name = MakePppTable(__VA_ARGS__)

// Binds a table to a program set with the host lock int at 1 (restored after).
void PppTableBind(void* program_set, PppEntry* table, int32_t flag);

// The binding sequence for one program set of a prepared package: fetch the
// set (kind 8, item `index`), bind the table to it under the lock, initialise
// the manager with its work buffer. Returns the program set, which the caller
// keeps; a missing set is passed on unchanged.
void* PppBindProgramSet(void* package, int32_t index, PppEntry* table, void* manager, void* buffer,
                        int32_t buffer_size, int32_t flag = 0);
