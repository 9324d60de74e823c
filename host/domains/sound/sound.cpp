#include "host/domains/sound/sound.h"

namespace host {
namespace {
using R = Routine;
}  // namespace

void Sound::Install() {
  HostCore& h = host();
  Own<R::SoundPlayAt>([this, &h](const args::SoundPlayAt& a) {
    placed_[{Addr(a.sound), Addr(a.position)}] = h.frame();
  });
  Own<R::SoundUpdateAt>([this, &h](const args::SoundUpdateAt& a) {
    auto it = placed_.find({Addr(a.sound), Addr(a.position)});
    if (it == placed_.end()) return 0;
    if (h.frame() < it->second + h.world().sound.frames) return 1;
    placed_.erase(it);
    return 0;
  });
  Own<R::SoundGroupBusy>([this, &h](const args::SoundGroupBusy& a) {
    auto it = busy_.try_emplace(a.group, h.world().sound.busy_calls).first;
    if (it->second <= 0) return 0;
    --it->second;
    return 1;
  });
}

}  // namespace host
