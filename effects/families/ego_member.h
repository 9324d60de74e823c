// What every member of an Ego effect family carries of its own besides its
// constants: its particle-program table (a writable copy of a constant
// table, bound by the host) and its resource package, whose host data begins
// with the description of its program sets. Every kind-8 item of such a
// package is described with the names of the one table, so that whichever
// set the start binds names only programs the table carries.
//
//   constexpr auto kPrograms = MakePppTable(ppp::pppPoint, ppp::pppMove, ...);
//   EGO_MEMBER_RESOURCES(Resources, PackageCounts({{6, 1}}), kPrograms, 3, 1);
//
// gives `Resources.table` (the table to bind) and `Resources.package`; the
// table's programs are split into 3 programs, the package has 1 kind-8 item.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "frame/ppp_table.h"
#include "frame/program_set.h"
#include "frame/resource_package.h"

namespace ego_member {

inline constexpr uint32_t kMaxSets = 4;

// The same plan for each of `count` program sets.
struct PlanList {
  program_set::Plan plan[kMaxSets];
  uint32_t count;
};

void TooManyProgramSets();

template <size_t N>
constexpr PlanList SamePlans(const PppTableImage<N>& table, uint32_t programs, uint32_t count) {
  if (count == 0 || count > kMaxSets) TooManyProgramSets();
  PlanList l{};
  for (uint32_t i = 0; i < count; ++i) l.plan[i] = program_set::PlanOf(table, programs);
  l.count = count;
  return l;
}

template <size_t N, uint32_t PackageBytes>
struct alignas(16) Resources {
  PppTableImage<N> table;
  ResourcePackageImage<PackageBytes> package;
};

}  // namespace ego_member

#define EGO_MEMBER_RESOURCES(name, items, table, programs, sets)                                        \
  constexpr ego_member::PlanList name##Plans = ego_member::SamePlans(table, programs, sets);            \
  constexpr PackageComposition name##Items = program_set::WithProgramSets(items, name##Plans.plan, sets); \
  constinit ego_member::Resources<sizeof(table.entry) / sizeof(PppEntry), PackageSize(name##Items)> name = { \
      table, program_set::BuildPackage<PackageSize(name##Items)>(name##Items, name##Plans.plan, sets)}
