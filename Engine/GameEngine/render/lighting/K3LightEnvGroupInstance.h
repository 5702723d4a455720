#pragma once
// The per-object lights of one light-environment group: at the lower techniques a lit object
// (a mesh, a particle bucket) is shaded by a short list of the point and spot lights that reach
// it, kept per group it uses. The record is registered with its scene's lighting data while it
// is attached to a group (0 to 5); -2 means attached to none. Invalidating it empties the list
// and marks it for rebuilding. Each frame its object is drawn, Update chooses the lights of its
// group that reach the object from the frame's lighting. Main thread only.
//
// A record stands in one list of the lighting data through its two links, which copies take
// as raw values: a linked record must not be moved or copied over.
#include <cstdint>

#include "core/math/vectors/Vector3.h"
#include "core/math/vectors/Vector4.h"
#include "core/text/Symbol.h"

class FrameLightingData;
class K3EffectParameterBuffer;
class RenderFrame;
class SceneLightingData;
struct LightEnvParams;

class K3LightEnvGroupInstance {
public:
    static constexpr int32_t kNoGroup = -2;
    static constexpr int32_t kGroupCount = 6;  // groups 0 to 5
    static constexpr int32_t kMaxLights = 8;
    static constexpr uint32_t kDirtyLights = 0x1;  // the list must be rebuilt
    // Most lights chosen at the low technique (level 3); 8 at the others.
    static constexpr int32_t kMaxLightsLow = 4;
    // The light buffer: at the low technique one block of the forward lights (108 scalars)
    // and, bound from scalar 128, their vertex terms; at the others one medium2 block.
    static constexpr uint32_t kLowBlockScalars = 192;
    static constexpr uint32_t kLowVertexOffset = 128;
    static constexpr uint32_t kMedium2BlockScalars = 216;

    // The flag word Update writes (the bits a whole group's lighting uses too).
    static constexpr uint32_t kFlagNoContribution = 0x1;  // nothing chosen has NPR banding or opacity
    static constexpr uint32_t kFlagHasLights = 0x10;
    static constexpr uint32_t kFlagKeyLight = 0x40;       // the group has a directional key light
    static constexpr uint32_t kFlagShadowedPoint = 0x80;  // medium2: the first shadowed light is no spot
    static constexpr uint32_t kFlagShadowedFirst = 0x100; // medium2: a shadowed light leads the list

    // What the drawing object tells Update about itself.
    struct ObjectDescription {
        Symbol mName;
        const uint16_t* mpStationaryLights = nullptr;  // explicit stationary light numbers
        const void* mpTile = nullptr;                   // its environment tile, null for none
        Vector3 mCentre;                                // bounding sphere
        float mRadius = 0.0f;
        uint32_t mStationaryLightCount = 0;
        bool mbStatic = false;
        bool mbRestrictToTile = false;
    };

    struct LightEntry {
        const void* mpLight = nullptr;
        int32_t mStationaryLayer = -1;
    };
    // A light the choice considers: its frame entry, 1 for a spot light, its sort key.
    struct Candidate {
        int32_t mEntry = 0;
        int32_t mSpot = 0;
        uint32_t mSortKey = 0;
    };

    K3LightEnvGroupInstance() = default;
    // Copies share the light buffer, each with a reference of its own.
    K3LightEnvGroupInstance(const K3LightEnvGroupInstance& other);
    K3LightEnvGroupInstance& operator=(const K3LightEnvGroupInstance& other);
    // Clears the entries (the lights are not owned) and lets go of the light buffer.
    ~K3LightEnvGroupInstance();

    // Takes group `group` (0 to 5; anything else attaches to none), marks the list for
    // rebuilding and registers with `data` (when given) in that group's list.
    void Attach(SceneLightingData* data, int32_t group);
    // Empties the list and, when attached, leaves `data`'s list (when given) and the group.
    void Detach(SceneLightingData* data);
    // Empties the list and marks it for rebuilding (the object moved).
    void Invalidate();
    bool IsAttached() const { return mGroupIndex != kNoGroup; }
    // A light of the record's group changed: a directional key or ambient light (types 2 to
    // 4) invalidates the record; a point or spot light (0, 1) only when the record chose it.
    void OnLightChanged(int32_t lightType, const void* light);
    // The frame's choice for a group 0 to 5 (nothing otherwise): the Stationary lights of the
    // group that reach the object's sphere (a static object: only those of its explicit list,
    // in its tile; none without a list), then the Moveable ones; with the restrict-to-tile
    // flag only lights of the object's tile. A spot light reaches the sphere through its cone,
    // others by range. The candidates go largest sort key first, cut to 4 at the low technique
    // and 8 otherwise; at medium2 the first shadowed light (a spot with a gobo counts) leads
    // and the rest follow non-spot lights first. Entries beyond the count are cleared; the
    // flag word is rewritten. True when the list changed (another light or layer at some
    // position, another count, or the record was marked for rebuilding): the light buffer is
    // then due for refilling and the mark is cleared.
    // With a render frame the changed list is written into the light buffer (low and
    // medium2 techniques), and an unchanged buffer is marked used in the frame.
    bool Update(const FrameLightingData& lighting, const ObjectDescription& object, RenderFrame* frame = nullptr);

    // Makes the light buffer the size `level` needs (192 scalars at level 3, 216 otherwise),
    // replacing one of another size.
    void EnsureBuffer(int32_t level);
    // Low technique: the forward rows of up to four lights (component i of each row is light
    // i) and the vertex terms: the key light and the lights weighted by their reach of the
    // object's sphere, folded with the group's ambient terms. Writes the frame's copy of the
    // whole buffer, zeroed first; answers it, or null when the frame gives none.
    uint32_t* FillLow(const FrameLightingData& lighting, RenderFrame* frame, const Vector3& centre, float radius,
                      const Vector4 (&ambient)[9], const Candidate* candidates, uint32_t count,
                      const LightEnvParams* keyLight);
    // Medium2: up to eight lights, a leading shadowed one (with `shadowFirst`) with its
    // shadow indices and matrices, and the counts (first non-point light after it, lights).
    // The leading light's tile of its cache slice is folded into a spot light's rows, and for
    // a point light named in the fourth index word (level + 4 x its first cell; 0 a slice).
    uint32_t* FillMedium2(const FrameLightingData& lighting, RenderFrame* frame, const Candidate* candidates,
                          uint32_t count, bool shadowFirst);

    K3LightEnvGroupInstance* mpPrev = nullptr;
    K3LightEnvGroupInstance* mpNext = nullptr;
    uint32_t mFlags = 0;
    int32_t mGroupIndex = kNoGroup;
    LightEntry mEntries[kMaxLights];
    uint32_t mEntryCount = 0;
    uint32_t mDirtyFlags = 0;
    K3EffectParameterBuffer* mpBuffer = nullptr;  // counted

private:
    void ClearEntries();
};
