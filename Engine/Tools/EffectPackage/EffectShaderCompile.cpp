// playhost_compile_effect_shaders <manifest> <source-dir> <spirv-dir>: compiles every variant of an
// effect manifest (Engine/Shaders/EffectManifest.txt) from HLSL to SPIR-V with glslang, the vertex
// stage from VSMain and the pixel stage from PSMain, into <spirv-dir>/<variant>.vs.spv and .ps.spv;
// a compute source (its file name starts with "CS_") gives one compute stage from CSMain, into
// <variant>.cs.spv.
// One process for all of them: starting the compiler once per stage cost more than compiling.
// Each shader's blocks, textures, samplers and UAVs keep their registers, shifted to the Vulkan
// device's bindings (b# -> #, t# -> 16 + #, s# -> 144 + #, u# -> 160 + #). Each output is
// written through a temporary file. Exits with 1 and the compiler's log when a variant fails.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>

namespace effectshadercompile {

struct ManifestVariant {
    std::string source;
    std::string name;
    std::vector<std::string> defines;
};

struct CompiledStage {
    EShLanguage language;
    const char* entry;
    const char* suffix;
};

constexpr CompiledStage kStages[] = {{EShLangVertex, "VSMain", "vs"}, {EShLangFragment, "PSMain", "ps"}};
constexpr CompiledStage kComputeStages[] = {{EShLangCompute, "CSMain", "cs"}};

bool IsComputeSource(const std::string& source) { return source.rfind("CS_", 0) == 0; }

bool ReadFile(const std::filesystem::path& path, std::string* pOut) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    pOut->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

// The manifest's variant lines: type, features, level, source, variant name, then defines.
bool ReadManifest(const std::filesystem::path& path, std::vector<ManifestVariant>* pOut) {
    std::ifstream file(path);
    if (!file)
        return false;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] < '0' || line[0] > '9')
            continue;
        std::istringstream fields(line);
        std::string type, features, level;
        ManifestVariant variant;
        fields >> type >> features >> level >> variant.source >> variant.name;
        for (std::string define; fields >> define;)
            variant.defines.push_back(define);
        if (variant.name.empty()) {
            std::fprintf(stderr, "%s: a variant line without a source and name: %s\n", path.c_str(), line.c_str());
            return false;
        }
        pOut->push_back(std::move(variant));
    }
    return true;
}

// "#include" looked up beside the shaders, and nowhere else.
class SourceFolderIncluder final : public glslang::TShader::Includer {
public:
    explicit SourceFolderIncluder(std::filesystem::path folder) : mFolder(std::move(folder)) {}

    IncludeResult* includeLocal(const char* headerName, const char*, size_t) override { return Include(headerName); }
    IncludeResult* includeSystem(const char* headerName, const char*, size_t) override { return Include(headerName); }
    void releaseInclude(IncludeResult* result) override {
        if (result != nullptr)
            delete static_cast<std::string*>(result->userData);
        delete result;
    }

private:
    IncludeResult* Include(const char* headerName) {
        auto* text = new std::string();
        const std::filesystem::path path = mFolder / headerName;
        if (!ReadFile(path, text)) {
            delete text;
            return nullptr;
        }
        return new IncludeResult(path.string(), text->data(), text->size(), text);
    }

    std::filesystem::path mFolder;
};

// "#define NAME\n" for each define, as the compiler's command line gives them.
std::string Preamble(const std::vector<std::string>& defines) {
    std::string preamble;
    for (std::string define : defines) {
        const size_t equal = define.find('=');
        if (equal != std::string::npos)
            define[equal] = ' ';
        preamble += "#define " + define + "\n";
    }
    return preamble;
}

bool CompileStage(const ManifestVariant& variant, const CompiledStage& stage, const std::string& text,
                  const std::filesystem::path& sourcePath, SourceFolderIncluder& includer,
                  std::vector<unsigned int>* pOut) {
    const EShMessages messages =
        static_cast<EShMessages>(EShMsgSpvRules | EShMsgVulkanRules | EShMsgReadHlsl);
    const std::string preamble = Preamble(variant.defines);
    const std::string name = sourcePath.string();
    const char* strings[] = {text.c_str()};
    const int lengths[] = {static_cast<int>(text.size())};
    const char* names[] = {name.c_str()};
    glslang::TShader shader(stage.language);
    shader.setStringsWithLengthsAndNames(strings, lengths, names, 1);
    shader.setPreamble(preamble.c_str());
    shader.setEntryPoint(stage.entry);
    shader.setEnvInput(glslang::EShSourceHlsl, stage.language, glslang::EShClientVulkan, 100);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    shader.setEnvTargetHlslFunctionality1();
    shader.setHlslIoMapping(true);  // shifts by register class: t, u, b and s
    shader.setShiftBinding(glslang::EResUbo, 0);
    shader.setShiftBinding(glslang::EResTexture, 16);
    shader.setShiftBinding(glslang::EResSampler, 144);
    shader.setShiftBinding(glslang::EResUav, 160);
    glslang::TProgram program;
    const bool parsed = shader.parse(GetDefaultResources(), 100, false, messages, includer);
    if (parsed)
        program.addShader(&shader);
    if (!parsed || !program.link(messages) || !program.mapIO()) {
        std::fprintf(stderr, "%s (%s, %s): compile failed\n%s%s", variant.name.c_str(), name.c_str(), stage.entry,
                     shader.getInfoLog(), parsed ? program.getInfoLog() : "");
        return false;
    }
    spv::SpvBuildLogger logger;
    glslang::SpvOptions options;
    options.disableOptimizer = false;  // the compiler's own default: SPIR-V passes through its optimiser
    glslang::GlslangToSpv(*program.getIntermediate(stage.language), *pOut, &logger, &options);
    const std::string log = logger.getAllMessages();
    if (!log.empty())
        std::fprintf(stderr, "%s (%s): %s", variant.name.c_str(), stage.entry, log.c_str());
    return true;
}

// Writes `words` to `path` through a temporary file, so that a failed write leaves no part.
bool WriteShader(const std::filesystem::path& path, const std::vector<unsigned int>& words) {
    const std::string bytes(reinterpret_cast<const char*>(words.data()), words.size() * sizeof(unsigned int));
    const std::filesystem::path temporary = path.string() + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!file.flush()) {
            std::fprintf(stderr, "Cannot write %s\n", temporary.c_str());
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::fprintf(stderr, "Cannot replace %s: %s\n", path.c_str(), error.message().c_str());
        return false;
    }
    return true;
}

int Run(const std::filesystem::path& manifest, const std::filesystem::path& sourceFolder,
        const std::filesystem::path& outputFolder) {
    std::vector<ManifestVariant> variants;
    if (!ReadManifest(manifest, &variants)) {
        std::fprintf(stderr, "Cannot read the manifest %s\n", manifest.c_str());
        return 1;
    }
    std::error_code error;
    std::filesystem::create_directories(outputFolder, error);
    SourceFolderIncluder includer(sourceFolder);
    std::map<std::string, std::string> sources;
    int failures = 0;
    for (const ManifestVariant& variant : variants) {
        const std::filesystem::path sourcePath = sourceFolder / variant.source;
        auto [found, added] = sources.try_emplace(variant.source);
        if (added && !ReadFile(sourcePath, &found->second)) {
            std::fprintf(stderr, "Cannot read %s\n", sourcePath.c_str());
            return 1;
        }
        const bool compute = IsComputeSource(variant.source);
        const CompiledStage* first = compute ? std::begin(kComputeStages) : std::begin(kStages);
        const CompiledStage* last = compute ? std::end(kComputeStages) : std::end(kStages);
        for (const CompiledStage* pStage = first; pStage != last; ++pStage) {
            const CompiledStage& stage = *pStage;
            std::vector<unsigned int> words;
            if (!CompileStage(variant, stage, found->second, sourcePath, includer, &words) ||
                !WriteShader(outputFolder / (variant.name + "." + stage.suffix + ".spv"), words))
                ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace effectshadercompile

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <manifest> <source-dir> <spirv-dir>\n", argv[0]);
        return 2;
    }
    glslang::InitializeProcess();
    const int result = effectshadercompile::Run(argv[1], argv[2], argv[3]);
    glslang::FinalizeProcess();
    return result;
}
