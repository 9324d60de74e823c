// Camera handles and the camera path recorded per frame.
#include "host/test_host.h"

namespace host {

void InstallCameraModels(TestHost& h) { (void)h; }

}  // namespace host
