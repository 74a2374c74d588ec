// The module's log lines.
#pragma once
