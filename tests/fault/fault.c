/* Fault injection for the storage tests, loaded with LD_PRELOAD: makes
 * chosen file calls of the program fail as a full disk, a bad device or a
 * refusing file system would, so the error paths run for real.
 *
 * ZOLT_FAULT holds rules separated by commas:
 *
 *     CALL:FAULT[:WHEN]
 *
 * CALL   open        open, open64, openat, openat64 (and their checked forms)
 *        open.rw     only opens for reading and writing
 *        open.wo     only opens for writing alone
 *        open.ro     only opens for reading alone
 *        open.creat  only opens that may create the file (O_CREAT)
 *        pread       pread, pread64
 *        pwrite      pwrite, pwrite64
 *        write
 *        fsync
 *        fdatasync
 *        lock        fcntl setting a record lock (F_SETLK, F_SETLKW and
 *                    their open file description forms)
 *        lock.ofd    only the open file description forms (F_OFD_SETLK,
 *                    F_OFD_SETLKW): EINVAL there is a kernel without them
 * FAULT  an errno name (EACCES, EROFS, EAGAIN, ENOSPC, EIO, ...) or its number:
 *        the call does nothing and fails with that error;
 *        short (pread, pwrite, write only): the call moves half of the bytes
 *        asked, rounded down, and returns that count;
 *        hold (transfers, fsync and fdatasync only): the call first waits
 *        until something can be read from standard input (a key typed on
 *        the program's terminal), then goes on untouched. With
 *        ZOLT_FAULT_HOLD_MARK set, one byte is written to the file it names
 *        (a FIFO the test reads, or a plain file, created if missing) as the
 *        wait begins, so that a test knows the program is held there; with
 *        standard input at its end nothing waits, and the plain file counts
 *        the calls.
 * WHEN   N   only the Nth call the rule matches;
 *        N+  the Nth and every later one;
 *        omitted: every call. Each rule counts its own matches from 1.
 *
 * Opens with O_PATH only walk a path through its folders: no rule fails or
 * counts them. An openat relative to a folder's descriptor is matched by the
 * folder's path joined with the name.
 *
 * ZOLT_FAULT_PATH, when set, narrows every rule to one file: open rules match
 * only paths containing it, the others only descriptors opened here from
 * such a path. Without it, open rules match every path and the others every
 * descriptor opened through these wrappers; standard input, output and error
 * are never touched.
 *
 * Example: ZOLT_FAULT="pwrite:short:3,pwrite:ENOSPC:4+" - the third record
 * write lands half, then the disk is full. ZOLT_FAULT="pread:hold:20" - the
 * twentieth record read waits for a key: a long scan caught in the middle.
 *
 * A rule that cannot be read ends the program at once: a test must never run
 * without the fault it asked for.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

enum call { C_OPEN, C_PREAD, C_PWRITE, C_WRITE, C_FSYNC, C_FDATASYNC, C_LOCK };
enum open_filter { F_ANY, F_RW, F_WO, F_RO, F_CREAT, F_OFD };

struct rule {
    enum call call;
    enum open_filter filter;
    int error; /* 0: short transfer, HOLD: wait for input */
    long first;
    int onwards;
    long seen;
};

#define MAX_RULES 16
#define HOLD (-1)
#define MAX_FDS 4096

static struct rule rules[MAX_RULES];
static int rule_count;
static int loaded;
static const char *path_filter;
static unsigned char tracked[MAX_FDS];

static const struct {
    const char *name;
    int value;
} errno_names[] = {
    {"EACCES", EACCES}, {"EPERM", EPERM},   {"EROFS", EROFS},   {"EAGAIN", EAGAIN},
    {"EWOULDBLOCK", EWOULDBLOCK}, {"ETXTBSY", ETXTBSY}, {"EBUSY", EBUSY}, {"ENOSPC", ENOSPC},
    {"EDQUOT", EDQUOT}, {"EFBIG", EFBIG},   {"EMFILE", EMFILE}, {"ENFILE", ENFILE},
    {"ENAMETOOLONG", ENAMETOOLONG}, {"EINVAL", EINVAL}, {"EIO", EIO}, {"ENOMEM", ENOMEM},
    {"EINTR", EINTR},   {"ENOENT", ENOENT}, {"ENOTDIR", ENOTDIR}, {"EISDIR", EISDIR},
    {"ELOOP", ELOOP},   {"EBADF", EBADF},   {"EEXIST", EEXIST}, {"EOVERFLOW", EOVERFLOW},
    {"ENXIO", ENXIO},   {"ENODEV", ENODEV}, {"ESTALE", ESTALE}, {"ENOLCK", ENOLCK},
};

static void refuse(const char *rule_text) {
    fprintf(stderr, "libzoltfault: cannot read rule \"%s\"\n", rule_text);
    _exit(99);
}

static int parse_call(const char *s, size_t n, struct rule *r) {
    static const struct {
        const char *name;
        enum call call;
        enum open_filter filter;
    } calls[] = {
        {"open", C_OPEN, F_ANY},       {"open.rw", C_OPEN, F_RW},     {"open.wo", C_OPEN, F_WO},
        {"open.ro", C_OPEN, F_RO},     {"open.creat", C_OPEN, F_CREAT}, {"pread", C_PREAD, F_ANY},
        {"pwrite", C_PWRITE, F_ANY},   {"write", C_WRITE, F_ANY},     {"fsync", C_FSYNC, F_ANY},
        {"fdatasync", C_FDATASYNC, F_ANY}, {"lock", C_LOCK, F_ANY},      {"lock.ofd", C_LOCK, F_OFD},
    };
    for (size_t i = 0; i < sizeof calls / sizeof calls[0]; ++i) {
        if (strlen(calls[i].name) == n && strncmp(calls[i].name, s, n) == 0) {
            r->call = calls[i].call;
            r->filter = calls[i].filter;
            return 1;
        }
    }
    return 0;
}

static int parse_fault(const char *s, size_t n, struct rule *r) {
    const int transfer = r->call == C_PREAD || r->call == C_PWRITE || r->call == C_WRITE;
    const int sync = r->call == C_FSYNC || r->call == C_FDATASYNC;
    if (n == 5 && strncmp(s, "short", 5) == 0) {
        r->error = 0;
        return transfer;
    }
    if (n == 4 && strncmp(s, "hold", 4) == 0) {
        r->error = HOLD;
        return transfer || sync;
    }
    for (size_t i = 0; i < sizeof errno_names / sizeof errno_names[0]; ++i) {
        if (strlen(errno_names[i].name) == n && strncmp(errno_names[i].name, s, n) == 0) {
            r->error = errno_names[i].value;
            return 1;
        }
    }
    char *end;
    long value = strtol(s, &end, 10);
    if (end != s + n || value <= 0) return 0;
    r->error = (int)value;
    return 1;
}

static void parse_rule(const char *s, size_t n) {
    char text[128];
    if (n >= sizeof text) n = sizeof text - 1;
    memcpy(text, s, n);
    text[n] = '\0';
    if (rule_count == MAX_RULES) refuse(text);
    struct rule *r = &rules[rule_count];
    memset(r, 0, sizeof *r);
    char *first_colon = strchr(text, ':');
    if (first_colon == NULL) refuse(text);
    char *second_colon = strchr(first_colon + 1, ':');
    size_t fault_length = second_colon ? (size_t)(second_colon - first_colon - 1) : strlen(first_colon + 1);
    if (!parse_call(text, (size_t)(first_colon - text), r)) refuse(text);
    if (!parse_fault(first_colon + 1, fault_length, r)) refuse(text);
    if (second_colon) {
        char *end;
        r->first = strtol(second_colon + 1, &end, 10);
        if (r->first < 1) refuse(text);
        if (*end == '+') {
            r->onwards = 1;
            ++end;
        }
        if (*end != '\0') refuse(text);
    } else {
        r->first = 1;
        r->onwards = 1;
    }
    ++rule_count;
}

static void load(void) {
    if (loaded) return;
    loaded = 1;
    path_filter = getenv("ZOLT_FAULT_PATH");
    if (path_filter != NULL && *path_filter == '\0') path_filter = NULL;
    const char *rules_text = getenv("ZOLT_FAULT");
    if (rules_text == NULL) return;
    while (*rules_text) {
        const char *comma = strchr(rules_text, ',');
        size_t n = comma ? (size_t)(comma - rules_text) : strlen(rules_text);
        if (n > 0) parse_rule(rules_text, n);
        rules_text += n;
        if (*rules_text == ',') ++rules_text;
    }
}

static int open_matches(const struct rule *r, int flags) {
    int mode = flags & O_ACCMODE;
    switch (r->filter) {
    case F_ANY: return 1;
    case F_RW: return mode == O_RDWR;
    case F_WO: return mode == O_WRONLY;
    case F_RO: return mode == O_RDONLY;
    case F_CREAT: return (flags & O_CREAT) != 0;
    case F_OFD: return 0;
    }
    return 0;
}

/* The rule that fires for this call, or NULL. Every matching rule counts the
 * call, whether or not an earlier one fires. */
static struct rule *firing(enum call call, int flags) {
    load();
    struct rule *fired = NULL;
    for (int i = 0; i < rule_count; ++i) {
        struct rule *r = &rules[i];
        if (r->call != call) continue;
        if (call == C_OPEN && !open_matches(r, flags)) continue;
        if (call == C_LOCK && r->filter == F_OFD && !flags) continue;
        long n = ++r->seen;
        if (fired == NULL && (n == r->first || (r->onwards && n > r->first))) fired = r;
    }
    return fired;
}

static int path_chosen(const char *path) {
    load();
    return path_filter == NULL || (path != NULL && strstr(path, path_filter) != NULL);
}

static int fd_chosen(int fd) { return fd > 2 && fd < MAX_FDS && tracked[fd]; }

static void *next_symbol(const char *name) {
    void *symbol = dlsym(RTLD_NEXT, name);
    if (symbol == NULL) {
        fprintf(stderr, "libzoltfault: no %s\n", name);
        _exit(99);
    }
    return symbol;
}

typedef int (*open_fn)(const char *, int, ...);
typedef int (*openat_fn)(int, const char *, int, ...);
typedef int (*open2_fn)(const char *, int);
typedef int (*fd_fn)(int);
typedef ssize_t (*pread_fn)(int, void *, size_t, off_t);
typedef ssize_t (*pread64_fn)(int, void *, size_t, off64_t);
typedef ssize_t (*pwrite_fn)(int, const void *, size_t, off_t);
typedef ssize_t (*pwrite64_fn)(int, const void *, size_t, off64_t);
typedef ssize_t (*write_fn)(int, const void *, size_t);

/* The next definition of the call (the C library's); copied byte for byte
 * since ISO C has no conversion from object to function pointers. */
#define REAL(name, type)                                \
    static type real_##name;                            \
    if (real_##name == NULL) {                          \
        void *symbol = next_symbol(#name);              \
        memcpy(&real_##name, &symbol, sizeof symbol);   \
    }

static int after_open(int fd, const char *path) {
    if (fd >= 0 && fd < MAX_FDS) tracked[fd] = (unsigned char)path_chosen(path);
    return fd;
}

/* The path an openat names: the folder's own path joined with a relative name. */
static const char *full_path(int dir, const char *path, char *buffer, size_t size) {
    if (path == NULL || path[0] == '/' || dir == AT_FDCWD) return path;
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", dir);
    ssize_t n = readlink(link, buffer, size - 1);
    if (n <= 0) return path;
    buffer[n] = '\0';
    size_t used = (size_t)n;
    if (used + 1 + strlen(path) + 1 > size) return path;
    buffer[used++] = '/';
    strcpy(buffer + used, path);
    return buffer;
}

static int fault_open(const char *path, int flags) {
    if ((flags & O_PATH) != 0) return 0;
    if (!path_chosen(path)) return 0;
    struct rule *r = firing(C_OPEN, flags);
    if (r == NULL) return 0;
    errno = r->error;
    return -1;
}

static mode_t mode_argument(int flags, va_list args) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(args, int) : 0;
}

int open(const char *path, int flags, ...) {
    REAL(open, open_fn)
    va_list args;
    va_start(args, flags);
    mode_t mode = mode_argument(flags, args);
    va_end(args);
    if (fault_open(path, flags)) return -1;
    return after_open(real_open(path, flags, mode), path);
}

int open64(const char *path, int flags, ...) {
    REAL(open64, open_fn)
    va_list args;
    va_start(args, flags);
    mode_t mode = mode_argument(flags, args);
    va_end(args);
    if (fault_open(path, flags)) return -1;
    return after_open(real_open64(path, flags, mode), path);
}

int openat(int dir, const char *path, int flags, ...) {
    REAL(openat, openat_fn)
    va_list args;
    va_start(args, flags);
    mode_t mode = mode_argument(flags, args);
    va_end(args);
    char buffer[4096];
    const char *full = full_path(dir, path, buffer, sizeof buffer);
    if (fault_open(full, flags)) return -1;
    return after_open(real_openat(dir, path, flags, mode), full);
}

int openat64(int dir, const char *path, int flags, ...) {
    REAL(openat64, openat_fn)
    va_list args;
    va_start(args, flags);
    mode_t mode = mode_argument(flags, args);
    va_end(args);
    char buffer[4096];
    const char *full = full_path(dir, path, buffer, sizeof buffer);
    if (fault_open(full, flags)) return -1;
    return after_open(real_openat64(dir, path, flags, mode), full);
}

int __open_2(const char *path, int flags) {
    REAL(__open_2, open2_fn)
    if (fault_open(path, flags)) return -1;
    return after_open(real___open_2(path, flags), path);
}

int __open64_2(const char *path, int flags) {
    REAL(__open64_2, open2_fn)
    if (fault_open(path, flags)) return -1;
    return after_open(real___open64_2(path, flags), path);
}

int close(int fd) {
    REAL(close, fd_fn)
    if (fd >= 0 && fd < MAX_FDS) tracked[fd] = 0;
    return real_close(fd);
}

/* Waits until standard input is readable (or gone); errno is kept, since
 * the call that was held goes on as if nothing had happened. */
static void hold(void) {
    const int saved = errno;
    const char *mark = getenv("ZOLT_FAULT_HOLD_MARK");
    if (mark != NULL && *mark != '\0') {
        REAL(open, open_fn)
        REAL(write, write_fn)
        REAL(close, fd_fn)
        /* A FIFO the test reads (it opened it first) or a plain file, one
         * byte more for each hold. */
        int fd = real_open(mark, O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0644);
        if (fd >= 0) {
            if (real_write(fd, "h", 1) < 0) { /* the test sees no mark */
            }
            real_close(fd);
        }
    }
    struct pollfd in = {.fd = 0, .events = POLLIN};
    while (poll(&in, 1, -1) < 0 && errno == EINTR) {
    }
    errno = saved;
}

/* The fault for a transfer of count bytes: -1 with errno set, or the count
 * to pass on to the real call (count itself when no rule fires). */
static ssize_t fault_transfer(enum call call, int fd, size_t *count) {
    if (!fd_chosen(fd)) return 0;
    struct rule *r = firing(call, 0);
    if (r == NULL) return 0;
    if (r->error == HOLD) {
        hold();
        return 0;
    }
    if (r->error == 0) {
        *count /= 2;
        return 0;
    }
    errno = r->error;
    return -1;
}

ssize_t pread(int fd, void *buf, size_t count, off_t offset) {
    REAL(pread, pread_fn)
    if (fault_transfer(C_PREAD, fd, &count) < 0) return -1;
    return real_pread(fd, buf, count, offset);
}

ssize_t pread64(int fd, void *buf, size_t count, off64_t offset) {
    REAL(pread64, pread64_fn)
    if (fault_transfer(C_PREAD, fd, &count) < 0) return -1;
    return real_pread64(fd, buf, count, offset);
}

ssize_t pwrite(int fd, const void *buf, size_t count, off_t offset) {
    REAL(pwrite, pwrite_fn)
    if (fault_transfer(C_PWRITE, fd, &count) < 0) return -1;
    return real_pwrite(fd, buf, count, offset);
}

ssize_t pwrite64(int fd, const void *buf, size_t count, off64_t offset) {
    REAL(pwrite64, pwrite64_fn)
    if (fault_transfer(C_PWRITE, fd, &count) < 0) return -1;
    return real_pwrite64(fd, buf, count, offset);
}

ssize_t write(int fd, const void *buf, size_t count) {
    REAL(write, write_fn)
    if (fault_transfer(C_WRITE, fd, &count) < 0) return -1;
    return real_write(fd, buf, count);
}

static int fault_sync(enum call call, int fd) {
    if (!fd_chosen(fd)) return 0;
    struct rule *r = firing(call, 0);
    if (r == NULL) return 0;
    if (r->error == HOLD) {
        hold();
        return 0;
    }
    errno = r->error;
    return -1;
}

int fsync(int fd) {
    REAL(fsync, fd_fn)
    if (fault_sync(C_FSYNC, fd)) return -1;
    return real_fsync(fd);
}

int fdatasync(int fd) {
    REAL(fdatasync, fd_fn)
    if (fault_sync(C_FDATASYNC, fd)) return -1;
    return real_fdatasync(fd);
}

/* fcntl: only the commands that set a record lock can be made to fail; the
 * argument of every command is passed on as it came. */
typedef int (*fcntl_fn)(int, int, ...);

static int fault_lock(int fd, int cmd) {
    const int ofd = cmd == F_OFD_SETLK || cmd == F_OFD_SETLKW;
    if (!ofd && cmd != F_SETLK && cmd != F_SETLKW) return 0;
    if (!fd_chosen(fd)) return 0;
    struct rule *r = firing(C_LOCK, ofd);
    if (r == NULL) return 0;
    errno = r->error;
    return -1;
}

int fcntl(int fd, int cmd, ...) {
    REAL(fcntl, fcntl_fn)
    va_list args;
    va_start(args, cmd);
    void *argument = va_arg(args, void *);
    va_end(args);
    if (fault_lock(fd, cmd)) return -1;
    return real_fcntl(fd, cmd, argument);
}

int fcntl64(int fd, int cmd, ...) {
    REAL(fcntl64, fcntl_fn)
    va_list args;
    va_start(args, cmd);
    void *argument = va_arg(args, void *);
    va_end(args);
    if (fault_lock(fd, cmd)) return -1;
    return real_fcntl64(fd, cmd, argument);
}
