#include "brotli_pack.hpp"

#include <brotli/encode.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <stdexcept>
#include <thread>

namespace tavelo::pack {
namespace {

// The window covers the whole file up to the format's largest standard window (16 MiB).
// The large-window extension would squeeze files above that, but its streams are not
// RFC 7932 Brotli: the `brotli` tool and ordinary decoders refuse them.
int window_bits_for(std::size_t size) {
  auto needed = static_cast<int>(std::bit_width(size + 16));  // the encoder keeps 16 bytes slack
  return std::clamp(needed, BROTLI_MIN_WINDOW_BITS, BROTLI_MAX_WINDOW_BITS);
}

std::vector<std::uint8_t> compress(const std::string& input) {
  std::size_t size = BrotliEncoderMaxCompressedSize(input.size());
  if (size == 0) size = input.size() + 1024;  // 0 means the bound overflowed; never for our sizes
  std::vector<std::uint8_t> out(size);
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, window_bits_for(input.size()), BROTLI_MODE_GENERIC, input.size(),
                             reinterpret_cast<const std::uint8_t*>(input.data()), &size, out.data())) {
    throw std::runtime_error("Brotli compression failed");  // only on allocation failure
  }
  out.resize(size);
  return out;
}

}  // namespace

std::vector<std::vector<std::uint8_t>> brotli_compress_all(const std::vector<const std::string*>& inputs) {
  std::vector<std::vector<std::uint8_t>> outputs(inputs.size());
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    for (std::size_t i = next++; i < inputs.size(); i = next++) outputs[i] = compress(*inputs[i]);
  };
  // Quality 11 is slow (about 1 MB/s); the files are independent, so every core takes some.
  std::size_t count = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, inputs.size() + 1);
  std::vector<std::jthread> threads;
  for (std::size_t t = 1; t < count; ++t) threads.emplace_back(worker);
  worker();
  return outputs;
}

}  // namespace tavelo::pack
