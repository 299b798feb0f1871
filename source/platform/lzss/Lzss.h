#pragma once

// The LZSS decoder behind the logger's compressed containers: what the MDF layer expects of it.
//
// - The stream is a sequence of tokens, its bits read most significant first. Tag bit 1: an 8-bit
//   literal follows. Tag bit 0: an index of `windowBits` bits and a count of `lookaheadBits` bits
//   follow; index + 1 is the distance back into the output, count + 1 the number of bytes copied,
//   one by one, so a copy may overlap the bytes it produces.
// - The history starts as 2^windowBits zero bytes: a reference before the first output byte
//   yields zeros (the logger's own encoder makes such references).
// - Decoding streams: input may come in blocks of any size, a token cut by the end of a block is
//   completed by the next one, and the output is the same for every way of cutting the input.
//   Input that ends inside a token (the padding of the last byte, or a cut stream) ends the output.
// - Window bits 4 to 15, lookahead bits 3 to window bits - 1.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace lzss {

class Decoder
{
public:
    // Receives the decoded bytes in chunks; returning false stops the decoding.
    using Sink = std::function<bool(const std::uint8_t* data, std::size_t size)>;

    static bool validParameters(unsigned windowBits, unsigned lookaheadBits);

    // Throws std::invalid_argument unless validParameters holds.
    Decoder(unsigned windowBits, unsigned lookaheadBits);

    // Decodes the next `size` bytes of the stream. Decoded bytes reach the sink in chunks of up to
    // 16 KiB; the last ones only with finish(). Returns false when the sink stopped the decoding.
    bool decode(const std::uint8_t* data, std::size_t size, const Sink& sink);

    // Hands the decoded bytes not yet passed on to the sink. The bits of an unfinished token are
    // dropped. Returns what the sink returned (true when there was nothing left).
    bool finish(const Sink& sink);

    // Number of bytes decoded so far (passed on or not).
    std::uint64_t produced() const { return mProduced + (mPos - mFlushed); }

private:
    bool flush(const Sink& sink);

    unsigned mWindowBits;
    unsigned mLookaheadBits;
    std::size_t mWindow;
    // The last `mWindow` bytes of history, then the bytes decoded since the last slide; a copy
    // reads behind mPos without wrapping.
    std::vector<std::uint8_t> mBuffer;
    std::size_t mPos;
    std::size_t mFlushed;
    std::size_t mLimit;
    std::uint64_t mProduced = 0;
    // Input bits not consumed yet, the next one in bit 63; mCount of them are valid.
    std::uint64_t mBits = 0;
    unsigned mCount = 0;
};

// Decodes a whole stream held in memory.
std::vector<std::uint8_t> decode(const std::uint8_t* data, std::size_t size, unsigned windowBits,
    unsigned lookaheadBits);

} // namespace lzss
