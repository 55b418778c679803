// HTML building blocks of the PKI object views: section headers, label/value
// tables, hexadecimal dump tables, the views of a public key and of an
// algorithm identifier with DSTU 4145 parameters, the status row, a
// plain-text DSTU 4145 key view and the caption of a certificate about to be
// revoked, blocked or reinstated. Every value taken from an object is
// HTML-escaped before it is appended.
#pragma once

#include <openssl/x509.h>

#include <ctime>

#include "core/keys/dstu_asn1.h"
#include "rtl/TCString.h"

class TVyX509;
class TVyX509Base;

// Stores the cell padding of the tables below and answers the old one.
int setDefHTMLCellPadding(int padding);
void htmlAddSectionHeader(TCString& out, const char* title);

// A table of `perRow` bytes per row, one cell per byte.
void htmlHexTable(TCString& out, const unsigned char* data, int length, int perRow);
// "<table ...><tr><td>label</td><td>value</td></tr></table>"; label and value are HTML already.
void htmlLabelValueTable(TCString& out, const char* label, const char* value);
// "<tr><td>label</td><td>value</td></tr>"; label and value are HTML already.
void htmlLabelValueRow(TCString& out, const char* label, const char* value);
// The status row of a screen view; nothing for printing or without status.
// `localTime` is the revocation time in local time, 0 when none.
void htmlStatusRow(TCString& out, TVyX509Base* object, bool forPrint, time_t localTime);

// The signature bytes as a hexadecimal table and its algorithm; "отсутствует." without signature.
void htmlSignatureView(TCString& out, const ASN1_BIT_STRING* sig, const X509_ALGOR* alg);
void getX509PubKeyView(TCString& out, X509_PUBKEY* pub, bool noParams);
void getX509AlgParsView(TCString& out, const X509_ALGOR* alg, bool noSBox);
// Plain text, not HTML.
void getX509PubPlainView(TCString& out, const DSTU_KEYS* key);
void getRevokedCertCaption(TVyX509* cert, int reason, TCString& out);
