// The module's own file and resources, as the kit's GetResource and the registration read them.
// module_resources_win.cpp reads the DLL's own resources; module_resources_posix.cpp reads the
// same compiled resource file, embedded in the shared object.
#pragma once

#include <cstddef>
#include <cstdint>

// The numeric id that a resource name stands for: N for "#N" (decimal, 1 to 65535), 0 for a
// name to match as a string, -1 for a name that names nothing (null, or "#" and not an id).
inline int32_t ResourceNameId(const char* name)
{
    if (name == nullptr)
        return -1;
    if (name[0] != '#')
        return 0;
    int32_t id = 0;
    const char* p = name + 1;
    for (; *p >= '0' && *p <= '9'; p++) {
        id = id * 10 + (*p - '0');
        if (id > 0xFFFF)
            return -1;
    }
    return p == name + 1 || *p != '\0' || id == 0 ? -1 : id;
}

// The module's full path name with its NUL. Returns its size in bytes, NUL counted, or -1 when
// it cannot be had; copies it into buffer only when capacity suffices.
int32_t GetModulePath(char* buffer, int32_t capacity);

// The bytes of the module's resource of numeric type (1 to 65535) and name, matched without
// regard to case; "#N" names the numeric id N (1 to 65535). Returns the resource's size, or -1
// when there is none; copies the bytes into buffer only when capacity suffices.
int32_t GetModuleResource(int32_t type, const char* name, void* buffer, int32_t capacity);

// Looks each of the count keys up under "\StringFileInfo\040904b0\" of the module's own version
// block: values[i] points to the key's NUL-terminated value inside storage, or is null when the
// block lacks the key. Returns 0, or -1 (every value null) when the block cannot be read, is
// larger than storageSize bytes, or its values do not fit into storage.
int32_t ReadModuleVersionStrings(const char* const* keys, int32_t count, const char** values,
                                 char* storage, uint32_t storageSize);

#ifndef _WIN32
// Finds a resource of numeric type and name (as GetModuleResource takes them) in
// a compiled resource file (.res) of size bytes. Returns 0 with *data and *dataSize inside file,
// or -1 when absent or when the file is damaged before it.
int32_t FindResourceInFile(const unsigned char* file, size_t size, int32_t type, const char* name,
                           const unsigned char** data, uint32_t* dataSize);
#endif
