// The algorithm parameter sets of the crypto template, as text.
#pragma once

#include "core/asn1/p12_template_asn1.h"
#include "rtl/TCString.h"

// The caption of a set; else the long name of its id; else of its algorithm.
TCString getCryptoParsCaption(const PKCS12_CRYPTO_PARS* set);
