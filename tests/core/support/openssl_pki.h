// Keys, certificates and CRLs made at test time by the openssl command line
// in a folder of their own: keys with `genpkey`, requests with `req`,
// self-signed roots with `req -x509`, certificates with `x509 -req` or `ca`
// (chosen validity dates), revocations and CRLs from a CA database, and
// `openssl verify` as the judge of chains. Names are file stems:
// <name>.pem, <name>.der, <name>.key.
#pragma once

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/asn1/asn1_base.h"
#include "core/ext/ext_fixture.h"
#include "core/keys/private_evp_key.h"
#include "core/keys/test_util.h"
#include "core/oid/national_objects.h"
#include "core/x509/x509_cert.h"
#include "tests/support/file_lock.h"
#include "tests/support/hex.h"
#include "tests/support/oracle.h"

namespace pkitest {

// The DER of an object of the model.
inline std::vector<unsigned char> derOf(TCASN1Base& object) {
  unsigned size = 0;
  void* der = object.i2d(size, nullptr);
  std::vector<unsigned char> out(static_cast<unsigned char*>(der), static_cast<unsigned char*>(der) + size);
  CRYPTO_free(der, OPENSSL_FILE, OPENSSL_LINE);
  return out;
}

// Extension lines of a CA, of a signing end entity, and of an end entity
// whose key also enciphers keys.
inline constexpr const char* kCaExts =
    "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n"
    "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid:always\n";
inline constexpr const char* kLeafExts =
    "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
    "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid:always\n";
inline constexpr const char* kLeafEnciphermentExts =
    "basicConstraints=CA:false\nkeyUsage=critical,digitalSignature,keyEncipherment\n"
    "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid:always\n";

// The key kinds the certificate tests run over. DSTU 4145 keys come from the
// national engine through `openssl -engine`.
inline constexpr const char* kDstuKind = "dstu4145";
#define PKITEST_NEED_KEY_KIND(alg) vyBindNationalObjects()

// A time `days` days from now in the form `openssl ca` reads.
inline std::string caDate(long days) {
  time_t t = time(nullptr) + days * 86400;
  tm g{};
  gmtime_r(&t, &g);
  char out[32];
  strftime(out, sizeof out, "%Y%m%d%H%M%SZ", &g);
  return out;
}

// One certificate to make with TestPki::make.
struct CertSpec {
  CertSpec(std::string n, std::string subj, std::string a = "ec", std::string e = "", std::string iss = "",
           std::string from = "", std::string to = "")
      : name(std::move(n)), subject(std::move(subj)), alg(std::move(a)), exts(std::move(e)),
        issuer(std::move(iss)), start(std::move(from)), end(std::move(to)) {}
  std::string name;     // file stem: name.key, name.pem
  std::string subject;  // "/CN=.../O=..." as `openssl req -subj` reads it
  std::string alg;      // "ec" (P-256), "rsa" (2048 bits) or kDstuKind
  std::string exts;     // extension configuration lines
  std::string issuer;   // name of the issuing certificate; empty: self-signed
  std::string start;    // YYYYMMDDHHMMSSZ; empty: now
  std::string end;      // YYYYMMDDHHMMSSZ; empty: 30 days on
};

// The private key of a PEM file; the caller frees it.
inline EVP_PKEY* loadKeyFile(const std::string& file) {
  BIO* bio = BIO_new_file(file.c_str(), "r");
  EVP_PKEY* key = bio == nullptr ? nullptr : PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  return key;
}

class TestPki {
 public:
  // keyAlg: the key kind of root and issue: "rsa", "ec" (P-256) or kDstuKind.
  explicit TestPki(std::string keyAlg = "rsa") : alg_(std::move(keyAlg)) {
    if (alg_ == kDstuKind) useNationalEngine();
    write("index.txt", "");
    // Shared configurations end in .conf: a certificate's own is <name>.cnf.
    write("ca-database.conf", "[ca]\ndefault_ca = CA_default\n[CA_default]\ndatabase = " + path("index.txt") +
                        "\ndefault_md = " + md_ + "\n");
  }
  ~TestPki() {
    if (alg_ == kDstuKind) unsetenv("OPENSSL_CONF");
  }

  std::string dir() const { return dir_ / "."; }
  std::string path(const std::string& file) const { return dir_ / file.c_str(); }
  std::string pem(const std::string& name) const { return path(name + ".pem"); }
  std::string der(const std::string& name) const { return path(name + ".der"); }
  std::string key(const std::string& name) const { return path(name + ".key"); }

  // A self-signed certificate. keyOf: reuse the key of an earlier certificate.
  void root(const std::string& name, const std::string& subject, const std::string& ext = kCaExts,
            const std::string& keyOf = "") {
    useKey(name, keyOf, alg_);
    writeConfig(name, ext);
    ok("openssl req -x509 -new -utf8 -multivalue-rdn -config " + path(name + ".cnf") + " -extensions ext -key " +
       key(name) + " -subj " + quote(subject) + " -days 30 -" + md_ + " -out " + pem(name));
    toDer(name);
  }

  // A certificate of `issuer`; notBefore/notAfter as YYYYMMDDHHMMSSZ when
  // given (issued by `openssl ca`), else valid from now for 30 days.
  void issue(const std::string& name, const std::string& issuer, const std::string& subject,
             const std::string& ext = kLeafEnciphermentExts, const std::string& notBefore = "",
             const std::string& notAfter = "", const std::string& keyOf = "") {
    useKey(name, keyOf, alg_);
    if (!request(name, subject, ext)) return;
    if (notBefore.empty()) {
      ok("openssl x509 -req -in " + path(name + ".csr") + " -CA " + pem(issuer) + " -CAkey " + key(issuer) +
         " -set_serial " + std::to_string(++serial_) + " -days 30 -" + md_ + " -extfile " + path(name + ".cnf") +
         " -extensions ext -out " + pem(name));
    } else {
      signByCa(name, " -cert " + pem(issuer) + " -keyfile " + key(issuer), notBefore, notAfter, "");
    }
    toDer(name);
  }

  // Makes the certificate `spec` describes by `openssl ca` (random serial) and
  // answers the path of its PEM file; empty on failure.
  std::string make(const CertSpec& spec) {
    if (!newKey(spec.name, spec.alg) || !request(spec.name, spec.subject, spec.exts)) return {};
    const std::string signer = spec.issuer.empty() ? " -selfsign -keyfile " + key(spec.name)
                                                   : " -cert " + pem(spec.issuer) + " -keyfile " + key(spec.issuer);
    if (!signByCa(spec.name, signer, spec.start.empty() ? caDate(0) : spec.start,
                  spec.end.empty() ? caDate(30) : spec.end, " -rand_serial"))
      return {};
    return pem(spec.name);
  }

  // A new key file <name>.key by `openssl genpkey`: "rsa", "ec" or kDstuKind.
  bool newKey(const std::string& name, const std::string& alg) {
    std::string args;
    if (alg == kDstuKind)
      args = "-engine velmar_engine -algorithm " + std::string(OBJ_nid2sn(vyNid(VyObj::Dstu4145le)));
    else if (alg == "ec")
      args = "-algorithm EC -pkeyopt ec_paramgen_curve:P-256";
    else if (!ownKeys_)
      return pooledRsaKey(key(name));
    else
      args = "-algorithm RSA -pkeyopt rsa_keygen_bits:2048";
    return ok("openssl genpkey " + args + " -out " + key(name));
  }

  // Runs `make` (the openssl commands that fill this folder) once per build
  // tree: the first process keeps the folder's files under <bin>/pki-kept,
  // later processes of the same test binary copy them instead of running
  // openssl again; those that start while it makes them wait for it (CTest
  // starts the tests of one fixture side by side), up to a bound after which
  // each makes its own. `tag` names what `make` makes, for this key kind. The
  // certificates count their validity from when they were made, so what is
  // kept serves one day (UTC) and one build of the binary. A kept PKI has RSA
  // keys of its own, never pool keys, so that its keys stay distinct from the
  // pool keys the process takes besides.
  void made(const std::string& tag, const std::function<void()>& make) {
    namespace fs = std::filesystem;
    const fs::path kept = keptFolder(tag);
    std::error_code ec;
    if (!kept.empty() && fs::exists(kept / kKeptState, ec) && restore(kept)) return;
    std::optional<vytest::FileLock> making;
    if (!kept.empty() && (fs::create_directories(kept.parent_path(), ec), !ec)) {
      making.emplace(kept.string() + ".lock", std::chrono::seconds(120));
      if (fs::exists(kept / kKeptState, ec) && restore(kept)) return;
    }
    const bool pooled = !std::exchange(ownKeys_, true);
    make();
    ownKeys_ = !pooled;
    if (kept.empty() || ::testing::Test::HasFailure()) return;
    keep(kept);
  }

  // Marks a made certificate revoked in the CA database; args as `openssl ca`
  // takes them: "-crl_reason keyCompromise", "-crl_hold holdInstructionReject",
  // "-crl_compromise 20250101000000Z".
  bool revoke(const std::string& name, const std::string& issuer, const std::string& args) {
    return ok("openssl ca -batch -config " + path("ca-database.conf") + " -cert " + pem(issuer) + " -keyfile " + key(issuer) +
              " -revoke " + pem(name) + " " + args);
  }

  // `openssl ca -gencrl` of `issuer` into `out` (PEM) from a CA database file
  // of this folder, numbered by the folder's CRL counter, valid `hours`
  // (thisUpdate now). crlExts: extra CRL extension lines.
  bool gencrl(const std::string& issuer, const std::string& out, const std::string& crlExts = "",
              const std::string& database = "index.txt", int hours = 24) {
    if (!std::ifstream(path("crlnumber")).good()) write("crlnumber", "01\n");
    write("gencrl.conf", "[ca]\ndefault_ca = CA_default\n[CA_default]\ndatabase = " + path(database) +
                         "\ncrlnumber = " + path("crlnumber") + "\ndefault_md = " + md_ + "\n[crlext]\n"
                         "authorityKeyIdentifier=keyid:always\n" + crlExts + "\n");
    return ok("openssl ca -batch -gencrl -config " + path("gencrl.conf") + " -cert " + pem(issuer) + " -keyfile " +
              key(issuer) + " -crlexts crlext -crlhours " + std::to_string(hours) + " -out " + out);
  }

  // `openssl x509 -text` of a certificate file (PEM or DER).
  std::string text(const std::string& file, const char* inform = "PEM") const {
    return keytest::run("openssl x509 -noout -text -inform " + std::string(inform) + " -in " + file);
  }

  // A new X509 of a certificate made here (by name), or of a PEM file; the caller frees it.
  X509* load(const std::string& name) const { return loadFile(pem(name)); }
  static X509* loadFile(const std::string& pemFile) {
    BIO* bio = BIO_new_file(pemFile.c_str(), "r");
    X509* x = bio == nullptr ? nullptr : PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return x;
  }

  // `openssl verify` of `leaf` with the anchors trusted and the others
  // untrusted; true when accepted, its output in *why.
  bool opensslAccepts(const std::string& leaf, const std::vector<std::string>& anchors,
                      const std::vector<std::string>& untrusted, std::string* why = nullptr) const {
    const std::string trusted = bundle("trusted.pem", anchors);
    std::string cmd = "openssl verify -CAfile " + trusted;
    if (!untrusted.empty()) cmd += " -untrusted " + bundle("untrusted.pem", untrusted);
    int status = -1;
    const std::string out = keytest::run(cmd + " " + pem(leaf), &status);
    if (why != nullptr) *why = out;
    return status == 0;
  }

  // The reason number (X509_V_ERR_...) that `openssl verify` printed; 0 when none.
  static int verifyErrorOf(const std::string& output) {
    const size_t at = output.find("error ");
    return at == std::string::npos ? 0 : std::atoi(output.c_str() + at + 6);
  }

  // Runs a command that must succeed (a failure is reported with its
  // output): ok answers whether it did, output what it printed.
  bool ok(const std::string& cmd) const {
    int status = -1;
    run(cmd, &status);
    return status == 0;
  }
  std::string output(const std::string& cmd) const {
    int status = -1;
    return run(cmd, &status);
  }

  void write(const std::string& name, const std::string& text) const { std::ofstream(path(name)) << text; }

 private:
  std::string run(const std::string& cmd, int* status) const {
    const std::string out = keytest::run(cmd, status);
    EXPECT_EQ(*status, 0) << cmd << "\n" << out;
    return out;
  }
  // An RSA 2048 key costs openssl a quarter of a second or more; the suites
  // make hundreds. Keys made by `openssl genpkey` are kept in a pool of the
  // build tree, numbered in the order a test process asks for them: all keys
  // of one process differ, and later processes take the same files again.
  bool pooledRsaKey(const std::string& out) {
    static std::atomic<int> nextPoolKey{0};
    const std::filesystem::path pool = VY_TEST_BIN_DIR "/rsa-key-pool";
    const std::filesystem::path pooled = pool / (std::to_string(nextPoolKey++) + ".key");
    std::error_code ec;
    if (!std::filesystem::exists(pooled, ec)) {
      std::filesystem::create_directories(pool, ec);
      // Processes that start together ask for the same keys: one makes each,
      // the others wait for it (bounded).
      const vytest::FileLock making(pooled.string() + ".lock", std::chrono::seconds(60));
      if (!std::filesystem::exists(pooled, ec)) {
        // Made under a name of this process, then renamed: a process running
        // beside this one never reads half a key.
        const std::string made = pooled.string() + "." + std::to_string(getpid());
        if (!ok("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out " + made)) return false;
        std::filesystem::rename(made, pooled, ec);
        if (ec) return false;
      }
    }
    std::filesystem::copy_file(pooled, out, std::filesystem::copy_options::overwrite_existing, ec);
    return !ec;
  }
  void useKey(const std::string& name, const std::string& keyOf, const std::string& alg) {
    if (keyOf.empty())
      newKey(name, alg);
    else
      ok("cp " + key(keyOf) + " " + key(name));
  }
  // The configuration <name>.cnf (extensions and a CA section) and the request <name>.csr.
  bool request(const std::string& name, const std::string& subject, const std::string& ext) {
    writeConfig(name, ext);
    return ok("openssl req -new -utf8 -multivalue-rdn -config " + path(name + ".cnf") + " -key " + key(name) +
              " -subj " + quote(subject) + " -out " + path(name + ".csr"));
  }
  bool signByCa(const std::string& name, const std::string& signer, const std::string& notBefore,
                const std::string& notAfter, const std::string& extra) {
    return ok("openssl ca -batch -notext -utf8 -multivalue-rdn -preserveDN -config " + path(name + ".cnf") +
              " -name ca_sect" + signer + " -in " + path(name + ".csr") + " -startdate " + notBefore + " -enddate " +
              notAfter + " -extfile " + path(name + ".cnf") + " -extensions ext" + extra + " -out " + pem(name));
  }
  void writeConfig(const std::string& name, const std::string& ext) {
    const std::string db = path(name + ".index");
    std::ofstream(db).close();
    std::ofstream(path(name + ".cnf"))
        << "[req]\ndistinguished_name=dn\n[dn]\n[ext]\n"
        << keyIdentified(name, ext) << "\n[ca_sect]\ndatabase=" << db << "\nnew_certs_dir=" << path("") << "\nserial="
        << path(name + ".serial") << "\ndefault_md=" << md_ << "\npolicy=pol\nunique_subject=no\nstring_mask=utf8only\n"
        << "[pol]\ncountryName=optional\norganizationName=optional\norganizationalUnitName=optional\n"
        << "commonName=optional\nserialNumber=optional\n";
    std::ofstream(path(name + ".serial")) << "10" << ++serial_ << "0\n";  // an even number of hex digits
  }
  // A DSTU 4145 certificate names its key by the key's own identifier (GOST
  // 34.311 of the public key octets), which openssl's "hash" does not give.
  std::string keyIdentified(const std::string& name, const std::string& ext) const {
    const std::string hash = "subjectKeyIdentifier=hash";
    const size_t at = ext.find(hash);
    if (alg_ != kDstuKind || at == std::string::npos) return ext;
    TCPrivateEVPKey owner(loadKeyFile(key(name)), false);
    if (!owner.initID()) return ext;
    const std::string id = vytest::ToHex(owner.keyID().buffPtr(), static_cast<size_t>(owner.keyID().getSize()));
    return ext.substr(0, at) + "subjectKeyIdentifier=" + id + ext.substr(at + hash.size());
  }
  void toDer(const std::string& name) const {
    ok("openssl x509 -in " + pem(name) + " -outform DER -out " + der(name));
  }
  std::string bundle(const char* file, const std::vector<std::string>& names) const {
    std::string cmd = "cat /dev/null";
    for (const std::string& n : names) cmd += " " + pem(n);
    ok(cmd + " > " + path(file));
    return path(file);
  }
  static std::string quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
  }

  // DSTU 4145 keys live in the national engine: every openssl command of the
  // process then loads it as its default (OPENSSL_CONF) and signs with GOST 34.311.
  void useNationalEngine() {
    md_ = "dstu34311";
    write("engine.conf", "openssl_conf = init\n[init]\nengines = engines\n[engines]\nvelmar_engine = velmar\n"
                         "[velmar]\ndynamic_path = " VY_TEST_BIN_DIR "/velmar_engine.so\ndefault_algorithms = ALL\n");
    setenv("OPENSSL_CONF", path("engine.conf").c_str(), 1);
  }

  // Where made(tag) keeps its files: per day, test binary (name and build
  // time), key kind and tag; empty when the binary cannot be found.
  std::filesystem::path keptFolder(const std::string& tag) const {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    const auto built = fs::last_write_time(exe, ec).time_since_epoch().count();
    if (ec) return {};
    return fs::path(VY_TEST_BIN_DIR) / "pki-kept" / caDate(0).substr(0, 8) /
           (exe.filename().string() + "-" + std::to_string(built) + "-" + alg_ + "-" + tag);
  }
  // Copies this folder's files into `kept` with the serial counter; a process
  // that kept the same tag first wins, and its files stay.
  void keep(const std::filesystem::path& kept) const {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path made = kept.string() + "." + std::to_string(getpid());
    fs::create_directories(made, ec);
    fs::copy(dir_ / ".", made, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (!ec) std::ofstream(made / kKeptState) << serial_ << "\n";
    if (ec || (fs::rename(made, kept, ec), ec)) fs::remove_all(made, ec);
  }
  // Takes a kept folder's files, except the settings this folder wrote for
  // itself (they name its own path).
  bool restore(const std::filesystem::path& kept) {
    namespace fs = std::filesystem;
    std::error_code ec;
    int serial = 0;
    if (!(std::ifstream(kept / kKeptState) >> serial)) return false;
    for (const fs::directory_entry& entry : fs::directory_iterator(kept, ec)) {
      const std::string name = entry.path().filename().string();
      if (name == kKeptState || name == "ca-database.conf" || name == "engine.conf") continue;
      fs::copy(entry.path(), fs::path(path(name)), fs::copy_options::recursive | fs::copy_options::overwrite_existing,
               ec);
      if (ec) return false;
    }
    serial_ = serial;
    return true;
  }
  static constexpr const char* kKeptState = "kept-state";

  std::string alg_;
  std::string md_ = "sha256";
  int serial_ = 100;
  bool ownKeys_ = false;  // RSA keys by `openssl genpkey` instead of from the pool (see made)
  exttest::TempDir dir_;
};

using CertPtr = std::unique_ptr<TVyX509>;

// The fixture of the certificate tests: the openssl command line and a folder of made certificates.
class CertTest : public ::testing::Test {
 protected:
  void SetUp() override { VY_NEED_ORACLE(vytest::Oracle::kOpensslCli); }
  // The certificate object of a made certificate; null when it could not be made.
  CertPtr load(const CertSpec& spec) {
    const std::string pem = f_.make(spec);
    CertPtr cert(pem.empty() ? nullptr : new TVyX509(TCString(pem)));
    return cert && !cert->empty() ? std::move(cert) : nullptr;
  }
  TestPki f_;
};

}  // namespace pkitest
