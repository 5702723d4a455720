#include "gpu/vulkan/VulkanDxbcTranslator.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>

#define VKD3D_SHADER_NO_PROTOTYPES
#include <vkd3d_shader.h>

namespace {

constexpr uint32_t kDxbcHeaderBytes = 32;  // magic, checksum (16), version, total size, chunk count
constexpr uint32_t kDxbcChunkHeaderBytes = 8;

void DxbcPutLittle(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(value >> (8 * i));
}

uint32_t DxbcWord(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t DxbcRotate(uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }

// One MD5 compression of a 64-byte block.
void DxbcMd5Block(uint32_t state[4], const uint8_t* block) {
    static const uint32_t k[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
        0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
        0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
        0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
        0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
        0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
        0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
    static const int r[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 5, 9,  14, 20, 5, 9,
                              14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                              4, 11, 16, 23, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
    uint32_t m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = uint32_t(block[i * 4]) | uint32_t(block[i * 4 + 1]) << 8 | uint32_t(block[i * 4 + 2]) << 16 |
               uint32_t(block[i * 4 + 3]) << 24;
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        const uint32_t next = d;
        d = c;
        c = b;
        b = b + DxbcRotate(a + f + k[i] + m[g], r[i]);
        a = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

bool DxbcFail(std::string* pWhy, std::string text) {
    if (pWhy != nullptr)
        *pWhy = std::move(text);
    return false;
}

// The program type a stage's bytecode declares.
uint32_t DxbcProgramTypeOf(GpuShaderStage stage) {
    switch (stage) {
        case GpuShaderStage::ePixel: return 0;
        case GpuShaderStage::eVertex: return 1;
        case GpuShaderStage::eGeometry: return 2;
        case GpuShaderStage::eHull: return 3;
        case GpuShaderStage::eDomain: return 4;
        case GpuShaderStage::eCompute: return 5;
        case GpuShaderStage::eCount: break;
    }
    return 0xFFFF;
}

// The binding map given to the translator: every register of each kind the layer binds, at
// the binding the layer's slot map gives it. Shader views and unordered views may be images
// or buffers, so each register is offered as both.
std::vector<vkd3d_shader_resource_binding> MakeDxbcBindings() {
    std::vector<vkd3d_shader_resource_binding> bindings;
    auto add = [&](vkd3d_shader_descriptor_type type, uint32_t count, uint32_t first, unsigned flags) {
        for (uint32_t r = 0; r < count; ++r) {
            vkd3d_shader_resource_binding b{};
            b.type = type;
            b.register_space = 0;
            b.register_index = r;
            b.shader_visibility = VKD3D_SHADER_VISIBILITY_ALL;
            b.flags = flags;
            b.binding = {0, first + r, 1};
            bindings.push_back(b);
        }
    };
    add(VKD3D_SHADER_DESCRIPTOR_TYPE_CBV, kGpuMaxConstantBuffers, kVulkanConstantBufferBinding,
        VKD3D_SHADER_BINDING_FLAG_BUFFER);
    add(VKD3D_SHADER_DESCRIPTOR_TYPE_SRV, kGpuMaxShaderViews, kVulkanShaderViewBinding, VKD3D_SHADER_BINDING_FLAG_IMAGE);
    add(VKD3D_SHADER_DESCRIPTOR_TYPE_SRV, kGpuMaxShaderViews, kVulkanShaderViewBinding, VKD3D_SHADER_BINDING_FLAG_BUFFER);
    add(VKD3D_SHADER_DESCRIPTOR_TYPE_SAMPLER, kGpuMaxSamplers, kVulkanSamplerBinding, 0);
    add(VKD3D_SHADER_DESCRIPTOR_TYPE_UAV, kGpuMaxUnorderedViews, kVulkanUnorderedViewBinding,
        VKD3D_SHADER_BINDING_FLAG_IMAGE);
    add(VKD3D_SHADER_DESCRIPTOR_TYPE_UAV, kGpuMaxUnorderedViews, kVulkanUnorderedViewBinding,
        VKD3D_SHADER_BINDING_FLAG_BUFFER);
    return bindings;
}

// Takes the translator's messages into a string (one line) and frees them.
std::string DxbcTakeMessages(char* messages, PFN_vkd3d_shader_free_messages freeMessages) {
    std::string text = messages != nullptr ? messages : "";
    if (messages != nullptr)
        freeMessages(messages);
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

}  // namespace

struct VulkanDxbcLibrary {
    void* mpLibrary = nullptr;
    PFN_vkd3d_shader_compile mCompile = nullptr;
    PFN_vkd3d_shader_free_messages mFreeMessages = nullptr;
    PFN_vkd3d_shader_free_shader_code mFreeCode = nullptr;
    PFN_vkd3d_shader_parse_input_signature mParseInputSignature = nullptr;
    PFN_vkd3d_shader_free_shader_signature mFreeSignature = nullptr;
    std::vector<vkd3d_shader_resource_binding> mBindings;
};

bool IsDxbcBytecode(const void* bytes, size_t size) {
    return bytes != nullptr && size >= 4 && std::memcmp(bytes, "DXBC", 4) == 0;
}

void ComputeDxbcChecksum(const void* bytes, size_t size, uint8_t out[16]) {
    const uint8_t* data = static_cast<const uint8_t*>(bytes) + 20;
    size = size > 20 ? size - 20 : 0;
    uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    const size_t full = size / 64 * 64;
    for (size_t at = 0; at < full; at += 64)
        DxbcMd5Block(state, data + at);
    const size_t left = size - full;
    const uint32_t bits = uint32_t(size * 8);
    uint8_t block[64] = {};
    // MD5 with the bit count moved: it opens the last block (and, shifted, closes it) where
    // MD5 puts it at the end.
    if (left >= 56) {
        std::memcpy(block, data + full, left);
        block[left] = 0x80;
        DxbcMd5Block(state, block);
        std::memset(block, 0, sizeof(block));
        DxbcPutLittle(block, bits);
    } else {
        DxbcPutLittle(block, bits);
        std::memcpy(block + 4, data + full, left);
        block[4 + left] = 0x80;
    }
    DxbcPutLittle(block + 60, (bits >> 2) | 1);
    DxbcMd5Block(state, block);
    for (int i = 0; i < 4; ++i)
        DxbcPutLittle(out + 4 * i, state[i]);
}

const char* DxbcProgramTypeName(uint32_t programType) {
    static const char* const names[] = {"pixel", "vertex", "geometry", "hull", "domain", "compute"};
    return programType < 6 ? names[programType] : "unknown";
}

bool CheckDxbcContainer(const void* bytes, size_t size, DxbcContainerInfo* pOut, std::string* pWhy) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    DxbcContainerInfo info;
    if (!IsDxbcBytecode(bytes, size))
        return DxbcFail(pWhy, "not a Direct3D shader container");
    if (size < kDxbcHeaderBytes)
        return DxbcFail(pWhy, "the container header is cut short");
    if (size > UINT32_MAX)
        return DxbcFail(pWhy, "the container is larger than its size field can say");
    if (DxbcWord(p + 20) != 1)
        return DxbcFail(pWhy, "container version " + std::to_string(DxbcWord(p + 20)) + " (1 expected)");
    if (DxbcWord(p + 24) != size)
        return DxbcFail(pWhy, "the container says " + std::to_string(DxbcWord(p + 24)) + " bytes but has " +
                                  std::to_string(size));
    info.mChunkCount = DxbcWord(p + 28);
    // Each chunk takes at least its table entry and its header.
    if (info.mChunkCount == 0 || info.mChunkCount > (size - kDxbcHeaderBytes) / (4 + kDxbcChunkHeaderBytes))
        return DxbcFail(pWhy, std::to_string(info.mChunkCount) + " chunks cannot fit in " + std::to_string(size) + " bytes");
    const uint64_t tableEnd = kDxbcHeaderBytes + uint64_t(info.mChunkCount) * 4;
    bool shaderFound = false;
    for (uint32_t i = 0; i < info.mChunkCount; ++i) {
        const uint32_t offset = DxbcWord(p + kDxbcHeaderBytes + i * 4);
        if (offset < tableEnd || offset % 4 != 0 || uint64_t(offset) + kDxbcChunkHeaderBytes > size)
            return DxbcFail(pWhy, "chunk " + std::to_string(i) + " at offset " + std::to_string(offset) +
                                      " lies outside the container");
        const uint32_t chunkSize = DxbcWord(p + offset + 4);
        if (uint64_t(offset) + kDxbcChunkHeaderBytes + chunkSize > size)
            return DxbcFail(pWhy, "chunk " + std::to_string(i) + " of " + std::to_string(chunkSize) +
                                      " bytes runs past the container's end");
        const char* tag = reinterpret_cast<const char*>(p + offset);
        if (std::memcmp(tag, "ISGN", 4) == 0 || std::memcmp(tag, "ISG1", 4) == 0)
            info.mbInputSignature = true;
        if (std::memcmp(tag, "SHDR", 4) != 0 && std::memcmp(tag, "SHEX", 4) != 0)
            continue;
        if (shaderFound)
            return DxbcFail(pWhy, "the container holds two shader chunks");
        shaderFound = true;
        if (chunkSize < 8)
            return DxbcFail(pWhy, "the shader chunk is cut short");
        const uint32_t version = DxbcWord(p + offset + 8);
        const uint32_t tokens = DxbcWord(p + offset + 12);
        info.mShaderChunk = offset + kDxbcChunkHeaderBytes;
        info.mShaderChunkSize = chunkSize;
        info.mProgramType = version >> 16;
        info.mMajor = (version >> 4) & 0xF;
        info.mMinor = version & 0xF;
        if (info.mMajor != 4 && info.mMajor != 5)
            return DxbcFail(pWhy, "shader model " + std::to_string(info.mMajor) + "." + std::to_string(info.mMinor) +
                                      " (4 or 5 expected)");
        if (info.mProgramType > 5)
            return DxbcFail(pWhy, "unknown program type " + std::to_string(info.mProgramType));
        if (tokens < 2 || uint64_t(tokens) * 4 > chunkSize)
            return DxbcFail(pWhy, "the shader's " + std::to_string(tokens) + " tokens do not fit its chunk of " +
                                      std::to_string(chunkSize) + " bytes");
    }
    if (!shaderFound)
        return DxbcFail(pWhy, "the container holds no shader chunk");
    uint8_t checksum[16];
    ComputeDxbcChecksum(bytes, size, checksum);
    if (std::memcmp(checksum, p + 4, 16) != 0)
        return DxbcFail(pWhy, "the container's checksum does not match its bytes");
    if (pOut != nullptr)
        *pOut = info;
    return true;
}

VulkanDxbcTranslator& VulkanDxbcTranslator::Get() {
    static VulkanDxbcTranslator translator;
    return translator;
}

bool VulkanDxbcTranslator::Open(std::string* pWhy) {
    static std::once_flag once;
    std::call_once(once, [this]() {
        void* library = dlopen("libvkd3d-shader.so.1", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            const char* error = dlerror();
            mOpenError = std::string("cannot open libvkd3d-shader.so.1: ") + (error != nullptr ? error : "unknown reason");
            return;
        }
        auto* f = new VulkanDxbcLibrary;
        f->mpLibrary = library;
        f->mCompile = reinterpret_cast<PFN_vkd3d_shader_compile>(dlsym(library, "vkd3d_shader_compile"));
        f->mFreeMessages = reinterpret_cast<PFN_vkd3d_shader_free_messages>(dlsym(library, "vkd3d_shader_free_messages"));
        f->mFreeCode = reinterpret_cast<PFN_vkd3d_shader_free_shader_code>(dlsym(library, "vkd3d_shader_free_shader_code"));
        f->mParseInputSignature =
            reinterpret_cast<PFN_vkd3d_shader_parse_input_signature>(dlsym(library, "vkd3d_shader_parse_input_signature"));
        f->mFreeSignature =
            reinterpret_cast<PFN_vkd3d_shader_free_shader_signature>(dlsym(library, "vkd3d_shader_free_shader_signature"));
        if (f->mCompile == nullptr || f->mFreeMessages == nullptr || f->mFreeCode == nullptr ||
            f->mParseInputSignature == nullptr || f->mFreeSignature == nullptr) {
            mOpenError = "libvkd3d-shader.so.1 lacks the functions of its interface";
            dlclose(library);
            delete f;
            return;
        }
        f->mBindings = MakeDxbcBindings();
        mpLibrary = f;  // kept for the life of the process
    });
    if (mpLibrary == nullptr)
        return DxbcFail(pWhy, mOpenError);
    return true;
}

bool VulkanDxbcTranslator::IsAvailable(std::string* pWhy) { return Open(pWhy); }

// ---- the translator's process ----
//
// vkd3d-shader stops its process (failed assertions) on some damaged bytecode that passes every
// check of the container, and such bytecode must fail only its shader. So the library runs in
// a program of its own (playhost_shader_translator), started on first use and again after it
// is lost: requests go to it over a socket (kind, byte count, bytes) and answers come back
// (result, byte count, message length, bytes, message). A lost process fails the request under
// way with the signal that ended it.

namespace {

constexpr uint32_t kDxbcAskTranslate = 1, kDxbcAskReadInputs = 2;
constexpr int kDxbcTranslatorSocket = 3;  // the translator program's end of the socket
constexpr const char* kDxbcTranslatorProgram = "playhost_shader_translator";
constexpr uint32_t kDxbcMaxRequestBytes = 64u << 20;

bool DxbcSendAll(int socket, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = send(socket, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

// Reads exactly `size` bytes; false on the end of the stream, an error or the deadline.
bool DxbcReceiveAll(int socket, void* data, size_t size, std::chrono::steady_clock::time_point deadline, bool* pTimedOut) {
    auto* p = static_cast<uint8_t*>(data);
    while (size > 0) {
        if (pTimedOut != nullptr) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd wait{socket, POLLIN, 0};
            const int ready = left.count() > 0 ? poll(&wait, 1, int(left.count())) : 0;
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0) {
                *pTimedOut = true;
                return false;
            }
        }
        const ssize_t n = recv(socket, p, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool DxbcTranslateHere(const VulkanDxbcLibrary& f, const void* bytes, size_t size, std::vector<uint8_t>* pCode,
                       std::string* pWhy) {
    vkd3d_shader_spirv_target_info target{};
    target.type = VKD3D_SHADER_STRUCTURE_TYPE_SPIRV_TARGET_INFO;
    target.entry_point = "main";
    target.environment = VKD3D_SHADER_SPIRV_ENVIRONMENT_VULKAN_1_0;
    vkd3d_shader_interface_info interface{};
    interface.type = VKD3D_SHADER_STRUCTURE_TYPE_INTERFACE_INFO;
    interface.next = &target;
    interface.bindings = f.mBindings.data();
    interface.binding_count = unsigned(f.mBindings.size());
    const vkd3d_shader_compile_option options[] = {{VKD3D_SHADER_COMPILE_OPTION_STRIP_DEBUG, 1}};
    vkd3d_shader_compile_info compile{};
    compile.type = VKD3D_SHADER_STRUCTURE_TYPE_COMPILE_INFO;
    compile.next = &interface;
    compile.source = {bytes, size};
    compile.source_type = VKD3D_SHADER_SOURCE_DXBC_TPF;
    compile.target_type = VKD3D_SHADER_TARGET_SPIRV_BINARY;
    compile.options = options;
    compile.option_count = 1;
    compile.log_level = VKD3D_SHADER_LOG_ERROR;
    compile.source_name = "shader";
    vkd3d_shader_code out{};
    char* messages = nullptr;
    const int result = f.mCompile(&compile, &out, &messages);
    const std::string text = DxbcTakeMessages(messages, f.mFreeMessages);
    if (result >= 0 && out.code != nullptr)
        pCode->assign(static_cast<const uint8_t*>(out.code), static_cast<const uint8_t*>(out.code) + out.size);
    if (out.code != nullptr)
        f.mFreeCode(&out);
    if (result < 0)
        return DxbcFail(pWhy, !text.empty()    ? text
                              : result == -4 ? "the translator finds the shader invalid (vkd3d result -4)"
                              : result == -5 ? "the translator cannot translate what the shader does (vkd3d result -5)"
                                             : "the translator failed (vkd3d result " + std::to_string(result) + ")");
    return true;
}

// The highest system value the library defines (the tessellation factors end them).
constexpr uint32_t kDxbcLastSystemValue = VKD3D_SHADER_SV_TESS_FACTOR_LINEDEN;

uint32_t DxbcSystemValueOf(const vkd3d_shader_signature_element& element) {
    static_assert(sizeof(element.sysval_semantic) == sizeof(uint32_t));
    uint32_t value = 0;
    std::memcpy(&value, &element.sysval_semantic, sizeof(value));
    return value;
}

// The inputs of the signature as lines of "<register> <semantic index> <semantic>".
bool DxbcReadInputsHere(const VulkanDxbcLibrary& f, const void* bytes, size_t size, std::vector<uint8_t>* pLines,
                        std::string* pWhy) {
    const vkd3d_shader_code code{bytes, size};
    vkd3d_shader_signature signature{};
    char* messages = nullptr;
    const int result = f.mParseInputSignature(&code, &signature, &messages);
    const std::string text = DxbcTakeMessages(messages, f.mFreeMessages);
    if (result < 0)
        return DxbcFail(pWhy, text.empty() ? "the input signature cannot be read" : text);
    std::string out;
    for (unsigned i = 0; i < signature.element_count; ++i) {
        const vkd3d_shader_signature_element& e = signature.elements[i];
        // The library copies the field from the bytecode as it stands: read as the enumeration,
        // a value it does not define is undefined behaviour, so it is read as the integer it is.
        const uint32_t systemValue = DxbcSystemValueOf(e);
        if (systemValue > kDxbcLastSystemValue) {
            f.mFreeSignature(&signature);
            return DxbcFail(pWhy, "input " + std::to_string(i) + " of the input signature has the undefined system value " +
                                      std::to_string(systemValue));
        }
        // System values (vertex and instance ids) come from no vertex buffer.
        if (systemValue != VKD3D_SHADER_SV_NONE || e.semantic_name == nullptr)
            continue;
        out += std::to_string(e.register_index) + " " + std::to_string(e.semantic_index) + " " + e.semantic_name + "\n";
    }
    f.mFreeSignature(&signature);
    pLines->assign(out.begin(), out.end());
    return true;
}

constexpr int kDxbcReapMilliseconds = 2000;

// Waits at most `milliseconds` for the process to end and collects it; false when it did not.
// A process that does not end even when stopped (stuck in the system) is left, with a line when
// `report`: the engine's quit is not held by it.
bool DxbcReap(pid_t process, int* pStatus, int milliseconds, bool report = true) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        const pid_t ended = waitpid(process, pStatus, WNOHANG);
        if (ended == process || (ended < 0 && errno != EINTR))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        usleep(2000);
    }
    if (report)
        std::fprintf(stderr, "GPU: the shader translator's process %d did not end within %d ms of its stop; abandoned\n",
                     int(process), milliseconds);
    return false;
}

// The translator's process: answers requests until the engine's end of the socket closes.
// Without the library (`pLibrary` null) every request fails with `openError`.
[[noreturn]] void DxbcServe(int socket, const VulkanDxbcLibrary* pLibrary, const std::string& openError) {
    for (;;) {
        uint32_t request[2];
        if (!DxbcReceiveAll(socket, request, sizeof(request), {}, nullptr) || request[1] > kDxbcMaxRequestBytes)
            _exit(0);
        std::vector<uint8_t> bytes(request[1]);
        if (!DxbcReceiveAll(socket, bytes.data(), bytes.size(), {}, nullptr))
            _exit(0);
        std::vector<uint8_t> out;
        std::string why = openError;
        const bool ok = pLibrary != nullptr &&
                        (request[0] == kDxbcAskTranslate ? DxbcTranslateHere(*pLibrary, bytes.data(), bytes.size(), &out, &why)
                                                         : DxbcReadInputsHere(*pLibrary, bytes.data(), bytes.size(), &out, &why));
        const uint32_t answer[3] = {ok ? 1u : 0u, uint32_t(out.size()), uint32_t(why.size())};
        if (!DxbcSendAll(socket, answer, sizeof(answer)) || !DxbcSendAll(socket, out.data(), out.size()) ||
            !DxbcSendAll(socket, why.data(), why.size()))
            _exit(0);
    }
}

}  // namespace

void VulkanDxbcTranslator::StopProcess() {
    if (mSocket >= 0)
        close(mSocket);
    mSocket = -1;
    if (mProcess > 0) {
        kill(mProcess, SIGKILL);
        DxbcReap(mProcess, nullptr, kDxbcReapMilliseconds);
    }
    mProcess = 0;
}

// Where the translator program is: the path set, then $PLAYHOST_SHADER_TRANSLATOR (the test
// runners', which sit apart from the program), then beside the running program.
std::string VulkanDxbcTranslator::FindProgram() const {
    if (!mProgramPath.empty())
        return mProgramPath;
    if (const char* set = std::getenv("PLAYHOST_SHADER_TRANSLATOR"); set != nullptr && set[0] != '\0')
        return set;
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0)
        return kDxbcTranslatorProgram;
    std::string path(self, size_t(n));
    const size_t slash = path.rfind('/');
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + kDxbcTranslatorProgram;
}

void VulkanDxbcTranslator::SetProgramPath(const std::string& path) {
    std::lock_guard<std::mutex> lock(mProcessMutex);
    if (path == mProgramPath)
        return;
    mProgramPath = path;
    StopProcess();  // the next request starts the program now named
}

// The translator is a program of its own, started with posix_spawn: a fork of this process
// (which runs many threads) would copy locks other threads held at that moment, and the copy
// could wait on them for ever as soon as it allocated. Its socket is its descriptor 3; it gets
// none of the engine's other descriptors, and the signals the engine handles or ignores are
// set back to their defaults in it.
bool VulkanDxbcTranslator::StartProcess(std::string* pWhy) {
    int sockets[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
        return DxbcFail(pWhy, "cannot make a socket for the translator's process");
    // A dup2 onto itself would keep the close-on-exec flag: keep the child's end off 3.
    if (sockets[1] == kDxbcTranslatorSocket) {
        const int moved = fcntl(sockets[1], F_DUPFD_CLOEXEC, kDxbcTranslatorSocket + 1);
        close(sockets[1]);
        sockets[1] = moved;
        if (moved < 0) {
            close(sockets[0]);
            return DxbcFail(pWhy, "cannot make a socket for the translator's process");
        }
    }
    const std::string program = FindProgram();
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, sockets[1], kDxbcTranslatorSocket);
    posix_spawn_file_actions_addclosefrom_np(&actions, kDxbcTranslatorSocket + 1);
    posix_spawnattr_init(&attributes);
    sigset_t defaults, none;
    sigfillset(&defaults);
    sigdelset(&defaults, SIGKILL);
    sigdelset(&defaults, SIGSTOP);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    char* const arguments[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t child = 0;
    const int error = posix_spawn(&child, program.c_str(), &actions, &attributes, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(sockets[1]);
    if (error != 0) {
        close(sockets[0]);
        return DxbcFail(pWhy, "cannot start the shader translator \"" + program + "\": " + std::strerror(error));
    }
    mSocket = sockets[0];
    mProcess = child;
    return true;
}

void VulkanDxbcTranslator::Serve(int socket) {
    // The library stops this process on some shaders: leave no core file when it does.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    VulkanDxbcTranslator& translator = Get();
    std::string why;
    DxbcServe(socket, translator.Open(&why) ? translator.mpLibrary : nullptr, why);
}

bool VulkanDxbcTranslator::Ask(uint32_t kind, const void* bytes, size_t size, std::vector<uint8_t>* pOut,
                               std::string* pWhy) {
    std::lock_guard<std::mutex> lock(mProcessMutex);
    if (size > kDxbcMaxRequestBytes)
        return DxbcFail(pWhy, "the bytecode is larger than the translator takes");
    if (mProcess <= 0 && !StartProcess(pWhy))
        return false;
    const uint32_t request[2] = {kind, uint32_t(size)};
    const auto deadline = std::chrono::steady_clock::now() + mTimeLimit.load();
    bool timedOut = false;
    uint32_t answer[3];
    std::vector<uint8_t> message;
    const bool answered = DxbcSendAll(mSocket, request, sizeof(request)) && DxbcSendAll(mSocket, bytes, size) &&
                          DxbcReceiveAll(mSocket, answer, sizeof(answer), deadline, &timedOut) &&
                          answer[1] <= kDxbcMaxRequestBytes && answer[2] <= kDxbcMaxRequestBytes &&
                          (pOut->resize(answer[1]), DxbcReceiveAll(mSocket, pOut->data(), answer[1], deadline, &timedOut)) &&
                          (message.resize(answer[2]), DxbcReceiveAll(mSocket, message.data(), answer[2], deadline, &timedOut));
    if (answered) {
        if (pWhy != nullptr)
            pWhy->assign(message.begin(), message.end());
        return answer[0] == 1;
    }
    // The process is lost (or stuck): the request fails with why, and the next one starts
    // a new process.
    int status = 0;
    if (timedOut)
        kill(mProcess, SIGKILL);
    close(mSocket);
    mSocket = -1;
    // A process that broke its answer off but lives on is stopped after a while.
    if (!DxbcReap(mProcess, &status, kDxbcReapMilliseconds, false)) {
        kill(mProcess, SIGKILL);
        DxbcReap(mProcess, &status, kDxbcReapMilliseconds);
    }
    mProcess = 0;
    if (timedOut)
        return DxbcFail(pWhy, "the translator took longer than " + std::to_string(mTimeLimit.load().count()) + " ms");
    if (WIFSIGNALED(status))
        return DxbcFail(pWhy, "the translator stopped on the bytecode (signal " + std::to_string(WTERMSIG(status)) + ")");
    return DxbcFail(pWhy, "the translator's process was lost");
}

VulkanDxbcTranslator::~VulkanDxbcTranslator() { StopProcess(); }

void VulkanDxbcTranslator::SetTimeLimit(std::chrono::milliseconds limit) { mTimeLimit = limit; }

bool VulkanDxbcTranslator::Translate(GpuShaderStage stage, const void* bytes, size_t size, std::vector<uint32_t>* pSpirv,
                                     std::string* pWhy) {
    DxbcContainerInfo info;
    if (!CheckDxbcContainer(bytes, size, &info, pWhy))
        return false;
    if (info.mProgramType != DxbcProgramTypeOf(stage))
        return DxbcFail(pWhy, std::string("the bytecode is a ") + DxbcProgramTypeName(info.mProgramType) + " shader");
    if (!Open(pWhy))
        return false;
    std::vector<uint8_t> code;
    if (!Ask(kDxbcAskTranslate, bytes, size, &code, pWhy))
        return false;
    if (code.size() < 20 || code.size() % 4 != 0)
        return DxbcFail(pWhy, "the translator gave no SPIR-V module");
    pSpirv->resize(code.size() / 4);
    std::memcpy(pSpirv->data(), code.data(), code.size());
    return true;
}

bool VulkanDxbcTranslator::ReadInputs(const void* bytes, size_t size, std::vector<VulkanShaderInput>* pInputs,
                                      std::string* pWhy) {
    DxbcContainerInfo info;
    if (!CheckDxbcContainer(bytes, size, &info, pWhy))
        return false;
    if (info.mProgramType != 1)
        return DxbcFail(pWhy, std::string("the bytecode is a ") + DxbcProgramTypeName(info.mProgramType) + " shader");
    pInputs->clear();
    if (!info.mbInputSignature)
        return true;  // a vertex shader that reads no vertex data
    if (!Open(pWhy))
        return false;
    std::vector<uint8_t> lines;
    if (!Ask(kDxbcAskReadInputs, bytes, size, &lines, pWhy))
        return false;
    std::istringstream in(std::string(lines.begin(), lines.end()));
    VulkanShaderInput input;
    while (in >> input.mLocation >> input.mSemanticIndex >> input.mSemantic) {
        for (char& c : input.mSemantic)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        pInputs->push_back(input);
    }
    return true;
}
