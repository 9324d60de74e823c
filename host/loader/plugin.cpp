#include "host/loader/plugin.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <elf.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "host/core/printable.h"
#include "host/loader/crt_imports.h"
#include "host/loader/pe_loader.h"
#include "host/world_file.h"

namespace host {
namespace {

bool EndsWith(const std::string& s, const char* tail) {
  std::string t(tail);
  return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

struct RangeSearch {
  uintptr_t base;
  std::vector<std::pair<uintptr_t, uintptr_t>>* out;
  std::vector<AddressRange>* sections;
};

int CollectRanges(dl_phdr_info* info, size_t, void* data) {
  auto* s = static_cast<RangeSearch*>(data);
  if (info->dlpi_addr != s->base) return 0;
  std::vector<ProgramHeader> headers;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const auto& ph = info->dlpi_phdr[i];
    if (ph.p_type == PT_LOAD)
      s->out->push_back({info->dlpi_addr + ph.p_vaddr, info->dlpi_addr + ph.p_vaddr + ph.p_memsz});
    headers.push_back({ph.p_type, ph.p_flags, ph.p_vaddr, ph.p_memsz});
  }
  *s->sections = LoadedSegments(info->dlpi_addr, headers, static_cast<uintptr_t>(sysconf(_SC_PAGESIZE)));
  return 1;
}

// Why the system's loader must not be given an ELF file whose segments
// reach past its end (a copy cut short): it maps them, and the first read
// of a page past the end kills the process. Empty where every loaded
// segment's bytes lie in the file, or where the file is no 32-bit ELF
// object (the loader refuses that itself).
std::string CutShort(const std::string& path, uint64_t size) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return "";
  Elf32_Ehdr eh{};
  std::string why;
  if (std::fread(&eh, sizeof eh, 1, f) == 1 && std::memcmp(eh.e_ident, ELFMAG, SELFMAG) == 0 &&
      eh.e_ident[EI_CLASS] == ELFCLASS32 && eh.e_phentsize == sizeof(Elf32_Phdr)) {
    const uint64_t headers_end = uint64_t{eh.e_phoff} + uint64_t{eh.e_phnum} * sizeof(Elf32_Phdr);
    if (headers_end > size) why = "its program headers end past the file's " + std::to_string(size) + " bytes";
    for (int i = 0; why.empty() && i < eh.e_phnum; ++i) {
      Elf32_Phdr ph{};
      if (std::fseek(f, static_cast<long>(eh.e_phoff + i * sizeof ph), SEEK_SET) != 0 ||
          std::fread(&ph, sizeof ph, 1, f) != 1)
        break;
      if (ph.p_type == PT_LOAD && uint64_t{ph.p_offset} + ph.p_filesz > size)
        why = "segment " + std::to_string(i) + " ends past the file's " + std::to_string(size) + " bytes";
    }
  }
  std::fclose(f);
  return why.empty() ? why : why + " (the file is cut short)";
}

// The system loader's message, which may quote the file's own bytes (a
// library or symbol name it names), through Printable; without the path it
// starts with, which the refusal names once before it.
std::string LoaderText(const std::string& path, std::string_view why) {
  const std::string lead = path + ": ";
  return Printable(why.starts_with(lead) ? why.substr(lead.size()) : why);
}

// The world file a plug-in file carries beside it: NAME.world.json in its
// folder (NAME.so and NAME.dll share NAME.world.json).
std::string PluginWorldPath(const std::string& plugin_path) {
  return std::filesystem::path(plugin_path).replace_extension(".world.json").string();
}

}  // namespace

std::unique_ptr<Plugin> Plugin::Open(const std::string& path, std::string* error, bool as_dll) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = path + ": no such plug-in file";
    return nullptr;
  }
  std::unique_ptr<Plugin> p(new Plugin());
  p->path = path;
  if (as_dll || EndsWith(path, ".dll") || EndsWith(path, ".DLL")) {
    p->is_dll = true;
    std::string why;
    p->pe_ = LoadPeDll(path, CrtImport, &why);
    if (!p->pe_) {
      *error = path + ": " + why;
      return nullptr;
    }
    p->init = reinterpret_cast<InitFn>(p->pe_->Export("InitMagicPRX"));
    p->get_table = reinterpret_cast<GetTableFn>(p->pe_->Export("GetEffectOverlayTable"));
    const uintptr_t base = reinterpret_cast<uintptr_t>(p->pe_->Base());
    p->ranges.push_back({base, base + p->pe_->Size()});
    for (const PeSpan& s : p->pe_->Spans())
      p->sections.push_back({base + s.rva, base + s.rva + s.size,
                             static_cast<uint8_t>(Access::kRead | (s.write ? Access::kWrite : 0) | (s.execute ? Access::kCall : 0))});
  } else {
    if (const std::string why = CutShort(path, static_cast<uint64_t>(st.st_size)); !why.empty()) {
      *error = path + ": cannot load: " + why;
      return nullptr;
    }
    p->so_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (p->so_ == nullptr) {
      const char* why = dlerror();
      *error = path + ": cannot load: " + (why ? LoaderText(path, why) : "unknown error");
      return nullptr;
    }
    p->init = reinterpret_cast<InitFn>(dlsym(p->so_, "InitMagicPRX"));
    p->get_table = reinterpret_cast<GetTableFn>(dlsym(p->so_, "GetEffectOverlayTable"));
    Dl_info info;
    if (p->init != nullptr && dladdr(reinterpret_cast<void*>(p->init), &info) != 0) {
      RangeSearch s{reinterpret_cast<uintptr_t>(info.dli_fbase), &p->ranges, &p->sections};
      dl_iterate_phdr(CollectRanges, &s);
    }
  }
  if (p->init == nullptr || p->get_table == nullptr) {
    *error = path + ": missing export " + (p->init == nullptr ? "InitMagicPRX" : "GetEffectOverlayTable");
    return nullptr;
  }
  return p;
}

bool LoadPluginWorld(const std::string& plugin_path, World* world, std::string* error) {
  const std::string path = PluginWorldPath(plugin_path);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) return true;
  return LoadWorldFile(path, world, error);
}

Plugin::~Plugin() {
  if (so_ != nullptr) dlclose(so_);
}

}  // namespace host
