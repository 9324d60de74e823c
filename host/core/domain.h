// A model set of one host domain (characters, particle programs, the task
// service, ...): it owns the models of its routines (each routine has one
// owner; a second claim is refused), its part of the world, its state, its
// end checks and, where the host decides an effect's end, that decision.
// The host core makes every domain once and hands each the same host.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/core/call.h"
#include "host/core/routines.h"

namespace host {

class HostCore;
void ClaimRoutine(HostCore& host, const class Domain& owner, Routine r, RawModel model);

class Domain {
 public:
  explicit Domain(HostCore& host) : host_(host) {}
  virtual ~Domain() = default;
  Domain(const Domain&) = delete;
  Domain& operator=(const Domain&) = delete;

  virtual std::string_view Name() const = 0;
  // Claims the domain's routines and sets up its host data.
  virtual void Install() = 0;
  // After the end routine: what the effect left undone, as findings.
  virtual void EndChecks() {}
  // After the end routine: what the effect left holding that the driver
  // reports as failures of its own.
  virtual void Leftovers(std::vector<std::string>&) const {}
  // The host's own work at the start of a frame, before the plug-in's
  // calculation routine (`table` is the overlay table the plug-in exports).
  virtual void BeforeFrame(const void* /*table*/) {}
  // The host's own work once the plug-in's calculation and draw routines
  // have run in a frame (`table` is the overlay table the plug-in exports).
  virtual void AfterFrame(const void* /*table*/) {}
  // Where the host decides the effect's end: whether it is over, once this
  // domain has taken that decision over; nothing while it has not.
  virtual std::optional<bool> EffectOver() const { return std::nullopt; }

 protected:
  HostCore& host() const { return host_; }
  // The model of routine R: a callable taking Args<R> (and optionally the
  // Call) and answering the routine's result type.
  template <Routine R, class F>
  void Own(F fn) {
    ClaimRoutine(host_, *this, R, Call::Bind<R>(std::move(fn)));
  }
  // A model that reads the raw stack words (routines whose codes are "?").
  void OwnRaw(Routine r, RawModel model) { ClaimRoutine(host_, *this, r, std::move(model)); }

 private:
  HostCore& host_;
};

}  // namespace host
