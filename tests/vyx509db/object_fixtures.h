#pragma once
// A certificate, a certification request and a CRL made by the openssl
// command in a folder of the test, each as a DER file, and the engine's
// entries bound from the built libVyX509db.so.
#include <dlfcn.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "api/db/engine_entries.h"
#include "tests/support/file_contents.h"
#include "tests/support/shell.h"

namespace vytest {

struct DerFixtures {
  std::string dir, cert, req, crl, big;  // DER file paths; big: a certificate over 16 KiB
  bool made = false;
};

// Made once per folder; `made` is false when the openssl command failed.
inline DerFixtures MakeDerFixtures(const std::string& dir) {
  DerFixtures f{dir, dir + "cert.der", dir + "req.der", dir + "crl.der", dir + "big.der"};
  {
    std::ofstream cnf(dir + "ca.cnf");
    cnf << "[ca]\ndefault_ca = c\n[c]\ndatabase = " << dir << "index.txt\ncrlnumber = " << dir
        << "crlnumber\ndefault_md = sha256\ndefault_crl_days = 30\ncrl_extensions = crlext\n"
        << "[crlext]\nauthorityKeyIdentifier = keyid:always\n";
    std::ofstream(dir + "index.txt").close();
    std::ofstream(dir + "crlnumber") << "01\n";
  }
  const std::string d = ShellQuote(dir);
  const std::string script =
      "cd " + d + " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca.key "
      "-subj '/CN=Test CA/O=Velmar Test' -days 30 -out ca.pem 2>/dev/null"
      " && openssl x509 -in ca.pem -outform DER -out cert.der"
      " && openssl req -new -key ca.key -subj '/CN=Requester' -outform DER -out req.der"
      " && openssl ca -config ca.cnf -gencrl -keyfile ca.key -cert ca.pem -out crl.pem 2>/dev/null"
      " && openssl crl -in crl.pem -outform DER -out crl.der"
      " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout big.key -subj '/CN=Big' "
      "-days 30 -addext \"nsComment=$(printf '%*s' 19500 '' | tr ' ' x)\" -outform DER -out big.der 2>/dev/null"
      " && echo ok";
  f.made = ShellOutput(script) == "ok\n";
  return f;
}

// The engine's entries, bound by name as the API library binds them.
struct EngineEntries {
  void* module = nullptr;
  TInitX509DBSupport init = nullptr;
  Tx509dbInitialize open = nullptr;
  Tx509dbDeInitialize close = nullptr;
  Tx509dbGetObjectBLOB getBlob = nullptr;
  Tx509dbGetObjectDescriptor getDescriptor = nullptr;
  Tx509dbSelectObjects select = nullptr;
  Tx509dbPutObject put = nullptr;
  Tx509dbDeleteObject remove = nullptr;
  Tx509dbLoadRecords load = nullptr;
  Tx509dbCheckStatusUpdationEx statusUpdates = nullptr;

  bool bind() {
    module = dlopen(VY_TEST_BIN_DIR "/libVyX509db.so", RTLD_NOW);
    if (module == nullptr) return false;
    auto sym = [&](auto& slot, const char* name) {
      slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(module, name));
      return slot != nullptr;
    };
    return sym(init, "_initX509DBSupport") && sym(open, "_x509dbInitialize") && sym(close, "_x509dbDeInitialize") &&
           sym(getBlob, "_x509dbGetObjectBLOB") && sym(getDescriptor, "_x509dbGetObjectDescriptor") &&
           sym(select, "_x509dbSelectObjects") && sym(put, "_x509dbPutObject") &&
           sym(remove, "_x509dbDeleteObject") && sym(load, "_x509dbLoadRecords") &&
           sym(statusUpdates, "_x509dbCheckStatusUpdationEx") && init() == 0;
  }
};

}  // namespace vytest
