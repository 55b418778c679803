// The password policy as the dialogs that set a password state and apply it:
// the rule in words, and the check every new password passes.
#pragma once

#include <QString>

// The rule of the policy's quality test (lengths, character kinds), translated.
QString passwordRuleText();
// True when the password passes the policy; otherwise a message names the
// rule and the answer is false.
bool passwordMeetsPolicy(const QString& password);
