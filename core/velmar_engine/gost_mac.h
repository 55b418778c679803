// GOST 28147-89 MAC (imitovstavka), computed here without the crypto library:
// the keyed 64-bit fingerprint of identifiers and the integrity code of
// configuration files. The MAC is the whole 64-bit state after the last block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// MAC over `blocks` whole 8-byte blocks with the legacy S-box; `mac8` holds the
// initial state on entry and the MAC on return. Answers 0.
unsigned VyX_makeImit(const void* data, int blocks, const void* key32, void* mac8);

// MAC over len bytes with the default S-box (DKE No. 1): whole blocks, then
// the rest padded with zero bytes as one more block.
void VyX_makeImitDS(const void* data, unsigned len, const void* key32, void* mac8);

// The MAC step itself over whole blocks and a zero-padded tail, for any
// unpacked S-box. No length limit: long inputs are simply processed in turn.
void vyGost28147MacUpdate(uint32_t state[2], const uint32_t key[8], const unsigned char* sbox128,
                          const unsigned char* data, size_t len);

class TVyXImitMaker {
 public:
  TVyXImitMaker();
  TVyXImitMaker(const void* key32, const void* sbox128);
  ~TVyXImitMaker();
  TVyXImitMaker(const TVyXImitMaker&) = delete;
  TVyXImitMaker& operator=(const TVyXImitMaker&) = delete;

  // Key copied; with sbox128 an own copy is kept, else the default S-box is used.
  unsigned initCtx(const void* key32, const void* sbox128);
  // State and key zero, collected data emptied.
  void clear();
  // State = iv8 (zero when null); collected data emptied; key and S-box kept.
  unsigned begin(const void* iv8);
  // Appends to the collected data; vyrc::kBufferTooSmall when the bytes could not be kept.
  unsigned update(const void* data, unsigned len);
  // Runs the MAC over all collected data from the current state and copies
  // the 8-byte state out. The data stays: a second get continues from there.
  unsigned get(void* mac8);
  // The MAC step of get over a given buffer into the state.
  void heshFunc(const void* data, unsigned len);

 private:
  const unsigned char* sbox() const;

  unsigned char state_[8]{};
  unsigned char key_[32]{};
  unsigned char* ownSbox_ = nullptr;
  std::vector<unsigned char> data_;
};
