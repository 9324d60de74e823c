// The data-only effect's host object. TemplateObjectCreate builds it at the
// start of the effect's work area; in its phases it runs the world's
// template program by calling the object routines of overlay words 16 to 25
// with element records: each element is bound and attached in its start
// frame and then stepped once per frame in its phase until its program ends
// (or the host kills it). Once every element is done the object runs its
// closing operations and the effect is over; the plug-in never reports it.
// After each frame's overlay calls the object makes its third pass (word 29).
#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "frame/resource_package.h"
#include "frame/template_object.h"
#include "host/core/host_core.h"

namespace host {

// What the object saw, for tests.
struct TemplateStats {
  int phases[3] = {};        // TemplateObjectRunPhase calls by phase
  int draws = 0, prepares = 0, packet_errors = 0, attaches = 0, detaches = 0;
  int elements = 0, elements_done = 0, elements_refused = 0, elements_replaced = 0, elements_killed = 0;
  int finale_ops = 0;
  int clear_result = -1;     // what word 22 returned
  int over_frame = -1;
};

class TemplateHost : public Domain {
 public:
  using Domain::Domain;
  std::string_view Name() const override { return "template object"; }
  void Install() override;
  void Leftovers(std::vector<std::string>& out) const override;
  void AfterFrame(const void* table) override;
  std::optional<bool> EffectOver() const override;

  bool Created() const { return created_; }
  const TemplateStats& Stats() const { return stats_; }
  // The element records the object passes to the plug-in, in plan order.
  std::vector<void*> Elements() const;
  // The package's address the object was created with.
  uint32_t Package() const { return package_; }

 private:
  struct Element {
    TemplateWorld::ElementPlan plan;
    TemplateElement* rec = nullptr;  // a host record the plug-in reads and writes
    enum State { Pending, Running, Done } state = Pending;
    int attach_frame = -1;
  };
  void InstallData();
  void InstallPhases();
  void InstallAttach();
  Result Create(const args::TemplateObjectCreate& a);
  bool CheckObject(std::string_view routine, int32_t one);
  void LockIsOne(std::string_view routine);
  // The object routines of the plug-in's 32-word overlay table.
  enum Word {
    kBindProgram = 16,
    kAttachInstance,
    kStepInstance,
    kSaveReleaseAll,
    kReleaseAll,
    kReleaseIfDone,
    kClearProgramSlots,
    kRestoreSaved,
    kManagerInit,
    kPartRoutine,
    kPass3 = 29,
  };
  static constexpr int32_t kManagerBufferSize = 0x40000;
  // The package's header where it lies now (the check of arguments let it
  // through when the object was made); nothing, and a finding, where it may
  // no longer be read.
  std::optional<GuestBytes> PackageHeader();
  static uint16_t Kind8Count(const GuestBytes& header) { return header.U16(kPackageKind8CountOffset); }
  // Kind-8 item `index` of the package with that header; 0 (a finding)
  // where its slot lies in no readable memory.
  uint32_t Kind8Item(const GuestBytes& header, int index);
  std::vector<TemplateWorld::ElementPlan> DefaultPlan(const GuestBytes& header);
  // The object's head in the work area, and an element's record, as the
  // plug-in may have left them.
  GuestBytes Object() const { return host().guest().HostBytes(object_, sizeof(TemplateObject)); }
  GuestBytes RecordOf(const Element& e) const { return host().guest().HostBytes(*e.rec); }
  // Calls an object routine of the plug-in's table, recorded like the
  // driver's overlay calls; a word the host cannot read or call is a
  // finding, not called, and answers 0.
  template <class Ret, class... A>
  Ret CallWord(int word, A... args) {
    const uintptr_t routine = TableRoutine(word);
    if (routine == 0) {
      if constexpr (std::is_void_v<Ret>)
        return;
      else
        return Ret{};
    }
    host().RecordOverlay(word);
    const GuestSite site{"a routine of the template object's table", "word", word};
    if constexpr (std::is_void_v<Ret>)
      CallPlugin(site, routine, args...);
    else
      return CallPlugin<Ret>(site, routine, args...).value_or(Ret{});
  }
  uintptr_t TableRoutine(int word);
  void Activate(Element& e, int number);
  void Run(Element& e, int number);
  void Finale();
  void ApplyPackets(int phase);
  void RunPhase(int phase);

  bool created_ = false;
  uint32_t object_ = 0;   // the work area's address, a host allocation
  uint32_t package_ = 0;  // the package's address, its header checked where it is read
  std::vector<Element> elements_;
  bool over_ = false;
  bool attached_ = false;
  int32_t expected_packet_ = 0;  // the packet number the plug-in keeps, as the host follows it
  bool table_checked_ = false;
  void* particle_base_ = nullptr;
  TemplateStats stats_;
};

}  // namespace host
