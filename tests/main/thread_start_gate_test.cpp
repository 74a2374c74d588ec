// The wait for threads still starting, with threads held before their start, started and ended.
#include "tests/main/thread_start_gate.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

DWORD WINAPI Park(void* event)
{
    WaitForSingleObject(static_cast<HANDLE>(event), INFINITE);
    return 0;
}

DWORD WINAPI ReturnAtOnce(void*)
{
    return 0;
}

TEST(ThreadStartGate, WaitsForAThreadUntilItHasStarted)
{
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(nullptr, release);
    HANDLE held = CreateThread(nullptr, 0, Park, release, CREATE_SUSPENDED, nullptr);
    ASSERT_NE(nullptr, held);
    EXPECT_FALSE(torvane::test::WaitForStartingThreads(100)) << "a thread held before its start";

    ResumeThread(held);
    EXPECT_TRUE(torvane::test::WaitForStartingThreads(10000)) << "the same thread, let go";

    HANDLE more[8];
    for (HANDLE& thread : more)
        thread = CreateThread(nullptr, 0, Park, release, 0, nullptr);
    EXPECT_TRUE(torvane::test::WaitForStartingThreads(10000)) << "eight threads started at once";

    SetEvent(release);
    for (HANDLE thread : more)
        CloseHandle(thread);
    WaitForSingleObject(held, INFINITE);
    CloseHandle(held);
    CloseHandle(release);
}

TEST(ThreadStartGate, AThreadThatHasEndedIsNotWaitedFor)
{
    HANDLE ended = CreateThread(nullptr, 0, ReturnAtOnce, nullptr, 0, nullptr);
    ASSERT_NE(nullptr, ended);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ended, 10000));
    // Its handle is still open: the thread object lives on, but the thread is not listed.
    EXPECT_TRUE(torvane::test::WaitForStartingThreads(1000));
    CloseHandle(ended);
}

} // namespace
