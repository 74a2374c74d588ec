// Keeps the layers: a header of the room, which includes another.
#pragma once

#include "hostsim/torvane/names.h"
