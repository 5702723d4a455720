// playhost_build_effect_package <manifest> <spirv-dir> <output.k3fxpack>: packs the compiled
// variants of an effect manifest (Engine/Shaders/EffectManifest.txt) into one effect package.
// With --material-keys <list.txt> first (the list the game-data tool writes: lines "<effect
// type> <material key> ..."), the package holds instead, for each listed key, every manifest
// variant of its effect type again under that material key: the programs a game's materials
// ask for by key, with only the shaders they use.
// Each variant becomes a program record with one graphics pass of its vertex and pixel
// shader, or, for a compute effect type, one compute pass of its compute shader whose three
// state words hold the shader's thread-group size. Each module is stored in the platform's shader data layout, its bound blocks and
// textures matched to the parameter slots by name; those slots make the shader's parameter
// mask. Identical modules are stored once.
// The package content goes through the engine's container writer into a temporary file,
// which replaces the output only when whole.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/jobs/JobScheduler.h"
#include "core/memory/AsyncHeap.h"
#include "core/memory/KVAllocator.h"
#include "core/threads/ThreadRegistry.h"
#include "gpu/vulkan/VulkanShaderReflection.h"
#include "os/files/PlatformFile.h"
#include "render/dx11/GFXPlatform.h"
#include "render/effects/K3EffectPackage.h"
#include "render/dx11/GFXPlatformShader.h"
#include "render/effects/K3EffectParameterTables.h"
#include "render/effects/K3EffectTypes.h"
#include "render/state/K3RenderStateBlock.h"
#include "resource/container/DataStreamContainerCache.h"
#include "resource/container/DataStream_Container.h"
#include "resource/streams/support/CachePageAllocator.h"
#include "resource/streams/kinds/DataStreamFile.h"
#include "resource/streams/kinds/DataStreamMemory.h"

namespace effectpackagebuild {

struct Shader {
    uint32_t stage = 0;
    uint32_t mask[4] = {};
    std::string code;
};

struct Variant {
    uint32_t type = 0;
    uint64_t features = 0;
    int32_t quality = 0;
    uint64_t materialKey = 0;
    uint32_t vertexShader = 0;
    uint32_t pixelShader = 0;
    bool compute = false;
    uint32_t computeShader = 0;
    uint32_t threadGroup[3] = {1, 1, 1};
    K3RenderStateBlock stateValues;  // the pass's render-state fields and which ones it sets
    K3RenderStateBlock stateMask;
};

void Put(std::string& out, uint32_t word) {
    for (int i = 0; i < 4; ++i)
        out.push_back(char(word >> (8 * i)));
}

// The parameter slots a module binds: every variable with a Binding decoration whose name,
// or the name of the block type it points at, is a slot's name. The binding numbers carry the
// registers by the Vulkan device's shifts (b# -> #, t# -> 16 + #, s# -> 144 + #); a texture's
// sampler is the variable named after it with "Sampler" added (255: none).
struct SlotBinding {
    int32_t slot = -1;
    uint32_t reg = 0;
    uint32_t sampler = 255;
    bool unordered = false;  // a u# register: the shader writes the resource
};

uint32_t RegisterOf(uint32_t binding) {
    if (binding >= kVulkanUnorderedViewBinding)
        return binding - kVulkanUnorderedViewBinding;
    if (binding >= kVulkanSamplerBinding)
        return binding - kVulkanSamplerBinding;
    if (binding >= kVulkanShaderViewBinding)
        return binding - kVulkanShaderViewBinding;
    return binding;
}

std::vector<SlotBinding> FindSlotBindings(const std::string& code) {
    const size_t words = code.size() / 4;
    auto word = [&](size_t i) {
        uint32_t value;
        std::memcpy(&value, code.data() + 4 * i, 4);
        return value;
    };
    std::map<uint32_t, std::string> names;
    std::map<uint32_t, uint32_t> bindings, pointees, variableTypes;
    for (size_t i = 5; i < words;) {
        const uint32_t count = word(i) >> 16, opcode = word(i) & 0xFFFF;
        if (count == 0 || i + count > words)
            break;
        if (opcode == 5 && count > 2)  // OpName
            names[word(i + 1)] = std::string(code.data() + 4 * (i + 2), strnlen(code.data() + 4 * (i + 2), 4 * (count - 2)));
        else if (opcode == 71 && count == 4 && word(i + 2) == 33)  // OpDecorate Binding
            bindings[word(i + 1)] = word(i + 3);
        else if (opcode == 32 && count == 4)  // OpTypePointer
            pointees[word(i + 1)] = word(i + 3);
        else if (opcode == 59 && count >= 4)  // OpVariable
            variableTypes[word(i + 2)] = word(i + 1);
        i += count;
    }
    std::map<std::string, uint32_t> samplers;  // sampler variable name -> binding
    for (const auto& [id, binding] : bindings)
        if (binding >= kVulkanSamplerBinding && binding < kVulkanUnorderedViewBinding)
            samplers[names[id]] = binding;
    std::vector<SlotBinding> out;
    for (const auto& [id, binding] : bindings) {
        if (binding >= kVulkanSamplerBinding && binding < kVulkanUnorderedViewBinding)
            continue;
        int32_t slot = K3EffectParameterTables::FindSlot(names[id].c_str());
        if (slot < 0 && variableTypes.count(id))
            slot = K3EffectParameterTables::FindSlot(names[pointees[variableTypes[id]]].c_str());
        if (slot < 0)
            continue;
        SlotBinding found{slot, RegisterOf(binding), 255, binding >= kVulkanUnorderedViewBinding};
        auto sampler = samplers.find(names[id] + "Sampler");
        if (sampler != samplers.end())
            found.sampler = RegisterOf(sampler->second);
        out.push_back(found);
    }
    return out;
}

// The thread-group size of a compute module (its LocalSize execution mode); false without one.
bool FindThreadGroup(const std::string& code, uint32_t threadGroup[3]) {
    const size_t words = code.size() / 4;
    auto word = [&](size_t i) {
        uint32_t value;
        std::memcpy(&value, code.data() + 4 * i, 4);
        return value;
    };
    for (size_t i = 5; i < words;) {
        const uint32_t count = word(i) >> 16, opcode = word(i) & 0xFFFF;
        if (count == 0 || i + count > words)
            break;
        if (opcode == 16 && count == 6 && word(i + 2) == 17) {  // OpExecutionMode LocalSize
            for (int axis = 0; axis < 3; ++axis)
                threadGroup[axis] = word(i + 3 + size_t(axis));
            return true;
        }
        i += count;
    }
    return false;
}

// The vertex input mask of a vertex shader: bit (semantic index x 8 + attribute) for each
// input whose semantic is one of the platform's vertex semantics.
bool FindInputMask(const std::string& code, uint64_t* mask, std::string* why) {
    VulkanShaderReflection reflection;
    if (!ReadVulkanShaderReflection(code.data(), code.size(), &reflection, why))
        return false;
    *mask = 0;
    for (const VulkanShaderInput& input : reflection.mInputs)
        for (int32_t attribute = 0; attribute < GFXPlatform::kSemanticCount; ++attribute) {
            const GFXVertexSemantic* semantic = GFXPlatform::GetSemanticRow(attribute);
            if (input.mSemantic == semantic->mpName && int32_t(input.mSemanticIndex) < semantic->mIndexCount)
                *mask |= uint64_t(1) << (input.mSemanticIndex * 8 + attribute);
        }
    return true;
}

// A module in the platform's shader data layout: binding count, byte-code size, the vertex
// input mask (vertex shaders), 7-byte binding records {parameter, words, slot, sampler,
// extra}, then the byte code. A compute shader's extra byte is kGFXBindingWritten for the
// resources it writes (its u# registers), 0 for the ones it only reads. Also sets the
// shader's parameter mask.
bool ShaderData(uint32_t stage, const std::string& code, uint32_t* mask, std::string* data, std::string* why) {
    const std::vector<SlotBinding> bindings = FindSlotBindings(code);
    Put(*data, uint32_t(bindings.size()));
    Put(*data, uint32_t(code.size()));
    if (stage == eGFXShader_Vertex) {
        uint64_t inputs = 0;
        if (!FindInputMask(code, &inputs, why))
            return false;
        Put(*data, uint32_t(inputs));
        Put(*data, uint32_t(inputs >> 32));
    }
    for (const SlotBinding& binding : bindings) {
        const K3EffectParameterSlot* slot = K3EffectParameterTables::GetSlot(binding.slot);
        const uint32_t words = slot->mKind == eK3Slot_UniformBuffer ? std::max<uint32_t>(slot->mSize, 4) : 0;
        data->push_back(char(binding.slot));
        data->push_back(char(binding.slot >> 8));
        data->push_back(char(words));
        data->push_back(char(words >> 8));
        data->push_back(char(binding.reg));
        data->push_back(char(binding.sampler));
        data->push_back(char(stage == eGFXShader_Compute && binding.unordered ? kGFXBindingWritten : 0));
        mask[binding.slot / 32] |= 1u << (binding.slot % 32);
    }
    *data += code;
    return true;
}

bool ReadFile(const std::string& path, std::string* out) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    out->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return out->size() >= 20 && out->size() % 4 == 0;
}

class Builder {
public:
    // The index of the module's shader, stored once; false when the module cannot be read.
    bool AddShader(uint32_t stage, const std::string& code, uint32_t* index, std::string* why) {
        auto found = mIndexOf.find(code);
        if (found != mIndexOf.end()) {
            *index = found->second;
            return true;
        }
        Shader shader;
        shader.stage = stage;
        if (!ShaderData(stage, code, shader.mask, &shader.code, why))
            return false;
        mShaders.push_back(shader);
        *index = mIndexOf[code] = uint32_t(mShaders.size() - 1);
        return true;
    }
    void AddVariant(const Variant& variant) { mVariants.push_back(variant); }
    const std::vector<Variant>& GetVariants() const { return mVariants; }
    void SetVariants(std::vector<Variant> variants) { mVariants = std::move(variants); }
    Variant* GetLastVariant() { return mVariants.empty() ? nullptr : &mVariants.back(); }

    std::string Content() const {
        std::string table;
        size_t programBytes = 0;
        for (const Variant& variant : mVariants)
            programBytes += kK3EffectPackageProgramHeaderSize + (variant.compute ? 4 : 9) * 4;
        const uint32_t tableEnd =
            uint32_t(kK3EffectPackageHeaderSize + mShaders.size() * kK3EffectPackageShaderEntrySize + programBytes);
        uint32_t offset = tableEnd;
        for (const Shader& shader : mShaders) {
            Put(table, shader.stage);
            for (uint32_t word : shader.mask)
                Put(table, word);
            Put(table, offset);
            Put(table, uint32_t(shader.code.size()));
            offset += uint32_t(shader.code.size());
        }
        for (const Variant& variant : mVariants) {
            Put(table, variant.type);
            Put(table, uint32_t(variant.features));
            Put(table, uint32_t(variant.features >> 32));
            Put(table, uint32_t(variant.materialKey));
            Put(table, uint32_t(variant.materialKey >> 32));
            Put(table, uint32_t(variant.quality));
            Put(table, 1);  // one pass
            Put(table, 0);  // no sampler overrides
            if (variant.compute) {
                for (uint32_t size : variant.threadGroup)
                    Put(table, size);
                Put(table, variant.computeShader);
                continue;
            }
            for (uint32_t word : variant.stateValues.mData)
                Put(table, word);
            for (uint32_t word : variant.stateMask.mData)
                Put(table, word);
            Put(table, variant.vertexShader);
            Put(table, variant.pixelShader);
            Put(table, 0xFFFFFFFFu);  // no geometry shader
        }
        std::string content;
        Put(content, kK3EffectPackageMagic);
        Put(content, uint32_t(EffectCacheVersion()));
        Put(content, uint32_t(mVariants.size()));
        Put(content, uint32_t(mShaders.size()));
        Put(content, tableEnd);
        content += table;
        for (const Shader& shader : mShaders)
            content += shader.code;
        return content;
    }

private:
    std::vector<Shader> mShaders;
    std::vector<Variant> mVariants;
    std::map<std::string, uint32_t> mIndexOf;
};

// The render-state fields a manifest's "state" line may set, by field number.
const char* const kStateFieldNames[eRSF_Count] = {
    "SlopeDepthBias", "DepthTest", "DepthWrite", "DepthFunc", "CullMode", "FrontClockwise", "AlphaToCoverage",
    "AlphaTest", "AlphaTestFunc", "AlphaTestRef", "BlendEnable", "BlendOp", "SrcBlend", "DestBlend", "ColorWriteMask",
    "SeparateAlphaBlend", "AlphaBlendOp", "AlphaSrcBlend", "AlphaDestBlend", "StencilTest", "StencilFailOp",
    "StencilDepthFailOp", "StencilPassOp", "StencilFunc", "StencilRef", "StencilReadMask", "StencilWriteMask",
    "Wireframe", "LightPass", "ConstantDepthBias", "ScissorTest", "DepthClip",
};

// "state Field=value ...": the fields the pass of the variant before it sets over the draw's
// own render state. False for an unknown field, a value that does not fit it, or no variant.
bool ReadStateLine(std::istringstream& fields, Variant* variant, std::string* why) {
    if (!variant) {
        *why = "a state line before any variant";
        return false;
    }
    std::string assignment;
    while (fields >> assignment) {
        const size_t equals = assignment.find('=');
        const std::string name = assignment.substr(0, equals);
        const int32_t field = int32_t(std::find_if(std::begin(kStateFieldNames), std::end(kStateFieldNames),
                                                   [&](const char* known) { return name == known; }) -
                                      std::begin(kStateFieldNames));
        char* end = nullptr;
        const unsigned long value =
            equals == std::string::npos ? 0 : std::strtoul(assignment.c_str() + equals + 1, &end, 0);
        const K3PackedFieldPlace& place = K3RenderStateBlock::GetPlace(field < eRSF_Count ? field : 0);
        if (field >= eRSF_Count || equals == std::string::npos || !end || *end != 0 ||
            (place.mWidth < 32 && value >> place.mWidth) != 0) {
            *why = "bad render-state field \"" + assignment + "\"";
            return false;
        }
        variant->stateValues.SetValue(field, uint32_t(value));
        variant->stateMask.SetValue(field, place.mWidth < 32 ? (1u << place.mWidth) - 1 : ~0u);
    }
    return true;
}

// A material key list: (effect type, key) pairs; '#' lines are comments. False with a message
// for a line without both numbers or with key 0.
bool ReadMaterialKeys(const std::string& path, std::vector<std::pair<uint32_t, uint64_t>>* pKeys) {
    std::ifstream list(path);
    if (!list) {
        std::fprintf(stderr, "%s: cannot read\n", path.c_str());
        return false;
    }
    std::string line;
    for (int32_t number = 1; std::getline(list, line); ++number) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string type, key;
        char* typeEnd = nullptr;
        char* keyEnd = nullptr;
        if (fields >> type >> key) {
            const unsigned long effectType = std::strtoul(type.c_str(), &typeEnd, 10);
            const unsigned long long materialKey = std::strtoull(key.c_str(), &keyEnd, 16);
            if (*typeEnd == 0 && *keyEnd == 0 && materialKey != 0 && effectType < 1024) {
                pKeys->emplace_back(uint32_t(effectType), uint64_t(materialKey));
                continue;
            }
        }
        std::fprintf(stderr, "%s:%d: expected \"<effect type> <material key in hex>\"\n", path.c_str(), number);
        return false;
    }
    return true;
}

// Every variant of a listed key's effect type once per key, under that key; a listed effect
// type without variants is said on standard error (its materials find no program).
std::vector<Variant> MaterialVariants(const std::vector<Variant>& variants,
                                      const std::vector<std::pair<uint32_t, uint64_t>>& keys) {
    std::vector<Variant> keyed;
    for (const auto& [type, key] : keys) {
        size_t found = 0;
        for (const Variant& variant : variants)
            if (variant.type == type) {
                keyed.push_back(variant);
                keyed.back().materialKey = key;
                ++found;
            }
        if (found == 0)
            std::fprintf(stderr, "material key 0x%016llx: the manifest has no variant of effect type %u\n",
                         static_cast<unsigned long long>(key), type);
    }
    return keyed;
}

// A compute variant: its one module and thread-group size.
bool AddComputeVariant(const std::string& spirvDir, const std::string& name, Variant* variant, Builder* builder,
                       std::string* why) {
    std::string code;
    if (!ReadFile(spirvDir + "/" + name + ".cs.spv", &code)) {
        *why = "the SPIR-V of " + name + " is missing";
        return false;
    }
    if (!FindThreadGroup(code, variant->threadGroup)) {
        *why = "the compute shader of " + name + " has no thread-group size";
        return false;
    }
    if (!builder->AddShader(eGFXShader_Compute, code, &variant->computeShader, why))
        return false;
    variant->compute = true;
    builder->AddVariant(*variant);
    return true;
}

// `wanted` (when given) names the effect types whose lines are read; the others are skipped
// unread, their SPIR-V included.
bool ReadManifest(const std::string& manifestPath, const std::string& spirvDir, Builder* builder,
                  const std::vector<uint32_t>* wanted = nullptr) {
    std::ifstream manifest(manifestPath);
    if (!manifest) {
        std::fprintf(stderr, "%s: cannot read\n", manifestPath.c_str());
        return false;
    }
    std::string line;
    int32_t number = 0;
    bool skipping = false;  // the last variant line was of an effect type not wanted
    while (std::getline(manifest, line)) {
        ++number;
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string why;
        if (line.compare(0, 6, "state ") == 0) {
            if (skipping)
                continue;
            std::string word;
            fields >> word;
            if (!ReadStateLine(fields, builder->GetLastVariant(), &why)) {
                std::fprintf(stderr, "%s:%d: %s\n", manifestPath.c_str(), number, why.c_str());
                return false;
            }
            continue;
        }
        Variant variant;
        variant.stateValues.mData = {{0, 0, 0}};
        variant.stateMask.mData = {{0, 0, 0}};
        std::string bits, source, name;
        if (!(fields >> variant.type >> bits >> variant.quality >> source >> name)) {
            std::fprintf(stderr, "%s:%d: bad line \"%s\"\n", manifestPath.c_str(), number, line.c_str());
            return false;
        }
        variant.features = std::strtoull(bits.c_str(), nullptr, 16);
        skipping = wanted != nullptr && std::find(wanted->begin(), wanted->end(), variant.type) == wanted->end();
        if (skipping)
            continue;  // and its state lines with it
        const K3EffectTypeInfo* type = K3EffectTypes::Get(int32_t(variant.type));
        if (type != nullptr && type->mKind == eK3EffectKind_Compute) {
            if (!AddComputeVariant(spirvDir, name, &variant, builder, &why)) {
                std::fprintf(stderr, "%s: %s\n", manifestPath.c_str(), why.c_str());
                return false;
            }
            continue;
        }
        std::string vertex, pixel;
        if (!ReadFile(spirvDir + "/" + name + ".vs.spv", &vertex) || !ReadFile(spirvDir + "/" + name + ".ps.spv", &pixel)) {
            std::fprintf(stderr, "%s: the SPIR-V of %s is missing\n", manifestPath.c_str(), name.c_str());
            return false;
        }
        if (!builder->AddShader(eGFXShader_Vertex, vertex, &variant.vertexShader, &why) ||
            !builder->AddShader(eGFXShader_Pixel, pixel, &variant.pixelShader, &why)) {
            std::fprintf(stderr, "%s: the SPIR-V of %s cannot be read: %s\n", manifestPath.c_str(), name.c_str(),
                         why.c_str());
            return false;
        }
        builder->AddVariant(variant);
    }
    return true;
}

bool WritePackage(const std::string& content, const std::string& output) {
    Ptr<DataStream> source = DataStreamMemory::Create(ResourceAddress());
    DataStreamOp op;
    op.mpBuffer = const_cast<char*>(content.data());
    op.mSize = content.size();
    if (!source->Write(op) || op.mDone != content.size())
        return false;
    const std::string temporary = output + ".tmp";
    ContainerStreamParams params;
    params.mpDestination =
        DataStreamFile::Open(String(temporary.c_str()), ePlatformFile_Read | ePlatformFile_Write, ePlatformFile_CreateAlways);
    params.mpSource = source;
    if (!params.mpDestination || DataStream_Container::Write(params) == 0)
        return false;
    params.mpDestination = nullptr;
    return std::rename(temporary.c_str(), output.c_str()) == 0;
}

}  // namespace effectpackagebuild

int main(int argc, char** argv) {
    const bool keyed = argc == 6 && std::strcmp(argv[1], "--material-keys") == 0;
    if (argc != 4 && !keyed) {
        std::fprintf(stderr, "usage: %s [--material-keys <list.txt>] <manifest> <spirv-dir> <output.k3fxpack>\n",
                     argv[0]);
        return 1;
    }
    const char* const manifest = argv[keyed ? 3 : 1];
    const char* const spirv = argv[keyed ? 4 : 2];
    const char* const output = argv[keyed ? 5 : 3];
    ThreadRegistry::Initialize();
    KVAllocator::Setup();
    AsyncHeap::Create();
    CachePageAllocator::CreateGlobal();
    int result = 1;
    if (JobScheduler::Initialize(2) && DataStreamContainerCache::Create()) {
        K3EffectTypes::Build();
        K3EffectParameterTables::Initialize();
        K3RenderStateBlock::InitTables();
        effectpackagebuild::Builder builder;
        std::vector<std::pair<uint32_t, uint64_t>> keys;
        std::vector<uint32_t> types;
        bool read = !keyed || effectpackagebuild::ReadMaterialKeys(argv[2], &keys);
        for (const auto& entry : keys)
            types.push_back(entry.first);
        read = read && effectpackagebuild::ReadManifest(manifest, spirv, &builder, keyed ? &types : nullptr);
        if (read && keyed)
            builder.SetVariants(effectpackagebuild::MaterialVariants(builder.GetVariants(), keys));
        if (read) {
            if (effectpackagebuild::WritePackage(builder.Content(), output))
                result = 0;
            else
                std::fprintf(stderr, "%s: cannot write\n", output);
        }
    }
    DataStreamContainerCache::Destroy();
    CachePageAllocator::DestroyGlobal();
    JobScheduler::Shutdown();
    AsyncHeap::Destroy();
    KVAllocator::Teardown();
    return result;
}
