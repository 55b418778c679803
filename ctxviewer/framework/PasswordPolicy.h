// The password policy as the dialogs that set a password state and apply it:
// the rule in words, and the check every new password passes
// (password_check.h shows its refusal).
#pragma once

#include <QString>

// The rule of the policy's quality test (lengths, character kinds), translated.
QString passwordRuleText();
// Characters as the policy counts them: a pair of UTF-16 surrogates is one.
int passwordCharacterCount(const QString& password);
// Empty when the password passes the policy; otherwise why it is refused,
// followed by the rule. A password longer than maxLength characters (0: the
// policy's maximum) is refused as too long, never shortened.
QString passwordPolicyRefusal(const QString& password, int maxLength = 0);
