// Key-container record streams: a record read from the bytes is written
// back to exactly the bytes it was read from, for the growing record and
// for the fixed 256-byte key record.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/records/dyn_buff.h"
#include "fuzz/fuzz_check.h"

namespace {

struct Stream {
  std::vector<uint8_t> bytes;
  size_t pos = 0;

  static int read(void* user, void* buffer, unsigned count) {
    auto* s = static_cast<Stream*>(user);
    const size_t n = std::min<size_t>(count, s->bytes.size() - s->pos);
    if (n > 0) std::memcpy(buffer, s->bytes.data() + s->pos, n);
    s->pos += n;
    return static_cast<int>(n);
  }
  static int write(void* user, const void* buffer, unsigned count) {
    auto* s = static_cast<Stream*>(user);
    const auto* p = static_cast<const uint8_t*>(buffer);
    s->bytes.insert(s->bytes.end(), p, p + count);
    return static_cast<int>(count);
  }
};

template <typename Record>
void roundTrip(const uint8_t* data, size_t size) {
  Stream in{std::vector<uint8_t>(data, data + size)};
  Record first;
  if (first.read(Stream::read, &in) != 0) {
    VY_FUZZ_CHECK(first.getSize() == 0);  // a refused stream leaves no partial record
    return;
  }
  Stream out;
  VY_FUZZ_CHECK(first.write(Stream::write, &out) == 0);
  VY_FUZZ_CHECK(out.bytes.size() == in.pos && std::equal(out.bytes.begin(), out.bytes.end(), data));
  Record second;
  VY_FUZZ_CHECK(second.read(Stream::read, &out) == 0);
  VY_FUZZ_CHECK(second.compare(first) == 0 && second.getSize() == first.getSize());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  roundTrip<TCDynBuff>(data, size);
  roundTrip<TCStKey>(data, size);
  return 0;
}
