#pragma once
// The page codecs of container streams and meta-stream sections, by method number:
// 0 raw deflate (no header or checksum; written and inflated whole by libdeflate, readable by
// any inflater), 1 the fast codec (Engine/Backends/codec). Each thread keeps one deflate
// compressor and one decompressor, so a page allocates no working memory.
#include <cstdint>

#include "core/text/String.h"

enum CompressionMethod : uint32_t {
    eCompression_Deflate = 0,
    eCompression_FastCodec = 1,
};

// Raw deflate at the fastest level (32 KiB window, one call) of `inputSize` bytes. *pInOutSize
// holds the room in `output` and receives the compressed length. False when the output does
// not fit (the common case for data that does not shrink) or no compressor can be made.
bool Deflate_Compress(const void* input, uint32_t inputSize, void* output, uint32_t* pInOutSize);
// Raw inflate of `storedSize` bytes into `output`, which must come to exactly `plainSize`
// bytes, in one call through libdeflate. False for damaged data or any other size.
bool Deflate_Decompress(const void* input, uint32_t storedSize, void* output, uint32_t plainSize);

// Bytes of output room FastCodec_Compress needs for `inputSize` bytes.
uint32_t FastCodec_GetCompressedBufferSizeNeeded(uint32_t inputSize);
// The fast codec's counterparts of the two functions above. FastCodec_Decompress prints the
// reason to the console when the bytes are not a frame of this build's codec (such as data
// written by the original game's codec), are damaged, or decode to another size.
bool FastCodec_Compress(const void* input, uint32_t inputSize, void* output, uint32_t* pInOutSize);
bool FastCodec_Decompress(const void* input, uint32_t storedSize, void* output, uint32_t plainSize);

// Decodes one container or section page of `method` (0 or 1) into exactly `plainSize` bytes;
// false, with a console message, for an unknown method or bytes that decode to anything else.
bool DecompressPage(uint32_t method, const void* input, uint32_t storedSize, void* output, uint32_t plainSize);
// The same without the message, for a container stream, which names the page, its container
// and the resource being read when a read over the page fails.
bool DecodePage(uint32_t method, const void* input, uint32_t storedSize, void* output, uint32_t plainSize);
// The message's text: "A compressed page of <stored> bytes does not decompress to its <plain>
// bytes (method <method>)".
String UndecodablePageText(uint32_t storedSize, uint32_t plainSize, uint32_t method);
