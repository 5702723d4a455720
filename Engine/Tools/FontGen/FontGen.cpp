// Builds a bitmap font resource ("font") from a TrueType font with FreeType, written by the
// engine's meta stream writer (through a temporary file renamed over the output):
//
//     playhost_build_font <font.ttf> <pixel size> <output.font> [--a8] [--distance-field]
//
// The font holds code 0 (the missing-glyph shape) and the codes 32-126 and 160-255 that the
// font has, on 256 x 256 RGBA8 pages (A8 pages with --a8; signed distance fields of the
// glyphs, for "SceneText", with --distance-field). The demo build makes its
// "default.font" with it.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FontGenerator.h"
#include "core/memory/AsyncHeap.h"
#include "core/memory/KVAllocator.h"
#include "core/threads/ThreadRegistry.h"
#include "meta/registration/MetaRegistration.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "render/text/Font.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/ResourceOperations.h"
#include "resource/streams/base/DataStream.h"

namespace {

// The font's stored bytes; empty when the writer fails.
std::vector<char> WriteFont(Font& font, const std::string& name) {
    MetaStream stream;
    if (!stream.OpenInMemory(ResourceAddress(Symbol(name.c_str()), ResourceAddress::eScheme_Memory),
                             MetaStreamOpenParams()) ||
        Meta_SerializeFull(&stream, &font, GetTypeDescription<Font>()) != eMetaOp_Succeed)
        return {};
    Ptr<DataStream> data = stream.CloseAndDetachStream();
    std::vector<char> bytes(data ? size_t(data->GetSize()) : 0);
    DataStreamOp op;
    op.mpBuffer = bytes.data();
    op.mSize = bytes.size();
    if (!data || bytes.empty() || !data->Read(op) || op.mDone != bytes.size())
        return {};
    return bytes;
}

bool WriteFile(const std::string& path, const std::vector<char>& bytes) {
    const std::string temporary = path + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    const bool written = file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (file == nullptr || std::fclose(file) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

int main(int argc, char** argv) {
    bool alphaOnly = false, distanceField = false, knownOptions = true;
    for (int i = 4; i < argc; ++i) {
        const std::string option(argv[i]);
        alphaOnly = alphaOnly || option == "--a8";
        distanceField = distanceField || option == "--distance-field";
        knownOptions = knownOptions && (option == "--a8" || option == "--distance-field");
    }
    char* end = nullptr;
    const long pixels = argc >= 4 ? std::strtol(argv[2], &end, 10) : 0;
    if (argc < 4 || argc > 6 || !knownOptions || end == nullptr || *end != '\0' || pixels < 4 || pixels > 256) {
        std::fprintf(stderr, "usage: %s <font.ttf> <pixel size 4-256> <output.font> [--a8] [--distance-field]\n",
                     argv[0]);
        return 1;
    }
    ThreadRegistry::Initialize();
    KVAllocator::Setup();
    AsyncHeap::Create();
    Meta_RegisterAllTypes();
    Meta_RegisterResourceOperations();
    if (!HandleObjectCache::Create()) {
        std::fprintf(stderr, "%s: the engine services did not start\n", argv[0]);
        return 1;
    }
    FontGenSettings settings;
    settings.mFontPath = argv[1];
    settings.mName = BaseName(argv[3]);
    settings.mPixelSize = int32_t(pixels);
    settings.mbAlphaOnly = alphaOnly;
    settings.mbDistanceField = distanceField;
    settings.mCodes = FontGenSettings::Latin1Codes();
    auto* font = new Font;
    std::string error;
    int result = 0;
    if (!FontGenerator::Build(settings, font, &error)) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
        result = 1;
    } else {
        const std::vector<char> bytes = WriteFont(*font, settings.mName + ".font");
        if (bytes.empty() || !WriteFile(argv[3], bytes)) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[3]);
            result = 1;
        }
    }
    K3RenderResource::Destroy(font);
    HandleObjectCache::Destroy();
    return result;
}
