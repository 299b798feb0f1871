#pragma once

// A greedy LZSS encoder for the decoder's tests, benchmark and fuzz target, and block-wise
// decoding. The encoder: at every position the
// longest match within the window (found through hash chains of two-byte prefixes, at most
// `maxChain` candidates deep), taken when it is at least two bytes long; otherwise a literal.
// Tokens as the decoder reads them: most significant bit first, tag 1 + 8-bit literal, tag 0 +
// (distance - 1) in windowBits + (length - 1) in lookaheadBits; the last byte padded with zeros.

#include "Lzss.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lzsstest {

class BitWriter
{
public:
    void put(std::uint32_t value, unsigned bits)
    {
        for (unsigned i = bits; i-- > 0;) {
            mAcc = std::uint8_t(mAcc << 1 | ((value >> i) & 1));
            if (++mCount == 8) {
                mOut.push_back(mAcc);
                mAcc = 0;
                mCount = 0;
            }
        }
    }
    std::vector<std::uint8_t> finish()
    {
        if (mCount > 0)
            mOut.push_back(std::uint8_t(mAcc << (8 - mCount)));
        mAcc = 0;
        mCount = 0;
        return std::move(mOut);
    }
    // Bits written so far, padding not counted.
    std::size_t bits() const { return mOut.size() * 8 + mCount; }

private:
    std::vector<std::uint8_t> mOut;
    std::uint8_t mAcc = 0;
    unsigned mCount = 0;
};

inline std::vector<std::uint8_t> encode(const std::uint8_t* data, std::size_t size,
    unsigned windowBits, unsigned lookaheadBits, unsigned maxChain = 256)
{
    const std::size_t window = std::size_t(1) << windowBits;
    const std::size_t longest = std::size_t(1) << lookaheadBits;
    // Positions as 32-bit numbers (inputs below 2 GiB); the chains' candidates are compared byte
    // by byte, so hash collisions cost only match quality.
    constexpr std::size_t kHashBits = 12;
    std::vector<std::int32_t> head(std::size_t(1) << kHashBits, -1);
    std::vector<std::int32_t> prev(window, -1);
    auto hashAt = [&](std::size_t i) {
        return ((std::size_t(data[i]) * 2654435761u) ^ data[i + 1]) & ((1u << kHashBits) - 1);
    };
    auto insert = [&](std::size_t i) {
        if (i + 1 >= size)
            return;
        const std::size_t h = hashAt(i);
        prev[i & (window - 1)] = head[h];
        head[h] = std::int32_t(i);
    };

    BitWriter out;
    std::size_t i = 0;
    while (i < size) {
        std::size_t bestLength = 0, bestDistance = 0;
        if (i + 1 < size) {
            const std::size_t limit = std::min(longest, size - i);
            std::int64_t j = head[hashAt(i)];
            for (unsigned depth = 0; j >= 0 && depth < maxChain; ++depth) {
                const std::size_t distance = i - std::size_t(j);
                if (distance > window)
                    break;
                std::size_t n = 0;
                while (n < limit && data[std::size_t(j) + n] == data[i + n])
                    ++n;
                if (n > bestLength) {
                    bestLength = n;
                    bestDistance = distance;
                    if (n == limit)
                        break;
                }
                j = prev[std::size_t(j) & (window - 1)];
            }
        }
        if (bestLength >= 2) {
            out.put(0, 1);
            out.put(std::uint32_t(bestDistance - 1), windowBits);
            out.put(std::uint32_t(bestLength - 1), lookaheadBits);
            for (std::size_t k = 0; k < bestLength; ++k)
                insert(i + k);
            i += bestLength;
        } else {
            out.put(1, 1);
            out.put(data[i], 8);
            insert(i);
            ++i;
        }
    }
    return out.finish();
}

inline std::vector<std::uint8_t> encode(const std::vector<std::uint8_t>& data, unsigned windowBits,
    unsigned lookaheadBits, unsigned maxChain = 256)
{
    return encode(data.data(), data.size(), windowBits, lookaheadBits, maxChain);
}

// Decodes a stream fed to the decoder in blocks of `block` bytes (all at once when 0). `consistent`
// (when given) tells whether every call succeeded and the decoder counted the bytes it gave.
inline std::vector<std::uint8_t> decodeInBlocks(const std::uint8_t* data, std::size_t size,
    unsigned windowBits, unsigned lookaheadBits, std::size_t block, bool* consistent = nullptr)
{
    lzss::Decoder decoder(windowBits, lookaheadBits);
    std::vector<std::uint8_t> out;
    const lzss::Decoder::Sink sink = [&out](const std::uint8_t* p, std::size_t n) {
        out.insert(out.end(), p, p + n);
        return true;
    };
    if (block == 0)
        block = std::max<std::size_t>(size, 1);
    bool ok = true;
    for (std::size_t at = 0; at < size; at += block)
        ok = decoder.decode(data + at, std::min(block, size - at), sink) && ok;
    ok = decoder.finish(sink) && ok;
    if (consistent)
        *consistent = ok && decoder.produced() == out.size();
    return out;
}

} // namespace lzsstest
