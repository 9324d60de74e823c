// The bystanders faded back in.
#include "effects/families/party_fade/party_fade.h"

// Reads the list without clearing it, so the count stands until the next PartyFadeOut; a count of
// zero does nothing.
void PartyFadeIn(const PartyFadeList& list, int32_t frames, bool show) {
  for (int32_t i = 0; i < *list.count; ++i) {
    if (show) Host::CharacterSetVisible(list.ids[i], 1);
    Host::CharacterFade(list.ids[i], 1.0f, frames);
  }
}
