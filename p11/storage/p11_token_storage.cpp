/*
 * Keeps a whole key container as one private data object on a PKCS#11 token. The device name sets
 * the media type and picks the slot; open() finds that slot, starts a session and logs in through
 * token_, then copies the token's identity into descriptor_. Reading, writing and deleting look
 * the object up again by label on each call instead of keeping a handle, so they need the session
 * open() made. Opening and listing share directory_, which loadDirectory empties and refills, so
 * slot pointers taken from it earlier must not be used after a reload.
 */
#include "p11/storage/p11_token_storage.h"

#include <cstring>

#include "p11/cryptoki/p11_lib.h"
#include "p11/cryptoki/p11_result_texts.h"
#include "rtl/TCStringList.h"
#include "rtl/log.h"
#include "rtl/translate.h"

namespace {

// deleteObject() returns this when there is no container: it is not 0, so a caller can tell it
// from a deletion, and clean() passes it on.
constexpr uint32_t kObjectMissingIsFine = 1;
// Label and application of the container object in the IIT storage mode.
constexpr const char* kIITContainerLabel = "KM AFC6";

}  // namespace

TCP11TokenStorage::TCP11TokenStorage(tagTVyXCFSMediatype type)
    : TVyXBaseDevStorage(type), label_(defaultLabel()), application_(defaultApplication()) {
  devChar_ = '#';
}

TCP11TokenStorage::TCP11TokenStorage(const char* name, tagTVyXCFSMediatype type) : TCP11TokenStorage(type) {
  // Replaces the type given above with that of the module the name selects, or 0 when none
  // matches.
  setName(name);
}

TCP11TokenStorage::~TCP11TokenStorage() { TCP11TokenStorage::destroyStorage(); }

void TCP11TokenStorage::setName(const char* name) {
  const char* bare = name != nullptr ? name : "";
  // Strips a kind prefix: "#:ABC" becomes "ABC". The length must exceed 2, so a bare "#:" stays as
  // it is; open() takes the first medium for a name that short.
  if (strlen(bare) > 2 && bare[1] == ':') bare += 2;
  setMediaType(getDeviceType(bare));
  TVyXBaseDevStorage::setName(bare);
}

tagTVyXCFSMediatype TCP11TokenStorage::getDeviceType(const char* name) { return mediaTypeOfName(name); }

tagTVyXCFSMediatype TCP11TokenStorage::mediaTypeOfName(const char* name) {
  const TCP11Lib* lib = name != nullptr ? P11GetLibs().byDeviceName(name) : nullptr;
  return lib != nullptr && lib->getDescriptor() != nullptr ? lib->mediaType() : 0;
}

unsigned TCP11TokenStorage::setMediaType(tagTVyXCFSMediatype type) {
  descriptor_.mediaType = type;
  return 0;
}

unsigned TCP11TokenStorage::open(char* pin) {
  if (strstr(name(), "_SL") != nullptr) {
    TCP11Slot slot;
    // The local slot may go out of scope afterwards, since startSession copies it into token_.
    if (slot.fromTokenName(name())) return openSlot(pin, &slot);
  }
  // A directory filled earlier is reused, so a medium connected since then is seen only after a
  // reload; close() does not empty the directory.
  if (directory_.getCount() == 0) {
    const unsigned rc = loadDirectory(mediaType(), kReadTokens);
    if (vyIsError(rc)) return rc;
  }
  // loadDirectory can return 0 with nothing left, for example when every slot was dropped as
  // unreadable, so the count is checked again.
  if (directory_.getCount() == 0) return p11rc::kMediaNotConnected;
  TCP11Slot* slot = strlen(name()) > 2 ? directory_.byFileName(name()) : directory_.at(0);
  if (slot == nullptr) return p11rc::kMediaNotConnected;
  return openSlot(pin, slot);
}

unsigned TCP11TokenStorage::openSlot(char* pin, TCP11Slot* slot) {
  const unsigned rc = token_.open(pin, slot);
  if (rc != 0) return rc;
  // login() refreshed this info after C_Login, so the flags copied below are those of this login,
  // read before any PIN change it asked for.
  TCP11TokenInfo& info = token_.tokenInfo();
  TCString serial = info.serial();
  serial.trim();
  TCString manufacturer = info.manufacturerID();
  manufacturer.trim();
  p11CopyField(descriptor_.serial, sizeof descriptor_.serial, serial.c_str());
  p11CopyField(descriptor_.manufacturer, sizeof descriptor_.manufacturer, manufacturer.c_str());
  descriptor_.mediaType = slot->mediaType();
  descriptor_.tokenFlags = static_cast<uint32_t>(info.tokenInfo()->flags);
  return rc;
}

void TCP11TokenStorage::close() { token_.close(); }

// This is a real login on the open session: it may prompt again and write the new entry into pin,
// which therefore needs the room login() requires.
unsigned TCP11TokenStorage::checkPin(char* pin) { return token_.login(pin, false); }

unsigned TCP11TokenStorage::checkPinInt(const char* pin) {
  return pin != nullptr && strcmp(pin, descriptor_.pinBuff) == 0 ? 0 : vyrc::kWrongPin;
}

unsigned TCP11TokenStorage::changePin(const char* newPin) {
  const unsigned rc = token_.changePin(descriptor_.pinBuff, newPin);
  // Updated only on success: after a refused change the buffer still holds the PIN that the next
  // change must present as the old one.
  if (rc == 0) p11CopyField(descriptor_.pinBuff, sizeof descriptor_.pinBuff, newPin != nullptr ? newPin : "");
  return rc;
}

void TCP11TokenStorage::listContainers(TP11Handles& objects) {
  // Only a private object counts: one anybody could write without the PIN is no container of ours.
  TCP11Tempalte search(CKO_DATA);
  search.addStrAttribute(CKA_LABEL, label_.c_str());
  if (hasApplication_) search.addStrAttribute(CKA_APPLICATION, application_.c_str());
  search.addBoolAttribute(CKA_PRIVATE, CK_TRUE);
  token_.listObjects(search, objects);
}

CK_OBJECT_HANDLE TCP11TokenStorage::findContainer() {
  TP11Handles objects;
  listContainers(objects);
  // If several objects match, reading, writing and deleting all take the first one listed. 0 can
  // mean "none" because PKCS#11 reserves it as the invalid handle.
  return objects.empty() ? 0 : objects.front();
}

unsigned TCP11TokenStorage::getObjectSize(unsigned short& size) {
  const CK_OBJECT_HANDLE object = findContainer();
  if (object == 0) return p11rc::kNoDataContainer;
  TCP11BinAttr value(CKA_VALUE);
  CK_ULONG length = 0;
  const unsigned rc = value.getSize(token_.getSlot(), token_.getSession(), object, length);
  if (rc != 0) return rc;
  // Sizes cross the device interface in 16 bits: a larger object is refused, never cut.
  if (length > kDevMaxObjectSize) return vyrc::kImageTooLarge;
  size = static_cast<unsigned short>(length);
  return 0;
}

unsigned TCP11TokenStorage::readObject(void* buffer, unsigned short size) {
  const CK_OBJECT_HANDLE object = findContainer();
  if (object == 0) return p11rc::kNoDataContainer;
  TCP11BinAttr value(CKA_VALUE);
  CK_ULONG length = 0;
  unsigned rc = value.getSize(token_.getSlot(), token_.getSession(), object, length);
  if (rc != 0) return rc;
  if (size < length) return p11rc::kBadBufferSize;
  rc = value.readValue(token_.getSlot(), token_.getSession(), object);
  if (rc != 0) return rc;
  const uint8_t* bytes = nullptr;
  const CK_ULONG read = value.getValue(bytes);
  // The value came from a second call and the copy uses that call's length, so the bound is
  // checked again.
  if (read > size) return p11rc::kBadBufferSize;
  if (read != 0) memcpy(buffer, bytes, read);
  return 0;
}

unsigned TCP11TokenStorage::writeObject(const void* data, unsigned short size) {
  const CK_OBJECT_HANDLE object = findContainer();
  unsigned rc = 0;
  if (object != 0) {
    // The value is replaced in place: the old one stays until the module takes the new one.
    TCP11BinAttr value(CKA_VALUE, data, size);
    rc = token_.storeAttribute(value, object);
  }
  // A module that keeps data values read-only gets a new object first; the
  // old one goes only once the new one exists.
  if (object == 0 || rc == pkcs11MapError(CKR_ATTRIBUTE_READ_ONLY)) {
    rc = createContainer(data, size);
    if (rc == 0 && object != 0) {
      rc = token_.deleteObject(object);
      if (rc != 0) {
        // The new copy is removed again, since with two matches findContainer would take whichever
        // the module lists first. rc still holds the reason the old object could not be deleted.
        token_.deleteObject(findContainerAfter(object));
        VY_HLogFmtText(rc, "Удаление контейнера личных ключей с носителя '%s'. %s!", name(), getP11ErrorText(rc));
      }
    }
  }
  if (rc == 0) VY_HLogFmtText(0, "Контейнер личных ключей успешно сохранен на носитель '%s'", name());
  return rc;
}

unsigned TCP11TokenStorage::createContainer(const void* data, unsigned short size) {
  // The object gets its value at creation: a failure leaves no empty container behind.
  TCP11Tempalte create(CKO_DATA);
  create.addStrAttribute(CKA_LABEL, label_.c_str());
  if (hasApplication_) create.addStrAttribute(CKA_APPLICATION, application_.c_str());
  create.addBoolAttribute(CKA_TOKEN, CK_TRUE);
  create.addBoolAttribute(CKA_MODIFIABLE, CK_TRUE);
  // Must agree with the search in listContainers, or the object would not be found again.
  create.addBoolAttribute(CKA_PRIVATE, CK_TRUE);
  create.addBinAttribute(CKA_VALUE, data, size);
  return token_.createObject(create) != 0 ? 0 : pkcs11MapError(token_.lastResult());
}

CK_OBJECT_HANDLE TCP11TokenStorage::findContainerAfter(CK_OBJECT_HANDLE old) {
  TP11Handles objects;
  listContainers(objects);
  for (CK_OBJECT_HANDLE object : objects)
    if (object != old) return object;
  return 0;
}

bool TCP11TokenStorage::existsObject() { return findContainer() != 0; }

unsigned TCP11TokenStorage::deleteObject() {
  const CK_OBJECT_HANDLE object = findContainer();
  if (object == 0) return kObjectMissingIsFine;
  const unsigned rc = token_.deleteObject(object);
  if (rc != 0)
    VY_HLogFmtText(rc, "Удаление контейнера личных ключей с носителя '%s'. %s!", name(), getP11ErrorText(rc));
  else
    VY_HLogFmtText(0, "Контейнер личных ключей успешно удален с носителя '%s'", name());
  return rc;
}

unsigned TCP11TokenStorage::cleanStorage() { return deleteObject(); }

// Removes certificates, then keys, then the container, and stops at the first error, so a failure
// on the keys leaves the container in place. Flags 5 (1 + 4) delete signature keys of type
// CKK_UA_DSTU4145 and this storage's own container; 0x15 drops the key type limit and takes data
// objects of every label. 0x10 alone deletes nothing and returns 0.
unsigned TCP11TokenStorage::clean(unsigned flags) {
  const bool everyKind = (flags & kP11CleanEveryKind) != 0;
  unsigned rc = 0;
  if ((flags & kP11CleanCertificates) != 0) {
    TCP11Tempalte certificates(CKO_CERTIFICATE);
    certificates.addIntAttribute(CKA_CERTIFICATE_TYPE, CKC_X_509);
    rc = token_.deleteObjectsLog(certificates, vlmTranslateString("сертификатов"));
    if (rc != 0) return rc;
  }
  if ((flags & kP11CleanKeys) != 0) {
    TCP11Tempalte privateKeys(CKO_PRIVATE_KEY);
    privateKeys.addBoolAttribute(CKA_PRIVATE, CK_TRUE);
    // Private keys without CKA_SIGN, such as decryption-only ones, do not match and stay, even
    // with kP11CleanEveryKind.
    privateKeys.addBoolAttribute(CKA_SIGN, CK_TRUE);
    if (!everyKind) privateKeys.addIntAttribute(CKA_KEY_TYPE, CKK_UA_DSTU4145);
    rc = token_.deleteObjectsLog(privateKeys, vlmTranslateString("личных ключей"));
    if (rc != 0) return rc;
    TCP11Tempalte publicKeys(CKO_PUBLIC_KEY);
    publicKeys.addBoolAttribute(CKA_VERIFY, CK_TRUE);
    if (!everyKind) publicKeys.addIntAttribute(CKA_KEY_TYPE, CKK_UA_DSTU4145);
    rc = token_.deleteObjectsLog(publicKeys, vlmTranslateString("открытых ключей"));
    if (rc != 0) return rc;
  }
  if ((flags & kP11CleanContainer) != 0) {
    if (everyKind) {
      TCP11Tempalte data(CKO_DATA);
      rc = token_.deleteObjectsLog(data, vlmTranslateString("контейнеров данных"));
    } else {
      rc = deleteObject();
    }
  }
  return rc;
}

unsigned TCP11TokenStorage::loadDirectory(tagTVyXCFSMediatype type, unsigned flags) {
  directory_.freeAll();
  const unsigned rc = P11GetLibs().getSlotList(directory_, type, mechanisms_, devChar_);
  if (vyIsError(rc)) return rc;
  if ((flags & kReadTokens) != 0) {
    // Runs backwards so that removing an entry does not shift those still to be visited.
    for (int i = directory_.getCount() - 1; i >= 0; --i) {
      TCP11Slot* slot = directory_.at(i);
      if (slot->getTokenInfo() == nullptr)
        directory_.atFree(i);
      else
        slot->mkTokenName();
    }
  }
  return directory_.getCount() != 0 ? 0 : rc;
}

unsigned TCP11TokenStorage::enumDevices(EnumCallback callback, void* user, unsigned flags) {
  const unsigned rc = loadDirectory(0, flags | kReadTokens);
  if (vyIsError(rc)) return rc;
  // A negative answer from the callback ends the walk without changing the result. The callback
  // must not reload or free directory_, which the loop is still using.
  for (TCP11Slot* slot : directory_)
    if (callback != nullptr && callback(this, slot->getTokenName(), user) < 0) break;
  return rc;
}

int TCP11TokenStorage::getDevicesList(TCStringList& list, unsigned flags) {
  if (vyIsError(loadDirectory(mediaType(), flags | kReadTokens))) return 0;
  list.clear();
  for (TCP11Slot* slot : directory_) {
    TCString serial(slot->getSerial());
    if (serial.trim().isEmpty()) continue;
    // The entry carries the slot pointer itself, so it is usable only until directory_ is next
    // loaded or freed.
    list.add(slot->getTokenName(), 0, slot);
  }
  return list.getCount();
}

const char* TCP11TokenStorage::getDefPassw(const char* deviceName) {
  const TCP11Lib* lib = P11GetLibs().byDeviceName(deviceName != nullptr ? deviceName : name());
  return lib != nullptr && lib->getDescriptor() != nullptr ? lib->defPassw() : "";
}

// Equal to the kind's default PIN.
bool TCP11TokenStorage::isDefPass(const char* pin) {
  return pin != nullptr && strcmp(pin, getDefPassw(nullptr)) == 0;
}

unsigned TCP11TokenStorage::destroyStorage() {
  close();
  directory_.freeAll();
  return 0;
}

// Changes only what later calls search for and create: a container stored as "key_container" stays
// on the token but is not found while label_ is "KM AFC6".
void TCP11TokenStorage::setIITStorageMode(bool on) {
  label_ = on ? kIITContainerLabel : defaultLabel();
  application_ = on ? "" : defaultApplication();
}
