/* Disk faults for whole-run tests, loaded into the game with LD_PRELOAD: reads or locks of one
 * file fail with EIO from the Nth call on, for K calls (K = 0: for good).
 *   HEADLONG_FAULT_FILE   a path suffix, e.g. "/progress.db" (the -wal and -shm files differ)
 *   HEADLONG_FAULT_READS  "N:K" for pread64
 *   HEADLONG_FAULT_LOCKS  "N:K" for fcntl64 byte-range locks */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

struct window {
    long from, count, seen;
};

static int parse(const char* name, struct window* w) {
    const char* v = getenv(name);
    if (!v || sscanf(v, "%ld:%ld", &w->from, &w->count) != 2) return 0;
    return 1;
}

static int matches(int fd) {
    const char* suffix = getenv("HEADLONG_FAULT_FILE");
    if (!suffix) return 0;
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0) return 0;
    path[n] = 0;
    size_t len = strlen(suffix);
    return (size_t)n >= len && strcmp(path + n - (ssize_t)len, suffix) == 0;
}

/* Whether this call of the window's kind fails. */
static int due(const char* env, struct window* w, int* ready) {
    if (!*ready) *ready = parse(env, w) ? 1 : -1;
    if (*ready < 0) return 0;
    long i = ++w->seen;
    return i >= w->from && (w->count == 0 || i < w->from + w->count);
}

ssize_t pread64(int fd, void* buf, size_t n, off_t off) {
    static ssize_t (*real)(int, void*, size_t, off_t);
    static struct window w;
    static int ready;
    if (!real) real = (ssize_t(*)(int, void*, size_t, off_t))dlsym(RTLD_NEXT, "pread64");
    if (matches(fd) && due("HEADLONG_FAULT_READS", &w, &ready)) {
        errno = EIO;
        return -1;
    }
    return real(fd, buf, n, off);
}

int fcntl64(int fd, int cmd, ...) {
    static int (*real)(int, int, ...);
    static struct window w;
    static int ready;
    if (!real) real = (int (*)(int, int, ...))dlsym(RTLD_NEXT, "fcntl64");
    va_list ap;
    va_start(ap, cmd);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    if ((cmd == F_SETLK || cmd == F_SETLKW || cmd == F_OFD_SETLK) && matches(fd) && due("HEADLONG_FAULT_LOCKS", &w, &ready)) {
        errno = EIO;
        return -1;
    }
    return real(fd, cmd, arg);
}
