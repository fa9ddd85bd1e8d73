#include "engine/File.h"

#include "protocol/TLVTag.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vela {

namespace {
// The fopen mode of a set of open flags; empty when no base mode is given.
std::string modeOf(unsigned char flags) {
    std::string mode;
    if (flags & CFile::kRead)
        mode = "r";
    else if (flags & CFile::kWrite)
        mode = "w";
    else if (flags & CFile::kAppend)
        mode = "a";
    else
        return mode;
    if (flags & CFile::kBinary)
        mode += 'b';
    if (flags & (CFile::kWrite | CFile::kAppend | CFile::kUpdate))
        mode += '+';
    return mode;
}

} // namespace

// The check is made on the opened descriptor (opened without waiting, so a
// FIFO with no writer or a device cannot block), so the file cannot be
// swapped between check and use.
std::FILE* openRegularForReading(const std::string& path, const std::string& mode) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return nullptr;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* file = fdopen(fd, mode.c_str());
    if (file == nullptr)
        close(fd);
    return file;
}

CFile::CFile(std::string path) : m_path(std::move(path)) {}

CFile::~CFile() {
    if (m_isOpened)
        Close();
}

int CFile::Open(unsigned char flags) {
    std::string mode = modeOf(flags);
    if (mode.empty())
        return 6;
    if (m_isOpened)
        Close();
    const bool readOnly = (flags & (kWrite | kAppend | kUpdate)) == 0;
    m_file =
        readOnly ? openRegularForReading(m_path, mode) : std::fopen(m_path.c_str(), mode.c_str());
    if (m_file == nullptr)
        return 1;
    m_isOpened = true;
    // A size that does not fit the limit (or cannot be taken) is refused.
    long size = -1;
    if (std::fseek(m_file, 0, SEEK_END) == 0)
        size = std::ftell(m_file);
    if (size < 0 || static_cast<unsigned long>(size) >= kSizeLimit)
        return 5;
    m_fileSize = static_cast<std::uint32_t>(size);
    m_blockNum = 1;
    m_blockCount = m_fileSize / kBlockDataSize + (m_fileSize % kBlockDataSize != 0 ? 1 : 0);
    std::rewind(m_file);
    m_isEnd = false;
    m_readPos = 0;
    return 0;
}

int CFile::ReadBinaryFileBlock(char* block, unsigned& length) {
    if (block == nullptr || m_file == nullptr)
        return 6;
    if (m_isEnd)
        return 0;
    unsigned char* header = reinterpret_cast<unsigned char*>(block);
    numToBin(header, m_blockNum);
    numToBin(header + 4, m_blockCount);
    std::uint32_t count = m_fileSize - m_readPos;
    if (count > kBlockDataSize)
        count = kBlockDataSize;
    if (std::fread(block + kBlockHeaderSize, 1, count, m_file) != count)
        return 3;
    m_readPos += count;
    m_blockNum += 1;
    length = count + kBlockHeaderSize;
    if (m_readPos == m_fileSize)
        m_isEnd = true;
    return 0;
}

int CFile::Close() {
    if (m_file == nullptr)
        return 2;
    // The stream is gone even when fclose reports a failure: it must not be
    // closed a second time.
    int rc = std::fclose(m_file);
    m_file = nullptr;
    m_isOpened = false;
    return rc == 0 ? 0 : 2;
}

} // namespace vela
