// Construction, name and password, loading and saving of the key container.
#include "core/container/keys_context.h"

#include <openssl/crypto.h>
#include <strings.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <ctime>

#include "core/common/core_settings.h"
#include "rtl/timeutil.h"
#include "rtl/translate.h"
#include "core/common/result_codes.h"
#include "core/container/p12_store.h"
#include "core/csp_contract/dev_storage.h"
#include "core/keys/private_evp_key.h"
#include "core/oid/national_objects.h"
#include "rtl/files.h"
#include "rtl/streams.h"

namespace {

// Borrowed, not copied: the caller of setCTXDef_p keeps the buffer alive while it is set. Null
// returns to the setting.
char* g_defPasswordOverride = nullptr;
TCSecret g_defPassword;
void* g_defKeyCtx = nullptr;

// Ignores the owner argument; initDefCtxLists sets the owner on the new list afterwards.
TCSBaseKeysList* plainListFactory(unsigned char type, TCBaseUserKeysContext*) { return new TCSBaseKeysList(type); }

// Fixes which slot of lists_ holds which type. The accessors newKeys() to prevKeys() use the fixed
// indexes 0 to 5, so a change of order here must be made there too.
constexpr unsigned char kListOrder[6] = {kListNewKeys,  kListActiveKeys,   kListStorageKeys,
                                         kListRequests, kListCertificates, kListPrevKeys};

// The translated format filled with the arguments.
RTL_PRINTF(1, 2) TCString deviceText(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  TCString text;
  // The source text is the key of the translation, and the translated format must keep the same
  // conversions, since the arguments are passed to suit the source.
  text.vprintf(vlmTranslateString(format), ap);
  va_end(ap);
  return text;
}

}  // namespace

const char* getCTXDef_p() {
  if (g_defPasswordOverride != nullptr) return g_defPasswordOverride;
  // The text stays where it is while the setting keeps its value.
  const TCSecret current = VyX_DefContainerPassword();
  // Assigning may move the text, so a pointer from an earlier call should not be kept across a
  // change of the setting.
  if (!g_defPassword.equals(current.c_str())) g_defPassword = current;
  return g_defPassword.c_str();
}
void setCTXDef_p(char* password) { g_defPasswordOverride = password; }
void* getDefKeyCtx() { return g_defKeyCtx; }
void setDefKeyCtx(void* ctx) { g_defKeyCtx = ctx; }

dpHider::dpHider(const char* text) {
  if (text != nullptr) vy_ShowDevProgress(text);
}
dpHider::~dpHider() { vy_HideDevProgress(); }

// --- construction

TCBaseUserKeysContext::TCBaseUserKeysContext(bool shouldFree) : shouldFree_(shouldFree) {
  initDefCtxLists(&plainListFactory);
  // Runs after the lists exist and gives the context its default password. During construction the
  // endSession() call inside it reaches this class's own empty version, not an override.
  clear();
}

TCBaseUserKeysContext::TCBaseUserKeysContext(ListFactory factory) {
  initDefCtxLists(factory == nullptr ? &plainListFactory : factory);
  clear();
}

TCBaseUserKeysContext::~TCBaseUserKeysContext() {
  // Overrides of endSession() are no longer reached from here, so a derived class must end its
  // session in its own destructor.
  clear();
  for (TCSBaseKeysList*& list : lists_) {
    delete list;
    list = nullptr;
  }
}

void TCBaseUserKeysContext::initDefCtxLists(ListFactory factory) {
  for (int i = 0; i < 6; ++i) {
    // Replaces any earlier lists together with the objects they own. The shortcuts are not reset
    // here; both constructors call clear() next.
    delete lists_[i];
    lists_[i] = factory(kListOrder[i], this);
    lists_[i]->setOwner(this);
  }
}

TCSBaseKeysList* TCBaseUserKeysContext::keysList(unsigned char type) const {
  for (int i = 0; i < 6; ++i)
    if (kListOrder[i] == type) return lists_[i];
  return nullptr;
}

void TCBaseUserKeysContext::clearShortcuts() {
  // The shortcuts point at objects held by the lists and own nothing, so they must be dropped
  // whenever the lists are emptied.
  rootRec_ = selfActRec_ = selfNewRec_ = selfReqRec_ = nullptr;
  actSign_ = actEncode_ = newSign_ = newEncode_ = nullptr;
}

void TCBaseUserKeysContext::clear() {
  uid_ = 0;
  clearShortcuts();
  for (TCSBaseKeysList* list : lists_)
    if (list != nullptr) list->freeAll();
  name_.clear();
  // An empty context carries the default password, not an empty one.
  cpy_dp(getCTXDef_p());
  setModified(false);
  updateCount_ = 0;
  loadFailed_ = false;
  endSession();
}

void TCBaseUserKeysContext::clearKeyObjects() {
  // Slot 2, the storage keys, is left alone, as are the name and the password; finishImageLoad
  // frees the storage keys itself.
  for (TCSBaseKeysList* list : {lists_[0], lists_[1], lists_[3], lists_[4], lists_[5]}) list->freeAll();
  clearShortcuts();
  setModified(false);
  updateCount_ = 0;
}

bool TCBaseUserKeysContext::empty() const {
  // Looks at the key lists alone: a container with just certificates, requests or storage keys
  // counts as empty.
  return newKeys().getCount() == 0 && activeKeys().getCount() == 0 && prevKeys().getCount() == 0;
}

// --- name, password and kind

void TCBaseUserKeysContext::setFileName(const char* name) {
  // Compares addresses, not texts: it returns early when handed this object's own fileName().
  if (name == name_.c_str()) return;
  name_.assign(name != nullptr ? name : "");
}

void TCBaseUserKeysContext::cpy_dp(const char* text) { dp_.assign(text); }

bool TCBaseUserKeysContext::isFile() const { return VyX_IsFileContainer(name_.c_str()); }

bool TCBaseUserKeysContext::isNational() const {
  for (TCSBaseKeysList* list : {&activeKeys(), &newKeys()})
    for (int i = 0; i < list->getCount(); ++i) {
      // Entries that yield no private key are skipped. Previous keys do not count, so a container
      // whose DSTU keys are all retired is not national.
      TCPrivateEVPKey* key = list->asPrivateKey(i);
      if (key != nullptr && vyIs(key->getType(), VyObj::Dstu4145le)) return true;
    }
  return false;
}

unsigned TCBaseUserKeysContext::checkChangeDevPassword(const char* name, const char* newPin) {
  if (VyX_IsFileContainer(name)) return 0;
  // A separate copy, because devChangePin overwrites dp_ while it holds the old PIN by pointer.
  const TCSecret old(dp_);
  return devChangePin(old.c_str(), newPin, name, false);
}

unsigned TCBaseUserKeysContext::changePassword(const char* oldPassword, const char* newPassword,
                                               bool onlyIfDefault) {
  // The old password and onlyIfDefault matter to devices alone; the file branch below ignores
  // both.
  if (!isFile()) return devChangePin(oldPassword, newPassword, nullptr, onlyIfDefault);
  // A protected container never loses its protection by a password change.
  if ((newPassword == nullptr || *newPassword == '\0') && !dp_.empty()) return vyrc::kPasswordMissing;
  const TCSecret previous(dp_);
  const bool wasModified = modified_;
  cpy_dp(newPassword);
  // The file is rewritten at once so that it never stays under the old password.
  if (!name_.empty()) setModified(true);
  // Inside an open update bracket this returns 0 without writing, and the new password goes to the
  // file when the bracket closes.
  const unsigned rc = update();
  if (rc != 0) {
    // The file still has the old password: so does the context, and a later
    // save does not give the file a password its user was told did not take.
    cpy_dp(previous.c_str());
    setModified(wasModified);
  }
  return rc;
}

unsigned TCBaseUserKeysContext::initializeNewCtx(const char* password, bool onlyIfDefault) {
  // A new container is made here: it may be written.
  loadFailed_ = false;
  // Depends on the name set beforehand: for a device nothing is done and 0 is returned.
  return isFile() ? changePassword("", password, onlyIfDefault) : 0;
}

// --- loading and saving

unsigned TCBaseUserKeysContext::load(const char* name, const char* password) {
  clear();
  const TCSecret pass(password);
  const unsigned rc = VyX_IsFileContainer(name) ? fileLoad(name, pass.c_str()) : devLoad(name, pass.c_str());
  if (rc != 0) {
    // Nothing half-read stays behind for a later save to write over the
    // container, and no save writes the empty context in its place.
    clear();
    // Set after clear(), which resets the flag. From here doSave answers kObjectNotLoaded until a
    // load succeeds or initializeNewCtx starts a new container.
    loadFailed_ = true;
    return rc;
  }
  setModified(false);
  // The name is taken last, so a context whose load failed stays unnamed and update() has nothing
  // to write to.
  setFileName(name);
  return 0;
}

unsigned TCBaseUserKeysContext::save(const char* name, const char* password) {
  const unsigned rc = doSave(password, name);
  if (rc == 0) setFileName(name);
  return rc;
}

// Takes the password first and the name second, the reverse of save(); both are strings, so the
// compiler will not notice a swap.
unsigned TCBaseUserKeysContext::doSave(const char* password, const char* name) {
  if (loadFailed_) return vyrc::kObjectNotLoaded;
  return VyX_IsFileContainer(name) ? fileSave(name, password) : devSave(name, password);
}

unsigned TCBaseUserKeysContext::saveAs(const char* name, bool removeOld) {
  const TCString oldName(name_);
  // Names that differ just in case count as the same file, so saving "Keys.pfx" as "keys.pfx" does
  // not delete the result.
  const bool other = name == nullptr || strcasecmp(oldName.c_str(), name) != 0;
  const TCSecret pass(dp_);
  // Keeps the current password. An unprotected container cannot be saved to another file this way,
  // because emptyPasswordAllowed accepts just its own existing file.
  const unsigned rc = save(name, pass.c_str());
  if (rc == 0 && removeOld && other && !oldName.isEmpty() && VyX_IsFileContainer(oldName.c_str()))
    deleteFile(oldName.c_str());
  return rc;
}

unsigned TCBaseUserKeysContext::update() {
  // Reports success when there is nothing to save yet: no name, no changes or an open bracket.
  if (name_.empty() || !modified_ || updateCount_ > 0) return 0;
  modified_ = false;
  // Copies, because a device save assigns dp_ and name_ from the arguments it receives.
  const TCSecret pass(dp_);
  const TCString name(name_);
  const unsigned rc = doSave(pass.c_str(), name.c_str());
  // A save that failed leaves the changes pending.
  if (rc != 0) modified_ = true;
  return rc;
}

unsigned TCBaseUserKeysContext::endUpdate(bool force) {
  // Brackets nest: at depth 2 a plain call drops to 1 and returns 0, while force closes all levels
  // and saves at once. A call without a matching beginUpdate ends at depth 0 as well.
  --updateCount_;
  if (updateCount_ > 0 && !force) return 0;
  updateCount_ = 0;
  return update();
}

void TCBaseUserKeysContext::cancelUpdate() {
  // Forgets that a save is due; the changes already made in the lists stay in memory.
  setModified(false);
  updateCount_ = 0;
}

void TCBaseUserKeysContext::setModified(bool on) {
  modified_ = on;
  // The time is stamped when the mark is cleared too, so it does not tell when the contents last
  // changed.
  updateTime_ = static_cast<int32_t>(u_time(true));
}

unsigned TCBaseUserKeysContext::readCtxData(const char* name, TCMemoryIOStream& stream) {
  if (!VyX_IsFileContainer(name)) return vyrc::kNotSupported;
  // Runtime errors are negative numbers, which rtlErrorCode turns into the result codes used here.
  const int e = stream.loadFromFile(name);
  return e < 0 ? rtlErrorCode(e) : 0;
}

unsigned TCBaseUserKeysContext::fileLoad(const char* name, const char* password) {
  TCMemoryIOStream stream;
  const unsigned rc = readCtxData(name, stream);
  return rc != 0 ? rc : loadFromStream(stream, password);
}

unsigned TCBaseUserKeysContext::fileSave(const char* name, const char* password) {
  if (!VyX_IsFileContainer(name)) return vyrc::kNotSupported;
  if ((password == nullptr || *password == '\0') && !emptyPasswordAllowed(name)) return vyrc::kPasswordMissing;
  TCMemoryIOStream stream;
  // The image is built in memory first, so a failed encoding does not touch the file.
  unsigned rc = saveToStream(stream, password);
  if (rc != 0) return rc;
  // Atomic: a temporary file, fsync, rename; a failure keeps the old file.
  const int e = stream.saveToFile(name);
  return e < 0 ? rtlErrorCode(e) : 0;
}

// Private keys are never written in the clear to a new file nor over a
// protected one; an old unprotected file may be written back as it was.
bool TCBaseUserKeysContext::emptyPasswordAllowed(const char* name) const {
  return dp_.empty() && name != nullptr && name_ == name && fileExists(name);
}

unsigned TCBaseUserKeysContext::saveToStream(TCMemoryIOStream& stream, const char* password) {
  const bool protect = password != nullptr && *password != '\0';
  PKCS12* pfx = ctxToPkcs12(this, protect ? password : nullptr, protect ? kP12ProtectAll : 0);
  if (pfx == nullptr) return vyrc::kOperationFailed;
  unsigned char* der = nullptr;
  // With a null der, i2d_PKCS12 allocates the buffer itself, and it must be released below.
  const int n = i2d_PKCS12(pfx, &der);
  PKCS12_free(pfx);
  if (n <= 0) return vyrc::kAsn1EncodeFailed;
  stream.write(der, n);
  // Wiped before release, because an image made without a password holds the private keys in the
  // clear.
  OPENSSL_clear_free(der, static_cast<size_t>(n));
  return 0;
}

unsigned TCBaseUserKeysContext::loadFromStream(TCMemoryIOStream& stream, const char* password) {
  TCSBaseKeysList keys(kListNewKeys);
  // readImage runs while the arguments are evaluated, so keys is already filled when
  // finishImageLoad starts. The temporary list holds the private keys until they are sorted into
  // the context's lists.
  return finishImageLoad(readImage(stream, password, keys), password, keys);
}

unsigned TCBaseUserKeysContext::readImage(TCMemoryIOStream& stream, const char* password, TCSBaseKeysList& keys) {
  const TCP12Target target{this, &keys};
  // The decoder takes an int length, so a larger stream is cut to 2147483647 bytes instead of
  // wrapping to a negative number.
  const auto length = static_cast<int>(std::min<int64_t>(stream.size(), INT32_MAX));
  return pkcs12ToCtx(stream.data(), length, password, target);
}

unsigned TCBaseUserKeysContext::finishImageLoad(unsigned rc, const char* password, TCSBaseKeysList& keys) {
  if (rc != 0) {
    // Drops the keys from the temporary list and whatever was already read into the context.
    keys.freeAll();
    clearKeyObjects();
    storageKeys().freeAll();
    return rc;
  }
  // The password that opened the image becomes the one used by later saves; for a device image it
  // is empty here, and readImageFrom puts the PIN in its place.
  cpy_dp(password);
  parsePfxPrivateKeys(keys);
  return loaded();
}

unsigned TCBaseUserKeysContext::devLoad(const char* name, const char* pin) {
  dp_.wipe();
  // The progress window closes when this goes out of scope, on each return path.
  const dpHider progress(deviceText("Чтение данных из устройства \"%s\"", name == nullptr ? "" : name).c_str());
  TVyXDevStorageInterface* device = VyX_CreateDevice(name);
  if (device == nullptr) return vyrc::kUnsupportedDevice;
  const unsigned rc = readImageFrom(*device, pin);
  VyX_DestroyDevice(device);
  return rc;
}

unsigned TCBaseUserKeysContext::readImageFrom(TVyXDevStorageInterface& device, const char* pin) {
  // Checked before the device is opened, so a PIN that does not fit is refused without an attempt
  // on the device.
  if (!VyX_PinFitsDevice(pin)) return vyrc::kWrongPin;
  TVyXPinBuffer buffer(pin);
  unsigned short size = 0;
  unsigned rc = device.open(buffer.text);
  if (rc == 0) rc = device.getObjectSize(size);
  TCMemoryIOStream stream;
  if (rc == 0) {
    stream.setSize(size);
    rc = device.readObject(stream.data(), size);
  }
  // A device image is guarded by the device's PIN, not by a password.
  if (rc == 0) rc = loadFromStream(stream, "");
  // Must follow loadFromStream, which has just set the password to an empty text.
  cpy_dp(pin);
  setModified(false);
  return rc;
}

unsigned TCBaseUserKeysContext::devSave(const char* name, const char* pin) {
  const dpHider progress(deviceText("Запись данных в устройство \"%s\"", name == nullptr ? "" : name).c_str());
  TVyXDevStorageInterface* device = VyX_CreateDevice(name);
  if (device == nullptr) return vyrc::kUnsupportedDevice;
  const unsigned rc = writeImageTo(*device, pin);
  VyX_DestroyDevice(device);
  // Repeats what save() does, for callers that reach devSave directly or through update().
  if (rc == 0) setFileName(name);
  return rc;
}

unsigned TCBaseUserKeysContext::writeImageTo(TVyXDevStorageInterface& device, const char* pin) {
  // The steps run in order and stop at the first failure: encode, check the size, open, write. An
  // image that is too large is refused before the device is opened. Without the size check, the
  // 16-bit cast would turn 70000 bytes into 4464.
  if (!VyX_PinFitsDevice(pin)) return vyrc::kWrongPin;
  TCMemoryIOStream stream;
  unsigned rc = saveToStream(stream, "");
  // Object sizes cross the device interface as 16-bit values.
  if (rc == 0 && stream.size() > kDevMaxObjectSize) rc = vyrc::kImageTooLarge;
  TVyXPinBuffer buffer(pin);
  if (rc == 0) rc = device.open(buffer.text);
  // The new image replaces the old one in a single write, so that a failed
  // write never leaves the device without a container.
  if (rc == 0) rc = device.writeObject(stream.data(), static_cast<unsigned short>(stream.size()));
  // The context takes the PIN once the device has accepted the image, so a failed write leaves the
  // password and the modified mark unchanged.
  if (rc == 0) {
    cpy_dp(pin);
    setModified(false);
  }
  return rc;
}

unsigned TCBaseUserKeysContext::devChangePin(const char* oldPin, const char* newPin, const char* name,
                                             bool onlyIfDefault) {
  // The context already uses this PIN, so the device is not contacted.
  if (newPin != nullptr && dp_.equals(newPin)) return 0;
  if (!VyX_PinFitsDevice(oldPin) || !VyX_PinFitsDevice(newPin)) return vyrc::kWrongPin;
  const dpHider progress(deviceText("Смена пароля доступа к устройству \"%s\"", name_.c_str()).c_str());
  TVyXDevStorageInterface* device = VyX_CreateDevice(name != nullptr ? name : name_.c_str());
  if (device == nullptr) return vyrc::kUnsupportedDevice;
  unsigned rc = 0;
  // With onlyIfDefault, a device that does not report the old PIN as its default is left
  // unchanged, and the context just takes the new PIN for later use.
  if (onlyIfDefault && !device->isDefPass(oldPin)) {
    cpy_dp(newPin);
  } else {
    TVyXPinBuffer buffer(oldPin);
    rc = device->open(buffer.text);
    if (rc == 0) rc = device->changePin(newPin);
    // Stored after the device has accepted the change, so that a refusal leaves the old PIN in the
    // context.
    if (rc == 0) cpy_dp(newPin);
  }
  VyX_DestroyDevice(device);
  return rc;
}

// --- copies and instances

TCBaseUserKeysContext* TCBaseUserKeysContext::newInstance() { return new TCBaseUserKeysContext(true); }

unsigned TCBaseUserKeysContext::duplicate(TCBaseUserKeysContext& target) {
  TCMemoryIOStream stream;
  // The copy goes through an image in memory without a password, so the private keys lie in the
  // stream in the clear while this runs.
  const unsigned rc = saveToStream(stream, "");
  if (rc != 0) return rc;
  stream.rewind();
  // On success the target's password is empty, since finishImageLoad stores the one given here.
  // The target keeps its own file name.
  return target.loadFromStream(stream, "");
}
