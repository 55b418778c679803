// Extension methods of the extensions the crypto library does not handle the
// system's way: subjectDirectoryAttributes, qcStatements, the certificate
// profile and the private-certificate mark (the token information has its
// own unit). Registered once with the crypto library.
#pragma once

#include <openssl/asn1t.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <string>
#include <vector>

using SUBJECT_DIRECTORY_ATTRIBUTES = STACK_OF(X509_ATTRIBUTE);
DECLARE_ASN1_ITEM(SUBJECT_DIRECTORY_ATTRIBUTES)
SUBJECT_DIRECTORY_ATTRIBUTES* d2i_SUBJECT_DIRECTORY_ATTRIBUTES(SUBJECT_DIRECTORY_ATTRIBUTES** a,
                                                               const unsigned char** in, long len);
int i2d_SUBJECT_DIRECTORY_ATTRIBUTES(const SUBJECT_DIRECTORY_ATTRIBUTES* a, unsigned char** out);
void SUBJECT_DIRECTORY_ATTRIBUTES_free(SUBJECT_DIRECTORY_ATTRIBUTES* a);

struct QCStatement {
  ASN1_OBJECT* QCSObject;
  ASN1_TYPE* parameter;
};
DECLARE_ASN1_FUNCTIONS(QCStatement)
DEFINE_STACK_OF(QCStatement)
using QCStatements = STACK_OF(QCStatement);
DECLARE_ASN1_ITEM(QCStatements)
QCStatements* d2i_QCStatements(QCStatements** a, const unsigned char** in, long len);
int i2d_QCStatements(const QCStatements* a, unsigned char** out);
QCStatements* QCStatements_new();
void QCStatements_free(QCStatements* a);

struct QCEuPDS {
  ASN1_IA5STRING* pdsURL;
  ASN1_PRINTABLESTRING* lang;
};
DECLARE_ASN1_FUNCTIONS(QCEuPDS)
DEFINE_STACK_OF(QCEuPDS)
using QCEuPDSList = STACK_OF(QCEuPDS);
DECLARE_ASN1_ITEM(QCEuPDSList)
QCEuPDSList* d2i_QCEuPDSList(QCEuPDSList** a, const unsigned char** in, long len);
int i2d_QCEuPDSList(const QCEuPDSList* a, unsigned char** out);
void QCEuPDSList_free(QCEuPDSList* a);

struct QCType {
  ASN1_OBJECT* qcType;
};
DECLARE_ASN1_FUNCTIONS(QCType)

struct QCSemanticsInfo {
  ASN1_OBJECT* id;
  STACK_OF(GENERAL_NAMES)* nameRegistrationAuthorities;
};
DECLARE_ASN1_FUNCTIONS(QCSemanticsInfo)

struct VPKIX_PROFILE {
  ASN1_OBJECT* profileObject;
};
DECLARE_ASN1_FUNCTIONS(VPKIX_PROFILE)

// Registers every method the crypto library's table lacks; safe to call
// again, and needed again after that table was emptied.
void registerCoreExtensionMethods();

// One subjectDirectoryAttributes attribute from its name (short or long name,
// or dotted OID) and text, as a string of the attribute's type
// (getAttrTypeByNid; UTF8String for text with 8-bit characters). Null when
// the name is unknown or its type has no text form (the pair is skipped), and
// on allocation failure, which also sets `failed`.
X509_ATTRIBUTE* makeDirectoryAttribute(const char* name, const char* value, bool& failed);
// The text of an attribute's first value; false for a type without text form.
bool directoryAttributeText(const X509_ATTRIBUTE* attr, std::string& out);

// Appends a statement named by its short name, its parameter made from the
// text (retention period, disclosure list, type); with keepExisting a
// statement already present stays as it is. 1 or 0.
int addQCStatement(QCStatements* statements, const char* shortName, const char* text, bool keepExisting);
// Items "ll:url" separated by ';'; items without ':' or URL are left out.
QCEuPDSList* parseQCEuPDSList(const char* text);
// The profile number of a value: the last arc of its OID, 0 without a dot.
int profileNumberOf(const VPKIX_PROFILE* value);
// The caption of a registered certificate profile by its number, which the
// profile extension's printed form shows. The profiles sit above the
// extensions: the core library installs their look-up when it attaches.
// Without one (or for an empty caption) the identifier is printed.
using TVyXProfileCaptionLookup = const char* (*)(int id);
void setProfileCaptionLookup(TVyXProfileCaptionLookup lookup);

// keyUsage and nsCertType: the stock methods cannot be replaced, so their bit
// names are translated here for the views and translated names are mapped
// back to the short names before an extension is built.
std::vector<std::string> translatedBitNames(int nid, const ASN1_BIT_STRING* bits);
// The configuration text with every translated bit name replaced by its
// short name; false (and X509V3_R_UNKNOWN_BIT_STRING_ARGUMENT queued) for a
// name that matches no bit.
bool untranslateBitNames(int nid, const char* text, std::string& out);
