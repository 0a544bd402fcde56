// Preloaded into a fuzz target's replay (LD_PRELOAD), it ends the process the moment anything in
// it opens a file that is neither one of its inputs nor one of the program's own resources:
// whatever the inputs name, a reader never reads another file, nor waits on a FIFO or a device
// it was pointed at.
//
// Each name is decided on as the kernel resolves it, links and "." and ".." followed, so no
// spelling walks around the lists (/proc/self/root/..., /proc/self/cwd/..., a link in an input
// folder). The check on the name comes before the real open, so an open that would block for
// good is caught too; the real open then cannot block (O_NONBLOCK, taken away again after), and
// the descriptor it gives is checked once more, by the name the kernel gives it and its kind, so
// a file swapped in between is caught as well.
//
// HC_OPENWATCH_INPUTS: the folders and files the process may open besides its resources,
// separated by ':' (the corpus folders and the private folder of temporary files).
// HC_OPENWATCH_REPORT=1: report each refused open and let it through, to survey a run.
//
// Fonts are the program's own wherever fontconfig's configuration points: when it is loaded, the
// watcher asks fontconfig (a configuration of its own, FONTCONFIG_FILE and the like honoured as
// the program's will be) for its configuration files, its font folders with those below them,
// its cache folders and the files of its fonts, and lets their resolved names through. Its own
// opens meanwhile are not watched: nothing of the program has run yet.
//
// Only calls that go through the dynamic linker are seen: those of Qt, of the libraries it
// stands on and of the program. The C library's own opens (its locale and name-service files)
// and the loader's (shared libraries and plugins) are not, and need no place on the list.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <limits.h>
#include <link.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

// What the program and Qt read as their own, each for a reason, as resolved names: "/lib" and
// the like are links to these on current systems.
static const char *const resources[] = {
        // Qt's logging rules, and the zone data /etc/localtime links to. Qt's plugins, below
        // /usr/lib/<architecture>/qt6, and fontconfig's files are allowed apart.
        "/usr/share/qt6/qtlogging.ini",
        "/usr/share/zoneinfo/",
        // The system's debugging symbols, which the sanitizers' runtime reads to name the
        // functions of the leak check's stacks.
        "/usr/lib/debug/",
        "/etc/localtime",
        // The memory there is and the processors.
        "/proc/meminfo",
        "/sys/devices/system/cpu/",
        // How the system hands out memory: large pages, for the program's heap and OpenCV's, and
        // the limits of the process's control groups.
        "/proc/sys/vm/",
        "/sys/kernel/mm/",
        "/sys/fs/cgroup/",
        // The machine's and the boot's identity, which Qt reads for identifiers of its own.
        "/etc/machine-id",
        "/var/lib/dbus/machine-id",
        "/proc/sys/kernel/random/boot_id",
};

// Devices the program reads for itself; no other file of a kind other than a regular file or a
// folder is opened.
static const char *const devices[] = {
        "/dev/null",
        "/dev/urandom",
};

// Copies path, made absolute against base, into out with "." and ".." taken away, as written:
// for names that do not resolve. False when it does not fit.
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

// Copies the name the kernel would open for path (made absolute against base) into out (of
// PATH_MAX): every link followed, the magic ones of /proc too. Of a name that does not exist
// yet, as one an open is to create or one whose folder is missing, the longest part that exists
// is resolved and the rest kept as written. False when it does not fit.
static int resolve(const char *base, const char *path, char *out)
{
    char joined[2 * PATH_MAX + 2];
    if (path[0] == '/')
        snprintf(joined, sizeof joined, "%s", path);
    else
        snprintf(joined, sizeof joined, "%s/%s", base, path);
    if (realpath(joined, out))
        return 1;
    char normal[PATH_MAX];
    if (!normalize(base, path, normal, sizeof normal))
        return 0;
    // normal is cut at each '/' from its end until the part before the cut resolves.
    size_t cut = strlen(normal);
    while (cut > 0) {
        while (cut > 0 && normal[cut - 1] != '/')
            --cut;
        if (cut == 0)
            break;
        --cut;
        const char kept = normal[cut];
        normal[cut] = '\0';
        char folder[PATH_MAX];
        const int found = realpath(cut == 0 ? "/" : normal, folder) != NULL;
        normal[cut] = kept;
        if (found) {
            const int length = snprintf(out, PATH_MAX, "%s%s",
                                        strcmp(folder, "/") == 0 ? "" : folder, normal + cut);
            return length > 0 && length < PATH_MAX;
        }
    }
    return 0;
}

// Whether path lies in the folder or is the file named by allowed (an absolute name; a folder
// may end in '/').
static int within(const char *path, const char *allowed, size_t length)
{
    while (length > 1 && allowed[length - 1] == '/')
        --length;
    if (length == 1 && allowed[0] == '/')
        return 1;
    return strncmp(path, allowed, length) == 0 && (path[length] == '\0' || path[length] == '/');
}

// Whether path lies within the resolved form of allowed.
static int withinResolved(const char *path, const char *allowed)
{
    char resolved[PATH_MAX];
    if (!realpath(allowed, resolved))
        return within(path, allowed, strlen(allowed));
    return within(path, resolved, strlen(resolved));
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
            if (withinResolved(path, entry))
                return 1;
        }
        list = *end ? end + 1 : end;
    }
    return 0;
}

struct Loaded
{
    const char *path;
    // Compared as written, not resolved: the vDSO's name is no file's.
    int asWritten;
    int found;
};

static int compareLoaded(struct dl_phdr_info *info, size_t size, void *data)
{
    (void)size;
    struct Loaded *loaded = data;
    const char *name = info->dlpi_name;
    char resolved[PATH_MAX];
    if (!name || !*name)
        return 0;
    if (loaded->asWritten)
        loaded->found = strcmp(name, loaded->path) == 0;
    else
        loaded->found = realpath(name, resolved) && strcmp(resolved, loaded->path) == 0;
    return loaded->found;
}

// Whether path is a file of debugging symbols (".debug") in the folder of a shared object the
// process has loaded, or below it: the sanitizers' runtime looks for each object's there.
static int debugFileOfLoaded(struct dl_phdr_info *info, size_t size, void *data)
{
    (void)size;
    struct Loaded *loaded = data;
    char folder[PATH_MAX];
    if (!info->dlpi_name || !*info->dlpi_name || !realpath(info->dlpi_name, folder))
        return 0;
    char *slash = strrchr(folder, '/');
    if (!slash)
        return 0;
    slash[1] = '\0';
    loaded->found = strncmp(loaded->path, folder, strlen(folder)) == 0;
    return loaded->found;
}

static int loadedDebugFile(const char *path)
{
    static const char suffix[] = ".debug";
    const size_t length = strlen(path);
    if (length < sizeof suffix || strcmp(path + length - (sizeof suffix - 1), suffix) != 0)
        return 0;
    struct Loaded loaded = {path, 0, 0};
    dl_iterate_phdr(debugFileOfLoaded, &loaded);
    return loaded.found;
}

// Whether path, as written, is the name of a shared object the process has loaded (the vDSO
// included), which the sanitizers' runtime asks for by that name.
static int loadedName(const char *path)
{
    struct Loaded loaded = {path, 1, 0};
    dl_iterate_phdr(compareLoaded, &loaded);
    return loaded.found;
}

// Whether path names the program or a shared object it has loaded: the sanitizers' runtime
// reads them to name the functions of a report.
static int loadedObject(const char *path)
{
    char program[PATH_MAX];
    if (realpath("/proc/self/exe", program) && strcmp(program, path) == 0)
        return 1;
    struct Loaded loaded = {path, 0, 0};
    dl_iterate_phdr(compareLoaded, &loaded);
    return loaded.found;
}

static int allowedDevice(const char *path)
{
    for (size_t i = 0; i < sizeof devices / sizeof *devices; ++i) {
        if (strcmp(path, devices[i]) == 0)
            return 1;
    }
    return 0;
}

// Whether path lies below Qt's folder of a system library folder, /usr/lib/<architecture>/qt6:
// Qt reads its plugins for their metadata before it loads them.
static int qtLibraryFile(const char *path)
{
    static const char lib[] = "/usr/lib/";
    if (strncmp(path, lib, sizeof lib - 1) != 0)
        return 0;
    const char *architecture = path + sizeof lib - 1;
    const char *end = strchr(architecture, '/');
    return end && end > architecture && strncmp(end, "/qt6/", 5) == 0;
}

// The resolved names of fontconfig's configuration files and folders, font folders, cache
// folders and font files, taken once while the watcher is loaded and only read after.
static char **fontconfigNames;
static size_t fontconfigCount;
// Set while the watcher asks fontconfig, whose opens are then the watcher's own.
static int preparing;

static void keepResolved(const char *name)
{
    static size_t capacity;
    char resolved[PATH_MAX];
    // A configuration that named the root itself would leave nothing watched.
    if (!name || name[0] != '/' || !resolve("/", name, resolved) || strcmp(resolved, "/") == 0)
        return;
    if (fontconfigCount == capacity) {
        const size_t grown = capacity ? 2 * capacity : 256;
        char **names = realloc(fontconfigNames, grown * sizeof *names);
        if (!names)
            return;
        fontconfigNames = names;
        capacity = grown;
    }
    char *copy = strdup(resolved);
    if (copy)
        fontconfigNames[fontconfigCount++] = copy;
}

static void keepAllResolved(FcStrList *names)
{
    if (!names)
        return;
    for (const FcChar8 *name = FcStrListNext(names); name; name = FcStrListNext(names))
        keepResolved((const char *)name);
    FcStrListDone(names);
}

// A configuration of the watcher's own, loaded as the program's will be, font caches and all:
// the folders below the configured ones are known only once the fonts are.
__attribute__((constructor)) static void askFontconfig(void)
{
    preparing = 1;
    FcConfig *config = FcInitLoadConfigAndFonts();
    if (config) {
        keepAllResolved(FcConfigGetConfigFiles(config));
        // The templates of configuration fontconfig reads as well, to tell of them when asked.
        FcConfigFileInfoIter files;
        FcConfigFileInfoIterInit(config, &files);
        do {
            FcChar8 *name = NULL;
            FcChar8 *description = NULL;
            FcBool enabled = FcFalse;
            if (FcConfigFileInfoIterGet(config, &files, &name, &description, &enabled)) {
                keepResolved((const char *)name);
                FcStrFree(name);
                FcStrFree(description);
            }
        } while (FcConfigFileInfoIterNext(config, &files));
        keepAllResolved(FcConfigGetConfigDirs(config));
        keepAllResolved(FcConfigGetFontDirs(config));
        keepAllResolved(FcConfigGetCacheDirs(config));
        // A font file may be a link out of its folder.
        const FcFontSet *fonts = FcConfigGetFonts(config, FcSetSystem);
        for (int i = 0; fonts && i < fonts->nfont; ++i) {
            FcChar8 *file = NULL;
            if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch)
                keepResolved((const char *)file);
        }
        FcConfigDestroy(config);
    }
    preparing = 0;
}

static int fontconfigFile(const char *path)
{
    for (size_t i = 0; i < fontconfigCount; ++i) {
        if (within(path, fontconfigNames[i], strlen(fontconfigNames[i])))
            return 1;
    }
    return 0;
}

// Whether the resolved name path is an input or one of the program's own files.
static int allowedPath(const char *path)
{
    if (allowedDevice(path) || qtLibraryFile(path))
        return 1;
    for (size_t i = 0; i < sizeof resources / sizeof *resources; ++i) {
        if (within(path, resources[i], strlen(resources[i])))
            return 1;
    }
    // The process's own description (limits, mappings, status): after resolution, a name under
    // /proc/self/root or /proc/self/cwd is no longer under the process's folder.
    char own[64];
    snprintf(own, sizeof own, "/proc/%ld/", (long)getpid());
    if (within(path, own, strlen(own)))
        return 1;
    return fontconfigFile(path) || allowedInput(path) || loadedObject(path);
}

// Whether a file of this kind at path may be opened: regular files and folders, and the
// devices of the list.
static int allowedKind(mode_t mode, const char *path)
{
    return S_ISREG(mode) || S_ISDIR(mode) || allowedDevice(path);
}

static void refuse(const char *function, const char *path, const char *why)
{
    char message[2 * PATH_MAX + 256];
    const int length
            = snprintf(message, sizeof message, "openwatch: %s(\"%s\"): %s\n", function, path, why);
    if (length > 0)
        (void)!write(STDERR_FILENO, message,
                     (size_t)length < sizeof message ? (size_t)length : sizeof message - 1);
    const char *report = getenv("HC_OPENWATCH_REPORT");
    if (report && strcmp(report, "1") == 0)
        return;
    // Ended here: before the open, one that would wait for good never starts.
    _exit(86);
}

static const char NotOwn[] = "neither an input nor the program's own";

// Before the open: the name as the kernel will resolve it, and the kind of what it names now.
static void check(const char *function, int directory, const char *path)
{
    if (!path || preparing)
        return;
    const int saved = errno;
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
    char resolved[PATH_MAX];
    struct stat status;
    if (!resolve(base, path, resolved)
        || !(allowedPath(resolved) || loadedName(path) || loadedDebugFile(resolved)))
        refuse(function, path, NotOwn);
    else if (stat(resolved, &status) == 0 && !allowedKind(status.st_mode, resolved))
        refuse(function, path, "neither a regular file nor a folder");
    errno = saved;
}

// After the open: what the descriptor holds, by the name the kernel gives it, and its kind.
static void checkOpened(const char *function, const char *path, int descriptor)
{
    if (descriptor < 0 || preparing)
        return;
    const int saved = errno;
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    char opened[PATH_MAX];
    const ssize_t length = readlink(link, opened, sizeof opened - 1);
    opened[length > 0 ? length : 0] = '\0';
    // A file removed since, or made without a name (O_TMPFILE), is named so by the kernel.
    static const char deleted[] = " (deleted)";
    const size_t size = strlen(opened);
    if (size > sizeof deleted - 1 && strcmp(opened + size - (sizeof deleted - 1), deleted) == 0)
        opened[size - (sizeof deleted - 1)] = '\0';
    struct stat status;
    if (opened[0] != '/' || !allowedPath(opened))
        refuse(function, path, NotOwn);
    else if (fstat(descriptor, &status) != 0 || !allowedKind(status.st_mode, opened))
        refuse(function, path, "neither a regular file nor a folder");
    errno = saved;
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

static mode_t modeOf(int flags, va_list arguments)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(arguments, int)
                                                                 : 0;
}

// The flag the real open is given on top of the caller's, so that it cannot wait.
static int neverWaiting(int flags)
{
    return flags & O_NONBLOCK ? 0 : O_NONBLOCK;
}

// The descriptor checked, and handed back as the caller asked for it.
static int settle(const char *function, const char *path, int descriptor, int added)
{
    checkOpened(function, path, descriptor);
    if (descriptor >= 0 && added) {
        const int saved = errno;
        const int flags = fcntl(descriptor, F_GETFL);
        if (flags >= 0)
            fcntl(descriptor, F_SETFL, flags & ~added);
        errno = saved;
    }
    return descriptor;
}

#define WATCHED_OPEN(name) \
    int name(const char *path, int flags, ...) \
    { \
        va_list arguments; \
        va_start(arguments, flags); \
        const mode_t mode = modeOf(flags, arguments); \
        va_end(arguments); \
        check(#name, AT_FDCWD, path); \
        const int added = neverWaiting(flags); \
        return settle(#name, path, NEXT(name)(path, flags | added, mode), added); \
    }

#define WATCHED_OPENAT(name) \
    int name(int directory, const char *path, int flags, ...) \
    { \
        va_list arguments; \
        va_start(arguments, flags); \
        const mode_t mode = modeOf(flags, arguments); \
        va_end(arguments); \
        check(#name, directory, path); \
        const int added = neverWaiting(flags); \
        return settle(#name, path, NEXT(name)(directory, path, flags | added, mode), added); \
    }

WATCHED_OPEN(open)
WATCHED_OPEN(open64)
WATCHED_OPENAT(openat)
WATCHED_OPENAT(openat64)

// The forms _FORTIFY_SOURCE builds call.
#define WATCHED_OPEN_2(name) \
    int name(const char *path, int flags); \
    int name(const char *path, int flags) \
    { \
        check(#name, AT_FDCWD, path); \
        const int added = neverWaiting(flags); \
        return settle(#name, path, NEXT(name)(path, flags | added), added); \
    }

#define WATCHED_OPENAT_2(name) \
    int name(int directory, const char *path, int flags); \
    int name(int directory, const char *path, int flags) \
    { \
        check(#name, directory, path); \
        const int added = neverWaiting(flags); \
        return settle(#name, path, NEXT(name)(directory, path, flags | added), added); \
    }

WATCHED_OPEN_2(__open_2)
WATCHED_OPEN_2(__open64_2)
WATCHED_OPENAT_2(__openat_2)
WATCHED_OPENAT_2(__openat64_2)

int creat(const char *path, mode_t mode)
{
    check("creat", AT_FDCWD, path);
    return settle("creat", path, NEXT(creat)(path, mode), 0);
}

int creat64(const char *path, mode_t mode)
{
    check("creat64", AT_FDCWD, path);
    return settle("creat64", path, NEXT(creat64)(path, mode), 0);
}

// A stream's open cannot be told not to wait: the name is checked before it, what it opened
// after.
static FILE *settleStream(const char *function, const char *path, FILE *file)
{
    if (file)
        checkOpened(function, path, fileno(file));
    return file;
}

FILE *fopen(const char *path, const char *mode)
{
    check("fopen", AT_FDCWD, path);
    return settleStream("fopen", path, NEXT(fopen)(path, mode));
}

FILE *fopen64(const char *path, const char *mode)
{
    check("fopen64", AT_FDCWD, path);
    return settleStream("fopen64", path, NEXT(fopen64)(path, mode));
}

FILE *freopen(const char *path, const char *mode, FILE *stream)
{
    check("freopen", AT_FDCWD, path);
    return settleStream("freopen", path, NEXT(freopen)(path, mode, stream));
}

FILE *freopen64(const char *path, const char *mode, FILE *stream)
{
    check("freopen64", AT_FDCWD, path);
    return settleStream("freopen64", path, NEXT(freopen64)(path, mode, stream));
}
