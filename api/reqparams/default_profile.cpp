// The built-in default profile: an XML element read like every profile
// file, so that it passes the same checks, translated as a whole first.
#include "api/reqparams/default_profile.h"

#include <memory>

#include "core/cfg/xml_node_parser.h"
#include "core/profiles/profile_list.h"
#include "core/profiles/profile_xml.h"
#include "rtl/translate.h"

namespace {

// The pieces join into one string, and that whole string goes to vlmTranslateString. A change to
// any piece changes the text to be translated, and a translation must itself be well-formed XML,
// since it is parsed only afterwards.
const char* const kDefaultProfile =
    "<pf_csDefault id=\"0\" capt=\"По-умолчанию\" g_capt=\"\" lifeDays=\"365\" template=\"default_e\" flags=\"0\""
    " subj=\"CN?~,O?~,OU?~,SN?~,GN?~,title?~,ST?~,L?~,street?~,postalCode?~,postalAddress?~,C=UA\">"
    "<presetExts>"
    "<keyUsage type=\"set\" crit=\"yes\" val=\"digitalSignature,nonRepudiation\"/>"
    "<extendedKeyUsage type=\"set\" val=\"\"/>"
    "</presetExts>"
    "<editedExts>"
    "<subjectAltName><email type=\"str\" capt=\"Эл. адрес\" opts=\"1\"/></subjectAltName>"
    "<subjectDirectoryAttributes>"
    "<velmarExtUserID type=\"str\" capt=\"Внешний идентификатор\" opts=\"1\"/>"
    "<velmarPSPNumber type=\"str\" capt=\"Паспортные данные\" opts=\"1\"/>"
    "<cardID type=\"str\" capt=\"Номер удостоверения\" opts=\"1\"/>"
    "<DRFOU_Code type=\"str\" capt=\"ИНН\" opts=\"1\"/>"
    "<EDRPOU_Code type=\"str\" capt=\"ЕДРПОУ\" opts=\"1\"/>"
    "<unzr type=\"str\" capt=\"УНЗР\" opts=\"1\"/>"
    "<telephoneNumber type=\"str\" capt=\"Номер телефона\" opts=\"1\"/>"
    "</subjectDirectoryAttributes>"
    "</editedExts>"
    "</pf_csDefault>";

// Element names as the profile reader looks for them; the text is bracket
// markup that becomes HTML when read.
const char* const kDefaultPrint =
    "<default><Header></Header><Footer>"
    "[br][table width=\"100%\"]"
    "[tr][td]Владелец:[/td][td]__________________[br][font size=\"-1\"]подпись[/font][/td][/tr]"
    "[tr][td]Администратор регистрации:[/td]"
    "[td]__________________[br][font size=\"-1\"]подпись[/font][/td]"
    "[td]__________________[br][font size=\"-1\"]Дата[/font][/td][/tr]"
    "[/table]"
    "</Footer></default>";

}  // namespace

// Both functions return static text, which the caller must not free.
const char* defaultProfileXml() { return kDefaultProfile; }
const char* defaultProfilePrintXml() { return kDefaultPrint; }

// Parses and registers the profile first, then adds the print texts to the registered descriptor.
bool initDefaultProfile() {
  // A profile already registered with ID 0 wins over the built-in one, and a repeated call does
  // nothing.
  if (getXProfileInt(0)) return true;
  TCXMLNodeParser parser;
  if (parser.doParse(vlmTranslateString(kDefaultProfile)) != 0 || !parser.rootPtr()) return false;
  // Until it is registered the descriptor belongs to the unique_ptr, so it is freed if initProfile
  // fails.
  auto profile = std::make_unique<TCXProfileDescriptor>();
  if (!initProfile(parser.rootPtr(), profile.get())) return false;
  // Ownership is given up here, before registration; the plain pointer is kept because the print
  // texts are still to be added.
  TCXProfileDescriptor* registered = profile.release();
  registerXProfile(registered);
  TCXMLNodeParser print;
  // Print texts are optional: if they fail to parse, the profile stays registered without them and
  // the answer is still true.
  if (print.doParse(vlmTranslateString(kDefaultPrint)) == 0 && print.rootPtr())
    initProfilePrintHeaderFooter(print.rootPtr(), registered);
  return true;
}
