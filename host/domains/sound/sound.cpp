/*
 * Times placed sounds by frame and group busy states by call; placed_ forgets a sound at the first
 * update after its time, while busy_ keeps each group's remaining count.
 */
#include "host/domains/sound/sound.h"

namespace host {
namespace {
using R = Routine;
}  // namespace

void Sound::Install() {
  HostCore& h = host();
  Own<R::SoundPlayAt>([this, &h](const args::SoundPlayAt& a) { placed_[{a.sound, Addr(a.position)}] = h.frame(); });
  Own<R::SoundUpdateAt>([this, &h](const args::SoundUpdateAt& a) {
    auto it = placed_.find({a.sound, Addr(a.position)});
    if (it == placed_.end()) return 0;
    if (h.frame() < it->second + h.world().sound.frames) return 1;
    placed_.erase(it);
    return 0;
  });
  Own<R::SoundGroupBusy>([this, &h](const args::SoundGroupBusy& a) {
    const SoundWorld& w = h.world().sound;
    auto it = busy_.try_emplace(a.group, w.busy_calls).first;
    spells_armed_.resize(w.busy_spells.size());
    for (size_t i = 0; i < w.busy_spells.size(); ++i) {
      const SoundWorld::BusySpell& s = w.busy_spells[i];
      if (spells_armed_[i] || s.group != a.group || h.frame() < s.frame) continue;
      spells_armed_[i] = true;
      // Each spell is added once. A spent or negative count is taken as 0 first, so a spell of 3
      // gives three more busy answers.
      it->second = (it->second > 0 ? it->second : 0) + s.calls;
    }
    if (it->second <= 0) return 0;
    --it->second;
    return 1;
  });
}

}  // namespace host
