// The object-database client: binds the engine library (libVyX509db.so.1 by its SONAME,
// beside this library) once per process, keeps one connection per open
// database behind a 32-bit handle, and reads, stores, deletes and
// enumerates objects and rows through the engine.
#pragma once

#include <cstdint>

#include "api/db/engine_entries.h"
#include "api/flatapi/VyX509API.h"

class TVyX509Base;
class TVyXDBFilter;
class TCXCertsChain;

// One open database: the engine's entries and connection, and the object
// buffer reads go through (it grows to the largest object read).
class TVyXDBCtx {
 public:
  TVyXDBCtx();
  ~TVyXDBCtx();
  TVyXDBCtx(const TVyXDBCtx&) = delete;
  TVyXDBCtx& operator=(const TVyXDBCtx&) = delete;

  uint32_t connect(const char* database, const char* server, const char* login, const char* password);
  uint32_t disconnect();

  // Reads the object's bytes into the buffer, growing it when the engine
  // asks for more (a bounded number of rounds).
  uint32_t readObject(int objectClass, const char* keyId);
  const uint8_t* buffer() const { return buffer_; }
  uint32_t size() const { return size_; }
  uint32_t capacity() const { return capacity_; }

  uint32_t getObjectBLOB(int objectClass, const char* keyId, void* buffer, uint32_t* size, intptr_t reserved);
  uint32_t getDescriptor(int objectClass, const char* keyId, TVyX509ObjInfo& row);
  uint32_t selectObjects(const TVyX509ObjInfo& pattern, int flag, void* data, TVyXDBKeyCallback callback,
                         intptr_t reserved);
  uint32_t putObject(const TVyX509ObjInfo& row);
  uint32_t deleteObject(int objectClass, const char* keyId);
  uint32_t loadRecords(const TVyXDBFilter& filter, void* data, TVyXDBRowCallback callback, intptr_t reserved);
  uint32_t checkStatusUpdation(void* data, TVyXDBRowCallback callback, intptr_t since, intptr_t r1, intptr_t r2,
                               intptr_t r3);

  // Whether the engine was bound into this connection.
  bool bound() const { return initialize_ != nullptr; }

 private:
  uint32_t bind();

  Tx509dbInitialize initialize_ = nullptr;
  Tx509dbDeInitialize deInitialize_ = nullptr;
  Tx509dbGetObjectBLOB getObjectBLOB_ = nullptr;
  Tx509dbGetObjectDescriptor getObjectDescriptor_ = nullptr;
  Tx509dbSelectObjects selectObjects_ = nullptr;
  Tx509dbPutObject putObject_ = nullptr;
  Tx509dbDeleteObject deleteObject_ = nullptr;
  Tx509dbLoadRecords loadRecords_ = nullptr;
  Tx509dbCheckStatusUpdationEx checkStatusUpdationEx_ = nullptr;
  uint8_t* buffer_ = nullptr;
  uint32_t capacity_ = 0;
  uint32_t size_ = 0;
  void* connection_ = nullptr;
};

// Opens a database; on success *handle is its handle, otherwise 0.
uint32_t openDBHandle(const char* database, const char* server, const char* login, const char* password,
                      HVyXDB* handle);
uint32_t closeDBHandle(HVyXDB handle);
// The connection of a live handle, or null.
TVyXDBCtx* checkDBHandle(HVyXDB handle);
// Calls the engine's global stop entry when it was loaded (library detach).
void closeDBSupport();

// Object operations on an open database (result codes).
uint32_t loadObjectFromBase(HVyXDB handle, TVyX509Base* object, const char* keyId);
uint32_t putObjectIntoBase(HVyXDB handle, TVyX509Base* object, TVyX509Base* issuerCertificate, int32_t status,
                           const TVyXObjectRec* revokedRecord);
uint32_t loadChain(HVyXDB handle, TCXCertsChain* chain, TVyX509Base* certificate);

class TCBaseUserKeysContext;
// Each certificate of the container matching the pattern (case ignored):
// the callback gets its identifier; *count their number. Answers 0.
uint32_t searchCertificatesInCtx(TCBaseUserKeysContext* ctx, const TVyX509ObjInfo& pattern,
                                 TVyXDBKeyIDCallback callback, void* data, uint32_t* count);
