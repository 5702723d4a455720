#pragma once
// What every fuzz target shares: the engine services a parser runs on, made once per process,
// and the fuzzer's bytes as the engine's streams.
#include <cstddef>
#include <cstdint>

#include "core/base/Ptr.h"
#include "meta/reflection/values/MetaStreamStorage.h"
#include "resource/streams/base/DataStream.h"

// Thread records, allocators, the asynchronous heap, one job worker, the container page cache,
// the data cipher, the handle cache and every meta type. The console stays quiet (its lines
// would swamp the fuzzer's output) unless PLAYHOST_FUZZ_CONSOLE is set.
void FuzzSetUpOnce();

// A memory stream holding the bytes.
Ptr<DataStream> FuzzMemoryStream(const uint8_t* data, size_t size);

// The bytes as a meta stream storage (over a memory stream).
Ptr<MetaStreamStorage> FuzzMetaStorage(const uint8_t* data, size_t size);

class MetaClassDescription;

// The registered types a stream can be read into (they can be created and deleted and are
// serialised), ordered by their pick: the low 16 bits of the CRC of their name, then the CRC.
// With PLAYHOST_FUZZ_LIST_TYPES set, the first call prints each pick and type name.
MetaClassDescription* const* FuzzReadableTypes(size_t* pOutCount);

// Reads the bytes after the first two into a new object of the type those two pick (the first
// type whose pick is at or after them, little-endian, wrapping), through `stream` (opened here
// on the rest); the object is deleted afterwards.
class MetaStream;
void FuzzReadPickedType(MetaStream& stream, const uint8_t* data, size_t size);
