/*
 * Describes the pointer type without a describe function, adding nothing type-specific.
 */
#include "voice/lipsync/PlaybackControllerPointer.h"

MetaClassDescription* MetaTypeDescriptor<PlaybackController*>::Get() {
    return MetaBuildDescription<PlaybackController*>(nullptr);
}
