/*
 * Keeps an append-only file of framed records behind an 8-byte tag: one begin record per guarded
 * operation and outcome records for it. Each record holds a 4-byte length and a CRC-32 of the
 * payload, both little-endian, followed by the payload, whose first byte gives its kind. open
 * replays the file through apply to rebuild the last operation and its latest outcome, cutting off
 * a damaged tail. append writes and fdatasyncs a record before applying it in memory.
 */
#include "engine/OutcomeJournal.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The first bytes of every journal file: a file that starts otherwise is not
// ours and is never cut or appended to.
const unsigned char kFileTag[8] = {'V', 'E', 'L', 'A', 'J', 'R', 'N', '1'};
const std::size_t kRecordHead = 8; // length and CRC
// No record comes near this; a larger length is damage, not a record.
const std::uint32_t kMaxPayload = 4096;

enum RecordKind : unsigned char { kBegin = 1, kOutcome = 2 };

// Least significant byte first: 0x01020304 is written as 04 03 02 01.
void putU32(std::vector<unsigned char>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<unsigned char>(value >> shift));
}

// The low word goes first, matching how apply reassembles startedAt.
void putU64(std::vector<unsigned char>& out, std::uint64_t value) {
    putU32(out, static_cast<std::uint32_t>(value));
    putU32(out, static_cast<std::uint32_t>(value >> 32));
}

// Reads little-endian fields in turn; once short, every later read is too.
class FieldReader {
public:
    explicit FieldReader(const std::vector<unsigned char>& data) : m_data(data) {}
    std::uint32_t u32() {
        std::uint32_t value = 0;
        // Checking m_pos past the end first keeps size - m_pos from wrapping. A short read parks
        // m_pos beyond the end, so ok() stays false.
        if (m_pos > m_data.size() || m_data.size() - m_pos < 4) {
            m_pos = m_data.size() + 1;
            return 0;
        }
        // Builds from the highest byte down, reversing putU32: bytes 04 03 02 01 give 0x01020304.
        for (int i = 3; i >= 0; --i)
            value = (value << 8) | m_data[m_pos + static_cast<std::size_t>(i)];
        m_pos += 4;
        return value;
    }
    std::uint8_t u8() {
        if (m_pos >= m_data.size()) {
            m_pos = m_data.size() + 1;
            return 0;
        }
        return m_data[m_pos++];
    }
    bool ok() const { return m_pos <= m_data.size(); }

private:
    const std::vector<unsigned char>& m_data;
    std::size_t m_pos = 1; // after the kind byte
};

std::uint32_t readU32(const unsigned char* bytes) {
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

// Makes the new file's name durable too: without it a machine crash could
// lose the whole file, not only its last record.
void syncDirectoryOf(const std::string& path) {
    std::string::size_type slash = path.rfind('/');
    // For example, "journal" syncs ".", "/journal" syncs "/" and "var/j/journal" syncs "var/j". A
    // directory that cannot be opened is skipped without error.
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

bool writeAll(int fd, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        // A partial write advances and loops, and EINTR retries. A result of 0, or any other
        // error, gives false.
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}
} // namespace

std::uint32_t journalCrc32(const unsigned char* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // A reflected bitwise CRC with initial and final inversion. 0u - (crc & 1u) is all ones
        // only when the low bit is set, so the polynomial is applied without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

OutcomeJournal::~OutcomeJournal() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool OutcomeJournal::readAll(int fd, std::vector<unsigned char>& content) {
    unsigned char chunk[4096];
    for (;;) {
        // EINTR is retried, and chunks are appended until read returns 0 at end of file.
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        content.insert(content.end(), chunk, chunk + n);
    }
}

bool OutcomeJournal::open(const std::string& path) {
    // An empty path means an in-memory journal: m_fd stays -1 and append only applies records.
    if (path.empty())
        return true;
    // O_APPEND puts every write at the end, while reading still starts at offset 0 on the new
    // descriptor.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0640);
    if (fd < 0)
        return false;
    std::vector<unsigned char> content;
    std::size_t validLength = 0;
    // A file that does not start with the tag fails replay and is closed untouched.
    if (!readAll(fd, content) || !replay(content, validLength)) {
        ::close(fd);
        return false;
    }
    // A new, empty file gets its tag written and flushed before the descriptor is kept.
    if (content.empty()) {
        // Mode 0640 whatever the process's umask: the till's group may read it.
        if (::fchmod(fd, 0640) != 0 || !writeAll(fd, kFileTag, sizeof kFileTag) ||
            ::fdatasync(fd) != 0) {
            ::close(fd);
            return false;
        }
        syncDirectoryOf(path);
    } else if (validLength < content.size() &&
               (::ftruncate(fd, static_cast<off_t>(validLength)) != 0 || ::fdatasync(fd) != 0)) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

bool OutcomeJournal::replay(const std::vector<unsigned char>& content, std::size_t& validLength) {
    validLength = 0;
    if (content.empty())
        return true;
    if (content.size() < sizeof kFileTag ||
        std::memcmp(content.data(), kFileTag, sizeof kFileTag) != 0)
        return false;
    std::size_t pos = sizeof kFileTag;
    // Stops at the first record whose header, length or CRC is wrong; everything from there on is
    // damage. Example: the tag plus one 47-byte begin record gives validLength 8 + 8 + 47 = 63,
    // and a torn second record after it is cut by open.
    while (content.size() - pos >= kRecordHead) {
        std::uint32_t length = readU32(&content[pos]);
        std::uint32_t crc = readU32(&content[pos + 4]);
        // A zero length is refused so that apply can always read payload[0].
        if (length == 0 || length > kMaxPayload || content.size() - pos - kRecordHead < length)
            break;
        const unsigned char* payload = &content[pos + kRecordHead];
        if (journalCrc32(payload, length) != crc)
            break;
        apply(std::vector<unsigned char>(payload, payload + length));
        pos += kRecordHead + length;
    }
    validLength = pos;
    return true;
}

void OutcomeJournal::apply(const std::vector<unsigned char>& payload) {
    FieldReader in(payload);
    // Kinds other than begin and outcome are ignored, but their bytes still count as valid.
    if (payload[0] == kBegin) {
        GuardedOperation op;
        op.sequence = in.u32();
        op.task = in.u32();
        op.txnType = in.u32();
        op.amount = in.u32();
        op.addAmount = in.u32();
        op.merchIdx = in.u32();
        op.countBefore = in.u32();
        op.batchNumber = in.u32();
        op.hasBatchNumber = in.u8() != 0;
        op.hasAnchor = in.u8() != 0;
        op.anchorInvoice = in.u32();
        std::uint64_t low = in.u32();
        std::uint64_t high = in.u32();
        op.startedAt = static_cast<std::int64_t>(low | high << 32);
        // A begin record too short for every field is ignored, and the earlier operation stays the
        // last.
        if (!in.ok())
            return;
        m_last = op;
        m_hasLast = true;
        // A new begin clears any outcome of the previous operation.
        m_hasOutcome = false;
    } else if (payload[0] == kOutcome) {
        std::uint32_t sequence = in.u32();
        std::uint8_t outcome = in.u8();
        // An outcome counts only for the last begun sequence and a known value. A later outcome
        // replaces an earlier one, so InDoubt followed by Approved leaves Approved.
        if (!in.ok() || !m_hasLast || sequence != m_last.sequence ||
            outcome > static_cast<std::uint8_t>(JournalOutcome::Dismissed))
            return;
        m_hasOutcome = true;
        m_lastOutcome = static_cast<JournalOutcome>(outcome);
    }
}

bool OutcomeJournal::isLastOpen() const {
    // Example: begin 7 with no outcome, or with InDoubt as its latest, is open; Answered,
    // Approved, NotMoved or Dismissed closes it.
    return m_hasLast && (!m_hasOutcome || m_lastOutcome == JournalOutcome::InDoubt);
}

bool OutcomeJournal::append(const std::vector<unsigned char>& payload) {
    if (m_fd >= 0) {
        std::vector<unsigned char> record;
        putU32(record, static_cast<std::uint32_t>(payload.size()));
        putU32(record, journalCrc32(payload.data(), payload.size()));
        record.insert(record.end(), payload.begin(), payload.end());
        // The current end is noted so that a failed write or flush can cut the file back to it.
        off_t edge = ::lseek(m_fd, 0, SEEK_END);
        if (edge < 0)
            return false;
        if (!writeAll(m_fd, record.data(), record.size()) || ::fdatasync(m_fd) != 0) {
            // A half-written record must not stay in front of later ones.
            if (::ftruncate(m_fd, edge) == 0)
                ::fdatasync(m_fd);
            return false;
        }
    }
    // Memory changes only after the record is on disk, or at once without a file. On false the
    // in-memory state keeps its earlier value.
    apply(payload);
    return true;
}

bool OutcomeJournal::appendBegin(const GuardedOperation& op) {
    // The field order must match apply's reads. The payload is 47 bytes: the kind, eight 32-bit
    // fields, two flag bytes, the anchor invoice, and startedAt as two 32-bit halves.
    std::vector<unsigned char> payload{kBegin};
    putU32(payload, op.sequence);
    putU32(payload, op.task);
    putU32(payload, op.txnType);
    putU32(payload, op.amount);
    putU32(payload, op.addAmount);
    putU32(payload, op.merchIdx);
    putU32(payload, op.countBefore);
    putU32(payload, op.batchNumber);
    payload.push_back(op.hasBatchNumber ? 1 : 0);
    payload.push_back(op.hasAnchor ? 1 : 0);
    putU32(payload, op.anchorInvoice);
    putU64(payload, static_cast<std::uint64_t>(op.startedAt));
    return append(payload);
}

bool OutcomeJournal::appendOutcome(std::uint32_t sequence, JournalOutcome outcome) {
    // 6 bytes: the kind, the sequence and the outcome value.
    std::vector<unsigned char> payload{kOutcome};
    putU32(payload, sequence);
    payload.push_back(static_cast<unsigned char>(outcome));
    return append(payload);
}
