// Signs XML documents with the DSTU 4145 key of a key container and checks
// such signed documents. The signed form wraps the document:
//
//   CSignature
//     SignedInfo
//       SignatureMethod Algorithm="DSTU 4145-2002"
//       KeyInfo / X509Data / X509SKI, X509SubjectName
//     SignatureValue      (Base64 of the signature)
//     SignedObject        (the document's root element)
//
// The digest is taken over a walk of the element tree (names, attributes in
// sorted order, texts), never over the file's text, so layout does not
// matter. Files signed this way exist: the walk's bytes never change.
#pragma once

#include <openssl/evp.h>

#include <memory>
#include <string>

#include "core/asn1/asn1_octet_string.h"
#include "core/csp_contract/counted_bytes.h"
#include "core/csp_contract/csp_contract.h"
#include "core/names/x509_name.h"
#include "core/xml/xml_node.h"

class TCSBaseKey;
class TVyX509;

// Finds the certificate whose key identifier is keyId into out: 0, else an error code.
using TVyXGetCertFunc = int (*)(TVyX509* out, void* user, const TCASN1OctetString& keyId);

inline constexpr const char* kXmlSignatureMethod = "DSTU 4145-2002";

class TVyXMLSigner {
 public:
  TVyXMLSigner();
  TVyXMLSigner(TVyXGetCertFunc lookup, void* user);
  TVyXMLSigner(const TVyXMLSigner&) = delete;
  TVyXMLSigner& operator=(const TVyXMLSigner&) = delete;
  ~TVyXMLSigner();

  // Destroys the held tree; clear also forgets every node pointer.
  void free();
  void clear();

  // The owned CSP object; null when the API library is not loaded.
  TVyXCspInterface* csp() const { return csp_.get(); }
  void setGetCertFunc(TVyXGetCertFunc lookup, void* user);

  // Loads the signing container; on success an empty signed form with the
  // container's certificate in it.
  unsigned openCsp(const char* container, const char* password);
  void initSignStructure();
  // Fills the key information from the container's own certificate; false
  // without one or without its subject key identifier.
  bool setupCspCert();

  // The signed document becomes node (the signer takes it over).
  void setObject(TCXMLNode* node, bool unused = false);
  // The nodes held, or deep copies of them (the caller's) when dup.
  TCXMLNode* getObject(bool dup) const;
  TCXMLNode* getSignRoot(bool dup) const;
  // Accepts a signed tree: node itself when it is the signature element,
  // else its direct child of that name. With dup the signer holds a deep
  // copy, else the caller keeps ownership of the tree.
  unsigned setSignRoot(TCXMLNode* node, bool dup);

  unsigned calcNodeHesh(TCXMLNode* node, __VyX_CDSTUBigNum& out);
  unsigned calcNodeHesh(TCXMLNode* node, TCString& out);
  unsigned updateNodeHesh(const TCXMLNode* node, bool recursive);
  // The hash of the signed parts, prepared for signing with the container's
  // key (key null) or for checking under a certificate's key.
  unsigned prepareSign(__VyX_CDSTUBigNum& out, EVP_PKEY* key);

  // Signs the held form: the signature value is replaced, so signing again
  // leaves one valid signature.
  unsigned sign();
  unsigned verify();

  unsigned signXMLNode(TCXMLNode* node, const char* outFile);
  // Without an output name the signed file is inFile followed by "sxml".
  unsigned signXMLFile(const char* inFile, const char* outFile);
  unsigned verifyXMLFile(const char* file);
  unsigned saveToFile(const char* file) const;
  // Reads a signed file with includes and subtree copies off: a signed file
  // names no other file.
  unsigned loadFromFile(const char* file);
  // True when the file reads as XML but holds no signature element: a
  // document nobody signed, told apart from a damaged signature.
  static bool isUnsignedFile(const char* file);

  bool getSignerID(TCSBaseKey& out) const;
  TCASN1OctetString getSignerID() const;
  std::string getSignerIDStr() const;
  TVyX509Name signer() const;
  unsigned findCertifcate(TVyX509& out, const TCASN1OctetString& keyId);

 private:
  struct CspDeleter {
    void operator()(TVyXCspInterface* csp) const { delete csp; }
  };

  TCXMLNode* root_ = nullptr;
  TCXMLNode* signedInfo_ = nullptr;
  TCXMLNode* signatureValue_ = nullptr;
  TCXMLNode* keyInfo_ = nullptr;
  TCXMLNode* x509SKI_ = nullptr;
  TCXMLNode* x509SubjectName_ = nullptr;
  TCXMLNode* signedObject_ = nullptr;
  bool ownsRoot_ = true;
  std::unique_ptr<TVyXCspInterface, CspDeleter> csp_;
  TVyXGetCertFunc lookup_ = nullptr;
  void* user_ = nullptr;
};

// Every attribute value of node and its descendants becomes its plain form
// ("&quot;" read as a quotation mark).
void convertAttrCP(TCXMLNode* node);
