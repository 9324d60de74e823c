// The two packages every bone-trail member carries: package A with its
// models, the sounds A0 to A6 and the program set (the member's programs and
// lifetimes, entry 8 of the set's list being the trails' sprite source), and
// package B with the sounds B0 to B3 and the cue item. Expanded in a
// member's anonymous namespace; defines Programs, ProgramPackage and
// CuePackage.
#pragma once

#include "effects/families/bone_trail/bone_trail.h"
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

// The members' one program table and set: the glide's sweep (5), the bursts
// (3, 4), the hover (1) and the descent's programs (6, 7) run until the
// script releases them; the strike's two (2, 0) end by themselves, the later
// one after the scripts. Entry 8 of the set's list is the trails' sprite
// source; no instance plays it.
#define BONE_TRAIL_MEMBER_PACKAGES()                                                                              \
  constexpr auto kPrograms =                                                                                     \
      MakePppTable(ppp::pppMove, ppp::pppAngMove, ppp::pppSclMove, ppp::pppColMove, ppp::pppScale, ppp::pppColor, \
                   ppp::pppMatrixXYZ, ppp::pppDrawMatrix, ppp::pppDrawMdl);                                      \
  constexpr uint32_t kSetPrograms = kBoneTrailPrograms + 1;                                                      \
  constexpr uint16_t kLifetimes[kSetPrograms] = {160,                                                            \
                                                 program_set::kNeverEnds,                                        \
                                                 60,                                                             \
                                                 program_set::kNeverEnds,                                        \
                                                 program_set::kNeverEnds,                                        \
                                                 program_set::kNeverEnds,                                        \
                                                 program_set::kNeverEnds,                                        \
                                                 program_set::kNeverEnds,                                        \
                                                 program_set::kNeverEnds};                                       \
  BONE_TRAIL_PACKAGES(kPrograms, kSetPrograms, kLifetimes)
