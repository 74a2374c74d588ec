// Waits, before a test process ends, until every other thread of the process has finished
// starting. Under 32-bit Wine a thread that the process's end stops while it is still
// starting takes the whole process down with a SIGSEGV (see docs/wine.md, "The Windows tests
// under Wine: a crash at exit").
#pragma once

namespace torvane::test {

// Returns true once every other thread of the process has got past its start (the loader has
// told the modules of it) or ended; false when a thread is still starting, or suspended before
// its start, after about timeoutMs milliseconds. A no-op (true) off Windows.
bool WaitForStartingThreads(int timeoutMs = 10000);

} // namespace torvane::test
