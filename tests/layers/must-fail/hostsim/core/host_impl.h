// The host object.
#pragma once

#include "hostsim/hostsim.h"
