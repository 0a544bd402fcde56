// Preloaded into a fuzz target's replay (LD_PRELOAD), it ends the process the moment anything in
// it asks to open a file that is neither one of its inputs nor one of the program's own
// resources: whatever the inputs name, a reader never reads another file, nor waits on a FIFO
// or a device it was pointed at. The check comes before the real open, so an open that would
// block for good is caught too.
//
// HC_OPENWATCH_INPUTS: the folders and files the process may open besides its resources,
// separated by ':' (the corpus folders and the private folder of temporary files).
// HC_OPENWATCH_REPORT=1: report each refused open and let it through, to survey a run.
//
// Only calls that go through the dynamic linker are seen: those of Qt, of the libraries it
// stands on and of the program. The C library's own opens (its locale and name-service files)
// and the loader's (shared libraries and plugins) are not, and need no place on the list.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <link.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// What the program and Qt read as their own, each for a reason:
static const char *const resources[] = {
        // Shared libraries, Qt's plugins and their data, the ICU and zone data.
        "/usr/lib/",
        "/lib/",
        "/usr/lib64/",
        "/lib64/",
        // Fonts, their configuration and cache, MIME types, translations, zone data.
        "/usr/share/",
        "/etc/fonts/",
        "/usr/local/share/fonts/",
        "/var/cache/fontconfig/",
        "/etc/localtime",
        // The process's own description: limits, mappings, memory there is, processors.
        "/proc/self/",
        "/proc/meminfo",
        "/sys/devices/system/cpu/",
        // How the system hands out memory: large pages, for the program's heap and OpenCV's.
        "/proc/sys/vm/",
        "/sys/kernel/mm/",
        "/sys/fs/cgroup/",
        // The machine's and the boot's identity, which Qt reads for identifiers of its own.
        "/etc/machine-id",
        "/var/lib/dbus/machine-id",
        "/proc/sys/kernel/random/boot_id",
        "/dev/null",
        "/dev/urandom",
};

// The user's fonts and fontconfig's caches of them, under the home folder.
static const char *const homeResources[] = {
        "/.fonts/",
        "/.local/share/fonts/",
        "/.fontconfig/",
        "/.cache/fontconfig/",
};

// Copies path, made absolute against base, into out with "." and ".." taken away, so that no
// name walks out of an allowed folder. False when it does not fit.
static int normalize(const char *base, const char *path, char *out, size_t size)
{
    char joined[2 * PATH_MAX + 2];
    if (path[0] == '/')
        snprintf(joined, sizeof joined, "%s", path);
    else
        snprintf(joined, sizeof joined, "%s/%s", base, path);
    size_t length = 0;
    const char *at = joined;
    while (*at) {
        while (*at == '/')
            ++at;
        const char *end = strchrnul(at, '/');
        const size_t part = (size_t)(end - at);
        if (part == 0 || (part == 1 && at[0] == '.')) {
            // nothing
        } else if (part == 2 && at[0] == '.' && at[1] == '.') {
            while (length > 0 && out[length - 1] != '/')
                --length;
            if (length > 0)
                --length;
        } else {
            if (length + 1 + part + 1 > size)
                return 0;
            out[length++] = '/';
            memcpy(out + length, at, part);
            length += part;
        }
        at = end;
    }
    if (length == 0)
        out[length++] = '/';
    out[length] = '\0';
    return 1;
}

// Whether path lies in the folder or is the file named by allowed (an absolute, normalized
// name; a folder may end in '/').
static int within(const char *path, const char *allowed, size_t length)
{
    while (length > 1 && allowed[length - 1] == '/')
        --length;
    return strncmp(path, allowed, length) == 0 && (path[length] == '\0' || path[length] == '/');
}

static int allowedInput(const char *path)
{
    const char *list = getenv("HC_OPENWATCH_INPUTS");
    while (list && *list) {
        const char *end = strchrnul(list, ':');
        char entry[PATH_MAX];
        const size_t length = (size_t)(end - list);
        if (length > 0 && length < sizeof entry) {
            memcpy(entry, list, length);
            entry[length] = '\0';
            char normal[PATH_MAX];
            if (normalize("/", entry, normal, sizeof normal)
                && within(path, normal, strlen(normal)))
                return 1;
        }
        list = *end ? end + 1 : end;
    }
    return 0;
}

struct Loaded
{
    const char *path;
    const char *normal;
    int found;
};

static int compareLoaded(struct dl_phdr_info *info, size_t size, void *data)
{
    (void)size;
    struct Loaded *loaded = data;
    const char *name = info->dlpi_name;
    if (name && *name && (strcmp(name, loaded->path) == 0 || strcmp(name, loaded->normal) == 0))
        loaded->found = 1;
    return loaded->found;
}

// Whether path names the program or a shared object it has loaded (the vDSO included): the
// sanitizers' runtime reads them to name the functions of a report.
static int loadedObject(const char *path, const char *normal)
{
    char program[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    if (length > 0) {
        program[length] = '\0';
        if (strcmp(program, normal) == 0)
            return 1;
    }
    struct Loaded loaded = {path, normal, 0};
    dl_iterate_phdr(compareLoaded, &loaded);
    return loaded.found;
}

static void check(const char *function, int directory, const char *path)
{
    if (!path)
        return;
    char base[PATH_MAX] = "/";
    if (path[0] != '/') {
        if (directory == AT_FDCWD) {
            if (!getcwd(base, sizeof base))
                strcpy(base, "/");
        } else {
            char link[64];
            snprintf(link, sizeof link, "/proc/self/fd/%d", directory);
            const ssize_t length = readlink(link, base, sizeof base - 1);
            base[length > 0 ? length : 0] = '\0';
        }
    }
    char normal[PATH_MAX];
    if (normalize(base, path, normal, sizeof normal)) {
        for (size_t i = 0; i < sizeof resources / sizeof *resources; ++i) {
            if (within(normal, resources[i], strlen(resources[i])))
                return;
        }
        const char *home = getenv("HOME");
        for (size_t i = 0; home && i < sizeof homeResources / sizeof *homeResources; ++i) {
            char folder[PATH_MAX];
            snprintf(folder, sizeof folder, "%s%s", home, homeResources[i]);
            char normalFolder[PATH_MAX];
            if (normalize("/", folder, normalFolder, sizeof normalFolder)
                && within(normal, normalFolder, strlen(normalFolder)))
                return;
        }
        if (allowedInput(normal) || loadedObject(path, normal))
            return;
    }
    char message[PATH_MAX + 256];
    const int length = snprintf(message, sizeof message,
                                "openwatch: %s(\"%s\"): neither an input nor the program's own\n",
                                function, path);
    if (length > 0)
        (void)!write(STDERR_FILENO, message,
                     (size_t)length < sizeof message ? (size_t)length : sizeof message - 1);
    const char *report = getenv("HC_OPENWATCH_REPORT");
    if (report && strcmp(report, "1") == 0)
        return;
    // Ended here, before the open: one that would wait for good never starts.
    _exit(86);
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

static mode_t modeOf(int flags, va_list arguments)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(arguments, int)
                                                                 : 0;
}

int open(const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    check("open", AT_FDCWD, path);
    return NEXT(open)(path, flags, mode);
}

int open64(const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    check("open64", AT_FDCWD, path);
    return NEXT(open64)(path, flags, mode);
}

int openat(int directory, const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    check("openat", directory, path);
    return NEXT(openat)(directory, path, flags, mode);
}

int openat64(int directory, const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    check("openat64", directory, path);
    return NEXT(openat64)(directory, path, flags, mode);
}

// The forms _FORTIFY_SOURCE builds call.
int __open_2(const char *path, int flags);
int __open_2(const char *path, int flags)
{
    check("__open_2", AT_FDCWD, path);
    return NEXT(__open_2)(path, flags);
}

int __open64_2(const char *path, int flags);
int __open64_2(const char *path, int flags)
{
    check("__open64_2", AT_FDCWD, path);
    return NEXT(__open64_2)(path, flags);
}

int __openat_2(int directory, const char *path, int flags);
int __openat_2(int directory, const char *path, int flags)
{
    check("__openat_2", directory, path);
    return NEXT(__openat_2)(directory, path, flags);
}

int __openat64_2(int directory, const char *path, int flags);
int __openat64_2(int directory, const char *path, int flags)
{
    check("__openat64_2", directory, path);
    return NEXT(__openat64_2)(directory, path, flags);
}

int creat(const char *path, mode_t mode)
{
    check("creat", AT_FDCWD, path);
    return NEXT(creat)(path, mode);
}

int creat64(const char *path, mode_t mode)
{
    check("creat64", AT_FDCWD, path);
    return NEXT(creat64)(path, mode);
}

FILE *fopen(const char *path, const char *mode)
{
    check("fopen", AT_FDCWD, path);
    return NEXT(fopen)(path, mode);
}

FILE *fopen64(const char *path, const char *mode)
{
    check("fopen64", AT_FDCWD, path);
    return NEXT(fopen64)(path, mode);
}

FILE *freopen(const char *path, const char *mode, FILE *stream)
{
    check("freopen", AT_FDCWD, path);
    return NEXT(freopen)(path, mode, stream);
}

FILE *freopen64(const char *path, const char *mode, FILE *stream)
{
    check("freopen64", AT_FDCWD, path);
    return NEXT(freopen64)(path, mode, stream);
}
