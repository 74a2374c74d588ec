// The kit's memory and strings, the live-object counters and the fault injection that
// tests use to fail the nth operation of a kind.
#include <bit>
#include <cstdlib>
#include <cstring>

#include "host/kit/kit.h"
#include "host/kit/kit_asan.h"
#include "host/kit/kit_internal.h"

KitCounters gKitLive;

// Per fault kind, the operations left until the one that fails; 0: none armed.
static int32_t gFaultCountdown[kKitFaultKinds + 1];
int32_t gKitFaultsArmed;

// ---- fault injection and counters ------------------------------------------------------

void KitFailNth(KitFaultKind kind, int32_t n)
{
    if (kind < kKitFaultAlloc || kind > kKitFaultKinds)
        return;
    const int32_t countdown = n > 0 ? n : 0;
    gKitFaultsArmed += (countdown != 0 ? 1 : 0) - (gFaultCountdown[kind] != 0 ? 1 : 0);
    gFaultCountdown[kind] = countdown;
}

bool KitFaultCountDown(KitFaultKind kind)
{
    if (kind < kKitFaultAlloc || kind > kKitFaultKinds || gFaultCountdown[kind] == 0)
        return false;
    if (--gFaultCountdown[kind] != 0)
        return false;
    gKitFaultsArmed--;
    gKitLive.faultsFired++;
    return true;
}

KitCounters KitLiveCounters()
{
    return gKitLive;
}

void KitCountParamList(int32_t delta)
{
    gKitLive.paramLists += delta;
}

// ---- the kit's allocator ---------------------------------------------------------------

void* KitAllocate(size_t size)
{
    if (KitFaultHit(kKitFaultAlloc))
        return nullptr;
    return std::malloc(size == 0 ? 1 : size);
}

void* KitReallocate(void* block, size_t size)
{
    if (KitFaultHit(kKitFaultAlloc))
        return nullptr;
    return std::realloc(block, size == 0 ? 1 : size);
}

void KitRelease(void* block)
{
    std::free(block);
}

// ---- lent names ------------------------------------------------------------------------

namespace {
constexpr int kLentNames = 32;
constexpr size_t kLentNameSize = kMaxPathName + 1;
alignas(16) char gLentNames[kLentNames][kLentNameSize];
uint32_t gLentMask; // bit i: buffer i is lent
static_assert(kLentNames <= 32, "the mask holds one bit a buffer");

// The sanitizer sees a lent buffer as a block of the size asked for, and a returned one as
// freed, so that a walk's misuse of a name is caught as it would be with an allocation.
void markLent(char* buffer, size_t size)
{
#if TORVANE_ASAN
    ASAN_UNPOISON_MEMORY_REGION(buffer, size);
    ASAN_POISON_MEMORY_REGION(buffer + size, kLentNameSize - size);
#else
    (void)buffer;
    (void)size;
#endif
}

void markReturned(char* buffer)
{
#if TORVANE_ASAN
    ASAN_POISON_MEMORY_REGION(buffer, kLentNameSize);
#else
    (void)buffer;
#endif
}
} // namespace

char* KitLendName(size_t size)
{
    if (gLentMask == UINT32_MAX || size > kLentNameSize)
        return nullptr;
    const int free = std::countr_one(gLentMask);
    gLentMask |= 1u << free;
    markLent(gLentNames[free], size);
    return gLentNames[free];
}

bool KitReturnName(void* block)
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(block);
    const uintptr_t first = reinterpret_cast<uintptr_t>(gLentNames);
    if (at < first || at >= first + sizeof gLentNames)
        return false;
    const size_t index = (at - first) / kLentNameSize;
    gLentMask &= ~(1u << index);
    markReturned(gLentNames[index]);
    return true;
}

// ---- strings ----------------------------------------------------------------------------

char* AllocString(uint32_t n)
{
    // n + 1 must not wrap around where size_t is 32 bits wide.
    if (n == UINT32_MAX)
        return nullptr;
    char* s = static_cast<char*>(KitAllocate(static_cast<size_t>(n) + 1));
    if (s == nullptr)
        return nullptr;
    std::memset(s, 0, static_cast<size_t>(n) + 1);
    gKitLive.strings++;
    return s;
}

char* CopyOfString(const char* s)
{
    if (s == nullptr)
        return nullptr;
    const size_t length = std::strlen(s);
    char* copy = static_cast<char*>(KitAllocate(length + 1));
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, s, length + 1);
    gKitLive.strings++;
    return copy;
}

void FreeMemory(void* buffer)
{
    if (buffer == nullptr)
        return;
    gKitLive.strings--;
    if (!KitReturnName(buffer))
        KitRelease(buffer);
}

void FreeString(char** s)
{
    if (s == nullptr)
        return;
    FreeMemory(*s);
    *s = nullptr;
}

uint32_t StringLength(const char* s)
{
    return s == nullptr ? 0 : static_cast<uint32_t>(std::strlen(s));
}

void CopyString(char* dst, const char* src, uint32_t count)
{
    if (dst == nullptr || count == 0)
        return;
    // The bytes before src's NUL, at most count - 1 of them, in one move.
    const size_t n = src != nullptr ? strnlen(src, count - 1) : 0;
    if (n > 0)
        std::memmove(dst, src, n);
    dst[n] = '\0';
}

void AppendString(char* dst, const char* src)
{
    if (dst == nullptr || src == nullptr)
        return;
    std::strcat(dst, src);
}

char* FindLastChar(const char* s, int byte)
{
    if (s == nullptr)
        return nullptr;
    if (byte == 0)
        return const_cast<char*>(s + std::strlen(s));
    return const_cast<char*>(KitLastCharOf(s, std::strlen(s), static_cast<unsigned char>(byte)));
}

void ReplaceChar(char* s, int from, int to)
{
    if (s != nullptr && from != 0 && to != 0)
        KitReplaceChar(s, static_cast<unsigned char>(from), static_cast<unsigned char>(to));
}
