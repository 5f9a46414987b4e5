#include "SetupForms.h"
