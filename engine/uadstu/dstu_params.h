// The conversions between DSTU 4145 algorithm parameters (their ASN.1:
// core/velmar_engine/dstu_params_asn1.h) and keys, named curves or explicit.
#pragma once

#include <openssl/asn1t.h>
#include <openssl/ec.h>

#include "core/velmar_engine/dstu_params_asn1.h"
#include "engine/uadstu/dstu_key.h"

namespace velmar {

using ::DSTU_AlgorithmParameters;

DSTU_KEY* dstu_params_to_key(const DSTU_AlgorithmParameters* params, bool littleEndian);
DSTU_AlgorithmParameters* dstu_key_to_params(const DSTU_KEY* key, bool littleEndian);

}  // namespace velmar
