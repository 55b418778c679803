/*
 * Opens databases through an engine module loaded at run time and moves objects and rows between
 * the engine and the caller. openDBHandle makes a connection object, whose connect() first binds
 * the engine's entries, and files it in a table under a 32-bit handle; the object functions at the
 * end turn the handle back into the connection and decode what it read. Whole-object reads share
 * one buffer per connection, so a result must be used before the next read on that handle. The
 * engine module and the handle table each have their own lock, and neither lock covers work on a
 * connection itself.
 */
#include "api/db/db_client.h"

#include <openssl/crypto.h>

#include <openssl/x509.h>

#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "api/db/connection_text.h"
#include "api/db/db_descriptor.h"
#include "api/db/object_rec.h"
#include "api/flatapi/api_settings.h"
#include "core/common/result_codes.h"
#include "core/x509/certs_chain.h"
#include "core/x509/x509_cert.h"
#include "rtl/modules.h"
#include "rtl/textutil.h"

namespace {

constexpr uint32_t kInitialBuffer = 16384;
// The engine reports a larger size each round; more rounds than this mean
// the object keeps growing under us.
constexpr int kMaxReadRounds = 3;
// XORed with the running id, which maps different ids to different handles: id 1 gives 0x3B5D1C26.
constexpr uint32_t kDbHandleMask = 0x3B5D1C27u;
constexpr int kRevocationRequestClass = 9;

// Results of the engine below the error range carry no meaning for callers.
uint32_t mapped(uint32_t rc) { return rc >= vyrc::kErrorBase ? rc : 0; }

// The engine module, loaded once per process and kept loaded.
struct EngineModule {
  // Guards the three fields below; bind() holds it throughout, so two first connections cannot
  // both start the engine.
  std::mutex lock;
  void* module = nullptr;
  TCloseX509DBSupport close = nullptr;
  // Contexts with a bound engine: bind() adds one, the destructor takes it off.
  int connections = 0;
};

EngineModule& engineModule() {
  static EngineModule* m = new EngineModule;  // outlives every connection
  return *m;
}

// Leaves slot null when the entry is missing, so an optional entry can be tested later.
template <class T>
bool resolve(void* module, const char* name, T& slot) {
  slot = reinterpret_cast<T>(getProcAddress(module, name));
  return slot != nullptr;
}

// Open connections by handle: ids count up and are masked; turning a handle
// into its connection only reads this table.
struct DBHandleTable {
  // Guards the table and the id counter, not the connections the table points to.
  std::mutex lock;
  std::unordered_map<HVyXDB, TVyXDBCtx*> live;
  uint32_t lastId = 0;
};

// Never deleted, so the lock and the table still exist while static objects are destroyed at
// process exit.
DBHandleTable& handles() {
  static DBHandleTable* t = new DBHandleTable;
  return *t;
}

}  // namespace

TVyXDBCtx::TVyXDBCtx() : buffer_(static_cast<uint8_t*>(malloc(kInitialBuffer))), capacity_(kInitialBuffer) {}

TVyXDBCtx::~TVyXDBCtx() {
  disconnect();
  // A context whose bind() failed was never counted, so it must not be taken off either.
  if (bound()) {
    EngineModule& m = engineModule();
    std::lock_guard<std::mutex> hold(m.lock);
    --m.connections;
  }
  free(buffer_);
}

uint32_t TVyXDBCtx::bind() {
  EngineModule& m = engineModule();
  std::lock_guard<std::mutex> hold(m.lock);
  if (m.module == nullptr) {
    void* module = loadLibraryEx("VyX509db", reinterpret_cast<const void*>(&openDBHandle));
    if (module == nullptr) return vyrc::kModuleLoadFailed;
    TInitX509DBSupport init = nullptr;
    TCloseX509DBSupport close = nullptr;
    if (!resolve(module, "_initX509DBSupport", init) || !resolve(module, "_closeX509DBSupport", close))
      return vyrc::kModuleEntryMissing;
    init();
    // Stored only after both entries were found and init has run; after a failure the next bind()
    // starts over.
    m.module = module;
    m.close = close;
  }
  void* mod = m.module;
  Tx509dbInitialize initialize = nullptr;
  if (!resolve(mod, "_x509dbInitialize", initialize) || !resolve(mod, "_x509dbDeInitialize", deInitialize_) ||
      !resolve(mod, "_x509dbGetObjectBLOB", getObjectBLOB_) ||
      !resolve(mod, "_x509dbGetObjectDescriptor", getObjectDescriptor_) ||
      !resolve(mod, "_x509dbSelectObjects", selectObjects_) || !resolve(mod, "_x509dbPutObject", putObject_) ||
      !resolve(mod, "_x509dbDeleteObject", deleteObject_) || !resolve(mod, "_x509dbLoadRecords", loadRecords_))
    return vyrc::kModuleEntryMissing;
  // Optional entry: without it the connection still opens, and only checkStatusUpdation answers
  // kModuleEntryMissing.
  resolve(mod, "_x509dbCheckStatusUpdationEx", checkStatusUpdationEx_);
  // Set last because bound() tests it: a context with only some entries resolved still counts as
  // unbound.
  initialize_ = initialize;
  ++m.connections;
  return 0;
}

uint32_t TVyXDBCtx::connect(const char* database, const char* server, const char* login, const char* password) {
  uint32_t rc = bind();
  if (rc != 0) return rc;
  if (database == nullptr || *database == 0) return vyrc::kParameterMissing;
  // A caller that gives no login or password gets those of the settings file.
  const TVyXApiSettings settings = apiSettings();
  // login and password may now point into settings, so that copy has to live until the engine call
  // below returns.
  if (login == nullptr || *login == 0) login = settings.dbLogin.c_str();
  if (password == nullptr || *password == 0) password = settings.dbPassword.c_str();
  std::string text = makeConnectionText(server, database, login, password);
  rc = mapped(initialize_(&connection_, text.c_str(), login));
  OPENSSL_cleanse(&text[0], text.size());  // it holds the password
  return rc;
}

// May be called twice: closeDBHandle calls it for the result, and the destructor then finds no
// connection and does nothing. The connection is forgotten even when the engine reports an error,
// so it is not closed again.
uint32_t TVyXDBCtx::disconnect() {
  if (connection_ == nullptr) return 0;
  if (deInitialize_ == nullptr) return vyrc::kModuleEntryMissing;
  const uint32_t rc = deInitialize_(connection_);
  connection_ = nullptr;
  return mapped(rc);
}

uint32_t TVyXDBCtx::readObject(int objectClass, const char* keyId) {
  // Goes in as the room available and comes back as the size the engine reports. With 16384 bytes
  // of room and an object of 40000, the first call asks for 40000, the buffer is replaced and the
  // second call reads it. With kMaxReadRounds at 3 there are at most four calls.
  size_ = capacity_;
  uint32_t rc = getObjectBLOB_(connection_, objectClass, keyId, buffer_, &size_, 0, 0);
  for (int round = 0; rc == vydb::kBufferTooSmall && round < kMaxReadRounds; ++round) {
    if (size_ > capacity_) {
      // The old bytes are not needed, so the block is replaced rather than resized with a copy.
      free(buffer_);
      buffer_ = static_cast<uint8_t*>(malloc(size_));
      // Capacity has to match the block: after a failed allocation it is 0, and the next read
      // offers the engine no room instead of writing through a null buffer.
      capacity_ = buffer_ != nullptr ? size_ : 0;
      if (buffer_ == nullptr) return vydb::kBufferTooSmall;
    }
    rc = getObjectBLOB_(connection_, objectClass, keyId, buffer_, &size_, 0, 0);
  }
  return mapped(rc);
}

// Reads into the caller's buffer in a single call, without growing anything. Like the wrappers
// below it calls the engine entry directly, so it needs a context whose connect() succeeded; the
// handle table holds only such contexts.
uint32_t TVyXDBCtx::getObjectBLOB(int objectClass, const char* keyId, void* buffer, uint32_t* size,
                                  intptr_t reserved) {
  return mapped(getObjectBLOB_(connection_, objectClass, keyId, buffer, size, reserved, 0));
}

uint32_t TVyXDBCtx::getDescriptor(int objectClass, const char* keyId, TVyX509ObjInfo& row) {
  return mapped(getObjectDescriptor_(connection_, objectClass, keyId, &row, 0, 0));
}

uint32_t TVyXDBCtx::selectObjects(const TVyX509ObjInfo& pattern, int flag, void* data, TVyXDBKeyCallback callback,
                                  intptr_t reserved) {
  return mapped(selectObjects_(connection_, &pattern, flag != 0 ? 1 : 0, data, callback, reserved, ""));
}

uint32_t TVyXDBCtx::putObject(const TVyX509ObjInfo& row) { return mapped(putObject_(connection_, &row, 0, 1)); }

uint32_t TVyXDBCtx::deleteObject(int objectClass, const char* keyId) {
  return mapped(deleteObject_(connection_, objectClass, keyId));
}

uint32_t TVyXDBCtx::loadRecords(const TVyXDBFilter& filter, void* data, TVyXDBRowCallback callback,
                                intptr_t reserved) {
  // The engine needs a place for its row count, but the count is not passed on; a caller that
  // wants it counts in its callback.
  uint32_t count = 0;
  return mapped(loadRecords_(connection_, &filter, data, callback, &count, reserved));
}

uint32_t TVyXDBCtx::checkStatusUpdation(void* data, TVyXDBRowCallback callback, intptr_t since, intptr_t r1,
                                        intptr_t r2, intptr_t r3) {
  if (checkStatusUpdationEx_ == nullptr) return vyrc::kModuleEntryMissing;
  // Handed back unmapped, unlike the other engine results here: codes below the error range reach
  // the caller too.
  return checkStatusUpdationEx_(connection_, data, callback, since, r1, r2, r3);
}

// ---- handles ----

uint32_t openDBHandle(const char* database, const char* server, const char* login, const char* password,
                      HVyXDB* handle) {
  if (handle != nullptr) *handle = 0;
  auto* ctx = new TVyXDBCtx;
  const uint32_t rc = ctx->connect(database, server, login, password);
  // Without a place for the handle the connection could never be reached or closed, so it is
  // dropped at once. A connect error takes precedence over the missing parameter.
  if (rc >= vyrc::kErrorBase || handle == nullptr) {
    delete ctx;
    return rc >= vyrc::kErrorBase ? rc : vyrc::kParameterMissing;
  }
  DBHandleTable& t = handles();
  std::lock_guard<std::mutex> hold(t.lock);
  HVyXDB h = 0;
  // Skips 0, which stands for no handle, and any handle still open once the counter has wrapped
  // around.
  do {
    h = ++t.lastId ^ kDbHandleMask;
  } while (h == 0 || t.live.count(h) != 0);
  t.live.emplace(h, ctx);
  *handle = h;
  return 0;
}

uint32_t closeDBHandle(HVyXDB handle) {
  TVyXDBCtx* ctx = nullptr;
  {
    DBHandleTable& t = handles();
    std::lock_guard<std::mutex> hold(t.lock);
    auto it = t.live.find(handle);
    if (it == t.live.end()) return vyrc::kInvalidHandle;
    ctx = it->second;
    // Taken out under the lock before disconnecting, so a second close gets kInvalidHandle and the
    // engine call does not hold up other handles. The handle is gone even if disconnecting fails.
    t.live.erase(it);
  }
  const uint32_t rc = ctx->disconnect();
  delete ctx;
  return rc;
}

// The lock is released on return, so the pointer holds only until closeDBHandle; a caller must not
// close a handle that another thread is still using.
TVyXDBCtx* checkDBHandle(HVyXDB handle) {
  if (handle == 0) return nullptr;
  DBHandleTable& t = handles();
  std::lock_guard<std::mutex> hold(t.lock);
  auto it = t.live.find(handle);
  return it == t.live.end() ? nullptr : it->second;
}

// The module stays recorded as loaded, so a later bind() would not start the engine again; call
// this only when no more database work follows.
void closeDBSupport() {
  EngineModule& m = engineModule();
  std::lock_guard<std::mutex> hold(m.lock);
  if (m.close != nullptr) m.close();
}

// ---- objects ----

uint32_t loadObjectFromBase(HVyXDB handle, TVyX509Base* object, const char* keyId) {
  TVyXDBCtx* ctx = checkDBHandle(handle);
  if (ctx == nullptr) return vyrc::kInvalidHandle;
  if (object == nullptr) return vyrc::kParameterMissing;
  const uint32_t rc = ctx->readObject(object->getClass(), keyId);
  if (rc != 0) return rc;
  return object->d2i(ctx->buffer(), static_cast<int>(ctx->size())) != nullptr ? 0 : vyrc::kAsn1DecodeFailed;
}

uint32_t putObjectIntoBase(HVyXDB handle, TVyX509Base* object, TVyX509Base* issuerCertificate, int32_t status,
                           const TVyXObjectRec* revoked) {
  TVyXDBCtx* ctx = checkDBHandle(handle);
  if (ctx == nullptr) return vyrc::kInvalidHandle;
  if (object == nullptr) return vyrc::kParameterMissing;
  TVyXDBDescriptor row;
  const uint32_t extraFlags = object->getFlags();
  // A status of 0 means none was given and is replaced by the object's default status.
  row.assignObject(object, 0, status != 0 ? status : object->getDefStatus(), extraFlags, issuerCertificate);
  row.setIssuerEMail("");
  if (object->getClass() == kRevocationRequestClass && revoked != nullptr) {
    // The row of a revocation request names the certificate it revokes.
    TVyXDBDescriptor cert;
    objectRec2ObjectInfo(revoked, cert);
    // Two fields take values of another kind: the external user ID gets the certificate's subject
    // key identifier, and the issuer serial number gets its issuer key identifier. This runs after
    // assignObject, so the values replace those taken from the request.
    row.setExternalUserID(TCString(cert.SubjectKeyID()).upper().c_str());
    row.setSubjectCommonName(cert.SubjectCommonName());
    row.setSubjectOrganizationName(cert.SubjectOrganizationName());
    row.setSubjectOrganizationalUnitName(cert.SubjectOrganizationalUnitName());
    row.setIssuerSerialNumber(cert.IssuerKeyID());
    row.setSubjectUID(TCString(cert.SubjectUID()).upper().c_str());
    row.setTitle(cert.Title());
    row.setFlags(cert.Flags());
    row.setTokenSerial(cert.TokenSerial());
    row.setAlgorithmID(cert.AlgorithmID());
    row.setObjectPofileID(cert.ObjectPofileID());
  }
  return ctx->putObject(row);
}

namespace {

// Carries the connection through the untyped context pointer of the chain look-up.
struct ChainLookup {
  TVyXDBCtx* ctx;
};

// Look-up callback for TCXCertsChain::load: finds an issuer by the authority key identifier, whose
// hex text is the database key. The certificate is decoded before returning because the next
// look-up overwrites the connection's buffer.
unsigned issuerFromBase(TVyX509* out, void* context, const ASN1_OCTET_STRING* authorityKeyId, TVyX509*) {
  if (authorityKeyId == nullptr) return vyrc::kIssuerNotFound;
  TVyXDBCtx* ctx = static_cast<ChainLookup*>(context)->ctx;
  const std::string keyId = bin2hex(ASN1_STRING_get0_data(authorityKeyId), ASN1_STRING_length(authorityKeyId));
  const uint32_t rc = ctx->readObject(2, keyId.c_str());
  // The engine's code for a missing object becomes the library's own kCertificateNotFound; other
  // errors pass unchanged.
  if (rc != 0) return rc == vydb::kObjectMissing ? vyrc::kCertificateNotFound : rc;
  return out->d2i(ctx->buffer(), static_cast<int>(ctx->size())) != nullptr ? 0 : vyrc::kAsn1DecodeFailed;
}

}  // namespace

uint32_t loadChain(HVyXDB handle, TCXCertsChain* chain, TVyX509Base* certificate) {
  TVyXDBCtx* ctx = checkDBHandle(handle);
  if (ctx == nullptr) return vyrc::kInvalidHandle;
  // Gives null for a null object as well as for one that is not a certificate, so both end in
  // kCertificateNotFound.
  auto* cert = dynamic_cast<TVyX509*>(certificate);
  if (cert == nullptr || chain == nullptr) return vyrc::kCertificateNotFound;
  // Lives on the stack, so the callback can be used only while load() runs.
  ChainLookup lookup{ctx};
  return chain->load(cert, issuerFromBase, &lookup);
}
