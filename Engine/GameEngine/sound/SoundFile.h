#pragma once
// The file bridge of the sound back end: the back end opens, reads, seeks and closes its
// banks and streamed sounds only through these callbacks, which read engine resources from
// their concrete locations (archives, folders, caches). A file is named to the back end by
// MakeName: "<location symbol>/<resource symbol>" in lower-case hexadecimal.
//
// The back end calls the callbacks on its own threads. Each call works on its own handle; a
// thread the engine did not create gets an engine thread record on its first read, kept in
// the foreign-thread list (under a lock) until Uninstall, after the back end has stopped.
#include <cstddef>
#include <cstdint>

#include "core/base/Ptr.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"

class DataStream;

// Results of the callbacks, numbered as the back end knows them.
enum SoundFileResult : int32_t {
    eSoundFile_Ok = 0,
    eSoundFile_Bad = 13,       // the stream failed to read
    eSoundFile_Eof = 16,       // fewer bytes than asked for were left
    eSoundFile_NotFound = 18,  // bad name, unknown location or missing resource
};

// What the back end installs: the four callbacks, no asynchronous reads, and the block
// alignment it should use (-1: its own default).
struct SoundFileCallbacks {
    SoundFileResult (*mpOpen)(const char* name, uint64_t* pOutSize, void** pOutHandle) = nullptr;
    SoundFileResult (*mpClose)(void* handle) = nullptr;
    SoundFileResult (*mpRead)(void* handle, void* buffer, uint32_t count, uint32_t* pOutRead) = nullptr;
    SoundFileResult (*mpSeek)(void* handle, uint64_t position) = nullptr;
    int32_t mBlockAlignment = -1;
};

class SoundFile {
public:
    // Longest hexadecimal part of a name that Open accepts.
    static constexpr size_t kMaxPartLength = 255;

    // Writes "%llx/%llx" of the two symbols into `buffer` (cut to `capacity` - 1 bytes);
    // answers the length of the whole name.
    static int MakeName(char* buffer, size_t capacity, const Symbol& location, const Symbol& resource);
    // A line of the back end with every quoted name that MakeName wrote ('<hex>/<hex>') put
    // as the name of its resource (as its location knows it, else as recorded), for the
    // console: the back end knows its files only by those names.
    static String NameResourcesIn(const char* line);

    // Creates the foreign-thread list and answers the callbacks for the back end. Called when
    // the back end's system is made.
    static SoundFileCallbacks Install();
    // Gives back every thread record of the foreign-thread list and empties it. Called after
    // the back end has stopped calling.
    static void Uninstall();
    // Records in the foreign-thread list.
    static int32_t CountForeignThreads();

    // Opens the resource the name stands for, for reading: its size (all 64 bits) and a new
    // handle at position 0. eSoundFile_NotFound for a name without "/", a part that is empty,
    // longer than kMaxPartLength or not hexadecimal, an unknown location or a missing
    // resource. Voice data (Speex packets in their stored meta stream) opens as the 16-bit mono
    // WAV file it decodes to; voice data that cannot be read or decoded answers eSoundFile_Bad
    // with a console line.
    static SoundFileResult Open(const char* name, uint64_t* pOutSize, void** pOutHandle);
    // Drops the handle's stream and deletes the handle.
    static SoundFileResult Close(void* handle);
    // Reads `count` bytes at the handle's position; the position advances by the bytes read.
    // eSoundFile_Eof when fewer came; eSoundFile_Bad, with none read, when the stream fails.
    static SoundFileResult Read(void* handle, void* buffer, uint32_t count, uint32_t* pOutRead);
    // Moves the handle's position; a position past the end is left to the next read.
    static SoundFileResult Seek(void* handle, uint64_t position);

    // The handle's position (tests and diagnostics).
    static uint64_t GetPosition(const void* handle);
};
