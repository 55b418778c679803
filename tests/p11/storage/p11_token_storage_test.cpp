// The passive token storage against SoftHSM2: a key container saved through
// a "#:" device name is one private data object that pkcs11-tool reads back
// byte for byte; one that pkcs11-tool wrote is read here; writes replace the
// value in place, so a failed write leaves the old container readable.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/container/keys_context.h"
#include "core/csp_contract/dev_storage.h"
#include "p11/storage/p11_token_storage.h"
#include "rtl/streams.h"
#include "tests/p11/support/token_fixture.h"
#include "tests/support/file_contents.h"

namespace {

using Inject = void (*)(const char*, CK_RV, int);
using Clear = void (*)();

// Byte i is seed + 7 * i modulo 256, so seed 1 gives 1, 8, 15 and, at i = 37, 260 cut to 4.
// Different seeds give different bytes at each index, which lets a test tell a stale image from
// its replacement.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
  return bytes;
}

// The stream is a temporary destroyed at the end of the statement, which flushes and closes the
// file, so pkcs11-tool sees all the bytes once this returns.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// Checks run along two paths: the storage under test, and pkcs11-tool started by the fixture, so a
// mistake shared by the storage's own read and write would still show.
class TokenStorage : public vytest::SoftHsmToken {
 protected:
  // The device name of this token under a kind's token prefix.
  std::string DeviceName(const char* prefix) {
    std::string serial = serial_;
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    for (char& c : serial) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return std::string(prefix) + "_" + serial;
  }

  // open takes a writable buffer, so the constant PIN is copied into a zeroed local one; the PIN
  // and its terminator must fit kDevPinBufferSize. A failed open is only an EXPECT, so the caller
  // still gets the storage object and the test goes on.
  std::unique_ptr<TCP11TokenStorage> Opened(const std::string& name) {
    auto storage = std::make_unique<TCP11TokenStorage>(name.c_str(), 0);
    char pin[kDevPinBufferSize] = {};
    strcpy(pin, vytest::kUserPin);
    EXPECT_EQ(storage->open(pin), 0u) << name;
    return storage;
  }

  std::vector<uint8_t> ToolReadContainer() {
    const std::string path = vytest::ProcessTempDir() + label_ + ".ctx";
    // The path is the same for each call in a test, so the old output is removed first; otherwise
    // a failed read would return the bytes of the previous one.
    remove(path.c_str());
    Tool("--read-object --type data --label key_container --application-label vqx509 -o " + path);
    return vytest::FileBytes(path);
  }

  // Counts data objects under any label, so a leftover copy from a replacement is counted too.
  int DataObjects() {
    int n = 0;
    for (const auto& o : ToolObjects()) n += o.kind == "Data" ? 1 : 0;
    return n;
  }
};

TEST_F(TokenStorage, WrittenContainerIsOnePrivateObjectThatPkcs11ToolReads) {
  auto storage = Opened("#:" + DeviceName("SHM"));
  EXPECT_EQ(std::string(storage->name()), DeviceName("SHM"));  // kind prefix and colon dropped
  EXPECT_EQ(storage->mediaType(), vytest::kSoftHsmKind);
  EXPECT_FALSE(storage->existsObject());
  EXPECT_EQ(storage->deleteObject(), 1u);  // nothing to delete counts as done
  unsigned short size = 0;
  // Asking for the size of an absent object is an error, unlike deleting it.
  EXPECT_EQ(storage->getObjectSize(size), 0xC0C00303u);

  // 65535 is the largest length an unsigned short can carry. Writing it after the 3000 bytes also
  // makes the second round replace a shorter value with a longer one, and the object count must
  // still be 1.
  const std::vector<uint8_t> first = Pattern(3000, 1), second = Pattern(65535, 9);
  for (const auto& image : {first, second}) {
    ASSERT_EQ(storage->writeObject(image.data(), static_cast<unsigned short>(image.size())), 0u);
    const auto objects = ToolObjects();
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].kind, "Data");
    EXPECT_EQ(objects[0].label, "'key_container'");
    EXPECT_EQ(objects[0].application, "'vqx509'");
    EXPECT_TRUE(objects[0].privateFlag);
    EXPECT_EQ(ToolReadContainer(), image);
    ASSERT_EQ(storage->getObjectSize(size), 0u);
    EXPECT_EQ(size, image.size());
  }
  // One byte short copies nothing.
  std::vector<uint8_t> buffer(second.size(), 0xEE);
  // The 0xEE fill shows that a refused read leaves the buffer untouched, rather than filling the
  // first 65534 bytes.
  EXPECT_EQ(storage->readObject(buffer.data(), static_cast<unsigned short>(second.size() - 1)), 0xC0C00304u);
  EXPECT_EQ(buffer, std::vector<uint8_t>(second.size(), 0xEE));
  ASSERT_EQ(storage->readObject(buffer.data(), static_cast<unsigned short>(buffer.size())), 0u);
  EXPECT_EQ(buffer, second);
  EXPECT_EQ(storage->deleteObject(), 0u);
  EXPECT_EQ(DataObjects(), 0);
}

TEST_F(TokenStorage, ObjectWrittenByPkcs11ToolIsRead) {
  const std::string path = vytest::ProcessTempDir() + label_ + ".in";
  const std::vector<uint8_t> image = Pattern(1200, 3);
  WriteFile(path, image);
  int status = -1;
  // The --private flag matters: without it the object would be ignored, as the public object test
  // below shows.
  Tool("--write-object " + path + " --type data --label key_container --application-label vqx509 --private",
       &status);
  ASSERT_EQ(status, 0);
  // The name is given without the "#:" prefix here; both forms reach the same container.
  auto storage = Opened(DeviceName("SHM"));
  unsigned short size = 0;
  ASSERT_EQ(storage->getObjectSize(size), 0u);
  std::vector<uint8_t> buffer(size);
  ASSERT_EQ(storage->readObject(buffer.data(), size), 0u);
  EXPECT_EQ(buffer, image);
}

// Sizes cross the device interface in 16 bits: a larger object is refused, never cut.
TEST_F(TokenStorage, ObjectsOverSixteenBitsAreRefused) {
  // Cut to 16 bits, 65536 would read as 0 and 70000 as 4464, so a wrong size could pass for a
  // valid one. 65535 is the last size accepted.
  const struct {
    size_t size;
    uint32_t sizeResult;
  } cases[] = {{65535, 0}, {65536, 0xC0800043u}, {70000, 0xC0800043u}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const std::vector<uint8_t> image = Pattern(c.size, 3);
    // The object is built directly on the token because writeObject takes its length as an
    // unsigned short and could not be given the larger sizes.
    TCP11Tempalte object(CKO_DATA);
    object.addStrAttribute(CKA_LABEL, "key_container");
    object.addStrAttribute(CKA_APPLICATION, "vqx509");
    object.addBoolAttribute(CKA_TOKEN, CK_TRUE);
    object.addBoolAttribute(CKA_PRIVATE, CK_TRUE);
    object.addBinAttribute(CKA_VALUE, image.data(), image.size());
    auto storage = Opened(DeviceName("SHM"));
    ASSERT_NE(storage->token()->createObject(object), 0u);
    // Starting from 1, a value no case has as its size, shows that a refusal leaves the output
    // argument alone.
    unsigned short size = 1;
    EXPECT_EQ(storage->getObjectSize(size), c.sizeResult);
    EXPECT_EQ(size, c.sizeResult == 0 ? c.size : 1u);
    // An object too large to read can still be deleted, which also empties the token for the next
    // case.
    EXPECT_EQ(storage->deleteObject(), 0u);
  }
}

// An object anybody could write without the PIN is no container.
TEST_F(TokenStorage, PublicObjectUnderTheContainerLabelIsIgnored) {
  const std::string path = vytest::ProcessTempDir() + label_ + ".pub";
  WriteFile(path, Pattern(100, 5));
  int status = -1;
  Tool("--write-object " + path + " --type data --label key_container --application-label vqx509", &status);
  ASSERT_EQ(status, 0);
  auto storage = Opened(DeviceName("SHM"));
  EXPECT_FALSE(storage->existsObject());
  const std::vector<uint8_t> image = Pattern(200, 6);
  ASSERT_EQ(storage->writeObject(image.data(), static_cast<unsigned short>(image.size())), 0u);
  std::vector<uint8_t> buffer(image.size());
  // The read has to return the 200 bytes just written, not the 100 of the public object with the
  // same label.
  ASSERT_EQ(storage->readObject(buffer.data(), static_cast<unsigned short>(buffer.size())), 0u);
  EXPECT_EQ(buffer, image);
}

// In place (a module that takes new values) or new-before-old (SoftHSM2 keeps data values read-only).
TEST_F(TokenStorage, FailedWriteLeavesTheOldContainer) {
  // RTLD_NOLOAD gives a handle only if the module is already in the process, so failures are
  // injected into the loaded instance and not a fresh one.
  void* forward = dlopen(VY_P11_FORWARD, RTLD_NOW | RTLD_NOLOAD);
  const auto inject = reinterpret_cast<Inject>(dlsym(forward, "fwd_inject"));
  const auto clear = reinterpret_cast<Clear>(dlsym(forward, "fwd_clear"));
  ASSERT_TRUE(inject && clear);
  auto storage = Opened(DeviceName("FWD"));
  EXPECT_EQ(storage->mediaType(), vytest::kForwardKind);
  const std::vector<uint8_t> old = Pattern(500, 2), replacement = Pattern(900, 4);
  ASSERT_EQ(storage->writeObject(old.data(), static_cast<unsigned short>(old.size())), 0u);
  // The first round fails the in-place change, the second the creation of a new object, which is
  // reached because SoftHSM2 refuses the in-place change. In both the caller gets 0xC0C00000 plus
  // the PKCS#11 code, here 0xC0C00030.
  for (const char* function : {"C_SetAttributeValue", "C_CreateObject"}) {
    SCOPED_TRACE(function);
    inject(function, CKR_DEVICE_ERROR, 1);
    EXPECT_EQ(storage->writeObject(replacement.data(), static_cast<unsigned short>(replacement.size())),
              0xC0C00000u + CKR_DEVICE_ERROR);
    clear();
    EXPECT_EQ(ToolReadContainer(), old);
    EXPECT_EQ(DataObjects(), 1);
  }
  // The same storage object, still open after both failures, must be able to write.
  ASSERT_EQ(storage->writeObject(replacement.data(), static_cast<unsigned short>(replacement.size())), 0u);
  EXPECT_EQ(ToolReadContainer(), replacement);
  EXPECT_EQ(DataObjects(), 1);
  // Gives back the reference that dlopen took.
  dlclose(forward);
}

TEST_F(TokenStorage, UnknownMediumAndNameForms) {
  const struct {
    const char* name;
    const char* stored;
    uint32_t openResult;
  } cases[] = {{"#:SHM_NOSUCHSERIAL", "SHM_NOSUCHSERIAL", 0xC0C00302u},
               {"SHM_NOSUCHSERIAL", "SHM_NOSUCHSERIAL", 0xC0C00302u},
               {"#:", "#:", 0u}};  // empty device name: the first medium of the kind
  for (const auto& c : cases) {
    TCP11TokenStorage storage(c.name, 0);
    // The name is checked before open, so it is settled by the constructor alone. The prefix is
    // dropped only when something follows it: a bare "#:" stays whole.
    EXPECT_STREQ(storage.name(), c.stored);
    char pin[kDevPinBufferSize] = {};
    strcpy(pin, vytest::kUserPin);
    EXPECT_EQ(storage.open(pin), c.openResult) << c.name;
  }
}

// The core saves and loads a key container through the device name; a second save keeps one object.
TEST_F(TokenStorage, KeyContainerSavedAndLoadedThroughTheCore) {
  const std::string name = "#:" + DeviceName("SHM");
  const vytest::X509Ptr cert = vytest::MakeCertificate("Container owner", true);
  unsigned char* der = nullptr;
  // With a null pointer passed in, i2d_X509 allocates the buffer itself, hence the OPENSSL_free
  // below.
  const int derLength = i2d_X509(cert.get(), &der);
  TCBaseUserKeysContext context;
  context.addCertificate(der, static_cast<unsigned>(derLength));
  OPENSSL_free(der);
  ASSERT_EQ(context.save(name.c_str(), vytest::kUserPin), 0u);
  ASSERT_EQ(context.save(name.c_str(), vytest::kUserPin), 0u);
  EXPECT_EQ(DataObjects(), 1);
  const std::vector<uint8_t> image = ToolReadContainer();
  ASSERT_FALSE(image.empty());

  TCBaseUserKeysContext loaded;
  ASSERT_EQ(loaded.load(name.c_str(), vytest::kUserPin), 0u);
  EXPECT_EQ(loaded.certificates().getCount(), 1);
  TCMemoryIOStream stream;
  ASSERT_EQ(loaded.saveToStream(stream, ""), 0u);
  // Only the lengths are compared: the reloaded container, serialised again, must be as long as
  // the image pkcs11-tool read.
  EXPECT_EQ(stream.size(), image.size());
}

}  // namespace
