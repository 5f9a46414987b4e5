// The five languages the main window's language manager carries, with
// their locale data and message-dialog texts.
#pragma once

#include "Intl.h"

void DesignMainLanguages(TIntlLanguagesList *languages);
