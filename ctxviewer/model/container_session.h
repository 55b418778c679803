// The workflows of one opened key container that the container view runs:
// completing a certificate's chain up to a root, adding a chain to the
// container, and the key changes a key check found due. Nothing here shows
// a window: what the user is asked comes in as callbacks, what happened goes
// back as results and counts, and the view shows the messages around them.
#pragma once

#include <cstdint>
#include <functional>

#include "api/csp/x509_csp.h"
#include "rtl/TCString.h"

class TCXCertsChain;
class TCXProfileDescriptor;
class TVyX509;

// The container's workflows on a CSP (null: no container open).
class TContainerSession {
 public:
  // Asks the user for the file of the subject's issuer: false when he gives up.
  using TIssuerQuestion = std::function<bool(TVyX509* subject, TVyX509& issuer)>;
  // Runs the container's write (off the GUI thread, where the view runs it); its code.
  using TSaveWork = std::function<unsigned(const std::function<unsigned()>& write)>;
  // Loads the key template of the profile for the CSP; its code.
  using TTemplateLoad = std::function<unsigned(TCXProfileDescriptor* profile, TVyX509Csp* csp)>;
  // One key change: new keys of the kinds (bits) for the certificate; its code.
  using TKeyChange = std::function<unsigned(TVyX509* certificate, uint32_t kindBits, const char* kindText)>;

  // Where adding a chain stopped.
  enum class TChainStop {
    kNone,          // checked, or stored and saved (the code says how the save went)
    kNoContainer,   // no container is open
    kNotAnchored,   // no configured root: the reason is the runtime's last message
    kInvalid,       // a certificate of the chain does not verify (code, index)
    kAddRefused,    // the container did not take a certificate: the update was cancelled
  };
  struct TChainResult {
    TChainStop stop = TChainStop::kNone;
    unsigned code = 0;
    int index = -1;  // the chain's certificate that did not verify
    int added = 0;   // certificates the container holds now that it did not before
  };

  explicit TContainerSession(TVyX509Csp* csp) : csp_(csp) {}

  // Completes the chain from the certificate up to a root CA: each issuer
  // from the container, else from the question; false when the question was
  // given up or the chain's length limit came first.
  bool buildChain(TVyX509* certificate, TCXCertsChain& chain, const TIssuerQuestion& askIssuer) const;

  // Anchors the chain at the configured roots and verifies it.
  TChainResult checkChain(TCXCertsChain& chain) const;
  // Adds the chain's certificates the container does not hold yet in one
  // update and saves the container through the save work.
  TChainResult storeChain(TCXCertsChain& chain, const TSaveWork& save) const;

  // What stops a key change of the certificate before anything is asked (no
  // profile extension, a profile the descriptor lacks, no key template): 0,
  // or the code with `reason` saying what is missing and what the user can do.
  static unsigned keyChangeRefusal(TVyX509* certificate, TVyX509Csp* csp, TCString& reason,
                                   const TTemplateLoad& loadTemplate);

  // The key changes of the keys a key check found due (record: kind bits
  // 0x20000 signing, 0x10000 key agreement, and the signing key's warning
  // code): the signing keys first, as start keys together with the
  // key-agreement keys when the signing certificate is a start certificate
  // (the key-agreement bit is then cleared), then the key-agreement keys.
  // Stops at the first failure; its code.
  static unsigned changeDueKeys(TVyX509Csp* csp, TVyNDefKeysChkInfo& record, const TKeyChange& change);

 private:
  TVyX509Csp* csp_;
};
