// The fields of an object record, one line each: bit in the used-fields
// mask, name, kind, capacity in bytes (texts) and whether a comparison of
// the field ignores case. Getters, setters and the by-bit accessors of the
// record are generated from this list.
#pragma once

// Kinds: TEXT owned UTF-8 text, LONG signed 32-bit, ULONG unsigned 32-bit,
// TIME 64-bit seconds since 1970 (GMT); REGTIME a TIME whose setter stores
// the current time for 0.
#define VYX_OBJ_FIELDS(X)                                   \
  X(0, SubjectCommonName, TEXT, 129, true)                  \
  X(1, SubjectOrganizationName, TEXT, 129, true)            \
  X(2, SubjectOrganizationalUnitName, TEXT, 129, true)      \
  X(3, SubjectUID, TEXT, 129, true)                         \
  X(4, IssuerCommonName, TEXT, 129, true)                   \
  X(5, IssuerOrganizationName, TEXT, 129, true)             \
  X(6, IssuerOrganizationalUnitName, TEXT, 129, true)       \
  X(7, IssuerSerialNumber, TEXT, 65, true)                  \
  X(8, SubjectEMail, TEXT, 65, true)                        \
  X(9, IssuerEMail, TEXT, 65, true)                         \
  X(10, SerialNumber, TEXT, 65, false)                      \
  X(11, IssuerUID, TEXT, 65, false)                         \
  X(12, SubjectKeyID, TEXT, 65, false)                      \
  X(13, IssuerKeyID, TEXT, 65, false)                       \
  X(14, NotBeforeDate, TIME, 0, false)                      \
  X(15, NotAfterDate, TIME, 0, false)                       \
  X(16, RevokationDate, TIME, 0, false)                     \
  X(17, RegistrationDate, REGTIME, 0, false)                \
  X(18, Status, LONG, 0, false)                             \
  X(19, RevokeReason, LONG, 0, false)                       \
  X(20, Flags, ULONG, 0, false)                             \
  X(21, AlgorithmID, TEXT, 129, false)                      \
  X(22, ExternalUserID, TEXT, 129, false)                   \
  X(23, EDRPOUCode, TEXT, 65, false)                        \
  X(24, ObjectPofileID, LONG, 0, false)                     \
  X(25, DRFOUCode, TEXT, 65, false)                         \
  X(27, PSPNumber, TEXT, 65, true)                          \
  X(28, TokenSerial, TEXT, 65, true)                        \
  X(29, LockPassword, TEXT, 129, true)                      \
  X(30, CardID, TEXT, 65, false)                            \
  X(31, Title, TEXT, 129, true)                             \
  X(32, Unzr, TEXT, 33, false)                              \
  X(33, TelephoneNumber, TEXT, 129, true)                   \
  X(34, Locality, TEXT, 65, true)                           \
  X(35, StateOrProv, TEXT, 65, true)                        \
  X(36, Address, TEXT, 65, true)
