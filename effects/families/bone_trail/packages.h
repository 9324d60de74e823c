// The two packages every bone-trail member carries: package A with its
// models, the sounds A0 to A6 and the program set (the member's programs and
// lifetimes, entry 8 of the set's list being the trails' sprite source), and
// package B with the sounds B0 to B3 and the cue item. Expanded in a
// member's anonymous namespace; defines Programs, ProgramPackage and
// CuePackage.
#pragma once

#include "frame/ppp_table.h"
#include "frame/program_set.h"
#include "frame/resource_package.h"

#define BONE_TRAIL_PACKAGES(programs, setPrograms, lifetimes)                                                   \
  constinit auto Programs = FULL_PPP_TABLE(programs);                                                            \
  constexpr program_set::Plan kSets[] = {program_set::PlanOf(programs, setPrograms, lifetimes)};                 \
  constexpr PackageComposition kProgramItems =                                                                   \
      program_set::WithProgramSets(PackageCounts({{2, 1}, {3, 8}, {6, 7}}), kSets, 1);                           \
  constinit ResourcePackageImage<PackageSize(kProgramItems)> ProgramPackage =                                    \
      program_set::BuildPackage<PackageSize(kProgramItems)>(kProgramItems, kSets, 1);                            \
  constexpr PackageComposition kCueItems = PackageCounts({{3, 7}, {6, 4}, {9, 1}});                              \
  RESOURCE_PACKAGE(CuePackage, kCueItems)
