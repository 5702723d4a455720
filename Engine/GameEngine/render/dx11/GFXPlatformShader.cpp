/*
 * Parses shader data into shader objects, joins those into programs, and releases both. Creation
 * reads the header, then a vertex shader's input mask, the binding records and the byte code,
 * strictly in that order through one bounds-checked reader. Device objects are made through the
 * current platform context; without a device a shader is still returned, but has no device shader.
 * A program takes its own device references and a merged copy of the binding tables, so its
 * shaders' device objects outlast the shader objects they came from.
 */
#include "render/dx11/GFXPlatformShader.h"

#include <cstring>
#include <new>

#include "core/console/ConsoleBase.h"
#include "core/console/ErrorMacros.h"
#include "gpu/GpuDevice.h"

namespace {

// Reads little-endian fields from shader data; a field past the end fails the read.
struct ShaderDataReader {
    const uint8_t* mpData;
    size_t mSize;
    size_t mAt = 0;

    size_t Remaining() const { return mSize - mAt; }
    template <class T>
    bool Read(T* pOut) {
        // A failed read changes neither the output nor the position. Since mAt moves only after
        // this check, it never passes mSize and Remaining() cannot wrap around.
        if (Remaining() < sizeof(T))
            return false;
        T value = 0;
        // Builds the value byte by byte, so it depends on neither the alignment of the data nor
        // the byte order of the machine: bytes 34 12 (hex) read as 0x1234.
        for (size_t i = 0; i < sizeof(T); ++i)
            value = T(value | (T(mpData[mAt + i]) << (8 * i)));
        mAt += sizeof(T);
        *pOut = value;
        return true;
    }
};

GpuDevice* ShaderDevice() {
    GFXPlatformContext_DX11* context = GFXPlatformContext_DX11::Get();
    return context != nullptr ? context->GetDevice() : nullptr;
}

// Reads the binding records into the shader's column; false (with a message) on bad data.
bool ReadBindings(ShaderDataReader& reader, uint32_t count, GFXPlatformShader& shader) {
    // A record takes 7 bytes: two 16-bit fields and three single bytes. If a parameter appears
    // twice, the later record overwrites the earlier one. On failure the table stays partly
    // filled, and the caller deletes the shader.
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t parameter = 0, words = 0;
        uint8_t slot = 0, sampler = 0, extra = 0;
        KV_FAIL_COND_V_MSG(!reader.Read(&parameter) || !reader.Read(&words) || !reader.Read(&slot) ||
                               !reader.Read(&sampler) || !reader.Read(&extra),
                           false, "Shader data ends inside binding %u of %u", i, count);
        KV_FAIL_COND_V_MSG(parameter >= kGFXParameterCount, false, "Shader binding %u names parameter %u (at most %d)", i,
                           parameter, kGFXParameterCount - 1);
        // Only parameters 0 to 28 have their size checked; for the others `words` is stored as
        // read.
        if (parameter < kGFXConstantParameterCount) {
            KV_FAIL_COND_V_MSG(words == 0, false, "Shader constant parameter %u declares no size", parameter);
            KV_FAIL_COND_V_MSG(words > kGFXMaxConstantWords, false,
                               "Shader constant parameter %u declares %u words, more than a constant buffer holds (%u)",
                               parameter, words, kGFXMaxConstantWords);
        }
        GFXParameterSlots& entry = shader.mTable.mParameters[parameter];
        entry.mSize[shader.mKind] = words;
        entry.mSlot[shader.mKind] = slot;
        entry.mSampler[shader.mKind] = sampler;
        entry.mExtra = extra;
    }
    return true;
}

}  // namespace

GFXPlatformShader* CreatePlatformShader(int32_t kind, const void* data, size_t size) {
    KV_FAIL_COND_V_MSG(kind < eGFXShader_Vertex || kind > eGFXShader_Compute, nullptr, "Unknown shader kind %d", kind);
    KV_FAIL_COND_V_MSG(data == nullptr && size > 0, nullptr, "Shader data missing");
    // Null data with size 0 gives an empty reader, so it is turned away by the header check below.
    ShaderDataReader reader{static_cast<const uint8_t*>(data), data != nullptr ? size : 0};
    uint32_t count = 0, codeSize = 0;
    KV_FAIL_COND_V_MSG(!reader.Read(&count) || !reader.Read(&codeSize), nullptr, "Shader data too short for its header");
    KV_FAIL_COND_V_MSG(count > uint32_t(kGFXParameterCount), nullptr, "Shader data has %u bindings (at most %d)", count,
                       kGFXParameterCount);
    auto* shader = new (std::nothrow) GFXPlatformShader;
    KV_FAIL_COND_V_MSG(shader == nullptr, nullptr, "No memory for a shader");
    shader->mKind = kind;
    // From here on a failure is carried in `ok` and not returned at once, because the shader is
    // already allocated and has to be deleted on the way out.
    bool ok = kind != eGFXShader_Vertex || reader.Read(&shader->mInputMask);
    if (!ok)
        ConsolePrintf("Shader data ends before its input mask\n");
    ok = ok && ReadBindings(reader, count, *shader);
    // Checked only after the records have been consumed. A pixel shader with 2 bindings and 100
    // bytes of code needs 8 + 14 + 100 = 122 bytes; a vertex shader needs 8 more for its mask.
    // Extra bytes after the code are accepted.
    if (ok && codeSize > reader.Remaining()) {
        ConsolePrintf("Shader byte code of %u bytes, but only %zu bytes remain\n", codeSize, reader.Remaining());
        ok = false;
    }
    if (!ok) {
        delete shader;
        return nullptr;
    }
    const uint8_t* code = reader.mpData + reader.mAt;
    if (kind == eGFXShader_Vertex)
        shader->mByteCode.assign(code, code + codeSize);
    if (GpuDevice* device = ShaderDevice())
        shader->mShader = device->CreateShader(GpuShaderStage(kind), code, codeSize);
    // The byte-code size is accounted whether or not a device shader was made, and
    // ReleasePlatformShader takes the entry back.
    GFXPlatform::AccountSetUsageAndBytes(GFXPlatform::GetAccounting(), shader->mMemory, 17, codeSize);
    return shader;
}

// Gives 0 for a null shader and also for the other kinds, since only vertex shader data carries a
// mask.
uint64_t GetShaderInputMask(const GFXPlatformShader* shader) {
    return shader != nullptr ? shader->mInputMask : 0;
}

GFXPlatformProgram* CreatePlatformProgram(const GFXPlatformShader* vertex, const GFXPlatformShader* pixel,
                                          const GFXPlatformShader* geometry) {
    auto* program = new (std::nothrow) GFXPlatformProgram;
    KV_FAIL_COND_V_MSG(program == nullptr, nullptr, "No memory for a program");
    GpuDevice* device = ShaderDevice();
    // Adds one shader to the program. A null shader, or one without a device shader, is skipped
    // whole: its handle and table column keep their defaults and creation still succeeds.
    auto take = [&](const GFXPlatformShader* shader, int32_t stage, GpuShader* pOut) {
        if (shader == nullptr || !shader->mShader)
            return;
        *pOut = shader->mShader;
        if (device != nullptr)
            device->AddRef(shader->mShader);
        for (int32_t p = 0; p < kGFXParameterCount; ++p) {
            const GFXParameterSlots& from = shader->mTable.mParameters[p];
            GFXParameterSlots& to = program->mTable.mParameters[p];
            // Reads the column the shader filled for its own kind and writes the column of the
            // program stage, so the stages do not overwrite each other.
            to.mSize[stage] = from.mSize[shader->mKind];
            to.mSlot[stage] = from.mSlot[shader->mKind];
            to.mSampler[stage] = from.mSampler[shader->mKind];
            // mExtra is a single value per parameter, not one per stage, so only the pixel shader
            // supplies it.
            if (stage == eGFXShader_Pixel)
                to.mExtra = from.mExtra;
        }
    };
    take(vertex, eGFXShader_Vertex, &program->mVertex);
    // This pointer is borrowed. The device reference taken above does not keep the shader object
    // alive, so the pointer is valid only until that vertex shader is released.
    if (program->mVertex)
        program->mpVertexShader = vertex;
    take(pixel, eGFXShader_Pixel, &program->mPixel);
    take(geometry, eGFXShader_Geometry, &program->mGeometry);
    return program;
}

void ReleasePlatformShader(GFXPlatformShader* shader) {
    if (shader == nullptr)
        return;
    // The device and the accounting both read members of the shader, so they have to run before
    // the delete.
    if (GpuDevice* device = ShaderDevice())
        device->Release(shader->mShader);
    GFXPlatform::AccountRelease(GFXPlatform::GetAccounting(), shader->mMemory);
    delete shader;
}

// Gives back the device references taken when the program was created. The shader objects it was
// built from are left alone and are released separately.
void ReleasePlatformProgram(GFXPlatformProgram* program) {
    if (program == nullptr)
        return;
    if (GpuDevice* device = ShaderDevice()) {
        device->Release(program->mVertex);
        device->Release(program->mPixel);
        device->Release(program->mGeometry);
    }
    delete program;
}

int32_t BeginPlatformCreation() {
    return -1;
}

void EndPlatformCreation(int32_t) {}
