// The program's request-parameter maker: the API library's maker with the
// profile's crypto template loaded from the program's data folder, the
// owner-data editor (the windows') called before keys are made, and the
// request details that depend on the medium holding the container.
#pragma once

#include <functional>

#include "api/reqparams/req_param_maker.h"
#include "rtl/TCString.h"
#include "rtl/secret.h"

struct TCMediaDescriptor;
class TCXProfileDescriptor;
class TVyX509Csp;
class TVyXP12Template;

// Bits of the request parameters' option word (options()) that the key change
// and the owner-data editor set.
namespace reqmaker {
inline constexpr uint32_t kAskNewPassword = 8;       // the editor asks for a new container password
inline constexpr uint32_t kChangePasswordTitle = 128;  // the password group reads "Смена пароля"
inline constexpr uint32_t kGenerateSignKeys = 256;   // set by the editor when its values were accepted
}  // namespace reqmaker

class TCRequestParamMaker : public TCBaseRequestParamMaker {
 public:
  static constexpr int kMediaIdSize = 68;

  // The owner-data editor shown before keys are made (caption: its window's,
  // when given): it edits this parameter maker's values and, when a password is asked
  // (password not null), receives the new password (UTF-8). False when the
  // user cancelled.
  using OwnerDataEditor = std::function<bool(TCRequestParamMaker* maker, TCSecret* password, const char* caption)>;

  TCRequestParamMaker(TCXProfileDescriptor* profile, TVyX509Csp* csp);
  ~TCRequestParamMaker() override;

  // The profile's crypto template file (folder: the "APPLDATA" macro, else
  // the program's folder) into t; 0 or the load's code (logged).
  unsigned loadCryptoTemplate(TVyXP12Template* t, TCXProfileDescriptor* profile);
  unsigned loadProfileTemplate(TCXProfileDescriptor* profile = nullptr);
  // Loads the template and selects the profile's first parameter sets, unless
  // the maker has parameter sets already.
  unsigned initCryptoPars(TCXProfileDescriptor* profile);
  // Everything the requests need, the owner-data editor's values included.
  // flags: kAskNewPassword and kChangePasswordTitle; newPassword, when given,
  // receives the new password typed in the editor (empty when none was
  // asked): nothing is changed here. 0xC0800024 when the editor was cancelled.
  unsigned prepareRequestParams(uint32_t flags, TCSecret* newPassword, const char* caption,
                                const OwnerDataEditor& editOwnerData);

  // The request details that depend on the key medium (token information and
  // the medium's extended-key-usage purpose); called by prepareRequestParams.
  void applyMediaDetails();
  // The purpose a media descriptor gives a medium whose model text is
  // modelText; empty when none.
  static TCString mediaUsage(const TCMediaDescriptor* descriptor, const TCString& modelText);
  // The program's folder, from which templates come when "APPLDATA" is empty.
  static TCString templateFolder();

  char* mediaID() { return mediaID_; }
  const char* mediaID() const { return mediaID_; }
  void clearMediaID() { mediaID_[0] = '\0'; }

 private:
  char mediaID_[kMediaIdSize] = {};
  TCString extraText_;
};
