// Keeps the layers: system headers, its own room, the rooms below, angle or quoted.
#include <gtest/gtest.h>
#include <vector>

#include "hostsim/core/host_impl.h"
#include <hostsim/hostsim.h>
