/*
 * Computes, stores and checks a keyed code over an XML node tree. Each calculation fetches the
 * key, feeds the node's bytes to a MAC maker and turns the 8-byte result into hexadecimal text.
 * Adding and verifying share calcXMLNodeHeshStr, so both sides build the text alike. The parser
 * methods at the end apply the same functions to the parser's root. The key override is shared by
 * the whole process and guarded by a mutex.
 */
#include "core/cfg/xcfg_integrity.h"

#include <openssl/crypto.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "core/cfg/xml_node_parser.h"
#include "core/velmar_engine/gost_mac.h"
#include "core/xml/doc_log.h"
#include "core/xml/doc_text.h"
#include "core/xml/xml_node.h"
#include "rtl/settings.h"

const unsigned char kDefaultXCFGIntegrityKey[32] = {'V', 'y', 'X', '5', '0', '9', ' ', 'X', 'C', 'F', 'G',
                                                    ' ', 'i', 'n', 't', 'e', 'g', 'r', 'i', 't', 'y', ' ',
                                                    'c', 'o', 'd', 'e', ' ', 'k', 'e', 'y', '!', '!'};

namespace {

struct KeyState {
  std::mutex lock;
  bool overridden = false;
  unsigned char key[32];
};

KeyState& keyState() {
  static KeyState s;
  return s;
}

void keyFromSettings(unsigned char out[32]) {
  // The default goes in first, so a setting that is missing or not exactly 32 bytes long leaves it
  // in force.
  memcpy(out, kDefaultXCFGIntegrityKey, 32);
  TCSettings settings("VyX509Core", false);
  std::vector<uint8_t> v = settings.readBinary("XCFG", "IntegrityKey");
  if (v.size() == 32) memcpy(out, v.data(), 32);
  if (!v.empty()) OPENSSL_cleanse(v.data(), v.size());
}

bool feedMac(void* ctx, const void* data, int len) {
  if (len <= 0) return true;
  return static_cast<TVyXImitMaker*>(ctx)->update(data, static_cast<unsigned>(len)) == 0;
}

TCXMLNode* targetOf(TCXMLNode* node, const char* path) {
  if (!node) return nullptr;
  return path ? node->findNode(path) : node;
}

}  // namespace

void setXCFGIntegrityKey(const void* key32) {
  auto& s = keyState();
  std::lock_guard<std::mutex> g(s.lock);
  s.overridden = key32 != nullptr;
  if (key32) memcpy(s.key, key32, 32);
}

void getXCFGIntegrityKey(unsigned char key32[32]) {
  auto& s = keyState();
  {
    // The lock covers just the override; the settings are read after it is released.
    std::lock_guard<std::mutex> g(s.lock);
    if (s.overridden) {
      memcpy(key32, s.key, 32);
      return;
    }
  }
  keyFromSettings(key32);
}

uint64_t calcXMLNodeHesh(TCXMLNode* node, const char* attr) {
  if (!node) return 0;
  unsigned char key[32];
  getXCFGIntegrityKey(key);
  TVyXImitMaker maker(key, nullptr);
  OPENSSL_cleanse(key, sizeof key);
  maker.begin(nullptr);
  if (!node->calcHesh(feedMac, &maker, attr ? attr : "hash")) return 0;
  unsigned char mac[8];
  maker.get(mac);
  uint64_t v = 0;
  // The first MAC byte is the lowest: 01 02 followed by six zeros gives 0x201, stored as "201"
  // without leading zeros.
  for (int i = 7; i >= 0; --i) v = (v << 8) | mac[i];
  return v;
}

std::string calcXMLNodeHeshStr(TCXMLNode* node, const char* attr) {
  uint64_t v = calcXMLNodeHesh(node, attr);
  return v ? vydoc::format("%llX", static_cast<unsigned long long>(v)) : std::string();
}

bool addXMLNodeHesh(TCXMLNode* node, const char* path, const char* attr) {
  TCXMLNode* target = targetOf(node, path);
  if (!target) return false;
  std::string text = calcXMLNodeHeshStr(target, attr);
  if (text.empty()) return false;
  // The walk was told to leave out this same attribute, so storing the code does not change the
  // next result.
  target->addAttribute(attr ? attr : "hash", text.c_str());
  return true;
}

bool verifyXMLNodeHesh(TCXMLNode* node, const char* path, const char* attr) {
  TCXMLNode* target = targetOf(node, path);
  if (!target) return false;
  std::string stored = target->getStringAttrNC(attr ? attr : "hash", "");
  if (stored.empty()) return false;
  std::string computed = calcXMLNodeHeshStr(target, attr);
  // Letter case does not matter, but leading zeros do: "1af" matches "1AF", "01AF" does not.
  return !computed.empty() && vydoc::equalsIC(stored, computed);
}

// ---- the parser's forms -------------------------------------------------------------

bool TCXMLNodeParser::verifyHesh(const char* path, const char* attr) {
  return root_ && verifyXMLNodeHesh(root_, path, attr);
}

uint64_t TCXMLNodeParser::calcXMLNodeHesh(const char* path, const char* attr) {
  if (!root_) return 0;
  TCXMLNode* target = path ? root_->findNode(path) : root_;
  // The leading :: picks the free function, which this method's name hides.
  return target ? ::calcXMLNodeHesh(target, attr) : 0;
}

bool TCXMLNodeParser::addHesh(const char* path, const char* attr) {
  if (!root_ || !addXMLNodeHesh(root_, path, attr)) return false;
  if (fileName_.empty()) return true;
  return save(nullptr) == 0;
}
