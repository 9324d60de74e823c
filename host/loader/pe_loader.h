// Minimal loader for 32-bit x86 PE DLLs, so the test host can run the real
// plug-in binaries. It maps the image, applies base relocations, binds the
// imports through a caller-supplied resolver, reads the export table and
// then gives each section the access its header declares (PeSpan). It never
// calls the entry point and never trusts a value read from the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// Resolves one import by DLL name (as written in the import table) and
// routine name; returns nullptr when the import is not allowed. DLL names are
// passed unchanged, so a resolver that wants case-insensitive matching must do
// it itself.
using PeImportResolver =
    std::function<void*(std::string_view dll, std::string_view name)>;

// A part of a mapped image with the access its section header declares, which
// the loader maps it with: the headers, then each section, its span rounded
// up to the section alignment (and kept within the image). Every span is
// readable; a section is writable where its header says so, and executable
// where it holds code or may be executed (a section that asks for both is
// both). The pages themselves take the access of every span they hold, where
// a section alignment below the page size puts two in one page; the pages of
// the image no span reaches have no access.
struct PeSpan {
  uint32_t rva = 0, size = 0;
  bool write = false, execute = false;
};

// A mapped, relocated DLL image. The mapping is released on destruction.
class PeModule {
 public:
  PeModule(const PeModule&) = delete;
  PeModule& operator=(const PeModule&) = delete;
  ~PeModule();

  // Address of the named export, or nullptr when the DLL has no such export.
  void* Export(std::string_view name) const;
  // Export names in the order of the DLL's name table.
  const std::vector<std::string>& ExportNames() const { return export_names_; }

  uint8_t* Base() const { return base_; }
  size_t Size() const { return size_; }
  bool Contains(const void* p) const;
  const std::vector<PeSpan>& Spans() const { return spans_; }
  // nullptr when the image declares no entry point.
  void* EntryPoint() const { return entry_; }

 private:
  friend class PeLoader;
  PeModule(uint8_t* base, size_t size) : base_(base), size_(size) {}

  uint8_t* base_;
  size_t size_;
  void* held_ = nullptr;  // the image's preferred place, kept free of anything else
  void* entry_ = nullptr;
  std::vector<std::string> export_names_;
  std::vector<PeSpan> spans_;
  std::map<std::string, void*, std::less<>> exports_;
};

// Loads a DLL from a file or from bytes. On failure returns nullptr and sets
// *error (when error is not null) to one line saying what is wrong (which
// does not name the file: its caller does); on success clears *error.
std::unique_ptr<PeModule> LoadPeDll(const std::string& path,
                                    const PeImportResolver& resolve,
                                    std::string* error);
std::unique_ptr<PeModule> LoadPeDllFromBytes(std::span<const uint8_t> bytes,
                                             const PeImportResolver& resolve,
                                             std::string* error);

}  // namespace host
