// Text the host takes from plug-in memory or a plug-in's file (names, texts,
// bytes it prints) as its lines and findings show it.
#pragma once

#include <string>
#include <string_view>

namespace host {

// The text with printable ASCII (0x20 to 0x7e) as it stands and every other
// byte as \xNN (two lower-case hex digits): one line that a terminal shows
// as it is, whatever bytes a damaged plug-in holds. Text that is printable
// already comes back unchanged.
std::string Printable(std::string_view text);

}  // namespace host
