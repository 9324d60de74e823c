// The records a routine's reach may name (@Name in the host table's list):
// each is a record whose size the plug-ins and the host pin.
#pragma once

#include <cstdint>
#include <string_view>

#include "frame/ppp_table.h"
#include "frame/prim_formats.h"
#include "frame/resource_package.h"

namespace host {

struct ReachRecord {
  std::string_view name;
  uint32_t size;
};

inline constexpr ReachRecord kReachRecords[] = {
    {"ModelPartListHead", sizeof(ModelPartListHead)},
    {"ModelReplayRecord", sizeof(ModelReplayRecord)},
    {"PppEntry", sizeof(PppEntry)},
    {"PrimDrawParams", sizeof(PrimDrawParams)},
    {"PrimMeshSource", sizeof(PrimMeshSource)},
    {"ResourcePackageHeader", sizeof(ResourcePackageHeader)},
};

// The pinned size of a record named in a reach; 0 for a name not listed.
constexpr uint32_t RecordSize(std::string_view name) {
  for (const ReachRecord& r : kReachRecords)
    if (r.name == name) return r.size;
  return 0;
}

}  // namespace host
