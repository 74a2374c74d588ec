// The module's file and resources on Windows: the DLL's own resources through the resource
// calls, its version block read from the loaded image by our own reader, both found from this
// code's address. Nothing here needs a DLL beyond kernel32: a version library found beside the
// host would otherwise be loaded in place of the system's.
#include "host/module_resources.h"

#include <string.h>
#include <windows.h>

#include "host/version_block.h"

namespace {

constexpr DWORD kMaxModulePath = MAX_PATH; // 260, the NUL counted
constexpr WORD kVersionType = 16;          // RT_VERSION
constexpr WORD kVersionName = 1;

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

// The bytes of the module's resource of type and id or name, in its loaded image: valid for as
// long as the module stays loaded. false when it has none.
bool FindOwnResource(LPCSTR name, WORD type, const unsigned char** data, DWORD* size)
{
    HMODULE module = ThisModule();
    if (module == nullptr)
        return false;
    HRSRC found = FindResourceA(module, name, MAKEINTRESOURCEA(type));
    if (found == nullptr)
        return false;
    const DWORD n = SizeofResource(module, found);
    HGLOBAL loaded = LoadResource(module, found);
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (bytes == nullptr)
        return false;
    *data = static_cast<const unsigned char*>(bytes);
    *size = n;
    return true;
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
    const unsigned char* data = nullptr;
    DWORD size = 0;
    if (!FindOwnResource(id > 0 ? MAKEINTRESOURCEA(id) : name, static_cast<WORD>(type), &data,
                         &size) ||
        size > 0x7FFFFFFF)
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

    const unsigned char* block = nullptr;
    DWORD blockSize = 0;
    if (!FindOwnResource(MAKEINTRESOURCEA(kVersionName), kVersionType, &block, &blockSize) ||
        blockSize > storageSize)
        return -1;

    return ReadVersionStrings(block, blockSize, keys, count, values, storage, storageSize);
}
