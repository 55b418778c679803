// The entry table of the object-database engine (libVyX509db.so) and its
// result codes. The API library binds these entries by name; the engine
// implements them. Descriptors are the API library's records, filters its
// database filters; callbacks answer a negative value to stop.
#pragma once

#include <cstdint>

class TVyX509ObjInfo;
class TVyXDBFilter;

namespace vydb {

// Facility 0x0B0: the engine's own codes.
inline constexpr uint32_t kNotInitialized = 0xC0B01001u;
inline constexpr uint32_t kConnectFailed = 0xC0B01002u;
inline constexpr uint32_t kDisconnectFailed = 0xC0B01003u;
inline constexpr uint32_t kObjectMissing = 0xC0B01004u;
inline constexpr uint32_t kStatementFailed = 0xC0B01005u;
inline constexpr uint32_t kKeyViolation = 0xC0B01009u;
inline constexpr uint32_t kNullPointer = 0xC0B0100Au;
inline constexpr uint32_t kBufferTooSmall = 0xC0B0100Bu;
inline constexpr uint32_t kUpdateConflict = 0xC0B0100Eu;
inline constexpr uint32_t kConfigMissing = 0xC0B01011u;

// Archive selector of an enumeration.
inline constexpr int kLiveRows = 0;
inline constexpr int kArchivedRows = 1;
inline constexpr int kAllRows = 2;

// Search flag: 1 compares the pattern's masks ignoring case.
inline constexpr int kSearchIgnoreCase = 1;

}  // namespace vydb

using TVyXDBKeyCallback = int (*)(void* data, const char* keyIdHex);
using TVyXDBRowCallback = int (*)(void* data, TVyX509ObjInfo* row);

extern "C" {
using TInitX509DBSupport = uint32_t (*)();
using TCloseX509DBSupport = uint32_t (*)();
// Fills *connection; the text carries Server, Database, User_Name and
// Password (see connection_text.h).
using Tx509dbInitialize = uint32_t (*)(void** connection, const char* text, const char* login);
using Tx509dbDeInitialize = uint32_t (*)(void* connection);
// *size: in the capacity, out the object's size (also with kBufferTooSmall).
using Tx509dbGetObjectBLOB = uint32_t (*)(void* connection, int objectClass, const char* keyId, void* buffer,
                                          uint32_t* size, intptr_t reserved1, intptr_t reserved2);
using Tx509dbGetObjectDescriptor = uint32_t (*)(void* connection, int objectClass, const char* keyId,
                                                TVyX509ObjInfo* descriptor, intptr_t reserved1, intptr_t reserved2);
using Tx509dbSelectObjects = uint32_t (*)(void* connection, const TVyX509ObjInfo* pattern, int flag, void* data,
                                          TVyXDBKeyCallback callback, intptr_t reserved, const char* unused);
using Tx509dbPutObject = uint32_t (*)(void* connection, const TVyX509ObjInfo* row, intptr_t reserved1,
                                      intptr_t reserved2);
using Tx509dbDeleteObject = uint32_t (*)(void* connection, int objectClass, const char* keyId);
// *count receives the number of rows handed to the callback.
using Tx509dbLoadRecords = uint32_t (*)(void* connection, const TVyXDBFilter* filter, void* data,
                                        TVyXDBRowCallback callback, uint32_t* count, intptr_t reserved);
// Rows whose Status changed after the time in since (seconds since 1970).
using Tx509dbCheckStatusUpdationEx = uint32_t (*)(void* connection, void* data, TVyXDBRowCallback callback,
                                                  intptr_t since, intptr_t reserved1, intptr_t reserved2,
                                                  intptr_t reserved3);
}
