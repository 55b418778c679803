// The engine's algorithm objects, bound by OID in OpenSSL's process-wide
// object table when the module loads: a known OID keeps the number and names
// the crypto library (or an earlier binder such as the core library) gave it;
// an unknown one is created with the row's names.
#pragma once

#include <cstddef>

namespace velmar {

// One row per object, in registration order; the order decides the numbers
// of the created objects and must not change.
enum class EngineObject : int {
  kDstu4145le, kDstu4145leK256, kDstu4145leK384, kDstu4145leK512, kDstu4145le2, kDstu4145be,
  kDstu34311, kDstu7564_256, kDstu7564_384, kDstu7564_512,
  kSha3_224, kSha3_256, kSha3_384, kSha3_512,
  kGost28147Ecb, kGost28147Ctr, kGost28147Cfb,
  kDstu7624, kDstu7624Ecb, kDstu7624Ecb128, kDstu7624Ecb256, kDstu7624Ecb512,
  kDstu7624Ctr, kDstu7624Ctr128, kDstu7624Ctr256, kDstu7624Ctr512,
  kDstu7624Cfb, kDstu7624Cfb128, kDstu7624Cfb256, kDstu7624Cfb512,
  kDstu7624Cmac, kDstu7624Cmac128, kDstu7624Cmac256, kDstu7624Cmac512,
  kDstu7624Cbc, kDstu7624Cbc128, kDstu7624Cbc256, kDstu7624Cbc512,
  kDstu7624Ofb, kDstu7624Ofb128, kDstu7624Ofb256, kDstu7624Ofb512,
  kDstu8845_256, kDstu8845_512,
  kUaCurve163, kUaCurve167, kUaCurve173, kUaCurve179, kUaCurve191,
  kUaCurve233, kUaCurve257, kUaCurve307, kUaCurve367, kUaCurve431,
  kHmacWithDstu34311, kForcedCert, kContainerPbe,
  kCount
};

inline constexpr size_t kEngineObjectCount = static_cast<size_t>(EngineObject::kCount);
inline constexpr int kCurveCount = 10;

struct EngineObjectRow {
  const char* oid;
  const char* shortName;  // the system's name; an alias where OpenSSL names the OID otherwise
  const char* longName;   // UTF-8
};

const EngineObjectRow& engineObjectRow(EngineObject object);

// Looks the OID (dotted form) up, else creates it with the names; 0 when
// neither works.
int velmar_register_object(const char* oid, const char* shortName, const char* longName);

// Binds every row in order; runs once, when the module is loaded.
void velmar_register_objects();

// Run-time number of a row (0 when it could not be bound). The row of
// dstu4145le2 is never kept: it answers 0.
int velmar_nid(EngineObject object);

// Number for a short name: the system's names first (the engine's alias list,
// e.g. "uacurve163" for OpenSSL's "uacurve0"), then OpenSSL's short and long
// names. 0 when unknown.
int velmar_nid_by_name(const char* name);

// The i-th DSTU 4145 curve, i = 0 (m = 163) ... 9 (m = 431).
int velmar_curve_nid(int index);

}  // namespace velmar
