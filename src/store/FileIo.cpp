/*
 * Gives the store one way to reach files, whether on disk, in memory or behind a layer that holds
 * writes back, and describes each system failure in a short message for the user. FileIo::copyFrom
 * copies through a buffer; PosixFile::copyFrom hands a copy to the kernel when the source's
 * readers see only what is on disk (diskDescriptor). BufferedFile either writes through to its
 * base or, while holding, keeps writes as disjoint runs that readAt lays over the base's bytes,
 * until writeOut writes them in grouped writes or dropHeld discards them. Every change to disk
 * first calls beforeDiskChange, which runs the hook set by setDiskChangeHook.
 */
#include "FileIo.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "Errors.h"

namespace store {

// Maps an errno value to a user-facing message; a code not listed comes back as its number in the
// default message.
std::string describeSystemError(int error) {
    switch (error) {
        case ENOENT:
            return "文件不存在";
        case EACCES:
        case EPERM:
            return "没有权限";
        case EROFS:
            return "文件系统只读";
        case ENOSPC:
        case EDQUOT:
            return "磁盘空间不足";
        case EIO:
            return "磁盘读写出错";
        case EMFILE:
        case ENFILE:
            return "打开的文件过多";
        case EISDIR:
            return "这是一个文件夹";
        case ESPIPE:
        case ENXIO:
            return "这不是普通文件";
        case ENOTDIR:
            return "路径中有不是文件夹的部分";
        default:
            return "系统错误 " + std::to_string(error);
    }
}

namespace {

// Null until setDiskChangeHook is called; beforeDiskChange calls it first in every write,
// truncate, copy piece, rename, remove and creating open.
void (*diskChangeHook)() = nullptr;

// Held runs of bytes closer than this are written out as one write, with the bytes between
// them as the file below has them; a write takes at most kMaxWriteOut bytes, unless its next
// run goes on in the block where it ends (kWriteBlock).
constexpr uint64_t kWriteOutGap = 16 * 1024;
constexpr uint64_t kMaxWriteOut = 4 * 1024 * 1024;
// A copy between files that are not both on disk goes through a buffer of this size.
constexpr uint64_t kCopyPiece = 1024 * 1024;

}  // namespace

void setDiskChangeHook(void (*hook)()) {
    diskChangeHook = hook;
}

void beforeDiskChange() {
    if (diskChangeHook != nullptr) {
        diskChangeHook();
    }
}

// "data/t.dbf" gives "data", "/t.dbf" gives "/" (a slash at 0 keeps one character), and "t.dbf"
// gives ".".
std::string directoryOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

bool fileExists(const std::string& path) {
    // lstat does not follow a symbolic link, so a link whose target is gone still counts as
    // existing.
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

void syncDirectory(const std::string& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A file system that cannot sync a folder (EINVAL) keeps its entries by other means.
    const bool synced = fd >= 0 && (::fsync(fd) == 0 || errno == EINVAL);
    // errno is saved before close(), which may change it, so the message tells of the open or
    // fsync that failed.
    const int error = errno;
    if (fd >= 0) {
        ::close(fd);
    }
    if (!synced) {
        throw EngineError("不能把文件夹 " + directory + " 中文件的建立、改名和删除写入磁盘：" +
                          describeSystemError(error));
    }
}

std::string directoryWriteRefusal(const std::string& directory) {
    // An empty answer means either the folder can be written, or the failure is not a refusal
    // (ENOENT, for one), which is left to the open that follows.
    if (::access(directory.c_str(), W_OK) == 0) {
        return {};
    }
    const int error = errno;
    if (error != EACCES && error != EPERM && error != EROFS) {
        return {};  // a folder that is not there is told of by the file that is missing
    }
    return "数据文件夹 " + directory + " 不能写入（" + describeSystemError(error) +
           "）：其中的数据表只能查看，不能整理，也不能保存修改";
}

void renameFile(const std::string& from, const std::string& to) {
    // The hook runs even if the rename then fails.
    beforeDiskChange();
    if (::rename(from.c_str(), to.c_str()) != 0) {
        throw EngineError("不能把文件 " + from + " 改名为 " + to + "：" +
                          describeSystemError(errno));
    }
    // rename() leaves both names when they are links to one file.
    if (fileExists(from)) {
        ::unlink(from.c_str());
    }
}

void removeFile(const std::string& path) {
    // Nothing happens, not even the hook, when the path is not there.
    if (fileExists(path)) {
        beforeDiskChange();
        ::unlink(path.c_str());
    }
}

// Copies in pieces of at most kCopyPiece bytes and stops when the source has nothing more. For
// example, 2.5 MiB goes as 1 MiB, 1 MiB and 0.5 MiB. The result is below size only when the source
// ended early.
uint64_t FileIo::copyFrom(const FileIo& from, uint64_t fromOffset, uint64_t at, uint64_t size) {
    std::string buffer(std::min(size, kCopyPiece), '\0');
    uint64_t done = 0;
    while (done < size) {
        const size_t got = from.readAt(fromOffset + done, buffer.data(),
                                       std::min<uint64_t>(buffer.size(), size - done));
        if (got == 0) {
            break;
        }
        writeAt(at + done, buffer.data(), got);
        done += got;
    }
    return done;
}

namespace {

// The descriptor of a file on disk that holds every byte its readers see, or -1.
int diskDescriptor(const FileIo& file) {
    if (const auto* posix = dynamic_cast<const PosixFile*>(&file)) {
        return posix->descriptor();
    }
    if (const auto* buffered = dynamic_cast<const BufferedFile*>(&file)) {
        // A buffer with held changes answers -1 because the disk lacks those bytes; without them
        // it answers for its base, which may itself be buffered.
        return buffered->hasHeldChanges() ? -1 : diskDescriptor(buffered->base());
    }
    return -1;
}

}  // namespace

void closeAside(std::unique_ptr<FileIo> file) {
    if (!file) {
        return;
    }
    try {
        // The file is destroyed, and so closed, on a detached thread, so the caller does not wait
        // on the close.
        std::thread([closing = std::move(file)]() mutable { closing.reset(); }).detach();
    } catch (const std::system_error&) {
        // no thread to be had: the file was closed here when the lambda went
    }
}

size_t MemoryFile::readAt(uint64_t offset, void* data, size_t size) const {
    // An offset at or past the end reads nothing; near the end the count is cut to what remains.
    if (offset >= m_bytes.size()) {
        return 0;
    }
    size_t count = std::min<uint64_t>(size, m_bytes.size() - offset);
    std::memcpy(data, m_bytes.data() + offset, count);
    return count;
}

void MemoryFile::writeAt(uint64_t offset, const void* data, size_t size) {
    // A write past the end grows the buffer first, so the copy below stays inside it.
    if (offset + size > m_bytes.size()) {
        m_bytes.resize(offset + size);
    }
    std::memcpy(m_bytes.data() + offset, data, size);
}

BufferedFile::BufferedFile(std::unique_ptr<FileIo> base) : m_base(std::move(base)) {
    // m_size is the size readers see, held bytes included; m_baseSize is the base's size as last
    // written or read.
    m_size = m_baseSize = m_base->size();
}

size_t BufferedFile::readAt(uint64_t offset, void* data, size_t size) const {
    if (!hasHeldChanges()) {
        return m_base->readAt(offset, data, size);
    }
    if (offset >= m_size) {
        return 0;
    }
    size = std::min<uint64_t>(size, m_size - offset);
    auto* out = static_cast<char*>(data);
    size_t fromBase = 0;
    // The base gives what it has up to its own size; the memset zeroes the rest, covering bytes
    // that only held runs or a gap reach.
    if (offset < m_baseSize) {
        fromBase = m_base->readAt(offset, out, std::min<uint64_t>(size, m_baseSize - offset));
    }
    std::memset(out + fromBase, 0, size - fromBase);
    const uint64_t end = offset + size;
    // The last run starting at or before offset may still cover it. For example, with a run at 100
    // of 50 bytes, a read of 10 bytes at 120 steps back to it and copies its bytes 20 to 29.
    auto run = m_held.upper_bound(offset);
    if (run != m_held.begin()) {
        --run;
    }
    for (; run != m_held.end() && run->first < end; ++run) {
        const uint64_t from = std::max(offset, run->first);
        const uint64_t to = std::min(end, run->first + run->second.size());
        if (from < to) {
            std::memcpy(out + (from - offset), run->second.data() + (from - run->first), to - from);
        }
    }
    return size;
}

void BufferedFile::writeAt(uint64_t offset, const void* data, size_t size) {
    // Not holding: the write goes straight to the base, and both sizes follow it.
    if (!m_holding) {
        m_base->writeAt(offset, data, size);
        m_baseSize = std::max(m_baseSize, offset + size);
        m_size = m_baseSize;
        return;
    }
    hold(offset, static_cast<const char*>(data), size);
    m_size = std::max(m_size, offset + size);
}

// Keeps m_held as disjoint runs keyed by start, with no run ending where the next begins, and
// m_heldBytes as the sum of their lengths. For example, holding [0,10) and [10,20) gives one run
// [0,20).
void BufferedFile::hold(uint64_t offset, const char* data, size_t size) {
    const uint64_t end = offset + size;
    // The runs that overlap or touch [offset, end).
    auto first = m_held.upper_bound(offset);
    if (first != m_held.begin()) {
        auto previous = std::prev(first);
        // ">=" takes in a run that ends exactly at offset, so touching runs join.
        if (previous->first + previous->second.size() >= offset) {
            first = previous;
        }
    }
    auto last = first;
    // "<=" takes in a run that starts exactly at end.
    while (last != m_held.end() && last->first <= end) {
        ++last;
    }
    if (first == last) {
        m_held.emplace(offset, std::string(data, size));
        m_heldBytes += size;
        return;
    }
    // Within or at the end of one run (records and memos appended one after another).
    if (std::next(first) == last && first->first <= offset) {
        std::string& bytes = first->second;
        const uint64_t runEnd = first->first + bytes.size();
        if (end > runEnd) {
            m_heldBytes += end - runEnd;
            bytes.resize(end - first->first);
        }
        std::memcpy(bytes.data() + (offset - first->first), data, size);
        return;
    }
    // The merged run spans the lowest start to the highest stop; old runs are copied in first and
    // the new bytes last, so they win where they overlap.
    const uint64_t start = std::min(offset, first->first);
    uint64_t stop = end;
    for (auto run = first; run != last; ++run) {
        stop = std::max(stop, run->first + run->second.size());
    }
    std::string merged(stop - start, '\0');
    for (auto run = first; run != last; ++run) {
        std::memcpy(merged.data() + (run->first - start), run->second.data(), run->second.size());
        m_heldBytes -= run->second.size();
    }
    std::memcpy(merged.data() + (offset - start), data, size);
    m_held.erase(first, last);
    m_heldBytes += merged.size();
    m_held.emplace(start, std::move(merged));
}

void BufferedFile::truncate(uint64_t size) {
    if (!m_holding) {
        m_base->truncate(size);
        m_size = m_baseSize = size;
        return;
    }
    // m_baseSize is left as it is, so writeOut later sees m_size below it and truncates the base.
    // For example, runs [0,100) and [200,300) cut to 250 leave [0,100) and [200,250).
    m_size = size;
    for (auto run = m_held.lower_bound(size); run != m_held.end();) {
        m_heldBytes -= run->second.size();
        run = m_held.erase(run);
    }
    if (!m_held.empty()) {
        auto& [start, bytes] = *m_held.rbegin();
        if (start + bytes.size() > size) {
            m_heldBytes -= start + bytes.size() - size;
            bytes.resize(size - start);
        }
    }
}

void BufferedFile::setHolding(bool holding) {
    // Held bytes must first go out (writeOut) or be dropped (dropHeld); otherwise writes through
    // would pass them by.
    if (!holding && hasHeldChanges()) {
        throw std::logic_error("内部错误：文件还有未写出的修改");
    }
    m_holding = holding;
}

void BufferedFile::writeOut() {
    for (auto run = m_held.begin(); run != m_held.end();) {
        const uint64_t start = run->first;
        uint64_t stop = start + run->second.size();
        auto next = std::next(run);
        // Runs never touch, so next->first exceeds stop and the gap cannot wrap. A run joins the
        // write if it lies within kWriteOutGap and the write's span stays within kMaxWriteOut, or
        // if it starts in the block where the write now ends.
        while (next != m_held.end() && next->first - stop <= kWriteOutGap &&
               (next->first + next->second.size() - start <= kMaxWriteOut ||
                next->first / kWriteBlock == (stop - 1) / kWriteBlock)) {
            stop = next->first + next->second.size();
            ++next;
        }
        if (next == std::next(run)) {
            m_base->writeAt(start, run->second.data(), run->second.size());
        } else {
            // The gap between runs is read from the base so the write puts back what is there.
            // Bytes past the base's end stay zero, as readAt shows them. For example, runs [0,100)
            // and [10000,10050) make one 10050-byte write, with bytes 100 to 9999 from the base.
            std::string bytes(stop - start, '\0');
            if (start < m_baseSize) {
                m_base->readAt(start, bytes.data(), std::min(stop, m_baseSize) - start);
            }
            for (auto part = run; part != next; ++part) {
                std::memcpy(bytes.data() + (part->first - start), part->second.data(),
                            part->second.size());
            }
            m_base->writeAt(start, bytes.data(), bytes.size());
        }
        run = next;
    }
    // Only a shrunken size needs a truncate; growth came with the writes.
    if (m_size < m_baseSize) {
        m_base->truncate(m_size);
    }
    m_held.clear();
    m_heldBytes = 0;
    m_baseSize = m_size;
}

void BufferedFile::dropHeld() {
    m_held.clear();
    m_heldBytes = 0;
    // The size is read again from the base, because truncates held back are dropped too.
    m_size = m_baseSize = m_base->size();
}

PosixFile::PosixFile(std::string path, LockMode lock, Create create) : m_path(std::move(path)) {
    // Opens for reading and writing, and falls back to read-only when refused. It takes a
    // non-blocking shared or exclusive flock, and then checks that the locked file is still the
    // one the path names.
    const int creation = create == Create::Yes ? O_CREAT : 0;
    // A pack renames a new file over the old one; a lock taken on the old file after that
    // would guard nothing, so retry until the locked file is the one the path names.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (creation != 0) {
            beforeDiskChange();
        }
        m_fd = ::open(m_path.c_str(), O_RDWR | O_CLOEXEC | creation, 0666);
        m_readOnly = false;
        if (m_fd < 0 && creation != 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
            // directoryWriteRefusal's access() may overwrite errno, which the fallback below
            // tests, so errno is put back.
            const int error = errno;
            if (std::string refusal = directoryWriteRefusal(directoryOf(m_path));
                !refusal.empty()) {
                throw EngineError(refusal);
            }
            errno = error;
        }
        if (m_fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
            // If this open fails, its errno decides the message at the throw below.
            m_fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
            m_readOnly = true;
        }
        struct stat opened {};
        if (m_fd >= 0 && !m_readOnly && ::fstat(m_fd, &opened) == 0 &&
            (opened.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
            // Marked read-only (as a file copied off a disc is): not written, not even by a
            // user whom the system would let.
            m_readOnly = true;
        }
        if (m_fd < 0) {
            if (errno == ENOENT) {
                throw EngineError("找不到文件：" + m_path);
            }
            throw EngineError("不能打开文件 " + m_path + "：" + describeSystemError(errno));
        }
        // LOCK_NB makes a lock held elsewhere fail at once with EWOULDBLOCK, which becomes a
        // BusyError, instead of waiting.
        int operation = (lock == LockMode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
        int result;
        do {
            result = ::flock(m_fd, operation);
        } while (result != 0 && errno == EINTR);
        if (result != 0) {
            int error = errno;
            ::close(m_fd);
            m_fd = -1;
            if (error == EWOULDBLOCK) {
                throw BusyError("文件 " + m_path + " 正被其他用户或程序使用");
            }
            throw EngineError("不能锁定文件 " + m_path + "：" + describeSystemError(error));
        }
        struct stat named {};
        // The same device and inode for the descriptor and the path show that no rename replaced
        // the file between open and lock.
        if (::fstat(m_fd, &opened) == 0 && ::stat(m_path.c_str(), &named) == 0 &&
            opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
            return;
        }
        ::close(m_fd);
        m_fd = -1;
    }
    throw EngineError("不能打开文件 " + m_path + "：文件不断被替换");
}

PosixFile::~PosixFile() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

size_t PosixFile::readAt(uint64_t offset, void* data, size_t size) const {
    auto* out = static_cast<char*>(data);
    size_t done = 0;
    while (done < size) {
        // pread may return fewer bytes or be interrupted; the loop goes on until size is read or
        // end of file, so a short result means the file ended.
        ssize_t n = ::pread(m_fd, out + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw EngineError("不能读取文件 " + m_path + "：" + describeSystemError(errno));
        }
        if (n == 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    return done;
}

void PosixFile::writeAt(uint64_t offset, const void* data, size_t size) {
    // The hook runs before the read-only check, so it also runs for a write that is then refused.
    beforeDiskChange();
    if (m_readOnly) {
        throw EngineError("不能写入文件 " + m_path + "：文件是只读的");
    }
    const auto* in = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::pwrite(m_fd, in + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw EngineError("不能写入文件 " + m_path + "：" + describeSystemError(errno));
        }
        done += static_cast<size_t>(n);
    }
}

uint64_t PosixFile::size() const {
    struct stat info {};
    if (::fstat(m_fd, &info) != 0) {
        throw EngineError("不能读取文件 " + m_path + "：" + describeSystemError(errno));
    }
    return static_cast<uint64_t>(info.st_size);
}

void PosixFile::truncate(uint64_t size) {
    beforeDiskChange();
    if (m_readOnly) {
        throw EngineError("不能写入文件 " + m_path + "：文件是只读的");
    }
    int result;
    do {
        result = ::ftruncate(m_fd, static_cast<off_t>(size));
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        throw EngineError("不能写入文件 " + m_path + "：" + describeSystemError(errno));
    }
}

uint64_t PosixFile::copyFrom(const FileIo& from, uint64_t fromOffset, uint64_t at, uint64_t size) {
    // The kernel copy is used only when the source's readers see exactly the disk (diskDescriptor)
    // and this file may be written; otherwise the buffered base copy runs.
    const int source = diskDescriptor(from);
    if (source < 0 || m_readOnly) {
        return FileIo::copyFrom(from, fromOffset, at, size);
    }
    uint64_t done = 0;
    while (done < size) {
        beforeDiskChange();
        loff_t in = static_cast<loff_t>(fromOffset + done);
        loff_t out = static_cast<loff_t>(at + done);
        const ssize_t n = ::copy_file_range(source, &in, m_fd, &out,
                                            std::min<uint64_t>(size - done, 1u << 30), 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 &&
            (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
            // No copy in the kernel between these two files.
            return done + FileIo::copyFrom(from, fromOffset + done, at + done, size - done);
        }
        if (n < 0) {
            throw EngineError("不能写入文件 " + m_path + "：" + describeSystemError(errno));
        }
        if (n == 0) {
            // Zero means the source has ended, so fewer than size bytes may come back.
            break;
        }
        done += static_cast<uint64_t>(n);
    }
    return done;
}

void PosixFile::startWriteBack(uint64_t offset, uint64_t size) {
    // Only a hint: the sync that makes the bytes durable comes later.
    ::sync_file_range(m_fd, static_cast<off64_t>(offset), static_cast<off64_t>(size),
                      SYNC_FILE_RANGE_WRITE);
}

void PosixFile::sync() {
    // A read-only file has nothing of its own to sync, so it is skipped.
    if (!m_readOnly && ::fsync(m_fd) != 0) {
        throw EngineError("不能把文件 " + m_path + " 写入磁盘：" + describeSystemError(errno));
    }
}

}  // namespace store
