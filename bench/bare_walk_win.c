/* The Windows floor: a depth-first walk with FindFirstFileA and FindNextFileA, counting the
 * files whose names end in ".fm" in any case. With --pump it also empties the thread's
 * message queue with PeekMessageA at every entry, as the module's walks must. Prints the
 * count.
 *   bare_walk_win [--pump] FOLDER */
#include <windows.h>

#include <stdio.h>
#include <string.h>

static int gPump;

static void pump(void)
{
    MSG message;
    while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

static int isFmName(const char* name, size_t length)
{
    if (length <= 3)
        return 0;
    const char* end = name + length - 3;
    return end[0] == '.' && (end[1] | 0x20) == 'f' && (end[2] | 0x20) == 'm';
}

static unsigned long walk(char* path, size_t length)
{
    if (length + 2 >= MAX_PATH)
        return 0;
    memcpy(path + length, "\\*", 3);
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(path, &found);
    path[length] = '\0';
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    unsigned long count = 0;
    do {
        const char* name = found.cFileName;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        if (gPump)
            pump();
        const size_t nameLength = strlen(name);
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (length + 1 + nameLength >= MAX_PATH)
                continue;
            path[length] = '\\';
            memcpy(path + length + 1, name, nameLength + 1);
            count += walk(path, length + 1 + nameLength);
            path[length] = '\0';
        } else if (isFmName(name, nameLength)) {
            count++;
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return count;
}

int main(int argc, char** argv)
{
    int first = 1;
    if (argc > 1 && strcmp(argv[1], "--pump") == 0) {
        gPump = 1;
        first = 2;
    }
    if (argc != first + 1) {
        fprintf(stderr, "usage: bare_walk_win [--pump] FOLDER\n");
        return 2;
    }
    static char path[MAX_PATH + 4];
    const size_t length = strlen(argv[first]);
    if (length >= MAX_PATH)
        return 2;
    memcpy(path, argv[first], length + 1);
    printf("%lu\n", walk(path, length));
    return 0;
}
