// The check the password dialogs run on a new password: the policy's
// refusal, when there is one, shown to the user.
#pragma once

#include <QString>

// True when the password passes the policy; otherwise a message names the
// rule and the answer is false (see passwordPolicyRefusal).
bool passwordMeetsPolicy(const QString& password, int maxLength = 0);
