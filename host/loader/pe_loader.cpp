#include "host/loader/pe_loader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>

#include "host/core/guest_memory.h"
#include "host/core/printable.h"

namespace host {
namespace {

// Header layout of a PE32 image, as far as this loader uses it.
constexpr uint16_t kDosMagic = 0x5a4d;         // "MZ"
constexpr uint32_t kDosHeaderSize = 64;
constexpr uint32_t kDosPeOffsetField = 0x3c;   // offset of the PE signature
constexpr uint32_t kPeSignature = 0x00004550;  // "PE\0\0"
constexpr uint16_t kMachineI386 = 0x014c;
constexpr uint16_t kFlagRelocsStripped = 0x0001;
constexpr uint16_t kFlagDll = 0x2000;
constexpr uint16_t kPe32Magic = 0x010b;

constexpr uint32_t kFileHeaderSize = 20;
constexpr uint32_t kOptionalFixedSize = 96;  // PE32 fields before the directories
constexpr uint32_t kDataDirectorySize = 8;
constexpr uint32_t kMaxDataDirectories = 16;
constexpr uint32_t kSectionHeaderSize = 40;
constexpr uint32_t kImportDescriptorSize = 20;
constexpr uint32_t kExportDirectorySize = 40;
constexpr uint32_t kRelocBlockHeaderSize = 8;
constexpr uint32_t kImageBaseAlignment = 0x10000;  // image bases lie on 64 KiB
constexpr uint32_t kSectionExecutable = 0x20000000;
constexpr uint32_t kSectionCode = 0x00000020;
constexpr uint32_t kSectionWritable = 0x80000000;

constexpr uint32_t kDirExport = 0;
constexpr uint32_t kDirImport = 1;
constexpr uint32_t kDirBaseReloc = 5;

constexpr uint16_t kRelocAbsolute = 0;
constexpr uint16_t kRelocHighLow = 3;
constexpr uint32_t kThunkOrdinalFlag = 0x80000000u;

// Limits that keep a damaged or hostile file from costing unbounded memory
// or time. Plug-ins are a few hundred KiB with a handful of imports/exports.
constexpr uint64_t kMaxImageSize = uint64_t{64} << 20;
constexpr uint64_t kMaxFileSize = uint64_t{128} << 20;
constexpr uint32_t kMaxNameLength = 512;
constexpr uint32_t kMaxImportedDlls = 4096;
constexpr uint32_t kMaxImports = 65536;
constexpr uint32_t kMaxExports = 65536;

// True when [offset, offset + length) lies within [0, limit). Written so that
// it cannot overflow for any input.
bool Fits(uint64_t offset, uint64_t length, uint64_t limit) {
  return offset <= limit && length <= limit - offset;
}

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
         (uint32_t(p[3]) << 24);
}

std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%x", static_cast<unsigned>(v));
  return buf;
}

// Names from the file go into these messages through Printable, as one line.
bool Fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

// Bounds-checked view of the file bytes. Callers check Has() before reading.
struct FileView {
  std::span<const uint8_t> bytes;
  bool Has(uint64_t offset, uint64_t length) const {
    return Fits(offset, length, bytes.size());
  }
  uint16_t U16(uint64_t offset) const { return Le16(bytes.data() + offset); }
  uint32_t U32(uint64_t offset) const { return Le32(bytes.data() + offset); }
};

struct DataDirectory {
  uint32_t rva = 0;
  uint32_t size = 0;
};

struct Headers {
  uint16_t characteristics = 0;
  uint16_t section_count = 0;
  uint32_t section_table = 0;  // file offset of the first section header
  uint32_t entry_rva = 0;
  uint32_t image_base = 0;
  uint32_t image_size = 0;
  uint32_t headers_size = 0;
  uint32_t section_alignment = 0;
  uint32_t dir_count = 0;  // directories the header gives; the others are absent
  DataDirectory dirs[kMaxDataDirectories];
};

struct Section {
  uint32_t virtual_size = 0;
  uint32_t rva = 0;
  uint32_t raw_size = 0;
  uint32_t raw_offset = 0;
  uint32_t characteristics = 0;
  bool Executable() const { return (characteristics & (kSectionExecutable | kSectionCode)) != 0; }
  bool Writable() const { return (characteristics & kSectionWritable) != 0; }
  // Bytes copied from the file and bytes reserved in the image.
  uint32_t CopySize() const {
    return virtual_size ? std::min(raw_size, virtual_size) : raw_size;
  }
  uint32_t Extent() const { return virtual_size ? virtual_size : raw_size; }
};

bool ParseHeaders(const FileView& file, Headers* h, std::string* error) {
  if (!file.Has(0, kDosHeaderSize) || file.U16(0) != kDosMagic)
    return Fail(error, "not a PE file");
  const uint64_t pe = file.U32(kDosPeOffsetField);
  if (!file.Has(pe, 4) || file.U32(pe) != kPeSignature)
    return Fail(error, "not a PE file");
  const uint64_t fh = pe + 4;
  if (!file.Has(fh, kFileHeaderSize))
    return Fail(error, "file header lies outside the file");
  const uint16_t machine = file.U16(fh);
  h->section_count = file.U16(fh + 2);
  const uint16_t optional_size = file.U16(fh + 16);
  h->characteristics = file.U16(fh + 18);
  if (machine != kMachineI386)
    return Fail(error, "not a 32-bit x86 DLL (machine " + Hex(machine) + ")");
  if (!(h->characteristics & kFlagDll))
    return Fail(error, "not a 32-bit x86 DLL (no DLL flag)");

  const uint64_t oh = fh + kFileHeaderSize;
  if (!file.Has(oh, 2)) return Fail(error, "optional header lies outside the file");
  const uint16_t magic = file.U16(oh);
  if (magic != kPe32Magic)
    return Fail(error, "not a 32-bit x86 DLL (optional header magic " +
                           Hex(magic) + ")");
  if (optional_size < kOptionalFixedSize)
    return Fail(error, "optional header is too small");
  if (!file.Has(oh, optional_size))
    return Fail(error, "optional header lies outside the file");
  h->entry_rva = file.U32(oh + 16);
  h->image_base = file.U32(oh + 28);
  h->section_alignment = file.U32(oh + 32);
  h->image_size = file.U32(oh + 56);
  h->headers_size = file.U32(oh + 60);
  const uint32_t dir_count =
      std::min(file.U32(oh + 92), kMaxDataDirectories);
  h->dir_count = dir_count;
  if (kOptionalFixedSize + uint64_t{dir_count} * kDataDirectorySize > optional_size)
    return Fail(error, "data directories do not fit in the optional header");
  for (uint32_t i = 0; i < dir_count; ++i) {
    const uint64_t d = oh + kOptionalFixedSize + uint64_t{i} * kDataDirectorySize;
    h->dirs[i].rva = file.U32(d);
    h->dirs[i].size = file.U32(d + 4);
  }

  if (h->image_base % kImageBaseAlignment != 0)
    return Fail(error, "image base " + Hex(h->image_base) + " is not 64 KiB-aligned");
  if (h->section_alignment == 0 || (h->section_alignment & (h->section_alignment - 1)) != 0)
    return Fail(error, "section alignment " + Hex(h->section_alignment) + " is not a power of two");
  if (h->image_size == 0 || h->image_size > kMaxImageSize)
    return Fail(error, "image size " + Hex(h->image_size) + " is out of range");
  const uint64_t table = oh + optional_size;
  const uint64_t table_size = uint64_t{h->section_count} * kSectionHeaderSize;
  if (!Fits(table, table_size, h->headers_size))
    return Fail(error, "section table lies outside the headers");
  if (h->headers_size > h->image_size)
    return Fail(error, "headers are larger than the image");
  if (!file.Has(0, h->headers_size))
    return Fail(error, "headers lie outside the file");
  h->section_table = static_cast<uint32_t>(table);
  return true;
}

bool ParseSections(const FileView& file, const Headers& h,
                   std::vector<Section>* sections, std::string* error) {
  sections->reserve(h.section_count);
  for (uint32_t i = 0; i < h.section_count; ++i) {
    const uint64_t s = h.section_table + uint64_t{i} * kSectionHeaderSize;
    Section sec;
    sec.virtual_size = file.U32(s + 8);
    sec.rva = file.U32(s + 12);
    sec.raw_size = file.U32(s + 16);
    sec.raw_offset = file.U32(s + 20);
    sec.characteristics = file.U32(s + 36);
    const std::string which = "section " + std::to_string(i + 1);
    if (sec.raw_size != 0 && !file.Has(sec.raw_offset, sec.raw_size))
      return Fail(error, which + " lies outside the file");
    if (!Fits(sec.rva, sec.Extent(), h.image_size))
      return Fail(error, which + " lies outside the image");
    if (sec.rva % h.section_alignment != 0)
      return Fail(error, which + " at " + Hex(sec.rva) + " is not aligned to " + Hex(h.section_alignment));
    // Sections follow the headers and each other in address order, none
    // overlapping another: a later one copied over an earlier one would
    // change code or tables already checked.
    const uint64_t floor = sections->empty() ? h.headers_size
                                              : uint64_t{sections->back().rva} + sections->back().Extent();
    if (sec.rva < floor) return Fail(error, which + " overlaps " + (sections->empty() ? "the headers" : "section " + std::to_string(i)));
    sections->push_back(sec);
  }
  return true;
}

// The mapped image is read and written through its bounds-checked view
// (GuestBytes::Mapped), addressed by RVA. A NUL-terminated string must end
// inside the image and within kMaxNameLength bytes.
bool ImageString(const GuestBytes& image, uint32_t rva, std::string* out) {
  if (rva >= image.size()) return false;
  const std::optional<GuestText> text =
      image.Sub(rva, std::min<size_t>(image.size() - rva, kMaxNameLength + 1)).TextAt(0);
  if (!text) return false;
  *out = text->str();
  return true;
}

bool ApplyRelocations(const GuestBytes& image, const Headers& h, uint32_t delta,
                      std::string* error) {
  const DataDirectory dir = h.dirs[kDirBaseReloc];
  if (delta != 0 && (h.characteristics & kFlagRelocsStripped))
    return Fail(error, "image has no relocations and cannot be moved");
  // An image that must move needs its relocation data: without it every
  // address the image holds would point where the image is not.
  if (delta != 0 && (h.dir_count <= kDirBaseReloc || dir.size == 0))
    return Fail(error, "image has no relocation data and cannot be moved");
  if (dir.size == 0) return true;
  if (!image.Has(dir.rva, dir.size))
    return Fail(error, "relocation directory lies outside the image");
  const uint64_t end = uint64_t{dir.rva} + dir.size;
  uint64_t block = dir.rva;
  while (block < end) {
    if (end - block < kRelocBlockHeaderSize)
      return Fail(error, "relocation block at " + Hex(uint32_t(block)) + " is truncated");
    const uint32_t page = image.U32(block);
    const uint32_t block_size = image.U32(block + 4);
    if (block_size < kRelocBlockHeaderSize || block_size > end - block ||
        (block_size - kRelocBlockHeaderSize) % 2 != 0)
      return Fail(error, "relocation block at " + Hex(uint32_t(block)) + " has a bad size");
    for (uint64_t e = block + kRelocBlockHeaderSize; e < block + block_size; e += 2) {
      const uint16_t entry = image.U16(e);
      const uint16_t type = entry >> 12;
      if (type == kRelocAbsolute) continue;
      if (type != kRelocHighLow)
        return Fail(error, "relocation type " + std::to_string(type) + " is not supported");
      const uint64_t target = uint64_t{page} + (entry & 0x0fff);
      if (!image.Has(target, 4))
        return Fail(error, "relocation at " + Hex(uint32_t(target)) + " lies outside the image");
      image.Put32(target, image.U32(target) + delta);
    }
    block += block_size;
  }
  return true;
}

bool BindImports(const GuestBytes& image, const Headers& h,
                 const PeImportResolver& resolve, std::string* error) {
  const DataDirectory dir = h.dirs[kDirImport];
  if (dir.rva == 0) return true;
  uint32_t import_count = 0;
  for (uint32_t d = 0;; ++d) {
    const uint64_t desc = dir.rva + uint64_t{d} * kImportDescriptorSize;
    if (!image.Has(desc, kImportDescriptorSize))
      return Fail(error, "import directory lies outside the image");
    const uint32_t lookup_rva = image.U32(desc);
    const uint32_t name_rva = image.U32(desc + 12);
    const uint32_t iat_rva = image.U32(desc + 16);
    if (lookup_rva == 0 && name_rva == 0 && iat_rva == 0) return true;
    if (d >= kMaxImportedDlls) return Fail(error, "too many imported DLLs");
    std::string dll;
    if (!ImageString(image, name_rva, &dll))
      return Fail(error, "import descriptor " + std::to_string(d + 1) + " has a bad DLL name");
    if (iat_rva == 0)
      return Fail(error, "imports from " + Printable(dll) + " have no address table");
    // The lookup table holds the names; without one, the address table does.
    const uint32_t names_rva = lookup_rva ? lookup_rva : iat_rva;
    for (uint64_t i = 0;; ++i) {
      const uint64_t lookup = names_rva + i * 4;
      const uint64_t slot = iat_rva + i * 4;
      if (!image.Has(lookup, 4) || !image.Has(slot, 4))
        return Fail(error, "imports from " + Printable(dll) + " run outside the image");
      const uint32_t thunk = image.U32(lookup);
      if (thunk == 0) break;
      if (thunk & kThunkOrdinalFlag)
        return Fail(error, "import by ordinal is not allowed (" + Printable(dll) + " #" +
                               std::to_string(thunk & 0xffff) + ")");
      if (++import_count > kMaxImports) return Fail(error, "too many imports");
      std::string name;  // after a two-byte hint
      if (!ImageString(image, thunk + 2, &name))
        return Fail(error, "import " + std::to_string(i + 1) + " from " + Printable(dll) +
                               " has a bad name");
      void* address = nullptr;
      try {
        if (resolve) address = resolve(dll, name);
      } catch (...) {
        return Fail(error, "resolver failed for import " + Printable(dll) + "!" +
                               Printable(name));
      }
      if (!address)
        return Fail(error, "import " + Printable(dll) + "!" + Printable(name) +
                               " is not allowed");
      const uintptr_t a = reinterpret_cast<uintptr_t>(address);
      if (a > UINT32_MAX)
        return Fail(error, "import " + Printable(dll) + "!" + Printable(name) +
                               " resolves above 4 GiB");
      image.Put32(slot, static_cast<uint32_t>(a));
    }
  }
}

}  // namespace

// Builds a PeModule step by step; a friend so it can fill the module in.
class PeLoader {
 public:
  static std::unique_ptr<PeModule> Load(std::span<const uint8_t> bytes,
                                        const PeImportResolver& resolve,
                                        std::string* error);

 private:
  static bool ReadExports(PeModule* module, const GuestBytes& image, const Headers& h,
                          const std::vector<Section>& sections, std::string* error);
  static bool Protect(const PeModule& module, std::string* error);
};

// Gives each page of the image the access of its spans: the headers read
// only, each section readable, writable where its header says so and
// executable where it holds code or may be executed. A page two spans share
// (a section alignment below the page size) takes the access of both, so
// that each keeps what its header gives; a page no span reaches (a gap
// between sections, the image past its last section) gets none. The work
// goes by span, not by page: an image is mostly a few large sections.
bool PeLoader::Protect(const PeModule& module, std::string* error) {
  const uint32_t page = static_cast<uint32_t>(sysconf(_SC_PAGESIZE));
  // Offsets in the image, which is at most kMaxImageSize, rounded to pages.
  const auto down = [page](uint32_t at) { return at / page * page; };
  const auto up = [page](uint32_t at) { return (at + page - 1) / page * page; };
  const auto set = [&](uint32_t from, uint32_t to, int access) {
    if (from >= to || mprotect(module.base_ + from, to - from, access) == 0) return true;
    return Fail(error, "cannot set the access of the image's pages from " + Hex(from) + ": " + std::strerror(errno));
  };
  uint32_t end = 0;        // where the pages of the spans so far end
  int last_access = 0;     // the access of the last of those pages
  for (const PeSpan& s : module.spans_) {  // in address order, none overlapping another
    const int access = PROT_READ | (s.write ? PROT_WRITE : 0) | (s.execute ? PROT_EXEC : 0);
    const uint32_t first = down(s.rva), past = up(s.rva + s.size);
    const bool shares = first < end;  // its first page is the last one's
    if (!set(end, first, PROT_NONE) || !set(first, past, access)) return false;
    const int first_access = shares ? access | last_access : access;
    if (shares && !set(first, first + page, first_access)) return false;
    last_access = past - first == page ? first_access : access;
    end = past;
  }
  return set(end, up(static_cast<uint32_t>(module.size_)), PROT_NONE);
}

bool PeLoader::ReadExports(PeModule* module, const GuestBytes& image, const Headers& h,
                           const std::vector<Section>& sections, std::string* error) {
  const DataDirectory dir = h.dirs[kDirExport];
  if (dir.rva == 0) return true;
  if (dir.size < kExportDirectorySize || !image.Has(dir.rva, dir.size))
    return Fail(error, "export directory lies outside the image");
  const uint32_t function_count = image.U32(dir.rva + 20);
  const uint32_t name_count = image.U32(dir.rva + 24);
  const uint32_t functions = image.U32(dir.rva + 28);
  const uint32_t names = image.U32(dir.rva + 32);
  const uint32_t ordinals = image.U32(dir.rva + 36);
  if (function_count > kMaxExports || name_count > kMaxExports)
    return Fail(error, "export table is too large");
  if (!image.Has(functions, uint64_t{function_count} * 4) ||
      !image.Has(names, uint64_t{name_count} * 4) ||
      !image.Has(ordinals, uint64_t{name_count} * 2))
    return Fail(error, "export table lies outside the image");
  module->export_names_.reserve(name_count);
  for (uint32_t i = 0; i < name_count; ++i) {
    std::string name;
    if (!ImageString(image, image.U32(names + uint64_t{i} * 4), &name))
      return Fail(error, "export name " + std::to_string(i + 1) + " is not a valid string");
    const uint16_t index = image.U16(ordinals + uint64_t{i} * 2);
    if (index >= function_count)
      return Fail(error, "export " + Printable(name) + " has an out-of-range ordinal");
    const uint32_t rva = image.U32(functions + uint64_t{index} * 4);
    if (rva >= dir.rva && rva - dir.rva < dir.size)
      return Fail(error, "export " + Printable(name) + " is forwarded to another DLL");
    if (rva == 0 || rva >= image.size())
      return Fail(error, "export " + Printable(name) + " lies outside the image");
    // Exports are routines: each must lie in a section of code.
    const bool in_code = std::any_of(sections.begin(), sections.end(), [&](const Section& s) {
      return s.Executable() && rva >= s.rva && rva - s.rva < s.Extent();
    });
    if (!in_code) return Fail(error, "export " + Printable(name) + " lies in no executable section");
    if (module->exports_.emplace(name, module->base_ + rva).second)
      module->export_names_.push_back(std::move(name));
  }
  return true;
}

std::unique_ptr<PeModule> PeLoader::Load(std::span<const uint8_t> bytes,
                                         const PeImportResolver& resolve,
                                         std::string* error) {
  const FileView file{bytes};
  Headers h;
  std::vector<Section> sections;
  if (!ParseHeaders(file, &h, error) || !ParseSections(file, h, &sections, error))
    return nullptr;

  // The image is mapped readable and writable while the loader fills it in,
  // then each part gets the access its header gives (Protect).
  int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#if defined(__x86_64__) && defined(MAP_32BIT)
  flags |= MAP_32BIT;  // PE32 addresses are 32 bits wide
#endif
  // The image's preferred place is held, with no access, while the module
  // lives, and the image is mapped elsewhere: every image is relocated, and
  // a word the file leaves unrelocated points at no memory, wherever the
  // system would have put the image.
  void* held = mmap(reinterpret_cast<void*>(uintptr_t{h.image_base}), h.image_size, PROT_NONE,
                    flags | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
  if (held != MAP_FAILED && held != reinterpret_cast<void*>(uintptr_t{h.image_base})) {
    munmap(held, h.image_size);  // a system that took the place as a hint only
    held = MAP_FAILED;
  }
  void* p = mmap(nullptr, h.image_size, PROT_READ | PROT_WRITE, flags, -1, 0);
  if (p == MAP_FAILED) {
    if (held != MAP_FAILED) munmap(held, h.image_size);
    Fail(error, "cannot map " + Hex(h.image_size) + " bytes: " + std::strerror(errno));
    return nullptr;
  }
  // From here on the module owns the mappings, so every failure unmaps them.
  std::unique_ptr<PeModule> module(new PeModule(static_cast<uint8_t*>(p), h.image_size));
  if (held != MAP_FAILED) module->held_ = held;
  const GuestBytes image = GuestBytes::Mapped(module->base_, h.image_size);
  if (reinterpret_cast<uintptr_t>(p) > UINT32_MAX - uint64_t{h.image_size}) {
    Fail(error, "image was mapped above 4 GiB");
    return nullptr;
  }

  // Anonymous memory starts zeroed, which covers uninitialized data.
  image.CopyIn(0, bytes.data(), h.headers_size);
  for (const Section& s : sections) {
    if (s.CopySize() != 0) image.CopyIn(s.rva, bytes.data() + s.raw_offset, s.CopySize());
  }

  const uint32_t delta =
      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)) - h.image_base;
  if (!ApplyRelocations(image, h, delta, error) ||
      !BindImports(image, h, resolve, error) ||
      !ReadExports(module.get(), image, h, sections, error))
    return nullptr;

  // ParseHeaders and ParseSections keep the headers and every section
  // within the image.
  auto span = [&](uint32_t rva, uint32_t extent) {
    const uint64_t rounded = (uint64_t{extent} + h.section_alignment - 1) / h.section_alignment * h.section_alignment;
    return static_cast<uint32_t>(std::min<uint64_t>(rounded, h.image_size - rva));
  };
  module->spans_.push_back({0, span(0, h.headers_size), false, false});
  for (const Section& s : sections)
    if (s.Extent() != 0) module->spans_.push_back({s.rva, span(s.rva, s.Extent()), s.Writable(), s.Executable()});

  if (h.entry_rva != 0) {
    if (h.entry_rva >= h.image_size) {
      Fail(error, "entry point lies outside the image");
      return nullptr;
    }
    module->entry_ = module->base_ + h.entry_rva;
  }
  // Last, as nothing of the loader's reads the image after this: a damaged
  // table may point into a gap, which is left without access.
  if (!Protect(*module, error)) return nullptr;
  if (error) error->clear();
  return module;
}

PeModule::~PeModule() {
  munmap(base_, size_);
  if (held_ != nullptr) munmap(held_, size_);
}

void* PeModule::Export(std::string_view name) const {
  const auto it = exports_.find(name);
  return it == exports_.end() ? nullptr : it->second;
}

bool PeModule::Contains(const void* p) const {
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  const uintptr_t b = reinterpret_cast<uintptr_t>(base_);
  return a >= b && a - b < size_;
}

std::unique_ptr<PeModule> LoadPeDllFromBytes(std::span<const uint8_t> bytes,
                                             const PeImportResolver& resolve,
                                             std::string* error) {
  try {
    return PeLoader::Load(bytes, resolve, error);
  } catch (const std::bad_alloc&) {
    Fail(error, "out of memory while loading the DLL");
  } catch (...) {
    Fail(error, "unexpected error while loading the DLL");
  }
  return nullptr;
}

std::unique_ptr<PeModule> LoadPeDll(const std::string& path,
                                    const PeImportResolver& resolve,
                                    std::string* error) {
  std::vector<uint8_t> bytes;
  try {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      Fail(error, std::string("cannot open the file: ") + std::strerror(errno));
      return nullptr;
    }
    struct stat st;
    bool ok = fstat(fd, &st) == 0;
    if (!ok) {
      Fail(error, std::string("cannot read the file: ") + std::strerror(errno));
    } else if (!S_ISREG(st.st_mode) || uint64_t(st.st_size) > kMaxFileSize) {
      ok = Fail(error, "not a regular file of at most " +
                           std::to_string(kMaxFileSize >> 20) + " MiB");
    } else {
      bytes.resize(static_cast<size_t>(st.st_size));
      size_t done = 0;
      while (ok && done < bytes.size()) {
        const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
          done += static_cast<size_t>(n);
        } else if (n == 0) {
          ok = Fail(error, "cannot read the file: it shrank while it was read");
        } else if (errno != EINTR) {
          ok = Fail(error, std::string("cannot read the file: ") + std::strerror(errno));
        }
      }
    }
    close(fd);
    if (!ok) return nullptr;
  } catch (const std::bad_alloc&) {
    Fail(error, "out of memory while reading the file");
    return nullptr;
  }
  return LoadPeDllFromBytes(bytes, resolve, error);
}

}  // namespace host
