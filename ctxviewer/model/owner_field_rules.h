// The rules of the owner's fields in the new-key editor, as plain functions
// of a field, its text and its neighbours (the other fields of the form):
// what the checks of "Принять" answer (a verdict and the code of the message
// the editor shows), and what typing into one field proposes for another.
// The editor shows the messages and writes the proposals into its editors.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

// One field as the checks see it.
struct TOwnerField {
  std::string name;          // its short name ("cn", "sn", "email", ...)
  int nid = 0;               // its attribute's NID (0: none)
  std::string value;         // the value entered
  bool required = false;     // it may not stay empty
  bool enabled = true;       // the field and its editor take input
  bool presetByPattern = false;  // the certificate the keys change for gives it
  std::string alternatives;  // names ("a, b") of fields one filled of which is enough
};

// The message a failed check shows.
enum class TOwnerFieldMessage {
  kNone,
  kRequired,        // "Параметр \"%s\" должен быть обязательно заполнен!"
  kOneOfRequired,   // "Один из параметров: \"%s\", должен быть обязательно заполнен!"
  kTooLong,         // "Значение параметра \"%s\" должно быть длиной не больше %d символов!"
  kMalformed,       // "Значение параметра \"%s\" заполнено некорректно!"
  kForbiddenChar,   // "Значение параметра \"%s\" не может содержать символ '%c'!"
};

struct TOwnerFieldVerdict {
  bool passes = true;
  TOwnerFieldMessage message = TOwnerFieldMessage::kNone;
  int limit = 0;        // kTooLong: the longest value allowed, in characters
  char forbidden = 0;   // kForbiddenChar: the character found
};

// The value of the neighbour of that name; null when the form has no such field.
using TOwnerNeighbours = std::function<const std::string*(const std::string& name)>;

// The checks "Принять" runs on each field, in this order; the first failure ends them.
// A required field is filled, or one of its alternatives is, or it takes no input.
TOwnerFieldVerdict checkOwnerRequired(const TOwnerField& field, const TOwnerNeighbours& neighbours);
// The value of the limited attribute holds at most ten characters (blanks at its ends left out).
TOwnerFieldVerdict checkOwnerLength(const TOwnerField& field);
// An e-mail address has one '@' with text on both sides and none of "{|}~" or DEL.
TOwnerFieldVerdict checkOwnerEmail(const TOwnerField& field);

// Blanks and control characters at both ends left out.
QString ownerTrimmed(const QString& text);

// Whether the field named upper comes before the one named lower in the
// form's order of field names (both must be there; case is ignored).
bool ownerFieldAbove(const std::vector<std::string>& order, const char* upper, const char* lower);

// Typing the common name proposes the surname (its first word) and the given
// names (the rest, when there is any).
struct TOwnerNameParts {
  QString surname;
  QString givenNames;
};
TOwnerNameParts splitOwnerCommonName(const QString& commonName);
// Typing the surname or the given names proposes the common name "surname
// given names"; empty (no proposal) while either is blank.
QString composeOwnerCommonName(const QString& surname, const QString& givenNames);
// Typing the passport number proposes it, transliterated and in capitals, as
// the tax number, until the user wrote a tax number of his own (one that is
// not the last proposal); empty when nothing is proposed.
QString proposeOwnerTaxNumber(const QString& passport, const QString& currentTax, const QString& lastProposal);
// The region is emptied and takes no input while the locality is Kyiv.
bool ownerRegionClearedFor(const std::string& locality);
