// Keeps the layers: the module's names are this room's to include.
#pragma once

#include "log/log_lines.h"
