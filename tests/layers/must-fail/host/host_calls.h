// The calls that forward to the host.
#pragma once
