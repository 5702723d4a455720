#include "animation/navigation/NavCam.h"

#include <algorithm>

#include "app/cycle/GameEngine.h"
#include "containers/LinkedList.h"

namespace {

LinkedList<NavCam>& NavCams() {
    static LinkedList<NavCam> sList;
    return sList;
}

}  // namespace

NavCam::NavCam() {
    NavCams().Append(this);
    mbListed = true;
}

NavCam::NavCam(const NavCam& other)
    : Animation(other),
      mbAlwaysActive(other.mbAlwaysActive),
      mbResetOnActivate(other.mbResetOnActivate),
      mbResetPending(other.mbResetPending),
      mbMoving(other.mbMoving) {}

NavCam::~NavCam() {
    if (mbListed)
        NavCams().Remove(this);
}

void NavCam::ResetAll() {
    for (NavCam* camera = NavCams().GetFirst(); camera != nullptr; camera = camera->mpNext)
        camera->mbResetPending = true;
    GameEngine::SetFrameDelay(std::max(GameEngine::GetFrameDelay(), 1));
}

NavCam* NavCam::GetFirst() {
    return NavCams().GetFirst();
}

int32_t NavCam::GetCount() {
    return NavCams().GetCount();
}
