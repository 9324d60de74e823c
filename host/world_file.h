// The world as a file: JSON that sets the test host's world by section and
// field name ({"battle": {"hits": {"2": 2}}}). Fields left out keep their
// defaults; a map or list given replaces the default one.
#pragma once

#include <string>

#include "host/world.h"

namespace host {

// The world as such a file, every section and field in order.
std::string WorldFileText(const World& world);

// Sets *world from the file's text. An unknown section or field, a wrong
// type or a value out of range is refused with a one-line message naming it
// in *error, and *world is left as it was.
bool ReadWorldFile(const std::string& text, World* world, std::string* error);

}  // namespace host
