// The password policy as the dialogs that set a password state and apply it:
// the rule in words, and the check every new password passes.
#pragma once

#include <QString>

// The rule of the policy's quality test (lengths, character kinds), translated.
QString passwordRuleText();
// Characters as the policy counts them: a pair of UTF-16 surrogates is one.
int passwordCharacterCount(const QString& password);
// True when the password passes the policy; otherwise a message names the
// rule and the answer is false. A password longer than maxLength characters
// (0: the policy's maximum) is refused as too long, never shortened.
bool passwordMeetsPolicy(const QString& password, int maxLength = 0);
