// Texts shared by the libraries: certificate flags, object statuses,
// revocation reasons, constant texts and CA-protocol errors, each in the
// interface language, and the start of the core library's translation.
#pragma once

#include "rtl/TCString.h"

// Loads the translation file for the language (once per language) and
// translates the text tables; answers the count of debug-mask descriptors.
int VyX_IntTranslations(int language, int option);
int VyX_PretranslateStrings();

// Text of one flag bit, or null.
const char* getFlagText(int flag);
// The texts of the set bits, joined with ",".
TCString getFlagsDescriprion(unsigned flags);
const char* getXStatusText(unsigned code);
TCString getXStatusText_lwr(unsigned code);
const char* getRevokedReason(int code);
const char* getTranslatedConstStr(int index);
const char* getXErrorText(int code);

// Long names of objects in the interface language, for every view: the stock
// objects views name (stock_names.h) and the system's own objects (OpenSSL
// keeps its English names read-only, so these live here), and lookups that
// know them. The texts stay valid for the life of the process.
void translateSSLLongNames();
const char* VyX_OBJ_nid2ln(int nid);
int VyX_OBJ_ln2nid(const char* longName);
// The text of a CRL reason code in the interface language, or null.
const char* VyX_CRLReasonText(int code);
