// Keeps the layers: system headers, its own room, the rooms below, angle or quoted.
#include <vector>
#include <gtest/gtest.h>

#include "hostsim/core/host_impl.h"
#include <hostsim/hostsim.h>
