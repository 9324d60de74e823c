// Characters, actors, motions, sounds and the callbacks the host makes into the plug-in.
#include "host/test_host.h"

namespace host {

void InstallWorldModels(TestHost& h) { (void)h; }

}  // namespace host
