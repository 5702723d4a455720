#pragma once
// Compiled shaders and the programs made of them. A shader is read from its shader data (a
// binding count, the byte-code size, a vertex shader's input mask, the binding records and
// the byte code) and keeps the table of where each of the 117 effect parameters is bound. A
// program joins a vertex, pixel and optional geometry shader and merges their tables; a
// compute program is the compute shader itself.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gpu/GpuTypes.h"
#include "render/dx11/GFXPlatform.h"
#include "render/dx11/GFXPlatformContext_DX11.h"

// Every platform object starts with its type tag.
enum GFXPlatformObjectType : uint32_t {
    eGFXPlatform_Shader = 0,
    eGFXPlatform_Program = 1,
    eGFXPlatform_Buffer = 2,
    eGFXPlatform_VertexLayout = 3,
};

// Shader kinds, in the order of the device's stages.
enum GFXShaderKind : int32_t {
    eGFXShader_None = -1,
    eGFXShader_Vertex = 0,
    eGFXShader_Pixel = 1,
    eGFXShader_Geometry = 2,
    eGFXShader_Compute = 3,
};

// Parameters 0-28 are constant buffers and declare their size in 32-bit words.
constexpr int32_t kGFXConstantParameterCount = 29;
// The most 32-bit words a constant buffer holds (64 KiB).
constexpr uint32_t kGFXMaxConstantWords = 16384;

struct GFXPlatformShader {
    uint32_t mTypeTag = eGFXPlatform_Shader;
    GFXAccountedResource mMemory;      // usage 17 "Effect", bytes = byte-code size
    int32_t mKind = eGFXShader_None;
    uint64_t mInputMask = 0;           // vertex shaders: bit (attribute index x 8 + attribute)
    GFXBindingTable mTable;            // the shader's own stage column (mKind) is filled
    GpuShader mShader;                 // null when the device refused the byte code
    std::vector<uint8_t> mByteCode;    // kept for vertex shaders (input layouts need it)
};

struct GFXPlatformProgram {
    uint32_t mTypeTag = eGFXPlatform_Program;
    const GFXPlatformShader* mpVertexShader = nullptr;
    GpuShader mVertex, mPixel, mGeometry;
    GFXBindingTable mTable;            // vertex, pixel and geometry columns
};

// Reads shader data of `kind` and makes the shader. Null, with a console message, for more
// than 117 bindings, a parameter index of 117 or more, a constant-buffer parameter of size 0
// or above 16384 words, or data that ends before its byte code does. A shader whose byte code
// the device refuses is returned without a device shader.
GFXPlatformShader* CreatePlatformShader(int32_t kind, const void* data, size_t size);
uint64_t GetShaderInputMask(const GFXPlatformShader* shader);
// Joins shaders into a program; each may be null.
GFXPlatformProgram* CreatePlatformProgram(const GFXPlatformShader* vertex, const GFXPlatformShader* pixel,
                                          const GFXPlatformShader* geometry);
// Destroy the object and release its device objects; null does nothing.
void ReleasePlatformShader(GFXPlatformShader* shader);
void ReleasePlatformProgram(GFXPlatformProgram* program);

// The jobs that create platform objects bracket their work with these; any thread may use the
// device, so the begin gives -1 and the end does nothing.
int32_t BeginPlatformCreation();
void EndPlatformCreation(int32_t token);
