// Output that never leaves a half-written file: a regular target is written
// to a temporary file in its own directory (so that rename is atomic) and
// renamed over it only after everything was written and synced.
#include "output_sink.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace icvconv {
namespace {

// The temporary file of the running conversion, removed by a fatal signal.
char pending_temp[PATH_MAX];

extern "C" void remove_temp_and_die(int sig) {
    if (pending_temp[0] != '\0') {
        unlink(pending_temp);
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

void watch_signals() {
    // Past a file-size limit, let write fail with EFBIG and be reported.
    signal(SIGXFSZ, SIG_IGN);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        struct sigaction old = {};
        sigaction(sig, nullptr, &old);
        if (old.sa_handler == SIG_IGN) {
            continue; // keep what the caller chose, e.g. nohup
        }
        struct sigaction sa = {};
        sa.sa_handler = remove_temp_and_die;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
}

std::string directory_of(const std::string &path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string &path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int current_umask() {
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<int>(mask);
}

} // namespace

output_sink::output_sink() = default;

output_sink::output_sink(const std::string &path) : owns_fd_(true), name_(path), target_(path) {
    struct stat st = {};
    const bool exists = stat(path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        fd_ = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0) {
            fail("cannot open output file " + path, errno);
        }
        return;
    }
    if (exists) {
        // Replace the file a symbolic link points to, not the link.
        if (char *real = realpath(path.c_str(), nullptr)) {
            target_ = real;
            std::free(real);
        }
        mode_ = static_cast<int>(st.st_mode & 07777);
        owner_ = st.st_uid;
        group_ = st.st_gid;
        keep_owner_ = true;
    } else {
        mode_ = 0666 & ~current_umask();
    }
    std::string temp = directory_of(target_) + "/." + base_of(target_) + ".icvconv-XXXXXX";
    if (temp.size() >= sizeof pending_temp) {
        fail("cannot create output file " + path, ENAMETOOLONG);
    }
    watch_signals();
    std::memcpy(pending_temp, temp.c_str(), temp.size() + 1);
    fd_ = mkostemp(pending_temp, O_CLOEXEC);
    if (fd_ < 0) {
        const int err = errno;
        pending_temp[0] = '\0';
        fail("cannot create output file " + path, err);
    }
    temp_ = pending_temp;
}

output_sink::~output_sink() {
    if (owns_fd_ && fd_ >= 0) {
        close(fd_);
    }
    if (!temp_.empty()) {
        unlink(temp_.c_str());
        pending_temp[0] = '\0';
    }
}

void output_sink::fail(const std::string &what, int err) const {
    throw output_error(what + ": " + std::strerror(err));
}

void output_sink::write(const char *data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            fail("write error on " + name_, n < 0 ? errno : EIO);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void output_sink::commit() {
    if (temp_.empty()) {
        if (owns_fd_) {
            const int rc = close(fd_);
            fd_ = -1;
            if (rc != 0 && errno != EINTR) {
                fail("write error on " + name_, errno);
            }
        }
        return;
    }
    if (keep_owner_) {
        // Only a privileged process may give a file away; the mode is kept anyway.
        [[maybe_unused]] const int ignored = fchown(fd_, owner_, group_);
    }
    // Delayed write errors (a full disk) surface at fsync and close.
    if (fchmod(fd_, static_cast<mode_t>(mode_)) != 0 || fsync(fd_) != 0) {
        fail("write error on " + name_, errno);
    }
    const int rc = close(fd_);
    fd_ = -1;
    if (rc != 0 && errno != EINTR) {
        fail("write error on " + name_, errno);
    }
    if (rename(temp_.c_str(), target_.c_str()) != 0) {
        fail("cannot replace " + name_, errno);
    }
    temp_.clear();
    pending_temp[0] = '\0';
}

} // namespace icvconv
