#include "gpu/vulkan/VulkanShaderReflection.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <unordered_map>

namespace {

enum SpirvOp : uint32_t {
    kSpvOpEntryPoint = 15,
    kSpvOpExecutionMode = 16,
    kSpvOpTypeImage = 25,
    kSpvOpTypeSampler = 26,
    kSpvOpTypeSampledImage = 27,
    kSpvOpTypeArray = 28,
    kSpvOpTypeRuntimeArray = 29,
    kSpvOpTypeStruct = 30,
    kSpvOpTypePointer = 32,
    kSpvOpConstant = 43,
    kSpvOpVariable = 59,
    kSpvOpDecorate = 71,
    kSpvOpDecorateString = 5632,
    kSpvOpMemberDecorateString = 5633,
    kSpvOpExtension = 10,
};

enum SpirvDecoration : uint32_t {
    kSpvDecorationBlock = 2,
    kSpvDecorationBufferBlock = 3,
    kSpvDecorationBuiltIn = 11,
    kSpvDecorationLocation = 30,
    kSpvDecorationBinding = 33,
    kSpvDecorationDescriptorSet = 34,
    kSpvDecorationUserSemantic = 5635,
};

enum SpirvStorage : uint32_t { kSpvUniformConstant = 0, kSpvInput = 1, kSpvUniform = 2, kSpvStorageBuffer = 12 };
constexpr uint32_t kSpvDimBuffer = 5;

struct SpirvType {
    uint32_t mOp = 0;
    uint32_t mOperands[3] = {};  // image: dim, sampled; array: element, length; pointer: storage, type
};

struct SpirvIdFacts {
    bool mbBlock = false, mbBufferBlock = false, mbBuiltIn = false;
    bool mbHasBinding = false, mbHasLocation = false;
    uint32_t mBinding = 0, mSet = 0, mLocation = 0, mBindingWord = 0;
    std::string mSemantic;
};

// A literal string of SPIR-V: bytes up to the first zero, within `words` words.
std::string SpirvString(const uint32_t* words, size_t count, size_t* pWordsUsed) {
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        for (int b = 0; b < 4; ++b) {
            const char c = char((words[i] >> (8 * b)) & 0xFF);
            if (c == '\0') {
                *pWordsUsed = i + 1;
                return text;
            }
            text.push_back(c);
        }
    }
    *pWordsUsed = count;
    return text;
}

// Splits "TEXCOORD1" into "TEXCOORD" and 1.
void SpirvSplitSemantic(const std::string& semantic, VulkanShaderInput* pOut) {
    size_t digits = semantic.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(semantic[digits - 1])))
        --digits;
    pOut->mSemantic = semantic.substr(0, digits);
    for (char& c : pOut->mSemantic)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    pOut->mSemanticIndex = 0;
    if (digits < semantic.size() && semantic.size() - digits < 9)
        pOut->mSemanticIndex = uint32_t(std::stoul(semantic.substr(digits)));
}

struct SpirvModule {
    std::unordered_map<uint32_t, SpirvType> mTypes;
    std::unordered_map<uint32_t, uint32_t> mConstants;
    std::unordered_map<uint32_t, SpirvIdFacts> mFacts;
    std::vector<std::pair<uint32_t, uint32_t>> mVariables;  // {id, pointer type}
    std::vector<uint32_t> mInterface;
    bool mbHasEntry = false;

    // The kind of a resource whose pointee type is `typeId`, and its array size.
    bool Classify(uint32_t storage, uint32_t typeId, VulkanShaderBinding* pOut) const {
        uint32_t count = 1;
        for (int depth = 0; depth < 8; ++depth) {
            auto found = mTypes.find(typeId);
            if (found == mTypes.end())
                return false;
            const SpirvType& t = found->second;
            switch (t.mOp) {
                case kSpvOpTypeArray: {
                    auto length = mConstants.find(t.mOperands[1]);
                    count *= length != mConstants.end() ? length->second : 1;
                    typeId = t.mOperands[0];
                    continue;
                }
                case kSpvOpTypeRuntimeArray:
                    typeId = t.mOperands[0];
                    continue;
                case kSpvOpTypeSampler: pOut->mKind = VulkanBindingKind::eSampler; break;
                case kSpvOpTypeSampledImage: pOut->mKind = VulkanBindingKind::eCombinedImageSampler; break;
                case kSpvOpTypeImage: {
                    const bool buffer = t.mOperands[0] == kSpvDimBuffer, storageImage = t.mOperands[1] == 2;
                    pOut->mKind = buffer ? (storageImage ? VulkanBindingKind::eStorageTexelBuffer : VulkanBindingKind::eUniformTexelBuffer)
                                         : (storageImage ? VulkanBindingKind::eStorageImage : VulkanBindingKind::eSampledImage);
                    break;
                }
                case kSpvOpTypeStruct: {
                    auto facts = mFacts.find(typeId);
                    const bool bufferBlock = facts != mFacts.end() && facts->second.mbBufferBlock;
                    pOut->mKind = storage == kSpvStorageBuffer || bufferBlock ? VulkanBindingKind::eStorageBuffer
                                                                               : VulkanBindingKind::eUniformBuffer;
                    break;
                }
                default: return false;
            }
            pOut->mCount = count;
            return true;
        }
        return false;
    }
};

bool ReadSpirvInstruction(SpirvModule& m, const uint32_t* w, uint32_t count, size_t at, VulkanShaderReflection* pOut) {
    const uint32_t op = w[0] & 0xFFFF;
    switch (op) {
        case kSpvOpEntryPoint: {
            if (count < 4 || m.mbHasEntry)
                return true;  // the first entry point is the shader's
            m.mbHasEntry = true;
            pOut->mModel = VulkanExecutionModel(w[1]);
            size_t used = 0;
            pOut->mEntryPoint = SpirvString(w + 3, count - 3, &used);
            m.mInterface.assign(w + 3 + used, w + count);
            return true;
        }
        case kSpvOpExecutionMode:  // a geometry shader's input primitive
            if (count >= 3 && w[2] >= 19 && w[2] <= 23)
                pOut->mInputPrimitive = VulkanGeometryInput(w[2] - 18);
            return true;
        case kSpvOpTypeImage:
            if (count >= 9)
                m.mTypes[w[1]] = {op, {w[3], w[7], 0}};
            return true;
        case kSpvOpTypeSampler:
        case kSpvOpTypeSampledImage:
        case kSpvOpTypeStruct:
            if (count >= 2)
                m.mTypes[w[1]] = {op, {count >= 3 ? w[2] : 0, 0, 0}};
            return true;
        case kSpvOpTypeArray:
            if (count >= 4)
                m.mTypes[w[1]] = {op, {w[2], w[3], 0}};
            return true;
        case kSpvOpTypeRuntimeArray:
            if (count >= 3)
                m.mTypes[w[1]] = {op, {w[2], 0, 0}};
            return true;
        case kSpvOpTypePointer:
            if (count >= 4)
                m.mTypes[w[1]] = {op, {w[2], w[3], 0}};
            return true;
        case kSpvOpConstant:
            if (count >= 4)
                m.mConstants[w[2]] = w[3];
            return true;
        case kSpvOpVariable:
            if (count >= 4)
                m.mVariables.emplace_back(w[2], w[1]);
            return true;
        case kSpvOpDecorate: {
            if (count < 3)
                return false;
            SpirvIdFacts& f = m.mFacts[w[1]];
            const uint32_t value = count >= 4 ? w[3] : 0;
            switch (w[2]) {
                case kSpvDecorationBlock: f.mbBlock = true; break;
                case kSpvDecorationBufferBlock: f.mbBufferBlock = true; break;
                case kSpvDecorationBuiltIn: f.mbBuiltIn = true; break;
                case kSpvDecorationLocation: f.mbHasLocation = true, f.mLocation = value; break;
                case kSpvDecorationBinding: f.mbHasBinding = true, f.mBinding = value, f.mBindingWord = uint32_t(at + 3); break;
                case kSpvDecorationDescriptorSet: f.mSet = value; break;
                default: break;
            }
            return true;
        }
        case kSpvOpDecorateString:
            if (count >= 4 && w[2] == kSpvDecorationUserSemantic) {
                size_t used = 0;
                m.mFacts[w[1]].mSemantic = SpirvString(w + 3, count - 3, &used);
            }
            return true;
        default: return true;
    }
}

}  // namespace

bool ReadVulkanShaderReflection(const void* code, size_t size, VulkanShaderReflection* pOut, std::string* pWhy) {
    *pOut = VulkanShaderReflection{};
    if (code == nullptr || size < 20 || size % 4 != 0) {
        *pWhy = "SPIR-V: not a whole number of words, or shorter than its header";
        return false;
    }
    std::vector<uint32_t> words(size / 4);
    std::memcpy(words.data(), code, size);
    if (words[0] != kSpirvMagic) {
        *pWhy = "SPIR-V: wrong magic number";
        return false;
    }
    SpirvModule module;
    for (size_t at = 5; at < words.size();) {
        const uint32_t count = words[at] >> 16;
        if (count == 0 || at + count > words.size()) {
            *pWhy = "SPIR-V: an instruction runs past the end of the module";
            return false;
        }
        if (!ReadSpirvInstruction(module, &words[at], count, at, pOut)) {
            *pWhy = "SPIR-V: a malformed decoration";
            return false;
        }
        at += count;
    }
    if (!module.mbHasEntry) {
        *pWhy = "SPIR-V: no entry point";
        return false;
    }
    for (const auto& [id, pointerType] : module.mVariables) {
        auto pointer = module.mTypes.find(pointerType);
        if (pointer == module.mTypes.end() || pointer->second.mOp != kSpvOpTypePointer)
            continue;
        const uint32_t storage = pointer->second.mOperands[0];
        const SpirvIdFacts& facts = module.mFacts[id];
        if (storage == kSpvInput && pOut->mModel == VulkanExecutionModel::eVertex && !facts.mbBuiltIn && facts.mbHasLocation &&
            std::find(module.mInterface.begin(), module.mInterface.end(), id) != module.mInterface.end()) {
            VulkanShaderInput input;
            input.mLocation = facts.mLocation;
            SpirvSplitSemantic(facts.mSemantic, &input);
            pOut->mInputs.push_back(input);
            continue;
        }
        if ((storage != kSpvUniformConstant && storage != kSpvUniform && storage != kSpvStorageBuffer) || !facts.mbHasBinding)
            continue;
        VulkanShaderBinding binding;
        binding.mSet = facts.mSet;
        binding.mBinding = binding.mSlot = facts.mBinding;
        binding.mBindingWord = facts.mBindingWord;
        if (module.Classify(storage, pointer->second.mOperands[1], &binding))
            pOut->mBindings.push_back(binding);
    }
    std::sort(pOut->mBindings.begin(), pOut->mBindings.end(),
              [](const auto& a, const auto& b) { return a.mSet != b.mSet ? a.mSet < b.mSet : a.mBinding < b.mBinding; });
    std::sort(pOut->mInputs.begin(), pOut->mInputs.end(), [](const auto& a, const auto& b) { return a.mLocation < b.mLocation; });
    return true;
}

void StripVulkanReflectionDecorations(std::vector<uint32_t>* pWords) {
    std::vector<uint32_t>& words = *pWords;
    if (words.size() < 5)
        return;
    std::vector<uint32_t> kept(words.begin(), words.begin() + 5);
    for (size_t at = 5; at < words.size();) {
        const uint32_t count = words[at] >> 16, op = words[at] & 0xFFFF;
        if (count == 0 || at + count > words.size())
            return;  // not a module the reader accepted: left as it is
        bool drop = op == kSpvOpDecorateString || op == kSpvOpMemberDecorateString;
        if (op == kSpvOpExtension) {
            size_t used = 0;
            const std::string name = SpirvString(&words[at + 1], count - 1, &used);
            drop = name == "SPV_GOOGLE_hlsl_functionality1" || name == "SPV_GOOGLE_user_type";
        }
        if (!drop)
            kept.insert(kept.end(), words.begin() + at, words.begin() + at + count);
        at += count;
    }
    words.swap(kept);
}
