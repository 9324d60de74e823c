/*
 * Answers the plug-in's panel and pad calls from the world's panel settings. Install registers one
 * handler per routine; each looks its answer up when called, so a change to the world shows at the
 * next call. Draw2DText goes the other way, adding what the plug-in passes to `texts`. The
 * handlers hold references to the host, and one holds `this`, so both must outlive them.
 */
#include "host/domains/panel/panel.h"

#include <cstring>
#include <string>

namespace host {
namespace {
using R = Routine;
// Matches the limit of 64 characters an entry has in a world file.
constexpr size_t kEntryBytes = 64;
}  // namespace

void Panel::Install() {
  InstallService();
  InstallPads();
}

void Panel::InstallService() {
  HostCore& h = host();
  Own<R::PanelIsDone>([&h](const args::PanelIsDone&) { return h.world().panel.done; });
  Own<R::PanelIsBusy>([&h](const args::PanelIsBusy&) { return h.world().panel.busy; });
  Own<R::PanelGetIndex>([&h](const args::PanelGetIndex&) { return h.world().panel.index; });
  Own<R::PanelGetValue>([&h](const args::PanelGetValue&) { return h.world().panel.value; });
  Own<R::PanelGetEntry>([&h](const args::PanelGetEntry& a) -> void* {
    const PanelWorld& w = h.world().panel;
    std::vector<PanelWorld::Entry> entries = w.entries;
    // Works on a copy, so the default entry never enters the world.
    if (entries.empty() && !w.no_entries) entries.push_back({1, h.world().battle.targets});
    if (a.index < 0 || a.index >= static_cast<int>(entries.size()) || w.no_entries) {
      StoreInt32(a.length, 0);
      StoreInt32(a.scriptIndex, 0);
      return nullptr;
    }
    const PanelWorld::Entry& e = entries[static_cast<size_t>(a.index)];
    void* record = h.Record(kEntryBytes, "panel-entry:" + std::to_string(a.index));
    const GuestBytes bytes = h.guest().HostBytes(record, kEntryBytes);
    for (size_t k = 0; k < e.characters.size() && k < kEntryBytes; ++k)
      bytes.Put8(k, static_cast<uint8_t>(e.characters[k]));
    StoreInt32(a.length, static_cast<int32_t>(e.characters.size()));
    StoreInt32(a.scriptIndex, e.script);
    return record;
  });
  Own<R::Draw2DText>([this, &h](const args::Draw2DText& a) {
    // The bytes start at zero and stay so when the text is null.
    PanelText t{h.frame(), {}, a.x, a.y};
    if (a.text) a.text.CopyOut(0, t.bytes.data(), t.bytes.size());
    texts.push_back(t);
  });
}

void Panel::InstallPads() {
  HostCore& h = host();
  Own<R::PadFrameCount>([&h](const args::PadFrameCount&) { return h.world().panel.pad_frames; });
  // Frames count from the current one: at host frame 10, `frame` -1 reads the words listed for 9.
  auto word = [&h](int32_t pad, int32_t frame, size_t which) {
    if (pad != 0) return 0;
    const auto& buttons = h.world().panel.pad0_buttons;
    auto it = buttons.find(h.frame() + frame);
    return it != buttons.end() ? it->second[which] : 0;
  };
  Own<R::PadButtonsA>([word](const args::PadButtonsA& a) { return word(a.pad, a.frame, 0); });
  Own<R::PadButtonsB>([word](const args::PadButtonsB& a) { return word(a.pad, a.frame, 1); });
  Own<R::PadButtonsC>([word](const args::PadButtonsC& a) { return word(a.pad, a.frame, 2); });
}

}  // namespace host
