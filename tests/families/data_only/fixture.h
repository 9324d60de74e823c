// A data-only plug-in loaded into a test host, in either build, with its
// 32-word table, and helpers that act as the host object.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "effects/families/data_only/data_only.h"
#include "host/host.h"
#include "tests/common/play.h"

namespace fxtest {

using host::Addr;

// The plug-in as the host sees it: its table, its package and its object.
class Loaded {
 public:
  Loaded(const std::string& name, bool dll, host::World world = {}) : host_(std::move(world)) {
    plugin_ = OpenPlugin(name, dll);
    if (!plugin_) return;
    host_.SetImageRanges(plugin_->ranges, plugin_->sections);
    plugin_->init(host_.Table());
    table_ = static_cast<DataOnlyOverlayTable*>(plugin_->get_table(0));
  }
  bool ok() const { return table_ != nullptr; }
  host::HostCore& host() { return host_; }
  host::Plugin& plugin() { return *plugin_; }
  DataOnlyOverlayTable* table() { return table_; }

  int Start() { return table_->head.StartRoutine(host_.world().effect.handle); }
  uint8_t* Package() { return Ptr(host_.Get<host::TemplateHost>().Package()); }
  uint8_t* Object() {
    for (const auto& a : host_.Allocations())
      if (a.kind == "work") return Ptr(static_cast<uint32_t>(a.address));
    return nullptr;
  }
  void* Set(int index) {
    uint8_t* pkg = Package();
    uint32_t off;
    std::memcpy(&off, pkg + 4 * 8, 4);
    uint32_t slot;
    std::memcpy(&slot, pkg + off + 4 * index, 4);
    return Ptr<void>(slot);
  }
  // An element as the host object makes it.
  TemplateElement* Element(void* set, int program, uint32_t key) {
    auto* e = static_cast<TemplateElement*>(host_.Record(sizeof(TemplateElement), "test:element"));
    e->keyLow = static_cast<uint16_t>(key);
    e->keyHigh = static_cast<uint8_t>(key >> 16);
    e->buffer = Object() + kTemplateBufferOffset;
    e->bufferSize = 0x40000;
    e->programSet = set;
    e->program = static_cast<uint8_t>(program);
    return e;
  }
  // Manager init, bind and attach, as the host object does for a new element.
  TemplateElement* Attach(int set, int program, uint32_t key) {
    TemplateElement* e = Element(Set(set), program, key);
    table_->ManagerInit(e);
    table_->BindProgram(e);
    table_->AttachInstance(e);
    return e;
  }
  int Calls(const char* routine) const { return host_.CountCalls(routine); }
  const std::vector<std::string>& Findings() const { return host_.Findings(); }

 private:
  host::HostCore host_;
  std::unique_ptr<host::Plugin> plugin_;
  DataOnlyOverlayTable* table_ = nullptr;
};

// Names of the events in order, host calls by name and overlay words as "wN".
inline std::vector<std::string> Sequence(const host::HostCore& h, size_t from = 0) {
  std::vector<std::string> out;
  const auto& ev = h.Events();
  for (size_t i = from; i < ev.size(); ++i)
    out.push_back(ev[i].kind == host::Event::Overlay ? std::string("w").append(std::to_string(ev[i].routine))
                                                     : std::string(host::Routines()[ev[i].routine].name));
  return out;
}

// What the particle programs were left holding.
inline std::vector<std::string> InstancesLeft(const host::HostCore& h) {
  std::vector<std::string> out;
  h.Get<host::Particles>().Leftovers(out);
  return out;
}

}  // namespace fxtest
