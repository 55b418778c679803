#include "cryptolib/rng/os_randomize.h"

#include <sys/random.h>

#include <atomic>
#include <cerrno>

namespace cryptolib {

namespace {

ssize_t KernelRandom(void* buffer, size_t length) { return getrandom(buffer, length, 0); }

std::atomic<OsEntropyReader> g_reader{&KernelRandom};

// Reads that bring nothing (interrupted, or empty) are retried this often; a
// pool that keeps failing is reported, not waited for. Reads that bring bytes
// are bounded by the length itself.
constexpr int kMaxIdleReads = 16;

}  // namespace

OsEntropyReader ReplaceOsEntropyReader(OsEntropyReader reader) {
  return g_reader.exchange(reader != nullptr ? reader : &KernelRandom);
}

int32_t ReadOsEntropy(uint8_t* out, uint32_t length) {
  const OsEntropyReader read = g_reader.load();
  int idle = 0;
  while (length > 0) {
    const ssize_t got = read(out, length);
    if (got < 0 && errno != EINTR) return kNotAvailable;
    if (got <= 0) {
      if (++idle == kMaxIdleReads) return kNotAvailable;
      continue;
    }
    const uint32_t n = static_cast<uint32_t>(got) < length ? static_cast<uint32_t>(got) : length;
    out += n;
    length -= n;
  }
  return kOk;
}

int32_t COSRandomize::Refill() {
  if (fill_ >= kCacheSize) return kOk;
  const int32_t status = ReadOsEntropy(cache_ + fill_, kCacheSize - fill_);
  if (status != kOk) {
    SecureWipe(cache_ + fill_, kCacheSize - fill_);  // a partial read is not used
    return status;
  }
  fill_ = kCacheSize;
  return kOk;
}

}  // namespace cryptolib
