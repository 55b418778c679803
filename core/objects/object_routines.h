// Shared routines that read PKI objects: extension texts, directory
// attributes, policy names, the database name of the signature algorithm, the
// profile identifier, and the user identifier made from the owner's names.
#pragma once

#include <cstdint>

#include "core/asn1/asn1_octet_string.h"
#include "rtl/TCString.h"
#include "rtl/TCStringList.h"

class TVyX509Base;
class TX509v3ExtList;

// The value of the object's extension described by an edit-entry text
// ("name?type|caption:param, ..."): the entry's own value, or the value of
// its only parameter; empty when the extension is absent or unreadable.
TCString getExtText(TVyX509Base* object, const char* entryText);

// The text of the subjectDirectoryAttributes attribute with that short name;
// empty when absent. Read from the decoded attribute itself, so values that
// hold commas, semicolons or another attribute's name come back whole.
TCString getSubjectDirAttributeStrBySN(TVyX509Base* object, const char* shortName);
// The same for the attribute whose (translated) long name is the caption.
TCString getSubjectDirAttributeStr(TVyX509Base* object, const char* caption);

// Short name (or dotted OID) of every certificate policy; true when any.
bool getPolicyShortNames(TX509v3ExtList* extensions, TCStringList& out);

// Database name of the object's signature algorithm.
const char* getAlgDBName(TVyX509Base* object);

// Dotted OID of the certificate-profile extension; out unchanged when the
// extension is absent or does not decode.
void getProfileIDStr(TX509v3ExtList* extensions, TCString& out);
// The last arc of that OID; 0 when absent.
int getProfileID(TX509v3ExtList* extensions);

// The 64-bit user identifier: the keyed GOST 28147 MAC of the owner's texts
// in sorted order, each in its hashed byte form (hashed_text.h); 0 when there
// are none.
uint64_t makeUserID(TVyX509Base* object);
// The user identifier as INTEGER content (big-endian, minimal); empty for 0.
TCASN1OctetString makeUserSerial(TVyX509Base* object);
