// Screen, background, light and scene state.
#include "host/test_host.h"

namespace host {

void InstallSceneModels(TestHost& h) { (void)h; }

}  // namespace host
