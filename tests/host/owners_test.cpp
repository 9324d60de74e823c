// Every routine of the host table has one owner: the domain whose model
// answers it, or none (recorded only); a second model for a routine is
// refused.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>
#include <string>

#include "host/host.h"

namespace {

using R = host::Routine;

// A domain that models a routine another domain already models.
class Intruder : public host::Domain {
 public:
  Intruder(host::HostCore& h, R routine) : Domain(h), routine_(routine) {}
  std::string_view Name() const override { return "intruder"; }
  void Install() override {
    OwnRaw(routine_, [](const host::Call&) { return host::Result::Int(99); });
  }

 private:
  R routine_;
};

TEST(Owners, EachRoutineIsOwnedByOneDomainOrRecordedOnly) {
  host::HostCore h;
  std::set<const host::Domain*> domains;
  for (const auto& d : h.Domains()) domains.insert(d.get());
  std::map<std::string_view, int> owned;  // domain name -> routines
  int recorded_only = 0;
  for (size_t i = 0; i < host::kRoutineCount; ++i) {
    const R r = static_cast<R>(i);
    const host::RoutineInfo& info = host::Info(r);
    // The table word of the routine is the host's own entry for it.
    EXPECT_EQ(h.Table()->words[info.offset / 4], h.EntryOf(r)) << info.name;
    const host::Domain* owner = h.OwnerOf(r);
    if (owner == nullptr) {
      ++recorded_only;
      continue;
    }
    EXPECT_TRUE(domains.count(owner)) << info.name << " is owned by something that is no domain of the host";
    ++owned[owner->Name()];
  }
  for (const auto& d : h.Domains()) EXPECT_GT(owned[d->Name()], 0) << d->Name() << " owns no routine";
  // The particle-program routines only the host calls are recorded only.
  EXPECT_GT(recorded_only, 0);
  EXPECT_EQ(h.OwnerOf(R::pppAcceleCalc), nullptr);
}

// Routines at the border of two domains, each owned by the one domain that
// keeps the state it reads or changes: a texture page by drawing, an actor's
// matrix, bone position and width by the characters, a resource range by the
// resources, the manager set-up by the particle programs.
TEST(Owners, BorderRoutinesBelongToTheDomainOfTheirState) {
  host::HostCore h;
  const struct {
    R routine;
    std::string_view domain;
  } cases[] = {
      {.routine = R::TexturePageResolve, .domain = "drawing"},
      {.routine = R::ActorGetMatrix, .domain = "characters and actors"},
      {.routine = R::ActorAttachMatrix, .domain = "characters and actors"},
      {.routine = R::ActorGetBonePosition, .domain = "characters and actors"},
      {.routine = R::ActorGetBaseWidth, .domain = "characters and actors"},
      {.routine = R::ResourceLoadRange, .domain = "resources and loads"},
      {.routine = R::PppManagerInit, .domain = "particle programs"},
  };
  for (const auto& c : cases) {
    ASSERT_NE(h.OwnerOf(c.routine), nullptr) << host::NameOf(c.routine);
    EXPECT_EQ(h.OwnerOf(c.routine)->Name(), c.domain) << host::NameOf(c.routine);
  }
}

TEST(Owners, ASecondModelIsRefusedAndTheFirstStays) {
  host::HostCore h;
  const host::Domain* before = h.OwnerOf(R::BattleHit);
  ASSERT_NE(before, nullptr);
  Intruder intruder(h, R::BattleHit);
  try {
    intruder.Install();
    ADD_FAILURE() << "the second model of BattleHit was accepted";
  } catch (const std::logic_error& e) {
    EXPECT_NE(std::string(e.what()).find("BattleHit"), std::string::npos) << e.what();
  }
  EXPECT_EQ(h.OwnerOf(R::BattleHit), before);
  // A routine no domain models can be claimed once.
  Intruder first(h, R::pppAcceleCalc);
  first.Install();
  EXPECT_EQ(h.OwnerOf(R::pppAcceleCalc), &first);
  Intruder second(h, R::pppAcceleCalc);
  EXPECT_THROW(second.Install(), std::logic_error);
  EXPECT_EQ(h.OwnerOf(R::pppAcceleCalc), &first);
}

// A test's override answers in place of the owner's model without becoming
// its owner, and the owner's model is still there to hand a call on to.
TEST(Owners, AnOverrideAnswersWithoutTakingTheRoutineOver) {
  host::HostCore h;
  const host::Domain* owner = h.OwnerOf(R::RandomInt);
  h.Override<R::RandomInt>([](const auto&) { return 41; });
  EXPECT_EQ(h.OwnerOf(R::RandomInt), owner);
  using Fn = int32_t (*)();
  EXPECT_EQ(reinterpret_cast<Fn>(static_cast<uintptr_t>(h.Table()->words[hostdef::RandomInt / 4]))(), 41);
  h.Override<R::RandomInt>([&h](const auto&, const host::Call& c) { return h.RunOwnerModel(c).lo + 1000; });
  const int32_t handed_on = reinterpret_cast<Fn>(static_cast<uintptr_t>(h.Table()->words[hostdef::RandomInt / 4]))();
  EXPECT_GE(handed_on, 1000);
  EXPECT_LE(handed_on, 1000 + 0x7fff);
}

}  // namespace
