// The public types.
#pragma once
