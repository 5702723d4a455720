// Material data and pre-shader programs, as material files carry them. The first byte picks
// what the rest is: 0 a pre-shader program run over eight parameter values, 1 a material
// property set (a ".prop" stream whose material data is checked and attached when read),
// anything else the material data alone in a binary meta stream.
#include "FuzzSupport.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "render/material/K3MaterialData.h"
#include "render/material/K3MaterialPreShader.h"
#include "resource/propertyset/PropertySet.h"

namespace {

void RunProgram(const uint8_t* data, size_t size) {
    const float params[8] = {0.5f, 1.0f, -2.0f, 3.0f, 0.0f, 10.0f, 0.25f, 4.0f};
    float result[4];
    PreShaderStack stack;
    stack.Clear(params, 8);
    K3MaterialUtil::EvaluatePreShader(result, stack, data, uint32_t(size), 0, 1.5f);
}

template <class T>
void ReadInto(T* object, const uint8_t* data, size_t size) {
    MetaStream stream;
    if (!stream.OpenOnStorage(FuzzMetaStorage(data, size), eMetaStream_Read, MetaStreamOpenParams()))
        return;
    Meta_SerializeFull(&stream, object, GetTypeDescription<T>());
    stream.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool sRegistered = [] {
        FuzzSetUpOnce();
        (void)GetTypeDescription<K3MaterialData>();
        return true;
    }();
    (void)sRegistered;
    if (size < 1)
        return 0;
    if (data[0] == 0) {
        RunProgram(data + 1, size - 1);
    } else if (data[0] == 1) {
        PropertySet set;
        ReadInto(&set, data + 1, size - 1);
        if (K3MaterialData* material = GetMaterialData(&set)) {
            Set<Handle<PropertySet>> sets;
            material->CollectMaterialSets(sets, 0);
            (void)material->FindRuntimeProperty(Symbol("Material - Visible"), true);
        }
    } else {
        K3MaterialData material;
        ReadInto(&material, data + 1, size - 1);
    }
    return 0;
}
