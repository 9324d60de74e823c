// A model set written as a model author would, with every way around the
// views of a call's arguments that the host's types leave no room for: each
// line marked "refused" must not compile (model_misuse.sh), and the rest,
// a model's plain reads, must.
#include <cstdint>
#include <string>

#include "host/core/domain.h"
#include "host/core/host_core.h"

namespace host {

class Misuse : public Domain {
 public:
  using Domain::Domain;
  std::string_view Name() const override { return "misuse"; }
  void Install() override {
    Own<Routine::ModelSetShaderSampler>([this](const args::ModelSetShaderSampler& a, const Call& c) {
      name_ = a.name ? a.name->str() : std::string();
      page_ = a.page + c.W(0) + static_cast<uint32_t>(c.routine());
      (void)c.check();  // refused
      (void)c.ArgsOf<Routine::ActorSetNodeMatrix>();  // refused
      (void)a.name->data();  // refused
      const std::string_view raw = *a.name;  // refused
      static const Call kept = c;  // refused
      const uint32_t words[3] = {};
      (void)GuestMemory::ArgumentViews<Routine::ActorSetNodeMatrix>(words);  // refused
      (void)host().guest().CheckArgumentsOf<1>(words);  // refused
      (void)GuestMemory::ArgumentPrefix(c, words, 2, 2, 64);  // refused
      (void)GuestMemory::ArgumentFloats(c, 2);  // refused
      (void)GuestMemory::ArgumentText(c, 1, 64);  // refused
      (void)GuestBytes::Mapped(nullptr, 64);  // refused
      (void)host().Dispatch(c);  // refused
    });
    OwnRaw(Routine::ActorSetNodeMatrix, Call::Bind<Routine::VecSub>([](const args::VecSub&) {}));  // refused
  }

 private:
  std::string name_;
  uint32_t page_ = 0;
};

}  // namespace host
