// The owner codes of the national certificates: the DRFOU and EDRPOU codes
// kept both in the subject and in the subject directory attributes.
#pragma once

#include <openssl/x509.h>

class TVyX509Base;

// Copies the DRFOU and EDRPOU codes between the subject and the directory
// attributes of the extensions; see the implementation for the rule.
bool checkSubjCDAFieldsExt(TVyX509Base* obj, STACK_OF(X509_EXTENSION) * *extensions);
// The same rule on a certificate and its own extensions; false for objects of
// other classes.
bool checkSubjCDAFields(TVyX509Base* obj);
