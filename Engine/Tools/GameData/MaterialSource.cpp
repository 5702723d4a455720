// Reads material sources into material property sets.
#include "MaterialSource.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "render/material/K3MaterialData.h"
#include "render/material/MaterialSystemTables.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/overlay/BlendMode.h"

namespace {

// The index of a name is the value stored as the blend mode, so the order matters: "Add" is stored
// as 5. Blend walks all 15 entries by a literal count, which must change with the table.
const char* const kBlendNames[] = {"Normal", "Alpha", "Alpha Alpha Test", "Alpha Test", "Inverse Alpha Test", "Add",
                                   "Multiply", "Inverse Multiply", "Alpha Add", "Alpha Subtract",
                                   "Alpha Inverse Alpha Test", "Add Alpha Test", "Add Inverse Alpha Test",
                                   "Multiply Alpha Test", "Multiply Inverse Alpha Test"};
// Indexed by the stored light model, so "Phong" and "3" in a source mean the same. LightModel's
// loop relies on there being eight words.
const char* const kLightModelWords[] = {"Unlit", "VertexLit", "Diffuse", "Phong", "PhongGloss", "Toon", "NPR", "PBS"};

// Turns statements into a property set. Apply takes them one by one, and Finish must follow the
// last. Light model, blend mode, plain keys and texture handles go straight into mSet, while
// everything per variant or runtime gathers in mData, which the set receives only in Finish.
class MaterialReader {
public:
    // The set is held by reference and must outlive the reader. A material named "crate" gets
    // "crate runtime" as its runtime properties name.
    MaterialReader(const std::string& name, PropertySet& set) : mName(name), mSet(set) {
        mData.mMaterialName = Symbol(name.c_str());
        mData.mRuntimePropertiesName = Symbol((name + " runtime").c_str());
    }

    // Expects one trimmed statement. Reading the first word here leaves the stream at the second,
    // where each handler starts. mpError has to be set before the dispatch because Fail writes
    // through it.
    bool Apply(const std::string& line, std::string* pError) {
        std::istringstream fields(line);
        std::string word;
        fields >> word;
        mpError = pError;
        if (word == "lightmodel")
            return LightModel(fields);
        if (word == "blend")
            return Blend(fields);
        if (word == "variant")
            return Variant(fields);
        if (word == "float" || word == "color" || word == "bool")
            return PlainKey(word, fields);
        if (word == "texture")
            return Texture(fields);
        if (word == "param")
            return Parameter(fields);
        if (word == "transform")
            return Transform(fields);
        if (word == "preshader")
            return PreShader(fields);
        if (word == "nested")
            return Nested(fields);
        if (word == "runtime")
            return Runtime(fields);
        if (word == "pass")
            return Pass(fields);
        return Fail("unknown statement '" + word + "'");
    }

    // Call once, after every statement has been applied: the lookups are rebuilt from the finished
    // lists, and the set is given mData as it stands at that moment.
    void Finish() {
        // Ordered by the CRC of the name, not by its text, so the order of the runtime statements
        // in the source does not survive.
        std::sort(mData.mRuntimeProperties.begin(), mData.mRuntimeProperties.end(),
                  [](const K3MaterialRuntimeProperty& a, const K3MaterialRuntimeProperty& b) {
                      return a.mName.GetCRC() < b.mName.GetCRC();
                  });
        for (K3MaterialCompiledData& variant : mData.mCompiledData)
            variant.RebuildLookups();
        mSet.mPropertyFlags.Set(kMaterialSetBuildsRuntimeSet);
        mSet.SetKeyValue(Symbol("__K3MaterialData__"), mData);
    }

private:
    // Returns false so that a handler can report and leave in a single return statement.
    bool Fail(const std::string& message) {
        *mpError = message;
        return false;
    }
    // Runs f on each variant the current variant statement selects: all of them at -1, otherwise
    // just the one with that index.
    template <class F>
    void ForVariants(F f) {
        for (int32_t v = 0; v < K3MaterialData::kVariantCount; ++v)
            if (mVariant < 0 || mVariant == v)
                f(mData.mCompiledData[v]);
    }
    // Offsets are checked by Fits before they grow a buffer, so the sums stay small.
    static bool Fits(int32_t offset, int32_t count) {
        // A negative offset means "not given" and passes. The sum is taken in 64 bits because an
        // offset near the int32 limit would overflow. With 4096 scalars, offset 4092 with count 4
        // fits, while 4094 with count 4 ends at 4098 and does not.
        return offset < 0 || int64_t(offset) + count <= int64_t(K3MaterialCompiledData::kMaxBufferScalars);
    }
    // Keeps the furthest end seen rather than a total: offset 8 with 4 scalars gives 12, and a
    // later offset 0 with 4 leaves it at 12. Entries may therefore overlap or come in any order.
    static void Grow(uint32_t& size, int32_t offset, int32_t count) {
        if (offset >= 0)
            size = std::max(size, uint32_t(offset + count));
    }
    static std::string Rest(std::istringstream& fields) {
        std::string rest;
        std::getline(fields, rest);
        const size_t first = rest.find_first_not_of(" \t");
        return first == std::string::npos ? std::string() : rest.substr(first);
    }

    bool LightModel(std::istringstream& fields) {
        std::string value;
        fields >> value;
        int32_t model = -1;
        // Compared as text, so "3" matches but "03" does not. A missing value is empty, matches
        // nothing and is reported as unknown.
        for (int32_t i = 0; i < 8; ++i)
            if (value == kLightModelWords[i] || value == std::to_string(i))
                model = i;
        if (model < 0)
            return Fail("unknown light model '" + value + "'");
        EnumK3MaterialLightModelType light;
        light.mVal = model;
        mSet.SetKeyValue(Symbol("Material - Light Model"), light);
        return true;
    }

    bool Blend(std::istringstream& fields) {
        // Blend names contain blanks, so the whole remainder of the line is the value. It must
        // match exactly, which relies on the caller having cut trailing blanks and the carriage
        // return.
        const std::string value = Rest(fields);
        for (int32_t i = 0; i < 15; ++i)
            if (value == kBlendNames[i]) {
                BlendMode mode;
                mode.mVal = i;
                mSet.SetKeyValue(Symbol("Material - Blend Mode"), mode);
                return true;
            }
        return Fail("unknown blend mode '" + value + "'");
    }

    // Holds for all following statements until the next variant line. It affects texture, param,
    // transform, preshader, nested and pass; the plain keys, light model, blend mode and runtime
    // names belong to the whole material.
    bool Variant(std::istringstream& fields) {
        std::string value;
        fields >> value;
        if (value == "both")
            mVariant = -1;
        else if (value == "0" || value == "1")
            mVariant = value[0] - '0';
        else
            return Fail("variant must be 0, 1 or both");
        return true;
    }

    bool PlainKey(const std::string& type, std::istringstream& fields) {
        std::string key;
        fields >> key;
        const Symbol symbol(KeyName(key).c_str());
        if (type == "float") {
            float x = 0;
            if (!(fields >> x))
                return Fail("expected: float <key> <x>");
            mSet.SetKeyValue(symbol, x);
        } else if (type == "bool") {
            // Read as a number, so a word such as "true" is refused, and any nonzero number counts
            // as true.
            int value = 0;
            if (!(fields >> value))
                return Fail("expected: bool <key> <0|1>");
            mSet.SetKeyValue(symbol, value != 0);
        } else {
            Color color;
            if (!(fields >> color.r >> color.g >> color.b >> color.a))
                return Fail("expected: color <key> <r> <g> <b> <a>");
            mSet.SetKeyValue(symbol, color);
        }
        return true;
    }

    bool Texture(std::istringstream& fields) {
        std::string key, file, flag;
        int32_t slot = -1;
        if (!(fields >> key >> file >> slot) || slot < 0 || slot > 15)
            return Fail("expected: texture <key> <texture file> <slot 0-15> [main] [toon]");
        bool main = false, toon = false;
        while (fields >> flag) {
            main = main || flag == "main";
            toon = toon || flag == "toon";
        }
        // The same symbol names the handle in the set and the texture record in each variant,
        // which ties the two together.
        const Symbol symbol(KeyName(key).c_str());
        Handle<K3Texture> handle;
        handle.SetObject(Symbol(file.c_str()));
        mSet.SetKeyValue(symbol, handle);
        // Cuts at the last dot only: "wall.a.d3dtx" becomes "wall.a". Without a dot, rfind gives
        // npos and the whole name is kept.
        const std::string stem = file.substr(0, file.rfind('.'));
        ForVariants([&](K3MaterialCompiledData& v) {
            K3MaterialTexture* texture = v.mTextures.AddElement();
            texture->mName = symbol;
            texture->mTextureName = Symbol(file.c_str());
            texture->mTextureNameWithoutExtension = Symbol(stem.c_str());
            texture->mTextureIndex = slot;
            // A toon texture has property type 0, which is also entered in the variant's optional
            // property types below; any other texture has -1.
            texture->mPropertyType = toon ? 0 : -1;
            if (main)
                texture->mTextureTypes.Set(0);
            if (toon)
                v.mOptionalPropertyTypes.Set(0);
        });
        return true;
    }

    bool Parameter(std::istringstream& fields) {
        std::string key, flag;
        int32_t type = -1, scalars = 0, buffer = 0, offset = 0;
        if (!(fields >> key >> type >> scalars >> buffer >> offset) || scalars < 1 || scalars > 4 || buffer < 0 ||
            buffer > 3 || offset < 0)
            return Fail("expected: param <key> <property type> <scalars 1-4> <buffer 0-3> <offset> [gamma] [input <n>]");
        bool gamma = false;
        // Stays -1 unless an input option is given; Fits and Grow both treat that as absent, so
        // the pre-shader buffer size is left alone.
        int32_t input = -1;
        while (fields >> flag) {
            // The options may come in either order. "input" also consumes the number after it, and
            // a missing or negative number ends in the same error as an unknown word.
            if (flag == "gamma")
                gamma = true;
            else if (flag != "input" || !(fields >> input) || input < 0)
                return Fail("unknown parameter option '" + flag + "'");
        }
        if (!Fits(offset, scalars) || !Fits(input, scalars))
            return Fail("a parameter lies past the 4096 scalars of a buffer");
        ForVariants([&](K3MaterialCompiledData& v) {
            K3MaterialParameter* p = v.mParameters.AddElement();
            p->mName = Symbol(KeyName(key).c_str());
            p->mPropertyType = type;
            // Stored as one less than the scalar count: 1 scalar is type 0, 4 scalars are type 3.
            // Pre-shader results use the same rule.
            p->mValueType = scalars - 1;
            p->mFlags = gamma ? 1u : 0u;
            p->mScalarOffset[buffer] = offset;
            p->mPreShaderScalarOffset = input;
            Grow(v.mParameterBufferScalarSize[buffer], offset, scalars);
            Grow(v.mPreShaderParameterBufferScalarSize, input, scalars);
            // Records that the variant uses this buffer, as 1, 2, 4 or 8 for buffers 0 to 3.
            // Transform and PreShader do the same.
            v.mFlags.Set(1 << buffer);
        });
        return true;
    }

    bool Transform(std::istringstream& fields) {
        std::string prefix;
        int32_t buffer = 0, matrix = 0, move = 0;
        if (!(fields >> prefix >> buffer >> matrix >> move) || buffer < 0 || buffer > 3 || matrix < 0 || move < 0)
            return Fail("expected: transform <prefix> <buffer 0-3> <offset> <offset>");
        // A transform takes two separate ranges in one buffer, 4 scalars and 2 scalars. Offsets 8
        // and 12 make the buffer at least 14 scalars long.
        if (!Fits(matrix, 4) || !Fits(move, 2))
            return Fail("a transform lies past the 4096 scalars of a buffer");
        ForVariants([&](K3MaterialCompiledData& v) {
            K3MaterialTransform2D* t = v.mTransforms.AddElement();
            t->mParameterPrefix = Symbol(KeyName(prefix).c_str());
            t->mScalarOffset0[buffer] = matrix;
            t->mScalarOffset1[buffer] = move;
            Grow(v.mParameterBufferScalarSize[buffer], matrix, 4);
            Grow(v.mParameterBufferScalarSize[buffer], move, 2);
            v.mFlags.Set(1 << buffer);
        });
        return true;
    }

    bool PreShader(std::istringstream& fields) {
        int32_t scalars = 0, buffer = 0, offset = 0;
        std::string hex;
        if (!(fields >> scalars >> buffer >> offset >> hex) || scalars < 1 || scalars > 4 || buffer < 0 || buffer > 3 ||
            offset < 0 || hex.size() % 2 != 0)
            return Fail("expected: preshader <scalars 1-4> <buffer 0-3> <offset> <program bytes in hex>");
        if (!Fits(offset, scalars))
            return Fail("a pre-shader result lies past the 4096 scalars of a buffer");
        std::vector<uint8_t> program;
        // The whole program is decoded before any variant is touched, so a bad byte adds nothing.
        // The even length checked above guarantees that each step has two digits.
        for (size_t i = 0; i < hex.size(); i += 2) {
            char* end = nullptr;
            const std::string pair = hex.substr(i, 2);
            program.push_back(uint8_t(std::strtoul(pair.c_str(), &end, 16)));
            // strtoul stops at the first character that is no hex digit: for "1g" the end lies one
            // past the start instead of two.
            if (end != pair.c_str() + 2)
                return Fail("bad program byte '" + pair + "'");
        }
        ForVariants([&](K3MaterialCompiledData& v) {
            // The new program is appended, so it starts where the stored bytes end. This is read
            // per variant, since their buffers can differ in length: after a 16-byte program the
            // next one starts at 16.
            const int32_t start = v.mPreShaderBuffer.mDataSize;
            // SetData is given the complete contents, so the earlier programs are copied out first
            // and the new one is put behind them; otherwise their recorded offsets would no longer
            // fit the data.
            std::vector<uint8_t> bytes(static_cast<const uint8_t*>(v.mPreShaderBuffer.mpData),
                                       static_cast<const uint8_t*>(v.mPreShaderBuffer.mpData) + start);
            bytes.insert(bytes.end(), program.begin(), program.end());
            v.mPreShaderBuffer.SetData(int32_t(bytes.size()), bytes.data(), 8);
            K3MaterialPreShader* pre = v.mPreShaders.AddElement();
            pre->mValueType = scalars - 1;
            pre->mPreShaderOffset = start;
            pre->mScalarParameterOffset[buffer] = offset;
            Grow(v.mParameterBufferScalarSize[buffer], offset, scalars);
            v.mFlags.Set(1 << buffer);
        });
        return true;
    }

    bool Nested(std::istringstream& fields) {
        std::string file;
        if (!(fields >> file))
            return Fail("expected: nested <material set file>");
        // The file name is used as written, without KeyName, so its underscores stay. Texture
        // files are treated the same way.
        ForVariants([&](K3MaterialCompiledData& v) { v.mNestedMaterials.AddElement()->mhMaterial.SetObject(Symbol(file.c_str())); });
        return true;
    }

    bool Runtime(std::istringstream& fields) {
        std::string key, runtime;
        if (!(fields >> key >> runtime))
            return Fail("expected: runtime <key> <runtime name>");
        mData.mRuntimeProperties.AddElement(
            K3MaterialRuntimeProperty{Symbol(KeyName(key).c_str()), Symbol(KeyName(runtime).c_str())});
        return true;
    }

    bool Pass(std::istringstream& fields) {
        int32_t pass = -1, blendClass = -1;
        if (!(fields >> pass >> blendClass) || pass < 0 || pass > 15 || blendClass < 0 || blendClass > 3)
            return Fail("expected: pass <pass 0-15> <blend class 0-3> [material key]");
        std::string key, extra;
        // The key is optional: if none is there, the read fails and leaves it empty, and the read
        // of a further word fails as well.
        fields >> key;
        if (fields >> extra)
            return Fail("expected: pass <pass 0-15> <blend class 0-3> [material key]");
        // The key is hashed as written, underscores included. 0 stands for a pass without a key,
        // which ListMaterialProgramKeys skips.
        const uint64_t materialKey = key.empty() ? 0 : Symbol(key.c_str()).GetCRC();
        ForVariants([&](K3MaterialCompiledData& v) {
            K3MaterialPassData* data = v.mPasses.AddElement();
            data->mPassType = pass;
            data->mBlendMode = blendClass;
            data->mMaterialCrc = materialKey;
            v.mMaterialPasses.Set(uint32_t(pass));
            v.mMaterialBlendModes.Set(uint32_t(blendClass));
        });
        return true;
    }

    // Keys are written with '_' for blanks ("Material_-_Specular_Power").
    static std::string KeyName(std::string key) {
        // Every underscore is replaced, so a key written in a source can never hold a real one.
        std::replace(key.begin(), key.end(), '_', ' ');
        return key;
    }

    std::string mName;
    PropertySet& mSet;
    K3MaterialData mData;
    // -1 selects all variants, which is also the state before the first variant statement.
    int32_t mVariant = -1;
    // Borrowed from the caller of Apply and meaningful only during that call.
    std::string* mpError = nullptr;
};

}  // namespace

// Stops at the first bad statement. Finish has not run then, so the set lacks the material data
// but may already hold keys from earlier lines.
bool BuildMaterialFromText(const std::string& text, const std::string& name, PropertySet& set, std::string* pError) {
    MaterialReader reader(name, set);
    std::istringstream lines(text);
    std::string line;
    // Skipped lines are counted too, so the number in an error matches the line in the source.
    for (int number = 1; std::getline(lines, line); ++number) {
        // A '#' opens a comment only as the first character that is not blank; later in a line it
        // is part of the statement.
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#')
            continue;
        line = line.substr(first);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        std::string error;
        if (!reader.Apply(line, &error)) {
            *pError = "line " + std::to_string(number) + ": " + error;
            return false;
        }
    }
    reader.Finish();
    return true;
}

// Lists each pair of effect type and material key once, in order of first appearance across the
// variants. A set without material data gives an empty list.
std::vector<MaterialProgramKey> ListMaterialProgramKeys(PropertySet& set) {
    std::vector<MaterialProgramKey> keys;
    const K3MaterialData* data = set.GetKeyValue<K3MaterialData>(Symbol("__K3MaterialData__"), false);
    if (data == nullptr)
        return keys;
    for (const K3MaterialCompiledData& variant : data->mCompiledData)
        for (const K3MaterialPassData& pass : variant.mPasses) {
            const K3MaterialPassRow* row = MaterialSystemTables::GetPass(pass.mPassType);
            // Passes 14 and 15 can be written in a source but are never listed. The null test has
            // to come before the row's effect type is read.
            if (pass.mMaterialCrc == 0 || pass.mPassType > 13 || row == nullptr || row->mEffectType < 0)
                continue;
            const MaterialProgramKey key{row->mEffectType, pass.mMaterialCrc, row->mpName};
            // The name is left out of the comparison: two passes with the same effect type and key
            // make one entry, which keeps the first pass's name.
            const bool known = std::any_of(keys.begin(), keys.end(), [&](const MaterialProgramKey& k) {
                return k.mEffectType == key.mEffectType && k.mMaterialKey == key.mMaterialKey;
            });
            if (!known)
                keys.push_back(key);
        }
    return keys;
}
