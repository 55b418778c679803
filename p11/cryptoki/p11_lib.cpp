/*
 * Loads PKCS#11 modules, starts them and lists their slots. Loading resolves the function list and
 * the optional CA_* entry points, then start() either connects through CA_Connect or calls
 * C_Initialize. TCP11LibList keeps the loaded modules and finds them by file name, token prefix or
 * media type, and the P11* functions work on its single process-wide instance. A module has to be
 * shut down before its object is deleted, because the destructor frees only an owned descriptor.
 */
#include "p11/cryptoki/p11_lib.h"

#include <cerrno>
#include <cstring>

#include "core/common/cfg_macros.h"
#include "p11/cryptoki/p11_error_report.h"
#include "rtl/log.h"
#include "rtl/modules.h"

namespace {

// C_GetSlotList is asked again when a token appears between the two calls;
// a module that keeps growing its list gets an error after this many tries.
constexpr int kSlotListTries = 4;

// "/opt/tok/libtok.so" gives "libtok.so"; a path without a slash is returned whole.
TCString fileNamePart(const char* path) {
  const char* slash = strrchr(path, '/');
  return TCString(slash != nullptr ? slash + 1 : path);
}

// Cryptoki pads its text fields with blanks and does not terminate them, so the length must be
// passed along.
TCString fixedText(const CK_UTF8CHAR* field, size_t size) {
  return TCString(reinterpret_cast<const char*>(field), static_cast<int>(size));
}

}  // namespace

// The rest of the field is zeroed, so no old bytes stay in a record. With size 4, "ABCDEF" becomes
// "ABC" and one zero, "AB" gets two zeros, and a null text clears the field.
void p11CopyField(char* field, size_t size, const char* text) {
  if (size == 0) return;
  const size_t n = text != nullptr ? strnlen(text, size - 1) : 0;
  if (n > 0) memcpy(field, text, n);
  memset(field + n, 0, size - n);
}

bool p11TrustedFile(const char* path) { return isTrustedFile(path); }

TCP11Lib::TCP11Lib(const char* path) { initialize(path); }

TCP11Lib::~TCP11Lib() {
  if (descriptor_ != nullptr && (descriptor_->flags & kP11DescOwnedByModule) != 0) delete descriptor_;
}

// An owned old record is deleted before it is replaced. Setting the same pointer again must not
// delete it, since it stays in use.
void TCP11Lib::setDescriptor(TCP11LibDescriptor* descriptor) {
  if (descriptor_ != nullptr && descriptor_ != descriptor && (descriptor_->flags & kP11DescOwnedByModule) != 0)
    delete descriptor_;
  descriptor_ = descriptor;
}

uint32_t TCP11Lib::initializeEx(const char* path, TCP11LibDescriptor* descriptor) {
  // Set before loading so that the trace lines of initialize() already show the token prefix. The
  // descriptor stays set when loading fails.
  setDescriptor(descriptor);
  return initialize(path);
}

uint32_t TCP11Lib::initialize(const char* path) {
  errno = 0;
  csOutDbgText(DBG_MASK_PKCS11, "Initialize P11 token %s library %s", getTokenPfx(), path != nullptr ? path : "");
  // The order matters: the path and file checks come before the load, because loading a library
  // can already run code in it.
  if (path == nullptr || path[0] != '/' || !p11TrustedFile(path) ||
      (handle_ = loadLibraryEx(path)) == nullptr) {
    csOutDbgText(DBG_MASK_PKCS11, "LoadLibrary failed!");
    return vyrc::kModuleLoadFailed;
  }
  fileName_ = fileNamePart(path);
  api_ = nullptr;
  auto getList = reinterpret_cast<CK_C_GetFunctionList>(getProcAddress(handle_, "C_GetFunctionList"));
  if (getList == nullptr || getList(&api_) != CKR_OK || api_ == nullptr) return vyrc::kModuleEntryMissing;
  // Looked up before start(), which chooses between CA_Connect and C_Initialize by whether
  // caConnect_ is set.
  caConnect_ = reinterpret_cast<TCA_Connect>(getProcAddress(handle_, "CA_Connect"));
  caDisconnect_ = reinterpret_cast<TCA_Disconnect>(getProcAddress(handle_, "CA_Disconnect"));
  caCheckConnect_ = reinterpret_cast<TCA_CheckConnect>(getProcAddress(handle_, "CA_CheckConnect"));
  const uint32_t rc = start();
  if (rc == 0) csOutDbgText(DBG_MASK_PKCS11, "P11 token %s library %s is initialized", getTokenPfx(), path);
  return rc;
}

uint32_t TCP11Lib::start() {
  if (caConnect_ != nullptr) {
    const uint32_t rc = vyHSMConnect();
    if (rc != 0) return rc;
  } else {
    CK_C_INITIALIZE_ARGS args{};
    args.flags = CKF_OS_LOCKING_OK;
    pkcs11debug("C_Initialize", "TCP11Lib::initialize", nullptr, -1);
    lastResult_ = api_->C_Initialize(&args);
    // Another user of the same module in this process may have initialised it already, which is as
    // good as doing it here.
    if (lastResult_ != CKR_OK && lastResult_ != CKR_CRYPTOKI_ALREADY_INITIALIZED)
      return pkcs11Error("C_Initialize", lastResult_, nullptr, 0);
  }
  pkcs11debug("C_GetInfo", "TCP11Lib::initialize", nullptr, -1);
  lastResult_ = api_->C_GetInfo(&driverInfo_);
  // Missing driver information is reported but does not fail the start, as it is only descriptive.
  if (lastResult_ != CKR_OK) pkcs11Error("C_GetInfo", lastResult_, nullptr, 0);
  return 0;
}

uint32_t TCP11Lib::reinitialize() {
  if (handle_ == nullptr || api_ == nullptr) return p11rc::kSlotInvalid;
  csOutDbgText(DBG_MASK_PKCS11, "Reinitialize P11 token %s library %s", getTokenPfx(), fileName_.c_str());
  pkcs11debug("C_Finalize", "TCP11Lib::reinitialize", nullptr, -1);
  // The result is not looked at; start() runs either way and its result decides.
  api_->C_Finalize(nullptr);
  return start();
}

void TCP11Lib::sessionClosed() {
  int open = openSessions_.load();
  // A failed exchange reloads the current count into open, so the test runs again on the new
  // value. If two threads close with a count of 1, one stores 0 and the other then sees 0 and
  // stops, so the counter never goes negative.
  while (open > 0 && !openSessions_.compare_exchange_weak(open, open - 1)) {
  }
}

void TCP11Lib::shutDown() {
  if (handle_ == nullptr) return;
  csOutDbgText(DBG_MASK_PKCS11, "shutDown P11 token %s library %s", getTokenPfx(), fileName_.c_str());
  // Finalising has to come before the unload, since api_ points into the module. Clearing both
  // pointers afterwards turns a second call into a no-op.
  if (api_ != nullptr) api_->C_Finalize(nullptr);
  freeLibrary(handle_);
  handle_ = nullptr;
  api_ = nullptr;
}

TCString TCP11Lib::driverInfo() const {
  TCString out;
  out.printf("Cryptoki version: %d.%d\nManufacturer: %s\nLibrary: %s (%d.%d)\n", driverInfo_.cryptokiVersion.major,
             driverInfo_.cryptokiVersion.minor,
             fixedText(driverInfo_.manufacturerID, sizeof driverInfo_.manufacturerID).c_str(),
             fixedText(driverInfo_.libraryDescription, sizeof driverInfo_.libraryDescription).c_str(),
             driverInfo_.libraryVersion.major, driverInfo_.libraryVersion.minor);
  return out;
}

// Asks for the number of slots, then fills a list of that size. The module may report fewer on the
// second call, so the list is cut to the final count.
uint32_t TCP11Lib::getSlotList(std::vector<CK_SLOT_ID>& ids) {
  if (api_ == nullptr) return p11rc::kSlotInvalid;
  for (int attempt = 0; attempt < kSlotListTries; ++attempt) {
    CK_ULONG count = 0;
    pkcs11debug("C_GetSlotList", "TCP11Lib::getSlotList", nullptr, -1);
    lastResult_ = api_->C_GetSlotList(CK_TRUE, nullptr, &count);
    if (lastResult_ != CKR_OK && lastResult_ != CKR_BUFFER_TOO_SMALL)
      return pkcs11Error("C_GetSlotList", lastResult_, nullptr, 0);
    // Here ids is not touched, so the caller should pass an empty vector.
    if (count == 0) return static_cast<uint32_t>(lastResult_);
    ids.assign(count, 0);
    lastResult_ = api_->C_GetSlotList(CK_TRUE, ids.data(), &count);
    if (lastResult_ == CKR_BUFFER_TOO_SMALL) continue;  // a token came in between: count again
    if (lastResult_ == CKR_OK) ids.resize(count);
    return static_cast<uint32_t>(lastResult_);
  }
  // Reached only when each try ended in CKR_BUFFER_TOO_SMALL, which is then the code reported.
  return pkcs11Error("C_GetSlotList", lastResult_, nullptr, 0);
}

uint32_t TCP11Lib::getSlots(TCP11Slots& slots, const std::vector<CK_MECHANISM_TYPE>* mechanisms) {
  std::vector<CK_SLOT_ID> ids;
  const uint32_t rc = getSlotList(ids);
  if (rc != 0) return rc;
  for (CK_SLOT_ID id : ids) {
    TCP11Slot slot(this, id);
    // Without a mechanism list no slot is filtered out.
    if (mechanisms == nullptr || slot.haseMechanism(*mechanisms)) slots.addSlot(slot);
  }
  return rc;
}

uint32_t TCP11Lib::vyHSMConnect() {
  if (caConnect_ == nullptr) {
    lastResult_ = CKR_FUNCTION_NOT_SUPPORTED;
    return static_cast<uint32_t>(lastResult_);
  }
  const TCString address = getCFGMacroValue("HSM_URI");
  pkcs11debug("CA_Connect", "TCP11Lib::vyHSMConnect", nullptr, -1);
  // An empty HSM_URI is passed as a null address.
  lastResult_ = caConnect_(address.isEmpty() ? nullptr : address.c_str());
  if (lastResult_ == CKR_OK || lastResult_ == CKR_CRYPTOKI_ALREADY_INITIALIZED)
    return static_cast<uint32_t>(lastResult_);
  return pkcs11Error("CA_Connect", lastResult_, nullptr, 0);
}

uint32_t TCP11Lib::vyHSMCheckConnection() {
  // A module without CA_CheckConnect has nothing to ask and counts as connected.
  if (caCheckConnect_ == nullptr) {
    lastResult_ = CKR_OK;
    return 0;
  }
  pkcs11debug("CA_CheckConnect", "TCP11Lib::vyHSMCheckConnection", nullptr, -1);
  lastResult_ = caCheckConnect_();
  return lastResult_ == CKR_OK ? 0 : pkcs11Error("CA_CheckConnect", lastResult_, nullptr, 0);
}

void TCP11Lib::vyHSMDisconnect() {
  if (caDisconnect_ == nullptr) return;
  lastResult_ = caDisconnect_();
  if (lastResult_ != CKR_OK) pkcs11Error("CA_Disconnect", lastResult_, nullptr, 0);
}

// The directory plays no part in the match, so "/a/libtok.so" finds a module loaded from
// "/b/libtok.so".
TCP11Lib* TCP11LibList::get_lib(const char* path) const {
  if (path == nullptr) return nullptr;
  const TCString name = fileNamePart(path);
  for (TCP11Lib* lib : *this)
    if (lib->fileName().equalsIC(name)) return lib;
  return nullptr;
}

TCP11Lib* TCP11LibList::add_lib(const char* path) {
  // Only absolute paths name modules, also when the file name is already loaded.
  if (path == nullptr || path[0] != '/') {
    lastResult = vyrc::kModuleLoadFailed;
    return nullptr;
  }
  if (TCP11Lib* loaded = get_lib(path)) return loaded;
  auto* lib = new TCP11Lib();
  lastResult = lib->initialize(path);
  if (vyIsError(lastResult)) {
    // A module that loaded but did not initialise is released; it was never finalised.
    delete lib;
    return nullptr;
  }
  insert(lib);
  return lib;
}

bool TCP11LibList::remove_lib(const char* path) {
  TCP11Lib* lib = get_lib(path);
  if (lib == nullptr) return false;
  // Must precede the removal, because deleting the object neither finalises nor unloads the
  // module.
  lib->shutDown();
  free(lib);
  return true;
}

TCP11Lib* TCP11LibList::byDeviceName(const char* name) const {
  if (name == nullptr) return nullptr;
  // "abc01" is looked up as "ABC". The whole stored prefix must equal it, so a descriptor with a
  // longer prefix is never found here.
  TCString prefix = TCString(name).left(3);
  prefix.upper();
  for (TCP11Lib* lib : *this)
    if (lib->getDescriptor() != nullptr && prefix.equals(lib->getDescriptor()->tokenPfx)) return lib;
  return nullptr;
}

TCP11Lib* TCP11LibList::byMediaType(uint32_t mediaType) const {
  for (TCP11Lib* lib : *this)
    if (lib->getDescriptor() != nullptr && lib->getDescriptor()->mediaType == mediaType) return lib;
  return nullptr;
}

// Replaces the contents of slots. A non-zero media type selects one module and kind is then
// ignored. Otherwise the first module that fails ends the walk, and slots gathered before it
// remain in the list.
uint32_t TCP11LibList::getSlotList(TCP11Slots& slots, uint32_t mediaType,
                                   const std::vector<CK_MECHANISM_TYPE>* mechanisms, char kind) {
  slots.freeAll();
  if (mediaType != 0) {
    TCP11Lib* lib = byMediaType(mediaType);
    if (lib == nullptr) return p11rc::kUnsupportedMedia;
    return lib->getSlots(slots, mechanisms);
  }
  uint32_t rc = 0;
  for (TCP11Lib* lib : *this) {
    const TCP11LibDescriptor* d = lib->getDescriptor();
    // Zero is tested first because strchr would find it as the terminator of any devChars. A
    // module without a descriptor is listed only for kind 0.
    if (kind != 0 && (d == nullptr || strchr(d->devChars, kind) == nullptr)) continue;
    rc = lib->getSlots(slots, mechanisms);
    if (vyIsError(rc)) break;
  }
  return rc;
}

void TCP11LibList::shutDown() {
  // Every module is finalised and unloaded before freeAll empties the list.
  for (int i = getCount() - 1; i >= 0; --i) at(i)->shutDown();
  freeAll();
}

TCP11LibList& P11GetLibs() {
  // Never destroyed: modules are finalised only by P11Deinitialize.
  static TCP11LibList* list = new TCP11LibList();
  return *list;
}

TCP11Lib* P11LoadLib(const char* path) { return P11GetLibs().add_lib(path); }
TCP11Lib* P11GetLib(const char* path) { return P11GetLibs().get_lib(path); }
bool P11RemoveLib(const char* path) { return P11GetLibs().remove_lib(path); }
bool P11Initialized() { return P11GetLibs().getCount() > 0; }

// Leaves the list empty but usable, so modules can be loaded again afterwards.
void P11Deinitialize() {
  if (P11Initialized()) P11GetLibs().shutDown();
}
