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

constexpr size_t kMaxDebugText = 511;

// The debug print's text, formatted from the argument words at `args` as
// the C library's printf takes them, each word read where the check lets it
// be, or "" and why it cannot be formatted (`*fault`): the argument words
// it takes and every text a %s names must lie in readable memory (what a
// call hands over, so they may lie on the stack), and it may ask for no
// conversion the host does not make (%n writes through its argument). Each
// directive is formatted on its own with the values read for it; the text
// keeps its first kMaxDebugText bytes.
std::string FormatDebugText(const GuestMemory& guest, std::string_view format, uint32_t args, std::string* fault) {
  uint32_t word = args;
  std::optional<GuestBytes> taken;
  auto take = [&](size_t words) {
    taken = guest.ArgBytes(word, 4 * words);
    word += 4 * static_cast<uint32_t>(words);
    if (!taken) *fault = "its arguments lie in no readable memory";
    return taken.has_value();
  };
  std::string out;
  char formatted[kMaxDebugText + 1];
  auto put = [&](int n) {
    out.append(formatted, std::min(static_cast<size_t>(n < 0 ? 0 : n), sizeof formatted - 1));
  };
  const char* const end = format.data() + format.size();
  for (const char* c = format.data(); c != end; ++c) {
    if (*c != '%') {
      out += *c;
      continue;
    }
    const char* directive = c++;
    int stars[2], star_count = 0;
    while (c != end && std::strchr("-+ #0'", *c) != nullptr) ++c;
    for (int field = 0; field < 2; ++field) {  // the width, then the precision
      if (field == 1) {
        if (c == end || *c != '.') break;
        ++c;
      }
      if (c != end && *c == '*') {
        if (!take(1)) return "";
        stars[star_count++] = static_cast<int32_t>(taken->U32(0));
        ++c;
      }
      while (c != end && *c >= '0' && *c <= '9') ++c;
    }
    int longs = 0;
    bool wide_double = false;
    for (; c != end && std::strchr("hlLjztq", *c) != nullptr; ++c) {
      if (*c == 'l' || *c == 'q' || *c == 'j') ++longs;
      if (*c == 'q' || *c == 'j') ++longs;
      if (*c == 'L') wide_double = true;
    }
    if (c == end) {  // a directive the text ends in, as printf takes it
      const std::string directive_text(directive, end);
      put(std::snprintf(formatted, sizeof formatted, directive_text.c_str(), 0));
      break;
    }
    const char conversion = *c;
    const std::string directive_text(directive, c + 1);
    // The directive with its width and precision words, then its value.
    auto print = [&](auto value) {
      if (star_count == 0) return std::snprintf(formatted, sizeof formatted, directive_text.c_str(), value);
      if (star_count == 1) return std::snprintf(formatted, sizeof formatted, directive_text.c_str(), stars[0], value);
      return std::snprintf(formatted, sizeof formatted, directive_text.c_str(), stars[0], stars[1], value);
    };
    if (conversion == '%') {
      out += '%';
    } else if (std::strchr("diouxXc", conversion) != nullptr) {
      if (!take(longs >= 2 ? 2 : 1)) return "";
      if (longs >= 2)
        put(print(static_cast<uint64_t>(taken->U32(0)) | static_cast<uint64_t>(taken->U32(4)) << 32));
      else
        put(print(taken->U32(0)));
    } else if (std::strchr("eEfFgGaA", conversion) != nullptr) {
      if (!take(wide_double ? 3 : 2)) return "";
      if (wide_double) {
        long double v;
        taken->CopyOut(0, &v, sizeof v);
        put(print(v));
      } else {
        double v;
        taken->CopyOut(0, &v, sizeof v);
        put(print(v));
      }
    } else if (conversion == 'p') {
      if (!take(1)) return "";
      put(print(taken->U32(0)));
    } else if (conversion == 's' && longs == 0) {
      if (!take(1)) return "";
      const uint32_t named = taken->U32(0);
      if (named == 0) {
        put(print(static_cast<const char*>(nullptr)));
      } else {
        const std::optional<GuestText> text = guest.Text(named, kMaxFormatText, true);
        if (!text) {
          *fault = "a %s argument at " + AddressText(named) + " is no readable text";
          return "";
        }
        put(print(text->str().c_str()));
      }
    } else {
      *fault = "it asks for the conversion " + directive_text + ", which the host does not make";
      return "";
    }
  }
  if (out.size() > kMaxDebugText) out.resize(kMaxDebugText);
  return out;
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
    if (!a.format) return;
    std::string fault;
    std::string text = FormatDebugText(h.guest(), a.format->str(), a.args, &fault);
    if (!fault.empty()) {
      h.AddressFinding("DebugVPrint not printed: " + fault);
      return;
    }
    debug_texts.push_back(std::move(text));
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
  Own<R::WorkAreaFree>([&h](const args::WorkAreaFree& a) { h.Release("work", a.area); });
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
    if (p == nullptr && handle != 0 && h.PlainName(handle).rfind("item:", 0) == 0) return Result::Address(handle);
    if (p == nullptr && handle != 0)
      h.Finding("HandleResolve of " + std::to_string(handle) + ", which is no handle the host gave");
    return Result::Ptr(p);
  });
}

}  // namespace host
