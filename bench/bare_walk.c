/* The floor that the benchmark measures against: a depth-first walk with opendir and
 * readdir that takes each entry's type from the listing (d_type) and makes no other system
 * call, counting the files whose names end in ".fm" in any case. Prints the count.
 *   bare_walk FOLDER */
#include <dirent.h>
#include <stdio.h>
#include <string.h>

static int isFmName(const char* name, size_t length)
{
    if (length <= 3)
        return 0;
    const char* end = name + length - 3;
    return end[0] == '.' && (end[1] | 0x20) == 'f' && (end[2] | 0x20) == 'm';
}

static unsigned long walk(char* path, size_t length)
{
    DIR* dir = opendir(path);
    if (dir == NULL)
        return 0;
    unsigned long found = 0;
    struct dirent* entry;
    while ((entry = readdir(dir)) != NULL) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        const size_t nameLength = strlen(name);
        if (entry->d_type == DT_DIR) {
            if (length + 1 + nameLength >= 4096)
                continue;
            path[length] = '/';
            memcpy(path + length + 1, name, nameLength + 1);
            found += walk(path, length + 1 + nameLength);
            path[length] = '\0';
        } else if (isFmName(name, nameLength)) {
            found++;
        }
    }
    closedir(dir);
    return found;
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: bare_walk FOLDER\n");
        return 2;
    }
    static char path[4096];
    const size_t length = strlen(argv[1]);
    if (length >= sizeof path)
        return 2;
    memcpy(path, argv[1], length + 1);
    printf("%lu\n", walk(path, length));
    return 0;
}
