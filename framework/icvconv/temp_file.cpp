#include "temp_file.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace icvconv {
namespace {

constexpr char SUFFIX[] = ".icvconv-";
constexpr int RANDOM_CHARS = 6;

// The temporary file of the running conversion, for the signal handler.
int pending_dir_fd = -1;
char pending_name[NAME_MAX + 1];

extern "C" void remove_temp_and_die(int sig) {
    if (pending_name[0] != '\0') {
        unlinkat(pending_dir_fd, pending_name, 0);
    }
    signal(sig, SIG_DFL);
    raise(sig); // delivered when the handler returns
}

// Every signal whose default action is to end the process (and one that
// can be caught).
sigset_t fatal_signal_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGHUP,    SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                    SIGFPE,    SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
                    SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS}) {
        sigaddset(&set, sig);
    }
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) {
        sigaddset(&set, sig);
    }
    return set;
}

void watch_signals() {
    static bool watching = false;
    if (watching) {
        return;
    }
    watching = true;
    // Past a file-size limit, let write fail with EFBIG and be reported.
    signal(SIGXFSZ, SIG_IGN);
    const sigset_t fatal = fatal_signal_set();
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction old = {};
        if (sigismember(&fatal, sig) != 1 || sigaction(sig, nullptr, &old) != 0 ||
            old.sa_handler != SIG_DFL) {
            continue; // keep what the caller (nohup) or a runtime (a sanitizer) chose
        }
        struct sigaction sa = {};
        sa.sa_handler = remove_temp_and_die;
        sa.sa_mask = fatal;
        sigaction(sig, &sa, nullptr);
    }
}

// Called with the fatal signals blocked: the handler sees no name or a whole one.
void set_pending(int dir_fd, const std::string &name) {
    pending_dir_fd = dir_fd;
    std::memcpy(pending_name, name.c_str(), name.size() + 1);
}

void clear_pending() {
    fatal_signals_blocked held;
    pending_name[0] = '\0';
    pending_dir_fd = -1;
}

std::string random_chars() {
    static constexpr char ALPHABET[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[RANDOM_CHARS];
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        // Uniqueness comes from O_EXCL; the name only needs to vary.
        static unsigned counter = 0;
        const unsigned seed = static_cast<unsigned>(getpid()) * 2654435761u + ++counter;
        for (int i = 0; i < RANDOM_CHARS; ++i) {
            bytes[i] = static_cast<unsigned char>(seed >> (i * 5));
        }
    }
    std::string out;
    for (unsigned char b : bytes) {
        out += ALPHABET[b % (sizeof ALPHABET - 1)];
    }
    return out;
}

} // namespace

temp_file::~temp_file() {
    remove();
}

bool temp_file::create(int dir_fd, const std::string &base) {
    watch_signals();
    dir_fd_ = dir_fd;
    long name_max = fpathconf(dir_fd, _PC_NAME_MAX);
    if (name_max <= 0 || name_max > NAME_MAX) {
        name_max = NAME_MAX;
    }
    const std::size_t fixed = 1 + (sizeof SUFFIX - 1) + RANDOM_CHARS;
    const std::string kept =
        base.substr(0, static_cast<std::size_t>(name_max) > fixed ? name_max - fixed : 0);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = "." + kept + SUFFIX + random_chars();
        fatal_signals_blocked held; // the file and its name for the handler come together
        const int fd = openat(dir_fd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        const int err = errno;
        if (fd >= 0) {
            set_pending(dir_fd, name);
            fd_ = fd;
            name_ = name;
            return true;
        }
        if (err != EEXIST) {
            remove();
            errno = err;
            return false;
        }
    }
    remove();
    errno = EEXIST;
    return false;
}

void temp_file::close_fd() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

void temp_file::release() {
    close_fd();
    if (!name_.empty()) {
        clear_pending();
        name_.clear();
    }
}

void temp_file::keep() {
    release();
}

void temp_file::remove() {
    close_fd();
    if (!name_.empty()) {
        unlinkat(dir_fd_, name_.c_str(), 0);
        clear_pending();
        name_.clear();
    }
    if (dir_fd_ >= 0) {
        close(dir_fd_);
        dir_fd_ = -1;
    }
}

fatal_signals_blocked::fatal_signals_blocked() {
    const sigset_t fatal = fatal_signal_set();
    sigprocmask(SIG_BLOCK, &fatal, &old_);
}

fatal_signals_blocked::~fatal_signals_blocked() {
    sigprocmask(SIG_SETMASK, &old_, nullptr);
}

} // namespace icvconv
