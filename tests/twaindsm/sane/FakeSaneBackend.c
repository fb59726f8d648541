// A misbehaving SANE backend for the worker tests: "lrfake", loaded by SANE's
// dll backend as libsane-lrfake.so.1 from LD_LIBRARY_PATH. One device,
// lrfake:0 (device "0" behind the dll backend), with a five-sheet feeder of
// 64 x 80 grey pages. What goes wrong is chosen by LEAFRUN_FAKE_SANE when
// SANE starts:
//   crash-read   sane_read of the third sheet writes through a null pointer
//   hang-start   sane_start never returns
//   hang-cancel  sane_cancel never returns once a page was read
//   leak         every sane_start takes 64 MB and never gives it back
//   list-fds     sane_init writes the process's open descriptors, one a
//                line, to the file LEAFRUN_FAKE_SANE_OUT names
//   async-cancel sane_start asks, as SANE's thread helper does, for a thread
//                that can be cancelled anywhere, and fails (IO_ERROR) when
//                it got one
// anything else: a well-behaved scanner. LEAFRUN_FAKE_SANE_PAGE=WxH makes the
// pages 8-bit RGB of that size and the feeder endless (for benchmarks).
#include <sane/sane.h>
#include <signal.h>

#include <dirent.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define EXPORT __attribute__((visibility("default")))
enum { SHEETS = 5 };

static int width = 64, height = 80, colour;

static char mode[32];
static int sheet;     /* sheets started since sane_open */
static int readBytes; /* of the current sheet */
static int pageRead;  /* a page was read to its end */
static SANE_Int resolution = 100;
static SANE_String_Const modes[] = {"Gray", NULL};
static SANE_String_Const sources[] = {"ADF", NULL};
static const SANE_Range resolutions = {50, 300, 1};
static SANE_Option_Descriptor options[4];
static const SANE_Device device = {"0", "Leafrun", "Fake scanner", "virtual device"};
static const SANE_Device* devices[] = {&device, NULL};

static int is(const char* what) {
    return strcmp(mode, what) == 0;
}

static void hang(void) {
    for (;;) {
        pause();
    }
}

static void listDescriptors(void) {
    const char* out = getenv("LEAFRUN_FAKE_SANE_OUT");
    FILE* file = out != NULL ? fopen(out, "w") : NULL;
    DIR* dir = opendir("/proc/self/fd");
    if (file == NULL || dir == NULL) {
        return;
    }
    const int own = dirfd(dir);
    for (struct dirent* e; (e = readdir(dir)) != NULL;) {
        if (e->d_name[0] != '.' && atoi(e->d_name) != own && atoi(e->d_name) != fileno(file)) {
            fprintf(file, "%s\n", e->d_name);
        }
    }
    closedir(dir);
    fclose(file);
}

EXPORT SANE_Status sane_lrfake_init(SANE_Int* version, SANE_Auth_Callback auth) {
    (void)auth;
    const char* chosen = getenv("LEAFRUN_FAKE_SANE");
    snprintf(mode, sizeof mode, "%s", chosen != NULL ? chosen : "");
    const char* page = getenv("LEAFRUN_FAKE_SANE_PAGE");
    colour = page != NULL && sscanf(page, "%dx%d", &width, &height) == 2 && width > 0 && height > 0;
    if (!colour) {
        width = 64;
        height = 80;
    }
    if (version != NULL) {
        *version = SANE_VERSION_CODE(1, 0, 0);
    }
    options[0] = (SANE_Option_Descriptor){"",
                                          "Number of options",
                                          "",
                                          SANE_TYPE_INT,
                                          SANE_UNIT_NONE,
                                          sizeof(SANE_Word),
                                          SANE_CAP_SOFT_DETECT,
                                          SANE_CONSTRAINT_NONE,
                                          {NULL}};
    options[1] = (SANE_Option_Descriptor){"mode",
                                          "Scan mode",
                                          "",
                                          SANE_TYPE_STRING,
                                          SANE_UNIT_NONE,
                                          8,
                                          SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT,
                                          SANE_CONSTRAINT_STRING_LIST,
                                          {NULL}};
    options[1].constraint.string_list = modes;
    options[2] = (SANE_Option_Descriptor){"resolution",
                                          "Resolution",
                                          "",
                                          SANE_TYPE_INT,
                                          SANE_UNIT_DPI,
                                          sizeof(SANE_Word),
                                          SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT,
                                          SANE_CONSTRAINT_RANGE,
                                          {NULL}};
    options[2].constraint.range = &resolutions;
    options[3] = (SANE_Option_Descriptor){"source",
                                          "Scan source",
                                          "",
                                          SANE_TYPE_STRING,
                                          SANE_UNIT_NONE,
                                          8,
                                          SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT,
                                          SANE_CONSTRAINT_STRING_LIST,
                                          {NULL}};
    options[3].constraint.string_list = sources;
    if (is("list-fds")) {
        listDescriptors();
    }
    return SANE_STATUS_GOOD;
}

EXPORT void sane_lrfake_exit(void) {}

EXPORT SANE_Status sane_lrfake_get_devices(const SANE_Device*** list, SANE_Bool local) {
    (void)local;
    *list = devices;
    return SANE_STATUS_GOOD;
}

EXPORT SANE_Status sane_lrfake_open(SANE_String_Const name, SANE_Handle* handle) {
    if (name[0] != '\0' && strcmp(name, device.name) != 0) {
        return SANE_STATUS_INVAL;
    }
    sheet = 0;
    pageRead = 0;
    *handle = (SANE_Handle)&device;
    return SANE_STATUS_GOOD;
}

EXPORT void sane_lrfake_close(SANE_Handle handle) {
    (void)handle;
}

EXPORT const SANE_Option_Descriptor* sane_lrfake_get_option_descriptor(SANE_Handle handle,
                                                                       SANE_Int n) {
    (void)handle;
    return n >= 0 && n < 4 ? &options[n] : NULL;
}

EXPORT SANE_Status sane_lrfake_control_option(SANE_Handle handle, SANE_Int n, SANE_Action action,
                                              void* value, SANE_Int* info) {
    (void)handle;
    if (info != NULL) {
        *info = 0;
    }
    if (n < 0 || n > 3 || (action != SANE_ACTION_GET_VALUE && n == 0)) {
        return SANE_STATUS_INVAL;
    }
    if (action == SANE_ACTION_GET_VALUE) {
        if (n == 0) {
            *(SANE_Int*)value = 4;
        } else if (n == 1) {
            strcpy(value, "Gray");
        } else if (n == 2) {
            *(SANE_Int*)value = resolution;
        } else {
            strcpy(value, "ADF");
        }
        return SANE_STATUS_GOOD;
    }
    if (action != SANE_ACTION_SET_VALUE) {
        return SANE_STATUS_UNSUPPORTED;
    }
    if (n == 2) {
        const SANE_Int wanted = *(SANE_Int*)value;
        resolution = wanted < 50 ? 50 : (wanted > 300 ? 300 : wanted);
        if (info != NULL && resolution != wanted) {
            *info = SANE_INFO_INEXACT;
        }
        return SANE_STATUS_GOOD;
    }
    return strcmp(value, n == 1 ? "Gray" : "ADF") == 0 ? SANE_STATUS_GOOD : SANE_STATUS_INVAL;
}

EXPORT SANE_Status sane_lrfake_get_parameters(SANE_Handle handle, SANE_Parameters* p) {
    (void)handle;
    p->format = colour ? SANE_FRAME_RGB : SANE_FRAME_GRAY;
    p->last_frame = SANE_TRUE;
    p->bytes_per_line = colour ? 3 * width : width;
    p->pixels_per_line = width;
    p->lines = height;
    p->depth = 8;
    return SANE_STATUS_GOOD;
}

/* The cancel type a thread has after asking for asynchronous cancelling. */
static void* cancelTypeAfterAsking(void* result) {
    int old = 0;
    pthread_setcanceltype(PTHREAD_CANCEL_ASYNCHRONOUS, &old);
    pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, (int*)result);
    return NULL;
}

static int asynchronousCancelGranted(void) {
    int type = PTHREAD_CANCEL_DEFERRED;
    pthread_t thread;
    if (pthread_create(&thread, NULL, cancelTypeAfterAsking, &type) != 0) {
        return 1;
    }
    pthread_join(thread, NULL);
    return type == PTHREAD_CANCEL_ASYNCHRONOUS;
}

EXPORT SANE_Status sane_lrfake_start(SANE_Handle handle) {
    (void)handle;
    if (is("hang-start")) {
        hang();
    }
    if (is("async-cancel") && asynchronousCancelGranted()) {
        return SANE_STATUS_IO_ERROR;
    }
    if (sheet >= SHEETS && !colour) {
        return SANE_STATUS_NO_DOCS;
    }
    if (is("leak")) {
        char* lost = malloc(64u << 20);
        if (lost != NULL) {
            memset(lost, sheet + 1, 64u << 20);
        }
    }
    ++sheet;
    readBytes = 0;
    return SANE_STATUS_GOOD;
}

EXPORT SANE_Status sane_lrfake_read(SANE_Handle handle, SANE_Byte* data, SANE_Int max,
                                    SANE_Int* length) {
    (void)handle;
    *length = 0;
    if (is("crash-read") && sheet >= 3) {
        /* A real crash by SIGSEGV, also where a sanitizer would catch a bad store. */
        signal(SIGSEGV, SIG_DFL);
        raise(SIGSEGV);
    }
    const int left = (colour ? 3 : 1) * width * height - readBytes;
    if (left <= 0) {
        pageRead = 1;
        return SANE_STATUS_EOF;
    }
    const int n = left < max ? left : max;
    memset(data, 40 * sheet, (size_t)n);
    readBytes += n;
    *length = n;
    return SANE_STATUS_GOOD;
}

EXPORT void sane_lrfake_cancel(SANE_Handle handle) {
    (void)handle;
    if (is("hang-cancel") && pageRead) {
        hang();
    }
}

EXPORT SANE_Status sane_lrfake_set_io_mode(SANE_Handle handle, SANE_Bool nonBlocking) {
    (void)handle;
    return nonBlocking ? SANE_STATUS_UNSUPPORTED : SANE_STATUS_GOOD;
}

EXPORT SANE_Status sane_lrfake_get_select_fd(SANE_Handle handle, SANE_Int* fd) {
    (void)handle;
    (void)fd;
    return SANE_STATUS_UNSUPPORTED;
}
