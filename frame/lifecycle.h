// Steps of an effect's life cycle that every family repeats the same way.
#pragma once

#include "frame/host_table.h"

// Hands a resource package to the host: prepare it, load and register all of
// its items under the given group.
inline void PackageHandOver(void* package, int group) {
  Host::ResourcePackagePrepare(package);
  Host::ResourceLoadRange(package, 0, 1000, group);
  Host::ResourceRegisterRange(package, 0, 1000, group);
}

// The same without the load step, for further packages that the host only
// registers.
inline void PackageHandOverRegisterOnly(void* package, int group) {
  Host::ResourcePackagePrepare(package);
  Host::ResourceRegisterRange(package, 0, 1000, group);
}
