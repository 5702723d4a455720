#pragma once
// The 117 shader parameter slots every value a draw hands to a shader goes through (ids 0-28
// uniform buffers, 29-39 structured or raw buffers, 40-116 textures), the 16 parameter types,
// and the 361 members of the uniform buffers with their offsets, which the shaders and the
// code filling the buffers share. Filled once at renderer start-up; read-only afterwards.
#include <atomic>
#include <cstdint>

struct K3EffectParameterType {
    int32_t mBaseType = -1;
    int32_t mSize = 0;       // 32-bit words
    int32_t mAlignment = 0;  // 32-bit words
};

enum K3EffectParameterSlotKind : int32_t {
    eK3Slot_UniformBuffer = 0,
    eK3Slot_Texture = 1,
    eK3Slot_Buffer = 2,
};

struct K3EffectParameterSlot {
    const char* mpName = nullptr;
    int32_t mKind = 0;
    int32_t mSamplerClass = -1;  // textures: 1 anisotropic, 0 trilinear; buffers -1
    uint32_t mSize = 0;          // uniform buffers, in 32-bit words (0 for the material buffers)
    int32_t mDefaultTexture = 0; // textures: 0 none, 1 black, 2 white
    const uint32_t* mpDefault = nullptr;  // uniform buffers: mSize words of default contents
};

struct K3EffectParameterMember {
    const char* mpName = nullptr;
    int32_t mSlot = -1;
    int32_t mType = 0;       // 3-15
    int32_t mPrecision = 0;  // 0, 1 or 2
    int32_t mArrayCount = 0; // 0: a single value
    int32_t mOffset = 0;     // 32-bit words from the start of its buffer
};

class K3EffectParameterTables {
public:
    static constexpr int32_t kTypeCount = 16;
    static constexpr int32_t kSlotCount = 117;
    static constexpr int32_t kUniformBufferCount = 29;
    static constexpr int32_t kMemberCount = 361;

    // Fills the three tables (once; later calls do nothing). Called per parameter group: once
    // the tables are filled, a load and a branch.
    static void Initialize() {
        if (!sbFilled.load(std::memory_order_acquire))
            InitializeOnce();
    }
    static void Shutdown() {}
    static bool IsInitialized();

    // The entries; null for an id outside the table.
    static const K3EffectParameterType* GetType(int32_t typeId);
    static const K3EffectParameterSlot* GetSlot(int32_t parameterId);
    // The float4 rows a uniform block of `parameterId` binds from its buffer: the table's size,
    // or, for a block its owner sizes (a material's, 0 in the table), as many as the program
    // declares (owners lay such blocks out in whole 64-word steps).
    static uint32_t BoundRows(int32_t parameterId);
    static const K3EffectParameterMember* GetMember(int32_t index);
    // The member `name` of uniform buffer `slot`, or null.
    static const K3EffectParameterMember* FindMember(int32_t slot, const char* name);
    // The parameter id named `name`, or -1.
    static int32_t FindSlot(const char* name);

    // Places the uniform buffers of `mask` (four 32-bit words) one after another from `base`
    // rounded up to 64 words, each taking its size rounded up to 64 words; `pOutOffsets` (29)
    // gets each id's offset or -1. Returns the end offset (32-bit words).
    static uint32_t LayoutUniformBuffers(uint32_t base, const uint32_t mask[4], int32_t* pOutOffsets);

private:
    static void InitializeOnce();
    static std::atomic<bool> sbFilled;
};
