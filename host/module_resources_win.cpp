// The module's file and resources on Windows: the DLL's own resources through the resource
// calls, its version block through the version library, both found from this code's address.
#include "host/module_resources.h"

#include <string.h>
#include <windows.h>

namespace {

constexpr DWORD kMaxModulePath = MAX_PATH; // 260, the NUL counted
constexpr uint32_t kMaxKey = 64;

// The module that holds this code, whichever handle the host was given. Null if none.
HMODULE ThisModule()
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&ThisModule), &module))
        return nullptr;
    return module;
}

// The module's path into path (kMaxModulePath bytes). Its length, or 0 when it cannot be had
// or does not fit.
DWORD ReadModulePath(char* path)
{
    HMODULE module = ThisModule();
    if (module == nullptr)
        return 0;
    const DWORD n = GetModuleFileNameA(module, path, kMaxModulePath);
    if (n == 0 || n >= kMaxModulePath)
        return 0;
    path[n] = '\0';
    return n;
}

} // namespace

int32_t GetModulePath(char* buffer, int32_t capacity)
{
    char path[kMaxModulePath];
    const DWORD n = ReadModulePath(path);
    if (n == 0)
        return -1;
    const int32_t length = static_cast<int32_t>(n) + 1;
    if (buffer != nullptr && capacity >= length)
        memcpy(buffer, path, length);
    return length;
}

int32_t GetModuleResource(int32_t type, const char* name, void* buffer, int32_t capacity)
{
    // A type or id beyond 16 bits would reach FindResourceA as a pointer: refuse it here.
    const int32_t id = ResourceNameId(name);
    if (type < 1 || type > 0xFFFF || id < 0)
        return -1;
    HMODULE module = ThisModule();
    if (module == nullptr)
        return -1;

    HRSRC found =
        FindResourceA(module, id > 0 ? MAKEINTRESOURCEA(id) : name, MAKEINTRESOURCEA(type));
    if (found == nullptr)
        return -1;
    const DWORD size = SizeofResource(module, found);
    HGLOBAL loaded = LoadResource(module, found);
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (data == nullptr || size > 0x7FFFFFFF)
        return -1;
    if (buffer != nullptr && capacity >= static_cast<int32_t>(size))
        memcpy(buffer, data, size);
    return static_cast<int32_t>(size);
}

int32_t ReadModuleVersionStrings(const char* const* keys, int32_t count, const char** values,
                                 char* storage, uint32_t storageSize)
{
    if (keys == nullptr || values == nullptr || count < 0)
        return -1;
    for (int32_t i = 0; i < count; i++)
        values[i] = nullptr;
    if (storage == nullptr)
        return -1;

    char path[kMaxModulePath];
    if (ReadModulePath(path) == 0)
        return -1;
    DWORD unused = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &unused);
    if (size == 0 || size > storageSize || !GetFileVersionInfoA(path, 0, size, storage))
        return -1;

    static const char kTable[] = "\\StringFileInfo\\040904b0\\";
    for (int32_t i = 0; i < count; i++) {
        char subBlock[sizeof kTable + kMaxKey];
        if (keys[i] == nullptr || strlen(keys[i]) > kMaxKey)
            continue;
        memcpy(subBlock, kTable, sizeof kTable - 1);
        memcpy(subBlock + sizeof kTable - 1, keys[i], strlen(keys[i]) + 1);

        void* value = nullptr;
        UINT length = 0;
        if (VerQueryValueA(storage, subBlock, &value, &length) && value != nullptr)
            values[i] = static_cast<const char*>(value);
    }
    return 0;
}
