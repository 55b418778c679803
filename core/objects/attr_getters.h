// Named values of a PKI object: a process-wide registry of getters by name
// ("DRFOUCode", "x509subject", "userCertificate;binary", ...), paths into the
// subject and issuer ("subj.CN", "iss.serialNumber") and '+'-joined lists.
#pragma once

#include <cstdint>

#include "rtl/TCString.h"

class TVyX509Base;
class TCASN1Time;

using TVyXAttrGetter = bool (*)(const char* name, TCString& out, const TVyX509Base* obj);

void addXAttrGetter(const char* name, TVyXAttrGetter getter);
TVyXAttrGetter findXGetter(const char* name);
// Empties the registry and registers the library's getters.
void initDefXAttrGetters();
TCString getX509Par(const TCString& name, const TVyX509Base* obj);
// The texts of parameter names joined with '+', one after another.
TCString getX509Arg(const TCString& names, const TVyX509Base* obj);
TCString timeToADFormat(const TCASN1Time& t);
void setADTimeMode(unsigned mode);
unsigned getADTimeMode();

// The 64-bit record identifier of a byte string (CRL entries): the GOST
// 28147-89 MAC of the data under its own first 32 bytes, zero-padded, read
// little-endian.
uint64_t makeRecordID64(const void* data, unsigned len);

// The notBefore and notAfter of a certificate; the certificate class installs it.
using TVyXValidityReader = bool (*)(const TVyX509Base* obj, bool notAfter, TCString& out);
void setValidityReader(TVyXValidityReader reader);
