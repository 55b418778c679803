// The class-descriptor table: every PKI object's class type indexes one row
// with its class name, captions and default file extension.
#pragma once

class TVyX509Base;

struct TVyXClassDescrpitor {
  const char* className_;
  const char* caption_;
  const char* giCaption_;
  const char* defExt_;
  const char* mCaption_;

  const char* className() const { return className_; }
  const char* def_ext() const { return defExt_; }
  // Translated.
  const char* caption() const;
  const char* gi_caption() const;
  const char* m_caption() const;
};

inline constexpr int kVyXClassCount = 25;

// Class types.
enum : int {
  kVyXClassASN1 = 0,
  kVyXClassBase = 1,
  kVyXClassCertificate = 2,
  kVyXClassRequest = 3,
  kVyXClassPkcs7 = 5,
  kVyXClassCrl = 6,
  kVyXClassNskzPkcs7 = 7,
  kVyXClassSignedRequest = 8,
  kVyXClassRevocationRequest = 9,
  kVyXClassCrlEntry = 10,
  kVyXClassRequestContainer = 11,
  kVyXClassTypedMessage = 14,
  kVyXClassArchivalCrl = 16,
  kVyXClassP7Request = 18,
  kVyXClassP7Revocation = 19,
  kVyXClassP7Chain = 20,
  kVyXClassOcspRequest = 21,
  kVyXClassOcspResponse = 22,
  kVyXClassTspRequest = 23,
  kVyXClassTspResponse = 24,
};

const TVyXClassDescrpitor* getVyXDescriptor(int type);
int getVyXClassType(const char* className);
int getVyXClassTypeByExt(const char* ext);
const char* getVyXClassName(int type);
const char* getVyXDef_ext(int type);
const char* getVyXCaption(int type, bool plural);
const char* getVyXGI_caption(int type);

// Makes an object for the class types whose classes register a maker; null otherwise.
TVyX509Base* buildVyXBase(int type);
using TVyXObjectMaker = TVyX509Base* (*)(int type);
// Classes built in other units register their maker here; null removes it.
void registerVyXObjectMaker(int type, TVyXObjectMaker maker);
// Registers `new T()` as the maker of a class type when its unit is loaded:
// `const TVyXMakerRegistration<T> g_<class>Maker(type);` (a name of its own,
// as a unit may be compiled together with others).
template <class T>
struct TVyXMakerRegistration {
  explicit TVyXMakerRegistration(int type) {
    registerVyXObjectMaker(type, [](int) -> TVyX509Base* { return new T(); });
  }
};
