// GOST 28147 S-box forms. Unpacked: 128 bytes, entry j of row r at 16*r + j,
// row r substituting the r-th four-bit group of a word (group 0 the least
// significant). Packed: 64 bytes, byte i = entry 2i (high nibble) | entry 2i+1.
#pragma once

// The built-in default S-box, DKE No. 1 of DSTU 4145-2002, 64 packed bytes.
const unsigned char* getDefSBlock1();
// The default S-box in unpacked form (128 bytes), made on first use.
const unsigned char* getDefSBlockUnpacked();

void unpackSblockData(const void* packed64, void* unpacked128);
void packSblockData(void* packed64, const void* unpacked128);

// The legacy S-box: process-wide and replaceable. `packed` true takes or
// gives the 64-byte packed form, false the 128-byte table.
void VyX_SetOldPDS(const void* sbox, bool packed);
const unsigned char* VyX_GetOldPDS(bool packed);
