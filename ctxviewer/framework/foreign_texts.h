// Lead sentences in the program's language for the texts the system and the
// libraries give in English (strerror, libcurl, OpenSSL): the common cases
// (file access, a refused, reset or timed-out connection, a certificate that
// failed verification) get a translated sentence first, the original text
// kept after it for the specialist.
#pragma once

#include "rtl/TCString.h"

// The translated lead sentence of an errno value; null when it has none.
const char* leadSentenceOfErrno(int error);
// The translated lead sentence of a failed transfer (a libcurl code and the
// errno the connection failed with); null when it has none.
const char* leadSentenceOfTransfer(int curlCode, int osErrno);
// "<lead> <original>" when there is a lead sentence, else the original.
TCString withLeadSentence(const char* lead, const char* original);
// Makes the texts of the operating-system facility (0xC0400000 | errno) read
// "<lead> <strerror text>" for the errno values that have a lead sentence.
void installForeignTextLeads();
