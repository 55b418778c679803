/*
 * Finds the engine's module file near this library and has OpenSSL load it. The path search and
 * the load are separate: engineModulePath picks a path, and loadEngineFromConf puts it into a
 * configuration text, parses that in memory, runs it and then fetches the engine by id. Path and
 * id are checked before the text is built, since both become part of it.
 */
#include "core/velmar_engine/engine_loader.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <openssl/bio.h>
#include <openssl/conf.h>
#include <openssl/err.h>

#include <cctype>
#include <memory>

#include "core/common/core_log.h"
#include "core/common/result_codes.h"

namespace vyx {
namespace {

std::string escapeConfValue(const std::string& value) {
  std::string out;
  out.reserve(value.size() * 2);
  for (unsigned char c : value) {
    if (!std::isalnum(c) && c != '/' && c != '.' && c != '_' && c != '-') out.push_back('\\');
    out.push_back(static_cast<char>(c));
  }
  return out;
}

// The id goes into the text unescaped, as a key and as part of a section name, so the rule is
// stricter than for the path.
bool isPlainName(const std::string& name) {
  if (name.empty()) return false;
  for (unsigned char c : name)
    if (!std::isalnum(c) && c != '_') return false;
  return true;
}

// A control character would end the value's line however it is escaped.
bool hasControlCharacter(const std::string& text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

std::string lastErrorText() {
  char text[256];
  // ERR_get_error takes the oldest error off the queue; later ones stay there.
  ERR_error_string_n(ERR_get_error(), text, sizeof text);
  return text;
}

}  // namespace

// Every method class but RSA: OpenSSL 3.0 refuses to duplicate a key on an
// engine's RSA method (EVP_PKEY_dup, and so X509_REQ_dup), which the PKI
// objects need. The engine's RSA method serves processes that ask for it.
constexpr const char* kDefaultAlgorithms = "DSA,DH,EC,RAND,CIPHERS,DIGESTS,PKEY";

// With the id "abc" the engine section holds "abc = abc_section", and [abc_section] carries the
// path and the default algorithms.
std::string engineConfText(const std::string& enginePath, const std::string& engineId) {
  const std::string path = escapeConfValue(enginePath);
  return "openssl_conf = openssl_def\n\n[openssl_def]\nengines = engine_section\n\n[engine_section]\n" +
         engineId + " = " + engineId + "_section\n\n[" + engineId + "_section]\ndynamic_path = " + path +
         " \ndefault_algorithms = " + kDefaultAlgorithms + "\n\n";
}

ENGINE* loadEngineFromConf(const std::string& enginePath, const std::string& engineId) {
  if (!isPlainName(engineId) || hasControlCharacter(enginePath)) return nullptr;
  const std::string text = engineConfText(enginePath, engineId);
  std::unique_ptr<CONF, decltype(&NCONF_free)> conf(NCONF_new(nullptr), NCONF_free);
  if (!conf) return nullptr;
  OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
  // The dynamic_path setting works through OpenSSL's built-in "dynamic" engine, and the "engines"
  // section through a built-in configuration module, so both must be registered before the text is
  // run.
  ENGINE_load_builtin_engines();
  OPENSSL_load_builtin_modules();
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())),
                                                BIO_free);
  if (!bio) return nullptr;
  long errorLine = 0;
  if (NCONF_load_bio(conf.get(), bio.get(), &errorLine) <= 0) {
    vyxLog(vyrc::kCryptoInitFailed, "Инициализация Velmar Engine. NCONF_load_bio: %s", lastErrorText().c_str());
    return nullptr;
  }
  // Parsing only stored the values; this step loads the module and sets the defaults.
  if (CONF_modules_load(conf.get(), nullptr, 0) <= 0) {
    vyxLog(vyrc::kCryptoInitFailed, "Инициализация Velmar Engine. CONF_modules_load: %s", lastErrorText().c_str());
    return nullptr;
  }
  // The caller owns this reference and gives it back with ENGINE_free.
  ENGINE* e = ENGINE_by_id(engineId.c_str());
  if (e == nullptr) {
    ERR_clear_error();
    vyxLog(vyrc::kCryptoInitFailed, "Инициализация Velmar Engine.Не удалось загрузить engine с id '%s'!",
           engineId.c_str());
  }
  return e;
}

std::string pathBesideCoreModule(const std::string& fileName) {
  // The address of this very function makes dladdr name the file that contains this code, not the
  // main program.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&pathBesideCoreModule), &info) == 0 || info.dli_fname == nullptr) return {};
  std::string path = info.dli_fname;
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  // "/a/b/core.so" with the file name "x.so" gives "/a/b/x.so"; a module path without a slash
  // gives an empty result.
  return path.substr(0, slash + 1) + fileName;
}

std::vector<std::string> engineModuleCandidates(const std::string& fileName) {
  const std::string beside = pathBesideCoreModule(fileName);
  if (beside.empty()) return {};
  // An installed tree keeps the engine in OpenSSL's engines folder, which
  // the build names relative to the library folder.
  return {beside, pathBesideCoreModule(std::string(VY_LIBDIR_TO_ENGINESDIR) + "/" + fileName)};
}

std::string engineModulePath(const std::string& fileName) {
  const std::vector<std::string> candidates = engineModuleCandidates(fileName);
  struct stat st {};
  for (const std::string& path : candidates)
    if (stat(path.c_str(), &st) == 0) return path;
  // When no file exists the result still names a path; it is empty only when there are no
  // candidates.
  return candidates.empty() ? std::string() : candidates.front();
}

}  // namespace vyx
