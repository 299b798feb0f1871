#include "Lzss.h"

#include <cstring>
#include <stdexcept>

namespace lzss {

namespace {

// Decoded bytes handed to the sink at a time; also how far the buffer runs before it slides.
constexpr std::size_t kChunk = 16 * 1024;
// Copies of up to this many bytes are done as one fixed-size move into the buffer's slack.
constexpr std::size_t kShortCopy = 16;

} // namespace

bool Decoder::validParameters(unsigned windowBits, unsigned lookaheadBits)
{
    return windowBits >= 4 && windowBits <= 15 && lookaheadBits >= 3
        && lookaheadBits < windowBits;
}

Decoder::Decoder(unsigned windowBits, unsigned lookaheadBits)
    : mWindowBits(windowBits)
    , mLookaheadBits(lookaheadBits)
{
    if (!validParameters(windowBits, lookaheadBits))
        throw std::invalid_argument("LZSS: window bits 4..15 and lookahead bits 3..window-1");
    mWindow = std::size_t(1) << windowBits;
    mLimit = mWindow + kChunk;
    const std::size_t longest = std::size_t(1) << lookaheadBits;
    mBuffer.assign(mLimit + (longest > kShortCopy ? longest : kShortCopy) + kShortCopy, 0);
    mPos = mWindow;
    mFlushed = mWindow;
}

bool Decoder::flush(const Sink& sink)
{
    if (mPos == mFlushed)
        return true;
    const std::size_t size = mPos - mFlushed;
    const std::uint8_t* data = mBuffer.data() + mFlushed;
    mProduced += size;
    mFlushed = mPos;
    return sink(data, size);
}

bool Decoder::decode(const std::uint8_t* data, std::size_t size, const Sink& sink)
{
    const std::uint8_t* in = data;
    const std::uint8_t* const end = data + size;
    std::uint64_t bits = mBits;
    unsigned count = mCount;
    const unsigned w = mWindowBits;
    const unsigned l = mLookaheadBits;
    const unsigned backrefBits = 1 + w + l;
    std::uint8_t* const buf = mBuffer.data();
    std::size_t pos = mPos;
    bool ok = true;

    for (;;) {
        // Keep at least 32 bits (a token has at most 30) while input lasts. An 8-byte load may
        // place bits beyond `count`: they are the stream's next bits, which later loads OR in
        // again at the same places.
        if (count < 32) {
            if (end - in >= 8) {
                std::uint64_t v;
                std::memcpy(&v, in, 8);
                v = __builtin_bswap64(v);
                bits |= v >> count;
                const unsigned take = (63 - count) >> 3;
                in += take;
                count += take * 8;
            } else {
                while (count <= 56 && in < end) {
                    bits |= std::uint64_t(*in++) << (56 - count);
                    count += 8;
                }
            }
        }
        if (count == 0)
            break;
        if (bits >> 63) {
            if (count < 9)
                break;
            buf[pos++] = std::uint8_t(bits >> 55);
            bits <<= 9;
            count -= 9;
        } else {
            if (count < backrefBits)
                break;
            const std::uint64_t t = bits << 1;
            const std::size_t distance = std::size_t(t >> (64 - w)) + 1;
            const std::size_t n = std::size_t((t << w) >> (64 - l)) + 1;
            bits <<= backrefBits;
            count -= backrefBits;
            std::uint8_t* dst = buf + pos;
            const std::uint8_t* src = dst - distance;
            if (distance >= n) {
                if (n <= kShortCopy && distance >= kShortCopy)
                    std::memcpy(dst, src, kShortCopy);
                else
                    std::memcpy(dst, src, n);
            } else if (distance == 1) {
                std::memset(dst, *src, n);
            } else {
                for (std::size_t i = 0; i < n; ++i)
                    dst[i] = src[i];
            }
            pos += n;
        }
        if (pos >= mLimit) {
            mPos = pos;
            ok = flush(sink);
            std::memmove(buf, buf + pos - mWindow, mWindow);
            pos = mWindow;
            mFlushed = mWindow;
            if (!ok)
                break;
        }
    }
    // Whatever input is left has been taken into `bits` (fewer than a token's bits).
    mBits = bits;
    mCount = count;
    mPos = pos;
    return ok;
}

bool Decoder::finish(const Sink& sink)
{
    mBits = 0;
    mCount = 0;
    return flush(sink);
}

std::vector<std::uint8_t> decode(const std::uint8_t* data, std::size_t size, unsigned windowBits,
    unsigned lookaheadBits)
{
    Decoder decoder(windowBits, lookaheadBits);
    std::vector<std::uint8_t> out;
    const Decoder::Sink sink = [&out](const std::uint8_t* p, std::size_t n) {
        out.insert(out.end(), p, p + n);
        return true;
    };
    decoder.decode(data, size, sink);
    decoder.finish(sink);
    return out;
}

} // namespace lzss
