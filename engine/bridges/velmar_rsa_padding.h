// The padding check after a private decryption, as OpenSSL's own RSA method
// does it: the result of the check decides nothing by a branch, and the
// padding error is always raised and then taken back in constant time when
// the padding was good, so that neither the time nor the work on the error
// queue tells a good padding from a bad one.
#pragma once

namespace velmar {

// Marks the last error on the thread's queue as cleared when retract is 1
// and leaves it when 0, without a branch on the value.
void velmar_retract_last_error(unsigned int retract);

// Opens the k-byte decrypted block (PKCS #1 v1.5 type 2, OAEP or none) into
// to (room for k bytes): the message length, or -1 with the padding error
// raised.
int velmar_rsa_open_private_block(unsigned char* to, int k, const unsigned char* block, int padding);

}  // namespace velmar
