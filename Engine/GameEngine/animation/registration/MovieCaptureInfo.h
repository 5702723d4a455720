#pragma once
// The settings of a movie capture, a described value of the start-up type registration:
// the frame rate and the compressor. Stored as mFPS (int32) then mCType
// (MovieCaptureInfo::EnumCompressorType, its int32 mVal): "Uncompressed" 1, "CVID" 2, "IV32" 3,
// "MSVC" 4, "IV50" 5. Nothing captures movies here; data that names the type reads and writes.
#include <cstdint>

#include "core/text/MetaTypeName.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "meta/reflection/values/EnumBase.h"

class MovieCaptureInfo {
public:
    enum CompressorType : int32_t {
        eCompressor_Uncompressed = 1,
        eCompressor_CVID = 2,
        eCompressor_IV32 = 3,
        eCompressor_MSVC = 4,
        eCompressor_IV50 = 5,
    };
    class EnumCompressorType : public EnumBase {
    public:
        constexpr EnumCompressorType() = default;
        constexpr explicit EnumCompressorType(int32_t value) : mVal(value) {}
        int32_t mVal = eCompressor_Uncompressed;
    };

    int32_t mFPS = 30;
    EnumCompressorType mCType;
};

KV_META_CLASS_NAME(MovieCaptureInfo)
KV_META_CLASS_NAME(MovieCaptureInfo::EnumCompressorType)
KV_META_DECLARE_TYPE(MovieCaptureInfo)
KV_META_DECLARE_TYPE(MovieCaptureInfo::EnumCompressorType)
