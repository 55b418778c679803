/*
 * Builds signed envelopes that carry a type header in their tag, and recovers the header from
 * envelopes loaded later. setData creates the envelope first and then writes header_ into its tag;
 * set and read go the other way, loading the envelope and then copying the tag into header_.
 * empty() relies on header_, so the two must be kept in step.
 */
#include "core/messages/typed_message.h"

#include <cstring>

#include "core/objects/class_table.h"

namespace {

const TVyXMakerRegistration<TVyX509Message> g_typedMessageMaker(kVyXClassTypedMessage);

}  // namespace

void TVyX509MessageHeader::setType(unsigned short t) {
  std::memcpy(magic, kMagic, sizeof magic);
  type = t;
}

bool TVyX509MessageHeader::hasMagic() const { return std::memcmp(magic, kMagic, sizeof magic) == 0; }

TVyX509Message::TVyX509Message() { init(kVyXClassTypedMessage); }

TVyX509Message::TVyX509Message(const TVyXNPkcs7& other) {
  init(kVyXClassTypedMessage);
  TVyX509Message::set(other.get(false));
}

TVyX509Message::TVyX509Message(const NSKZ_PKCS7* p7) {
  init(kVyXClassTypedMessage);
  TVyX509Message::set(p7);
}

TVyX509Message::TVyX509Message(const TCString& fileName) {
  init(kVyXClassTypedMessage);
  TVyX509Message::read(fileName.c_str());
}

bool TVyX509Message::setData(const void* data, unsigned length, unsigned short type) {
  free();
  p7_ = createNSKZMessage(data, static_cast<int>(length));
  // This changes header_ only; the envelope gets it from setTagData below, so setMessageType
  // called alone leaves the tag as it was.
  setMessageType(type);
  return setTagData(&header_, sizeof header_);
}

// A tag of at most 8 bytes overwrites that many leading bytes of the header.
bool TVyX509Message::loadHeader() {
  int length = sizeof header_;
  return getTagData(&header_, &length) && header_.hasMagic();
}

void TVyX509Message::set(const NSKZ_PKCS7* p7) {
  TVyXNPkcs7::set(p7);
  loadHeader();
}

bool TVyX509Message::read(const char* fileName) { return TVyXNPkcs7::read(fileName) && loadHeader(); }

// An envelope that holds data but whose header lacks the magic also counts as empty.
bool TVyX509Message::empty() const { return TVyXNPkcs7::empty() || !header_.hasMagic(); }

void TVyX509Message::clean() {
  TVyXNPkcs7::clean();
  header_.clear();
}

TVyX509Base* TVyX509Message::duplicate() const {
  auto* copy = new TVyX509Message();
  copy->set(p7_);
  return copy;
}
