// The readable walk-box source of the game-data tool ("tri" and "grid" statements), built
// into walk boxes as the tool builds them.
#include <string>

#include "FuzzSupport.h"
#include "GameData/WalkBoxSource.h"
#include "scene/walk/WalkBoxes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool sSetUp = [] {
        FuzzSetUpOnce();
        return true;
    }();
    (void)sSetUp;
    WalkBoxes boxes;
    std::string error;
    if (BuildWalkBoxesFromText(std::string(reinterpret_cast<const char*>(data), size), boxes, &error) &&
        boxes.mTris.GetSize() > 0) {
        Vector3 out;
        boxes.GetPosOnWalkBoxes(boxes.GetVertPos(0, 0), 0.0f, &out, false, -1.0f);
    }
    return 0;
}
