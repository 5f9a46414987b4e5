// The translations compiled from intl/lang/ into the program.
#pragma once

#include "Resources.h"

extern const TResourceTable LanguageResources;
// Adds them to the program's own resources.
void RegisterLanguageResources();
