/* The true floor of a walk on Linux: each folder opened relative to its parent's descriptor
 * (openat) and read with raw getdents64 into a 256 KiB buffer, each entry's type taken from
 * the listing, no other system call; the files whose names end in ".fm" in any case counted.
 * The walk is made PASSES times (2 by default: the batch counts, then converts), and the
 * count of one walk printed.
 *
 * With --convert the last walk also does the least a converter can do for each FM file:
 * reads it (open, one read, close) and creates its MIF beside it (the name with "fm"
 * replaced by "mif", O_CREAT|O_EXCL|O_NOFOLLOW, one write of the bytes read, close). Fails
 * when a MIF file is there already.
 *   floor_walk [--passes N] [--convert] FOLDER */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

enum { kBufferSize = 256 * 1024, kMaxDepth = 512 };

struct linux_dirent64 {
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

/* One listing buffer per level of nesting, made when the walk first goes that deep. */
static char* gBuffers[kMaxDepth];
static int gConvert;
static int gFailed;

static int isFmName(const char* name, size_t length)
{
    if (length <= 3)
        return 0;
    const char* end = name + length - 3;
    return end[0] == '.' && (end[1] | 0x20) == 'f' && (end[2] | 0x20) == 'm';
}

static void convert(int folder, const char* name, size_t length)
{
    static char document[64 * 1024];
    char mif[NAME_MAX + 2];
    const int in = openat(folder, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) {
        gFailed = 1;
        return;
    }
    const ssize_t n = read(in, document, sizeof document);
    close(in);
    memcpy(mif, name, length - 2);
    memcpy(mif + length - 2, "mif", 4);
    const int out = openat(folder, mif, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (n < 0 || out < 0 || write(out, document, (size_t)n) != n)
        gFailed = 1;
    if (out >= 0 && close(out) != 0)
        gFailed = 1;
}

static unsigned long walk(int folder, int depth, int converting)
{
    if (depth >= kMaxDepth)
        return 0;
    if (gBuffers[depth] == NULL && (gBuffers[depth] = malloc(kBufferSize)) == NULL)
        return 0;
    char* buffer = gBuffers[depth];
    unsigned long found = 0;
    for (;;) {
        const long n = syscall(SYS_getdents64, folder, buffer, kBufferSize);
        if (n <= 0)
            break;
        for (long at = 0; at < n;) {
            const struct linux_dirent64* entry = (const struct linux_dirent64*)(buffer + at);
            at += entry->d_reclen;
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            if (entry->d_type == DT_DIR) {
                const int child =
                    openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (child >= 0) {
                    found += walk(child, depth + 1, converting);
                    close(child);
                }
            } else {
                const size_t length = strlen(name);
                if (isFmName(name, length)) {
                    found++;
                    if (converting)
                        convert(folder, name, length);
                }
            }
        }
    }
    return found;
}

int main(int argc, char** argv)
{
    int passes = 2;
    int first = 1;
    for (; first < argc - 1; first++) {
        if (strcmp(argv[first], "--passes") == 0 && first + 1 < argc - 1)
            passes = atoi(argv[++first]);
        else if (strcmp(argv[first], "--convert") == 0)
            gConvert = 1;
        else
            break;
    }
    if (first != argc - 1 || passes < 1) {
        fprintf(stderr, "usage: floor_walk [--passes N] [--convert] FOLDER\n");
        return 2;
    }
    unsigned long found = 0;
    for (int pass = 1; pass <= passes; pass++) {
        const int root = open(argv[first], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (root < 0) {
            perror(argv[first]);
            return 1;
        }
        found = walk(root, 0, gConvert && pass == passes);
        close(root);
    }
    printf("%lu\n", found);
    return gFailed ? 1 : 0;
}
