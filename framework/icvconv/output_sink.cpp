// Output that never loses the target's contents: nothing is written to it
// before the whole conversion succeeded into a temporary file. Where rename
// can replace the target atomically without losing anything about it, it
// does; otherwise the temporary file is copied over the target in place,
// after the room for it was reserved, with fatal signals held off.
#include "output_sink.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "display.h"

namespace icvconv {
namespace {

constexpr int MAX_SYMLINKS = 40;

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

// The path that symbolic links lead to, whether it exists or not.
std::string follow_symlinks(std::string path, int &err) {
    err = 0;
    for (int hops = 0; hops <= MAX_SYMLINKS; ++hops) {
        struct stat st = {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return path;
        }
        std::vector<char> link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) +
                               1);
        const ssize_t n = readlink(path.c_str(), link.data(), link.size());
        if (n < 0 || static_cast<std::size_t>(n) >= link.size()) {
            err = n < 0 ? errno : ENAMETOOLONG;
            return path;
        }
        const std::string to(link.data(), static_cast<std::size_t>(n));
        path = to[0] == '/' ? to : directory_of(path) + "/" + to;
    }
    err = ELOOP;
    return path;
}

// Extended attributes that rename would drop (access lists among them);
// security labels are set by the system for a new file as well.
bool has_extended_attributes(const std::string &path) {
    const ssize_t size = listxattr(path.c_str(), nullptr, 0);
    if (size <= 0) {
        return false;
    }
    std::vector<char> names(static_cast<std::size_t>(size));
    const ssize_t n = listxattr(path.c_str(), names.data(), names.size());
    if (n < 0) {
        return true; // they changed meanwhile: assume some matter
    }
    for (const char *name = names.data(); name < names.data() + n; name += std::strlen(name) + 1) {
        if (std::strncmp(name, "security.", 9) != 0) {
            return true;
        }
    }
    return false;
}

// Where temporary files go: TMPDIR (ignored in a set-uid process), else /tmp.
const char *tmpdir_value() {
    const char *tmpdir = secure_getenv("TMPDIR");
    return tmpdir != nullptr && tmpdir[0] != '\0' ? tmpdir : nullptr;
}

std::string temporary_directory() {
    const char *tmpdir = tmpdir_value();
    return tmpdir != nullptr ? tmpdir : "/tmp";
}

// Creates temp in the directory dir; false with errno set when it cannot.
bool create_in(temp_file &temp, const std::string &dir, const std::string &base) {
    const int dir_fd = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return dir_fd >= 0 && temp.create(dir_fd, base);
}

bool write_all_at(int fd, const char *data, std::size_t size, off_t offset) {
    while (size > 0) {
        const ssize_t n = pwrite(fd, data, size, offset);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = EIO;
            }
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

} // namespace

output_sink::output_sink() = default;

output_sink::output_sink(const std::string &path) : owns_fd_(true), name_(shown(path)) {
    int err = 0;
    const std::string target = follow_symlinks(path, err);
    if (err != 0) {
        fail("cannot open output file " + name_, err);
    }
    struct stat st = {};
    existed_ = stat(target.c_str(), &st) == 0;
    if (existed_ && !S_ISREG(st.st_mode)) {
        fd_ = open(target.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0) {
            fail("cannot open output file " + name_, errno);
        }
        return;
    }
    dir_ = directory_of(target);
    base_ = base_of(target);
    temp_dir_ = dir_;
    if (!existed_) {
        mode_ = 0666 & ~current_umask();
        if (!create_in(temp_, dir_, base_)) {
            fail("cannot create output file " + name_, errno);
        }
        how_ = how::replace;
        fd_ = temp_.fd();
        return;
    }
    if (can_replace(st)) {
        how_ = how::replace;
        fd_ = temp_.fd();
        return;
    }
    start_in_place();
}

// Makes the temporary file beside the target when renaming it over the
// target keeps everything the target had: its links, attributes, owner.
bool output_sink::can_replace(const struct stat &target) {
    if (target.st_nlink != 1 || has_extended_attributes(dir_ + "/" + base_)) {
        return false;
    }
    if (!create_in(temp_, dir_, base_)) {
        return false; // a read-only directory, say
    }
    struct stat mine = {};
    const bool same_owner = fstat(temp_.fd(), &mine) == 0 && mine.st_uid == target.st_uid &&
                            mine.st_gid == target.st_gid;
    if (!same_owner && fchown(temp_.fd(), target.st_uid, target.st_gid) != 0) {
        temp_.remove(); // another user's file: only writing in place keeps its owner
        return false;
    }
    mode_ = static_cast<int>(target.st_mode & 07777);
    return true;
}

void output_sink::start_in_place() {
    how_ = how::in_place;
    target_fd_ = open((dir_ + "/" + base_).c_str(), O_WRONLY | O_CLOEXEC);
    if (target_fd_ < 0) {
        fail("cannot open output file " + name_, errno);
    }
    temp_dir_ = temporary_directory();
    if (!create_in(temp_, temp_dir_, base_)) {
        fail("cannot create a temporary file in " + shown(temp_dir_) + " for " + name_, errno);
    }
    fd_ = temp_.fd();
}

output_sink::~output_sink() {
    if (owns_fd_ && how_ == how::direct && fd_ >= 0) {
        close(fd_);
    }
    if (target_fd_ >= 0) {
        close(target_fd_);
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
            fail_temp(n < 0 ? errno : EIO);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Writing in place, the output goes to TMPDIR first: its errors are that
// directory's, not the target's, whose disk may have room.
void output_sink::fail_temp(int err) const {
    if (how_ != how::in_place) {
        fail("write error on " + name_, err);
    }
    const char *tmpdir = tmpdir_value();
    const std::string where = tmpdir != nullptr ? "TMPDIR=" + shown(tmpdir)
                                                : std::string("TMPDIR is not set, /tmp is used");
    throw output_error("write error on the temporary file " +
                       shown(temp_dir_ + "/" + temp_.name()) + " for " + name_ + ": " +
                       std::strerror(err) + " (" + where + "; " + name_ + " was not changed)");
}

void output_sink::commit() {
    switch (how_) {
    case how::direct:
        if (owns_fd_) {
            const int rc = close(fd_);
            fd_ = -1;
            if (rc != 0 && errno != EINTR) {
                fail("write error on " + name_, errno);
            }
        }
        return;
    case how::replace:
        commit_replace();
        return;
    case how::in_place:
        write_in_place();
        return;
    }
}

void output_sink::commit_replace() {
    // Delayed write errors (a full disk) surface at fsync.
    if (fchmod(temp_.fd(), static_cast<mode_t>(mode_)) != 0 || fsync(temp_.fd()) != 0) {
        fail("write error on " + name_, errno);
    }
    if (renameat(temp_.dir_fd(), temp_.name().c_str(), temp_.dir_fd(), base_.c_str()) == 0) {
        temp_.release();
        return;
    }
    const int err = errno;
    // A sticky directory, say: the target can still be written in place.
    if (!existed_ || (err != EPERM && err != EACCES && err != EBUSY)) {
        fail("cannot replace " + name_, err);
    }
    target_fd_ = open((dir_ + "/" + base_).c_str(), O_WRONLY | O_CLOEXEC);
    if (target_fd_ < 0) {
        fail("cannot replace " + name_, err);
    }
    write_in_place();
}

// Copies the temporary file over the target. The room is reserved and the
// file-size limit checked first, so that a full disk or a limit fails before
// the target changes; should a write fail all the same, the temporary file
// is kept and named.
void output_sink::write_in_place() {
    struct stat st = {};
    if (fstat(temp_.fd(), &st) != 0 || fsync(temp_.fd()) != 0) {
        fail_temp(errno);
    }
    const off_t size = st.st_size;
    rlimit limit = {};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(size) > limit.rlim_cur) {
        fail("write error on " + name_, EFBIG);
    }
    if (size > 0 && fallocate(target_fd_, FALLOC_FL_KEEP_SIZE, 0, size) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS) {
        fail("write error on " + name_, errno);
    }
    fatal_signals_blocked held;
    std::vector<char> buf(1 << 16);
    off_t done = 0;
    bool ok = true;
    while (ok && done < size) {
        const ssize_t n = pread(temp_.fd(), buf.data(), buf.size(), done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        ok = n > 0 && write_all_at(target_fd_, buf.data(), static_cast<std::size_t>(n), done);
        done += n > 0 ? n : 0;
    }
    ok = ok && ftruncate(target_fd_, size) == 0 && fsync(target_fd_) == 0;
    const int err = errno;
    const int rc = close(target_fd_);
    target_fd_ = -1;
    if (!ok || rc != 0) {
        const std::string kept = shown(temp_dir_ + "/" + temp_.name());
        temp_.keep();
        throw output_error("write error on " + name_ + ": " + std::strerror(ok ? errno : err) +
                           "; it may be incomplete, the whole output is in " + kept);
    }
}

} // namespace icvconv
