// The definition of the plug-in's one global record.
#include "plugin/state.h"

ConverterState gState = {};
