/*
 * Words the password rule and decides whether a new password meets it. passwordPolicyRefusal
 * checks the length in characters first and then runs the quality test; each refusal ends with the
 * text of passwordRuleText, and an empty string means accepted.
 */
#include "ctxviewer/framework/PasswordPolicy.h"

#include <QByteArray>

#include "ctxviewer/framework/qtext.h"
#include "rtl/password.h"
#include "rtl/translate.h"

namespace {
// The level of the quality test every new password passes.
constexpr int kQualityLevel = 6;
constexpr int kNoPolicyMaxLength = 31;  // the forms' limit without a policy maximum
}  // namespace

QString passwordRuleText() {
  int minLen = 0;
  int maxLen = 0;
  TCSecret unused = getPassMinMax(&minLen, &maxLen);
  const TCString text = TCString::format(
      vlmTranslateString("Пароль: от %d до %d символов; не менее трёх видов символов (строчные буквы, прописные "
                         "буквы, цифры, прочие) или не менее 12 символов двух видов; не один повторённый символ, не "
                         "ряд подряд идущих символов и не пароль по умолчанию."),
      minLen > 0 ? minLen : 1, maxLen > 0 ? maxLen : kNoPolicyMaxLength);
  return qs(text);
}

int passwordCharacterCount(const QString& password) {
  int n = 0;
  // Skipping the low half counts a pair once: a letter followed by one emoji outside the basic
  // plane is three QChars but two characters.
  for (const QChar c : password)
    if (!c.isLowSurrogate()) ++n;
  return n;
}

QString passwordPolicyRefusal(const QString& password, int maxLength) {
  if (maxLength <= 0) getPassMinMax(nullptr, &maxLength);
  if (maxLength <= 0) maxLength = kNoPolicyMaxLength;
  const int length = passwordCharacterCount(password);
  // Checked before the conversion, so an overlong password never reaches testPassword.
  if (length > maxLength) {
    const TCString text = TCString::format(
        vlmTranslateString("Пароль длиннее допустимого: %d символов при наибольшей длине %d. Пароль не сокращается: "
                           "введите пароль короче."),
        length, maxLength);
    return qs(text) + "\n" + passwordRuleText();
  }
  QByteArray bytes = password.toUtf8();
  const bool good = testPassword(bytes.constData(), kQualityLevel) != 0;
  // The verdict is taken first because the wipe destroys the tested bytes. Only this UTF-8 copy is
  // cleared; password itself stays with the caller.
  rtlWipe(bytes.data(), static_cast<size_t>(bytes.size()));
  if (good) return {};
  return trText("Пароль имеет плохое качество!") + "\n" + passwordRuleText();
}
