/*
 * Inflates a Brotli-compressed asset with the streaming decoder, offering input in slices of at
 * most 4096 bytes and draining output through a 4096-byte chunk that is appended to the result. It
 * stops on success. A decoder error, input running out before the stream ends, or input left after
 * the end each become an Error naming the key.
 */
#include "decompress.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>

namespace trellis::protocol {
namespace {

constexpr std::size_t buffer_size = 4096;

struct DecoderDeleter {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

Result<std::string> decompress(const Asset& asset) {
    std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder) return Error{"cannot create a Brotli decoder"};

    std::string out;
    out.reserve(asset.size);
    std::array<std::uint8_t, buffer_size> chunk;
    const std::uint8_t* next_in = asset.compressed.data();
    const std::uint8_t* const end_in = next_in + asset.compressed.size();
    std::size_t available_in = 0;
    for (;;) {
        // The decoder lowers available_in as it consumes input, and a new slice is offered only
        // once that reaches zero. For example, a 10000-byte asset goes in as 4096, 4096 and 1808
        // bytes.
        if (available_in == 0) available_in = std::min<std::size_t>(buffer_size, end_in - next_in);
        std::uint8_t* next_out = chunk.data();
        std::size_t available_out = chunk.size();
        auto state = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out,
                                                   nullptr);
        // chunk.size() - available_out is the count the decoder wrote this round. It is appended
        // before the result is checked, so output from the final call is kept.
        out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - available_out);
        if (state == BROTLI_DECODER_RESULT_SUCCESS) break;
        if (state == BROTLI_DECODER_RESULT_ERROR)
            return Error{std::string("corrupt asset ") + std::string(asset.key) + ": " +
                         BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get()))};
        // NEEDS_MORE_INPUT with all input offered means the stream was cut short.
        // NEEDS_MORE_OUTPUT simply loops with an emptied chunk.
        if (state == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT && next_in == end_in)
            return Error{"truncated asset " + std::string(asset.key)};
    }
    // Success reached with input still unread means bytes follow the stream's end.
    if (next_in != end_in || available_in != 0) return Error{"trailing bytes after asset " + std::string(asset.key)};
    return out;
}

}  // namespace trellis::protocol
