#include "animation/navigation/NavCam.h"

#include <algorithm>

#include "app/cycle/GameEngine.h"

namespace {

struct NavCamList {
    NavCam* mpHead = nullptr;
    NavCam* mpTail = nullptr;
    int32_t mCount = 0;
};

NavCamList& NavCams() {
    static NavCamList sList;
    return sList;
}

}  // namespace

NavCam::NavCam() {
    NavCamList& list = NavCams();
    mpPrev = list.mpTail;
    if (list.mpTail != nullptr)
        list.mpTail->mpNext = this;
    else
        list.mpHead = this;
    list.mpTail = this;
    ++list.mCount;
    mbListed = true;
}

NavCam::NavCam(const NavCam& other)
    : Animation(other),
      mbAlwaysActive(other.mbAlwaysActive),
      mbResetOnActivate(other.mbResetOnActivate),
      mbResetPending(other.mbResetPending),
      mbMoving(other.mbMoving) {}

NavCam::~NavCam() {
    Unlink();
}

void NavCam::Unlink() {
    if (!mbListed)
        return;
    NavCamList& list = NavCams();
    (mpPrev != nullptr ? mpPrev->mpNext : list.mpHead) = mpNext;
    (mpNext != nullptr ? mpNext->mpPrev : list.mpTail) = mpPrev;
    mpPrev = nullptr;
    mpNext = nullptr;
    --list.mCount;
    mbListed = false;
}

void NavCam::ResetAll() {
    for (NavCam* camera = NavCams().mpHead; camera != nullptr; camera = camera->mpNext)
        camera->mbResetPending = true;
    GameEngine::SetFrameDelay(std::max(GameEngine::GetFrameDelay(), 1));
}

NavCam* NavCam::GetFirst() {
    return NavCams().mpHead;
}

int32_t NavCam::GetCount() {
    return NavCams().mCount;
}
