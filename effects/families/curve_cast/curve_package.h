// The package, particle-program table and frame form of a curve-cast
// effect, for its spell.cpp: CURVE_CAST_PACKAGE(kLifetimes, 155) defines
// the ProgramSet of as many programs as the lifetimes name, the install
// item (kind 5), the six sounds (kind 6), the effect's info block and the
// PppManager's work buffer (Programs, Package, InfoBlock, Work).
#pragma once

#include "effects/families/curve_cast/curve_cast.h"
#include "frame/info_block.h"
#include "frame/program_set.h"
#include "frame/resource_package.h"

inline constexpr auto kCurvePrograms = MakePppTable(
    ppp::pppAccele, ppp::pppMove, ppp::pppAngMove, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale,
    ppp::pppColor, ppp::pppRandFV, ppp::pppSMatrix, ppp::pppDrawMatrix, ppp::pppDrawMatrixFront, ppp::pppDrawShape);
inline constexpr PackageComposition kCurveItems = PackageCounts({{2, 4}, {3, 4}, {5, 1}, {6, 6}});
// The draw routine evaluates EgoRootMatrix before the second list.
inline constexpr EgoSplitForm kCurveSplit = {.flags = kEgoDrawRootMatrixFirst};

#define CURVE_CAST_PACKAGE(lifetimes, number)                                                    \
  constexpr program_set::Plan kSets[] = {                                                        \
      program_set::PlanOf(kCurvePrograms, sizeof(lifetimes) / sizeof(lifetimes[0]), lifetimes)}; \
  constexpr PackageComposition kItems = program_set::WithProgramSets(kCurveItems, kSets, 1);     \
  constinit auto Programs = FULL_PPP_TABLE(kCurvePrograms);                                      \
  constinit ResourcePackageImage<PackageSize(kItems)> Package =                                  \
      program_set::BuildPackage<PackageSize(kItems)>(kItems, kSets, 1);                          \
  constexpr InfoBlockDesc kInfo = InfoBlockOf(number);                                           \
  EFFECT_INFO_BLOCK(InfoBlock, kInfo);                                                           \
  constinit EgoWorkBuffer<0x100000> Work = {}
