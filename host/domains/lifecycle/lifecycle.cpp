#include "host/domains/lifecycle/lifecycle.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace host {
namespace {

using R = Routine;
constexpr size_t kMaxWorkArea = 16u << 20;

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
  });
  Own<R::DebugVPrint>([this](const args::DebugVPrint& a) {
    // The argument list is the 32-bit convention's plain pointer to the
    // first variable argument in both builds.
    if (a.format == nullptr) return;
    char text[512];
    va_list list;
    char* first = static_cast<char*>(a.args);
    std::memcpy(static_cast<void*>(&list), &first, sizeof first);
    std::vsnprintf(text, sizeof text, a.format, list);
    debug_texts.push_back(text);
  });
  InstallMemory();
}

// Work areas (16-aligned, up to 16 MiB), scratch blocks released by size,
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
