// A loaded plug-in: its Linux twin (a shared object) or the real DLL, with
// its two exports and the address ranges of its image.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "frame/host_table.h"
#include "host/core/address_map.h"

namespace host {

class PeModule;
struct World;

// Reads the plug-in's world file (NAME.world.json beside it), where there
// is one, onto *world: the host's default answers for that plug-in, on
// which a play's own world (a world file, a test's world) then applies.
// Without one *world is left as it is. A refused file is false with
// LoadWorldFile's one-line message.
bool LoadPluginWorld(const std::string& plugin_path, World* world, std::string* error);

class Plugin {
 public:
  using InitFn = void (*)(HostTable*);
  using GetTableFn = void* (*)(int);

  // Opens a plug-in by path: a .dll (or any file with `as_dll`) through the
  // host's own PE loader, which refuses what is not a PE image; anything else
  // as a shared object. Returns nullptr with a one-line message on any
  // failure (missing file, bad format, missing export, refused import).
  static std::unique_ptr<Plugin> Open(const std::string& path, std::string* error, bool as_dll = false);
  ~Plugin();

  InitFn init = nullptr;
  GetTableFn get_table = nullptr;
  std::vector<std::pair<uintptr_t, uintptr_t>> ranges;  // the image, for trace names
  // The parts of the image with the access its headers declare, for the
  // host's address checks (host/core/address_map.h): a shared object's
  // loaded segments from its program headers, widened to pages, the
  // read-only-after-relocation part without write access (LoadedSegments);
  // a DLL's headers (read only) and sections from its section headers, each
  // rounded up to the section alignment (PeSpan), as the PE loader maps them.
  std::vector<AddressRange> sections;
  std::string path;
  bool is_dll = false;

 private:
  Plugin() = default;
  void* so_ = nullptr;
  std::unique_ptr<PeModule> pe_;
};

}  // namespace host
