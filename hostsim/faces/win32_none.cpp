// Off Windows there are no real windows: every host runs the headless face.
#include "hostsim/core/seam.h"

namespace hostsim {

std::unique_ptr<DialogFace> MakeWin32Face(FaceHost&)
{
    return nullptr;
}

} // namespace hostsim
