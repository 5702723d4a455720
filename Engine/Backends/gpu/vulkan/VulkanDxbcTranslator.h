#pragma once
// Direct3D shader bytecode (shader model 4 and 5, in its "DXBC" container) turned into SPIR-V
// for the Vulkan device, through vkd3d-shader. The library (libvkd3d-shader.so.1) is opened on
// first use; a program without it still runs SPIR-V shaders.
//
// Bytecode from game data is untrusted: CheckDxbcContainer reads the container's header and
// chunk table and checks every size and offset against the bytes before the library is given
// anything, and the library only ever sees a checked, complete container. The library itself
// runs in a program of its own (playhost_shader_translator, built beside Playhost), since it
// stops its process on some damaged shaders: a lost translator process fails only the shader it
// was translating, and one that does not end is stopped at a time limit.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "gpu/GpuTypes.h"
#include "gpu/vulkan/VulkanShaderReflection.h"

// What a checked container holds.
struct DxbcContainerInfo {
    uint32_t mChunkCount = 0;
    uint32_t mShaderChunk = 0;      // byte offset of the shader chunk's data
    uint32_t mShaderChunkSize = 0;  // its size in bytes
    uint32_t mProgramType = 0;      // 0 pixel, 1 vertex, 2 geometry, 3 hull, 4 domain, 5 compute
    uint32_t mMajor = 0, mMinor = 0;
    bool mbInputSignature = false;  // an "ISGN" (or "ISG1") chunk is present
};

// Whether the bytes begin as a Direct3D shader container does ("DXBC").
bool IsDxbcBytecode(const void* bytes, size_t size);

// Checks a container: its magic, version 1, total size equal to `size`, a chunk table inside
// the header's bytes, each chunk's header and data inside the container, one shader chunk
// ("SHDR" or "SHEX") of shader model 4 or 5 whose token count fits its chunk, and the checksum.
// False, with the reason, for anything else.
bool CheckDxbcContainer(const void* bytes, size_t size, DxbcContainerInfo* pOut, std::string* pWhy);

// The container checksum of `size` bytes (a variant of MD5 over everything after the checksum
// field), as the container stores it.
void ComputeDxbcChecksum(const void* bytes, size_t size, uint8_t out[16]);

// The name of a program type of a shader chunk ("vertex", "pixel"...).
const char* DxbcProgramTypeName(uint32_t programType);

class VulkanDxbcTranslator {
public:
    // The one translator of the process (the library is opened once, when first needed).
    static VulkanDxbcTranslator& Get();

    // Whether libvkd3d-shader.so.1 could be opened; false with the reason.
    bool IsAvailable(std::string* pWhy);

    // Translates the bytecode of a `stage` shader into SPIR-V whose bindings follow the
    // layer's slot map (b# -> #, t# -> 16 + #, s# -> 144 + #, u# -> 160 + #) with entry point
    // "main". False, with the reason (the translator's own message when it refused), for bytes
    // that are not a checked container of that stage or that cannot be translated.
    bool Translate(GpuShaderStage stage, const void* bytes, size_t size, std::vector<uint32_t>* pSpirv, std::string* pWhy);

    // The vertex inputs of a vertex shader's bytecode, from its input signature: the register
    // of each semantic (upper case) and index, which is the location of the translated input.
    bool ReadInputs(const void* bytes, size_t size, std::vector<VulkanShaderInput>* pInputs, std::string* pWhy);

    // How long one translation may take before its process is stopped and the shader fails
    // (vkd3d-shader never ends on some damaged shaders). Ten seconds unless set.
    void SetTimeLimit(std::chrono::milliseconds limit);

    // The translator program to start; unset, $PLAYHOST_SHADER_TRANSLATOR, else the
    // "playhost_shader_translator" beside the running program. A translator running is stopped, so
    // the next request starts the program named.
    void SetProgramPath(const std::string& path);

    // The translator program's side: answers the requests that come over `socket` until it
    // closes, then ends the process.
    [[noreturn]] static void Serve(int socket);

private:
    VulkanDxbcTranslator() = default;
    ~VulkanDxbcTranslator();
    bool Open(std::string* pWhy);
    // The library runs in a process of its own (see the source); Ask sends it one request.
    bool StartProcess(std::string* pWhy);
    std::string FindProgram() const;
    void StopProcess();
    bool Ask(uint32_t kind, const void* bytes, size_t size, std::vector<uint8_t>* pOut, std::string* pWhy);

    struct VulkanDxbcLibrary* mpLibrary = nullptr;
    std::string mOpenError;
    std::mutex mProcessMutex;  // one request at a time
    int mSocket = -1;
    int mProcess = 0;
    std::string mProgramPath;  // under mProcessMutex
    std::atomic<std::chrono::milliseconds> mTimeLimit{std::chrono::milliseconds(10000)};
};
