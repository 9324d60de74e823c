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
  // The image's sections as they are mapped, with their access, for the
  // host's address checks (host/core/address_map.h).
  std::vector<AddressRange> sections;
  std::string path;
  bool is_dll = false;

 private:
  Plugin() = default;
  void* so_ = nullptr;
  std::unique_ptr<PeModule> pe_;
};

}  // namespace host
