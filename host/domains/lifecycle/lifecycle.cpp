#include "host/domains/lifecycle/lifecycle.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

namespace host {
namespace {

using R = Routine;
constexpr size_t kMaxWorkArea = 16u << 20;
constexpr size_t kMaxFormatText = 4096;

// Why the debug print's format cannot be formatted with the argument words
// at `args` ("" when it can): the format, the argument words it takes and
// every text a %s names must lie in readable memory (what a call hands
// over, so they may lie on the stack), and it may ask for no conversion the
// host does not make (%n writes through its argument).
std::string FormatFault(const GuestMemory& guest, const char* format, uintptr_t args) {
  const std::optional<std::string_view> text = guest.Text(Addr(format), kMaxFormatText, true);
  if (!text) return "its format at " + AddressText(Addr(format)) + " is no readable text";
  uintptr_t word = args;
  std::optional<GuestBytes> taken;
  auto take = [&](size_t words) {
    taken = guest.ArgBytes(word, 4 * words);
    word += 4 * words;
    return taken.has_value();
  };
  for (const char* c = format; *c != 0; ++c) {
    if (*c != '%') continue;
    const char* directive = c++;
    while (*c != 0 && std::strchr("-+ #0'", *c) != nullptr) ++c;
    for (int part = 0; part < 2; ++part) {  // the width, then the precision
      if (part == 1) {
        if (*c != '.') break;
        ++c;
      }
      if (*c == '*') {
        if (!take(1)) return "its arguments lie in no readable memory";
        ++c;
      }
      while (*c >= '0' && *c <= '9') ++c;
    }
    int longs = 0;
    bool wide_double = false;
    for (; *c != 0 && std::strchr("hlLjztq", *c) != nullptr; ++c) {
      if (*c == 'l' || *c == 'q' || *c == 'j') ++longs;
      if (*c == 'q' || *c == 'j') ++longs;
      if (*c == 'L') wide_double = true;
    }
    const char conversion = *c;
    if (conversion == 0) break;
    if (conversion == '%') continue;
    size_t words;
    if (std::strchr("diouxXc", conversion) != nullptr) {
      words = longs >= 2 ? 2 : 1;
    } else if (std::strchr("eEfFgGaA", conversion) != nullptr) {
      words = wide_double ? 3 : 2;
    } else if (conversion == 'p' || (conversion == 's' && longs == 0)) {
      words = 1;
    } else {
      return "it asks for the conversion " + std::string(directive, c + 1) + ", which the host does not make";
    }
    if (!take(words)) return "its arguments lie in no readable memory";
    if (conversion == 's') {
      const uint32_t named = taken->U32(0);
      if (named != 0 && !guest.Text(named, kMaxFormatText, true))
        return "a %s argument at " + AddressText(named) + " is no readable text";
    }
  }
  return "";
}

}  // namespace

void Lifecycle::CheckHandle(std::string_view routine, int32_t handle) {
  if (handle != host().world().effect.handle)
    host().Finding(std::string(routine) + " called with a handle the host never gave");
}

void Lifecycle::Install() {
  HostCore& h = host();
  h.data().frame_step = h.world().effect.frame_step;
  CrtSeed(h.world().effect.seed);

  Own<R::EffectLoadRequest>([this, &h](const args::EffectLoadRequest& a) {
    CheckHandle("EffectLoadRequest", a.handle);
    if (load_request_frame < 0) load_request_frame = h.frame();
  });
  Own<R::EffectLoadState>([this, &h](const args::EffectLoadState& a) {
    CheckHandle("EffectLoadState", a.handle);
    return load_request_frame >= 0 && h.frame() >= load_request_frame + h.world().effect.load_state_delay ? 1 : 0;
  });
  Own<R::EffectReportFinished>([this, &h](const args::EffectReportFinished& a) {
    CheckHandle("EffectReportFinished", a.handle);
    if (end_called_frame >= 0) h.Finding("EffectReportFinished after the end routine");
    if (first_finished_frame < 0) first_finished_frame = h.frame();
    ++finished_reports;
    if (last_report_frame != h.frame()) ++report_frames;
    last_report_frame = h.frame();
  });
  Own<R::DebugVPrint>([this, &h](const args::DebugVPrint& a) {
    // The argument list is the 32-bit convention's plain pointer to the
    // first variable argument in both builds.
    if (a.format == nullptr) return;
    if (const std::string fault = FormatFault(h.guest(), a.format, reinterpret_cast<uintptr_t>(a.args)); !fault.empty()) {
      h.AddressFinding("DebugVPrint not printed: " + fault);
      return;
    }
    char text[512];
    va_list list;
    char* first = static_cast<char*>(a.args);
    std::memcpy(static_cast<void*>(&list), &first, sizeof first);
    std::vsnprintf(text, sizeof text, a.format, list);
    debug_texts.push_back(text);
  });
  InstallMemory();
}

// Work areas (16-aligned, up to 16 MiB in size and alignment), scratch blocks released by size,
// and handles of host memory.
void Lifecycle::InstallMemory() {
  HostCore& h = host();
  // The hook an effect calls once it has loaded its package; nothing to do here.
  Own<R::EffectStartHook>([](const args::EffectStartHook&) -> int32_t { return 0; });
  Own<R::WorkAreaAlloc>([&h](const args::WorkAreaAlloc& a) -> void* {
    if (a.size < 0 || static_cast<size_t>(a.size) > kMaxWorkArea) {
      h.Finding("WorkAreaAlloc of " + std::to_string(a.size) + " bytes refused");
      return nullptr;
    }
    if (a.align > 0 && static_cast<size_t>(a.align) > kMaxWorkArea) {
      h.Finding("WorkAreaAlloc aligned to " + std::to_string(a.align) + " bytes refused");
      return nullptr;
    }
    return h.Allocate("work", static_cast<size_t>(a.size), static_cast<size_t>(a.align > 16 ? a.align : 16));
  });
  Own<R::WorkAreaFree>([&h](const args::WorkAreaFree& a) { h.Release("work", Addr(a.area)); });
  Own<R::ScratchAlloc>([&h](const args::ScratchAlloc& a) -> void* {
    if (a.bytes < 0 || static_cast<size_t>(a.bytes) > kMaxWorkArea) return nullptr;
    return h.Allocate("scratch", static_cast<size_t>(a.bytes), 16);
  });
  Own<R::ScratchRelease>([&h](const args::ScratchRelease& a) {
    // Released by size: the newest scratch block of that size still held.
    const auto& all = h.Allocations();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
      if (it->kind == "scratch" && !it->freed && it->size == static_cast<size_t>(a.bytes)) {
        h.Release("scratch", it->address);
        return;
      }
    h.Finding("ScratchRelease of " + std::to_string(a.bytes) + " bytes that are not held");
  });
  Own<R::HandleFromAddress>(
      [&h](const args::HandleFromAddress& a) { return static_cast<int32_t>(h.Handle(a.address)); });
  Own<R::HandleResolve>([&h](const args::HandleResolve& a) {
    const uint32_t handle = static_cast<uint32_t>(a.handle);
    void* p = h.Resolve(handle);
    // The host's records of package items (kind-9 models and cues) are
    // handles of themselves.
    if (p == nullptr && handle != 0 && h.PlainName(reinterpret_cast<void*>(static_cast<uintptr_t>(handle))).rfind("item:", 0) == 0)
      p = reinterpret_cast<void*>(static_cast<uintptr_t>(handle));
    if (p == nullptr && handle != 0)
      h.Finding("HandleResolve of " + std::to_string(handle) + ", which is no handle the host gave");
    return p;
  });
}

}  // namespace host
