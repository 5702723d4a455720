/*
 * The last requested state is kept here and passed on to the platform layer; the query reads only
 * this copy.
 */
#include "app/window/SystemCursorVisibility.h"

#include "app/window/PlatformLayer.h"

namespace {

bool sbSystemCursorShown = true;

}  // namespace

namespace GameEngine {

bool SetSystemCursorVisible(bool visible) {
    sbSystemCursorShown = visible;
    PlatformLayer::Get().SetSystemCursorVisible(visible);
    return visible;
}

bool IsSystemCursorVisible() {
    return sbSystemCursorShown;
}

}  // namespace GameEngine
