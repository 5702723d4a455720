// A sound's own property set: "<name>.prop" when it exists and inherits the default sound
// property set, the default set otherwise.
#include "scene/SceneTestGame.h"

#include "resource/locations/ResourceFinder.h"
#include "resource/types/SoundData.h"

namespace {

class SoundDataPropertySetTest : public SceneTestGame {};

TEST_F(SoundDataPropertySetTest, TheOwnSetOnlyWhenItInheritsTheDefault) {
    CachedSet("module_sound_data.prop");
    PropertySet own;
    own.AddParent(SetHandle("module_sound_data.prop"), false, true, false, false);
    own.SetKeyValue(Symbol("Volume"), 0.5f);
    WriteBytes("door.prop", [&] {
        const layouttest::StreamImage image = layouttest::WriteImage(own);
        return image.With(image.mMain);
    }());
    PropertySet stranger;
    stranger.SetKeyValue(Symbol("Volume"), 0.25f);
    WriteBytes("gull.prop", [&] {
        const layouttest::StreamImage image = layouttest::WriteImage(stranger);
        return image.With(image.mMain);
    }());

    const Handle<PropertySet> fallback = SoundData::GetDefaultPropertySet();
    ASSERT_NE(fallback.GetObject(), nullptr);
    ASSERT_TRUE(ResourceFinder::Exists(Symbol("door.prop")));
    const Handle<PropertySet> door = SoundData::FindPropertySet(Symbol("door"));
    ASSERT_NE(door.GetObject(), nullptr);
    EXPECT_NE(door.GetHandleObjectInfo(), fallback.GetHandleObjectInfo());
    EXPECT_EQ(*door.GetObject()->GetKeyValue<float>(Symbol("Volume")), 0.5f);
    // A set that does not inherit the default, and no set at all: the default.
    EXPECT_EQ(SoundData::FindPropertySet(Symbol("gull")).GetHandleObjectInfo(), fallback.GetHandleObjectInfo());
    EXPECT_EQ(SoundData::FindPropertySet(Symbol("harbour")).GetHandleObjectInfo(), fallback.GetHandleObjectInfo());
}

}  // namespace
