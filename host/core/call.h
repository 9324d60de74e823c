// One host call as a model sees it, the value a model answers, and the
// binding of a typed model to its routine: a model of routine R takes the
// routine's argument record (Args<R>, its fields named as the host table's
// list names the parameters), optionally the call itself, and returns the
// routine's result type (nothing for a routine without a result).
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "host/core/guest_memory_views.h"
#include "host/core/routines.h"

namespace host {

class HostCore;

// A value a host routine returns.
struct Result {
  RetKind kind = RetKind::Void;
  uint32_t lo = 0, hi = 0;
  float f = 0.0f;
  static Result None() { return {}; }
  static Result Int(int32_t v) { return {RetKind::Int, static_cast<uint32_t>(v), 0, 0.0f}; }
  static Result Ptr(const void* p) {
    return {RetKind::Ptr, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)), 0, 0.0f};
  }
  // An address the routine answers as a number (one of the plug-in's, or a
  // handle).
  static Result Address(uint32_t p) { return {RetKind::Ptr, p, 0, 0.0f}; }
  static Result Float(float v) { return {RetKind::Float, 0, 0, v}; }
  static Result U64(uint64_t v) {
    return {RetKind::U64, static_cast<uint32_t>(v), static_cast<uint32_t>(v >> 32), 0.0f};
  }
};

class Call;
class Domain;
using RawModel = std::function<Result(const Call&)>;

namespace model_detail {

template <Routine R, class T>
Result ToResult(T&& v) {
  using V = std::decay_t<T>;
  constexpr RetKind kind = Info(R).ret;
  if constexpr (std::is_same_v<V, Result>) {
    return v;
  } else if constexpr (kind == RetKind::Int) {
    static_assert(std::is_integral_v<V> || std::is_enum_v<V>, "an int routine's model answers an integer");
    return Result::Int(static_cast<int32_t>(v));
  } else if constexpr (kind == RetKind::Float) {
    static_assert(std::is_floating_point_v<V>, "a float routine's model answers a float");
    return Result::Float(static_cast<float>(v));
  } else if constexpr (kind == RetKind::U64) {
    static_assert(std::is_integral_v<V>, "a key routine's model answers a 64-bit value");
    return Result::U64(static_cast<uint64_t>(v));
  } else if constexpr (kind == RetKind::Ptr) {
    static_assert(std::is_pointer_v<V> || std::is_null_pointer_v<V>, "a pointer routine's model answers a pointer");
    return Result::Ptr(v);
  } else {
    static_assert(kind != RetKind::Void, "the model of a routine without a result answers nothing");
    return Result::None();
  }
}

template <Routine R, class F, class... X>
Result Run(F& fn, X&&... x) {
  using T = std::invoke_result_t<F&, X...>;
  if constexpr (std::is_void_v<T>) {
    std::invoke(fn, std::forward<X>(x)...);
    return Result::None();
  } else {
    return ToResult<R>(std::invoke(fn, std::forward<X>(x)...));
  }
}

}  // namespace model_detail

// A host call in progress, as its model is handed it while it runs: its
// routine and the check of its arguments (a model runs only where it
// refused none), from which the model's binding makes the views of its
// Args<R>. Only the dispatcher makes one, and it is not copied.
class Call {
 public:
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;
  HostCore& host() const { return host_; }
  Routine routine() const { return check_.routine(); }
  std::string_view name() const { return NameOf(routine()); }
  // Argument word n as the entry copied it, for routines whose arguments
  // are not pinned (a word past the call's is the host's own fault).
  uint32_t W(int n) const {
    if (n < 0 || n >= CallWords(Info(routine()).sig)) [[unlikely]]
      NoWord(n);
    return check_.words()[n];
  }

 private:
  // A routine's model (Domain::Own) and a test's answer or look
  // (HostCore::Override, Observe) are bound to their routine here alone.
  friend class Domain;
  friend class HostCore;
  Call(HostCore& host, const ArgumentCheck& check) : host_(host), check_(check) {}
  template <Routine R>
  Args<R> ArgsOf() const {
    return GuestMemory::ArgumentViews<R>(check_);
  }
  // A typed model of routine R as the dispatcher calls it.
  template <Routine R, class F>
  static RawModel Bind(F fn) {
    return [fn = std::move(fn)](const Call& c) mutable -> Result {
      const Args<R> a = c.ArgsOf<R>();
      if constexpr (std::is_invocable_v<F&, const Args<R>&, const Call&>)
        return model_detail::Run<R>(fn, a, c);
      else
        return model_detail::Run<R>(fn, a);
    };
  }
  [[noreturn]] void NoWord(int n) const;
  HostCore& host_;
  const ArgumentCheck& check_;
};

}  // namespace host
