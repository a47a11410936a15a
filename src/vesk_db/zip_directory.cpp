// The zip central-directory reader: end records (ZIP64 included), directory
// records, local headers, overlap checks, and bounded reads of stored and
// deflated entries over zlib's raw inflate.
#include "vesk_db/zip_directory.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "vesk_unicode/utf8_decode.h"
#include "vesk_unicode/utf8_encode.h"

namespace vesk::db {
namespace {

// Opens a zip archive held in memory and reads single entries from it. Opening works from the
// tail: it finds the end record, takes ZIP64 values when a locator is present, and works out how
// far the archive is shifted. It then checks each directory record against its local header and
// refuses entries that share bytes. Reads depend on those checks for their data ranges, and add
// their own of method, sizes, inflated length and CRC-32. Inflate state is local to each read.
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kDirectorySignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr size_t kEndSize = 22;
constexpr size_t kZip64LocatorSize = 20;
constexpr size_t kZip64EndSize = 56;
constexpr size_t kDirectoryRecordSize = 46;
constexpr size_t kLocalHeaderSize = 30;
// The end record sits in the last 22 bytes plus a comment of up to 65,535.
constexpr size_t kEndSearch = kEndSize + 65535;
// Deflate emits at least one bit per 258 bytes of output... its best ratio
// is 1032:1; the 1,024 bytes cover stream overhead of tiny entries.
constexpr uint64_t kDeflateMaxRatio = 1032;
constexpr uint64_t kDeflateSlack = 1024;
constexpr uint64_t kSizeLimit = uint64_t{1} << 32;
// Caps the first output buffer, so a record that merely claims a huge size does not cost that much
// memory up front.
constexpr size_t kReserveLimit = 10'000'000;

// CP437's upper half (0x80 to 0xFF).
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Reads a little-endian number: bytes 34 12 (hex) with width 2 give 0x1234. There is no bounds
// check, so callers first make sure that at + width lies inside the bytes; width is at most 8. The
// unsigned char cast stops bytes from 0x80 up from sign-extending.
uint64_t le(std::string_view bytes, size_t at, size_t width) {
  uint64_t v = 0;
  for (size_t i = 0; i < width; ++i) v |= uint64_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
  return v;
}

std::unexpected<IoError> invalid(std::string description) {
  return std::unexpected(IoError{IoErrorKind::InvalidData, std::move(description)});
}

std::string at_byte(uint64_t offset) { return " at byte " + std::to_string(offset); }

// The byte ranges an entry takes: its local header, name, extra field and data.
struct Span {
  // Positions in the whole byte view, prefix included; end is one past the data.
  uint64_t start, end;
  // Index into entries_, kept because sorting the spans loses the directory order.
  uint32_t entry;
};

}  // namespace

std::expected<std::shared_ptr<const ZipDirectory>, IoError> ZipDirectory::open(std::string_view bytes,
                                                                                 std::shared_ptr<const std::string> owner) {
  auto dir = std::make_shared<ZipDirectory>();
  // Keeps shared bytes alive as long as the directory. It is null for static bytes, whose lifetime
  // the caller answers for.
  dir->owner_ = std::move(owner);
  dir->bytes_ = bytes;
  const uint64_t size = bytes.size();

  // The end of central directory record: the last signature in the tail.
  if (size < kEndSize) return invalid("no end of central directory record: the archive has only " + std::to_string(size) + " bytes");
  size_t end_at = std::string_view::npos;
  // The minimum keeps the subtraction from wrapping: an archive shorter than the search window is
  // searched from byte 0.
  const size_t search_from = size - std::min<size_t>(size, kEndSearch);
  // Runs backwards from size - 22, so at least 22 bytes follow any match and the fixed fields can
  // be read. The condition tests before it decrements: for a 22-byte archive i starts at 1 and the
  // body sees only 0.
  for (size_t i = size - kEndSize + 1; i-- > search_from;) {
    if (le(bytes, i, 4) == kEndSignature) {
      end_at = i;
      break;
    }
  }
  if (end_at == std::string_view::npos)
    return invalid("no end of central directory record in the last " + std::to_string(kEndSearch) + " bytes");
  uint64_t entry_count = le(bytes, end_at + 10, 2);
  uint64_t directory_size = le(bytes, end_at + 12, 4);
  uint64_t directory_offset = le(bytes, end_at + 16, 4);
  uint64_t records_end = end_at;  // where the directory and its end records start

  // ZIP64: a locator just before the end record points at the ZIP64 end record.
  const bool saturated = entry_count == 0xFFFF || directory_size == 0xFFFFFFFF || directory_offset == 0xFFFFFFFF;
  // A locator counts whenever its signature is there, even if no field is saturated. The size test
  // comes first so that the subtraction cannot wrap.
  if (end_at >= kZip64LocatorSize && le(bytes, end_at - kZip64LocatorSize, 4) == kZip64LocatorSignature) {
    const uint64_t locator = end_at - kZip64LocatorSize;
    const uint64_t record = le(bytes, locator + 8, 8);
    // The first test keeps locator - record from wrapping in the second, which leaves room for the
    // 56 fixed bytes read below.
    if (record > locator || locator - record < kZip64EndSize)
      return invalid("ZIP64 end record" + at_byte(record) + " lies outside the archive (locator" + at_byte(locator) + ")");
    if (le(bytes, record, 4) != kZip64EndSignature) return invalid("ZIP64 end record has a bad signature" + at_byte(record));
    const uint64_t record_size = le(bytes, record + 4, 8);
    // The recorded size leaves out the signature and the size field itself, 4 + 8 = 12 bytes, so
    // the least valid value is 56 - 12 = 44. Larger records are allowed up to the locator.
    if (record_size < kZip64EndSize - 12 || record_size > locator - record - 12)
      return invalid("ZIP64 end record" + at_byte(record) + " has an inconsistent size");
    const uint64_t count64 = le(bytes, record + 32, 8);
    const uint64_t size64 = le(bytes, record + 40, 8);
    const uint64_t offset64 = le(bytes, record + 48, 8);
    // A field that is not saturated must repeat the 64-bit value: a count of 3 in the end record
    // against 4 here is refused, so there is only one reading of the archive.
    if ((entry_count != 0xFFFF && entry_count != count64) || (directory_size != 0xFFFFFFFF && directory_size != size64) ||
        (directory_offset != 0xFFFFFFFF && directory_offset != offset64))
      return invalid("ZIP64 end record" + at_byte(record) + " disagrees with the end record");
    entry_count = count64;
    directory_size = size64;
    directory_offset = offset64;
    // The directory now ends at the ZIP64 record, not at the plain end record.
    records_end = record;
  } else if (saturated) {
    // The real value would be nowhere to be found. A count of exactly 65,535 without a locator is
    // refused too, because it looks the same as the marker.
    return invalid("ZIP64 end of central directory locator missing before the end record" + at_byte(end_at));
  }

  // The directory ends where the end records start; bytes before the
  // archive (a prefix such as a launcher) shift every recorded offset.
  if (directory_size > records_end) return invalid("central directory of " + std::to_string(directory_size) + " bytes does not fit before byte " + std::to_string(records_end));
  const uint64_t directory_start = records_end - directory_size;
  if (directory_offset > directory_start)
    return invalid("central directory offset " + std::to_string(directory_offset) + " lies past its records" + at_byte(directory_start));
  // How far the archive is shifted: a directory recorded at 5,000 but found at 6,000 gives a base
  // of 1,000, which is added to each local header offset.
  const uint64_t base = directory_start - directory_offset;
  // Dividing avoids the overflow that multiplying a 64-bit count could cause. It also bounds the
  // reserve below by the archive's real size: 460 bytes allow at most 10 records.
  if (entry_count > directory_size / kDirectoryRecordSize)
    return invalid(std::to_string(entry_count) + " entries do not fit in a central directory of " + std::to_string(directory_size) + " bytes");

  dir->entries_.reserve(entry_count);
  uint64_t at = directory_start;
  for (uint64_t n = 0; n < entry_count; ++n) {
    // The subtraction cannot wrap: at starts no later than records_end, and each record is checked
    // to end by it before at moves on.
    if (records_end - at < kDirectoryRecordSize) return invalid("central directory record " + std::to_string(n) + at_byte(at) + " is cut short");
    if (le(bytes, at, 4) != kDirectorySignature) return invalid("central directory record " + std::to_string(n) + " has a bad signature" + at_byte(at));
    ZipEntry entry;
    entry.flags = static_cast<uint16_t>(le(bytes, at + 8, 2));
    entry.method = static_cast<uint16_t>(le(bytes, at + 10, 2));
    entry.crc32 = static_cast<uint32_t>(le(bytes, at + 16, 4));
    entry.compressed_size = le(bytes, at + 20, 4);
    entry.uncompressed_size = le(bytes, at + 24, 4);
    const uint64_t name_length = le(bytes, at + 28, 2);
    const uint64_t extra_length = le(bytes, at + 30, 2);
    const uint64_t comment_length = le(bytes, at + 32, 2);
    entry.header_offset = le(bytes, at + 42, 4);
    const uint64_t record_end = at + kDirectoryRecordSize + name_length + extra_length + comment_length;
    if (record_end > records_end) return invalid("central directory record " + std::to_string(n) + at_byte(at) + " runs past the directory");
    // The name's bytes before decoding, kept for the comparison with the local header.
    const std::string_view raw_name = bytes.substr(at + kDirectoryRecordSize, name_length);
    // ZIP64 extra field: the saturated sizes and offset, in this order.
    uint64_t extra = at + kDirectoryRecordSize + name_length;
    const uint64_t extra_end = extra + extra_length;
    // Each field is a 2-byte id, a 2-byte length and its contents. Fewer than 4 bytes left over
    // are ignored.
    while (extra_end - extra >= 4) {
      const uint64_t id = le(bytes, extra, 2);
      const uint64_t length = le(bytes, extra + 2, 2);
      // Measured against the room after the 4-byte field header, so extra never passes extra_end
      // and the loop's subtraction stays valid.
      if (length > extra_end - extra - 4) return invalid("extra field of central directory record " + std::to_string(n) + " runs past it" + at_byte(extra));
      if (id == 0x0001) {
        uint64_t field = extra + 4;
        const uint64_t field_end = field + length;
        for (uint64_t* value : {&entry.uncompressed_size, &entry.compressed_size, &entry.header_offset}) {
          // A value that fits its 32-bit field takes no space here: when only the header offset is
          // saturated, the first 8 bytes are that offset.
          if (*value != 0xFFFFFFFF) continue;
          if (field_end - field < 8) return invalid("ZIP64 extra field of central directory record " + std::to_string(n) + " is cut short" + at_byte(extra));
          *value = le(bytes, field, 8);
          field += 8;
        }
      }
      extra += 4 + length;
    }
    // Bit 11 marks a UTF-8 name. Other names are converted from CP437, so entry.name is UTF-8 in
    // both cases and lookups need only one encoding.
    if (entry.flags & 0x0800) {
      if (!is_valid_utf8(raw_name)) return invalid("entry name flagged UTF-8 is not UTF-8 in central directory record " + std::to_string(n) + at_byte(at));
      entry.name.assign(raw_name);
    } else {
      entry.name.reserve(raw_name.size());
      for (char c : raw_name) {
        const auto b = static_cast<unsigned char>(c);
        // ASCII bytes stay as they are; byte 0x80 maps to U+00C7, which takes two bytes, so a name
        // can outgrow the reserve.
        if (b < 0x80) entry.name += c;
        else append_utf8(kCp437High[b - 0x80], entry.name);
      }
    }
    // The local header: inside the bytes, signed, naming the same entry.
    if (entry.header_offset > directory_start - base) return invalid("local header of " + entry.name + " lies outside the archive" + at_byte(base + entry.header_offset));
    // The offset was checked against directory_start - base first, so this sum neither overflows
    // nor passes the directory.
    const uint64_t local = base + entry.header_offset;
    if (directory_start - local < kLocalHeaderSize) return invalid("local header of " + entry.name + at_byte(local) + " runs into the central directory");
    if (le(bytes, local, 4) != kLocalSignature) return invalid("local header of " + entry.name + " has a bad signature" + at_byte(local));
    // The local header's own lengths are used, since its extra field may differ in size from the
    // directory's.
    const uint64_t local_name_length = le(bytes, local + 26, 2);
    const uint64_t local_extra_length = le(bytes, local + 28, 2);
    // A header at 0 with a 5-byte name and no extra field puts the data at 30 + 5 = 35.
    entry.data_offset = local + kLocalHeaderSize + local_name_length + local_extra_length;
    if (entry.data_offset > directory_start) return invalid("local header of " + entry.name + at_byte(local) + " runs into the central directory");
    // Raw bytes are compared, so decoding plays no part. The check on data_offset above guarantees
    // that the slice is complete.
    if (bytes.substr(local + kLocalHeaderSize, local_name_length) != raw_name)
      return invalid("local header" + at_byte(local) + " names another entry than " + entry.name);
    // Written as a subtraction because compressed_size may be any 64-bit value from the extra
    // field, and adding it to the offset could wrap.
    if (entry.compressed_size > directory_start - entry.data_offset)
      return invalid("data of " + entry.name + at_byte(entry.data_offset) + " runs into the central directory");
    dir->entries_.push_back(std::move(entry));
    at = record_end;
  }

  // No two entries may share bytes (one local header under two records
  // makes the overlapping-entries bomb).
  std::vector<Span> spans;
  spans.reserve(dir->entries_.size());
  for (uint32_t i = 0; i < dir->entries_.size(); ++i) {
    const ZipEntry& e = dir->entries_[i];
    spans.push_back({base + e.header_offset, e.data_offset + e.compressed_size, i});
  }
  // Once sorted by start, comparing neighbours is enough: if no neighbours overlap, no other pair
  // can. Entries that merely touch are allowed, while two records with the same local header have
  // equal starts and are refused.
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
  for (size_t i = 1; i < spans.size(); ++i)
    if (spans[i].start < spans[i - 1].end)
      return invalid("entries " + dir->entries_[spans[i - 1].entry].name + " and " + dir->entries_[spans[i].entry].name +
                     " overlap" + at_byte(spans[i].start));

  dir->by_name_.reserve(dir->entries_.size());
  // When a name occurs twice the later record wins the lookup; the earlier one can still be
  // reached by its index.
  for (uint32_t i = 0; i < dir->entries_.size(); ++i) dir->by_name_[dir->entries_[i].name] = i;
  return dir;
}

// The result points into entries_, so it is valid only while this directory lives; null means no
// such name.
const ZipEntry* ZipDirectory::find(std::string_view name) const {
  auto it = by_name_.find(name);
  return it == by_name_.end() ? nullptr : &entries_[it->second];
}

// The entry must come from this directory, because its data range was checked against these bytes
// alone. Refusals that need only the record come before any output is allocated.
std::expected<std::string, IoError> ZipDirectory::read(const ZipEntry& entry) const {
  if (entry.flags & 0x0001) return std::unexpected(IoError{IoErrorKind::Unsupported, "Password required to decrypt file"});
  if (entry.method != 0 && entry.method != 8)
    return std::unexpected(IoError{IoErrorKind::Unsupported, "compression method " + std::to_string(entry.method) +
                                                                 " of " + entry.name + " is not supported"});
  if (entry.uncompressed_size >= kSizeLimit)
    return std::unexpected(IoError{IoErrorKind::Unsupported, "entry " + entry.name + " of " +
                                                                 std::to_string(entry.uncompressed_size) +
                                                                 " bytes is larger than 4 GiB"});
  const std::string_view data = bytes_.substr(entry.data_offset, entry.compressed_size);
  std::string out;
  if (entry.method == 0) {
    // Stored data is copied as it is, so the two recorded sizes must agree.
    if (entry.compressed_size != entry.uncompressed_size)
      return invalid("stored entry " + entry.name + " records two sizes, " + std::to_string(entry.compressed_size) +
                     " and " + std::to_string(entry.uncompressed_size));
    out.assign(data);
  } else {
    // 100 compressed bytes can account for at most 1032 * 100 + 1024 = 104,224 bytes; a larger
    // claim is refused before the buffer is allocated.
    if (entry.uncompressed_size > kDeflateMaxRatio * entry.compressed_size + kDeflateSlack)
      return invalid("deflated entry " + entry.name + " records " + std::to_string(entry.uncompressed_size) +
                     " bytes from " + std::to_string(entry.compressed_size) + ", more than deflate can produce");
    const size_t expected = static_cast<size_t>(entry.uncompressed_size);
    out.resize(std::min(expected, kReserveLimit));
    z_stream stream{};
    // Negative window bits select raw deflate, since zip entries carry no zlib header or trailer.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return std::unexpected(IoError{IoErrorKind::OutOfMemory, "inflate could not start"});
    // Set once: inflate advances next_in itself, so the loop renews only the count of available
    // bytes. The cast is for zlib's non-const pointer type; inflate does not write its input.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    size_t produced = 0;
    int status = Z_OK;
    uint64_t fed = 0;
    // One spare byte past the recorded size shows an entry that inflates to more.
    char spare;
    for (;;) {
      // Growth follows the output really produced: an entry of 25,000,000 bytes goes from
      // 10,000,000 to 20,000,001 and then to 25,000,000.
      if (produced == out.size() && out.size() < expected) out.resize(std::min(expected, out.size() * 2 + 1));
      // True only when the buffer has its full recorded size, which for an empty entry is at once.
      // Inflate still needs output room then to reach the end of its stream.
      const bool into_spare = produced == out.size();
      stream.next_out = reinterpret_cast<Bytef*>(into_spare ? &spare : out.data() + produced);
      stream.avail_out = into_spare ? 1u : static_cast<uInt>(std::min<size_t>(out.size() - produced, 1u << 30));
      // The cap of 2^30 keeps each count within zlib's uInt; longer data is fed over several
      // turns.
      const uint64_t chunk = std::min<uint64_t>(entry.compressed_size - fed, 1u << 30);
      stream.avail_in = static_cast<uInt>(chunk);
      const uInt out_before = stream.avail_out;
      status = inflate(&stream, Z_NO_FLUSH);
      fed += chunk - stream.avail_in;
      const size_t wrote = out_before - stream.avail_out;
      // Tested before the status, because the surplus byte and the end of the stream can come from
      // the same call.
      if (into_spare && wrote > 0) {
        inflateEnd(&stream);
        return invalid("deflated entry " + entry.name + " inflates to more than its recorded " + std::to_string(expected) + " bytes");
      }
      produced += wrote;
      if (status == Z_STREAM_END) break;
      if (status != Z_OK) {
        inflateEnd(&stream);
        return invalid("deflated entry " + entry.name + " is corrupt" + (stream.msg ? std::string(": ") + stream.msg : std::string()));
      }
      // A turn that neither reads nor writes would repeat for ever.
      if (wrote == 0 && chunk - stream.avail_in == 0) {
        inflateEnd(&stream);
        return invalid("deflated entry " + entry.name + " ends before its stream does");
      }
    }
    inflateEnd(&stream);
    // The stream must use up the whole recorded data; bytes left after its end are refused.
    if (fed != entry.compressed_size)
      return invalid("deflate stream of " + entry.name + " ends after " + std::to_string(fed) + " of its " +
                     std::to_string(entry.compressed_size) + " bytes");
    if (produced != expected)
      return invalid("deflated entry " + entry.name + " inflates to " + std::to_string(produced) + " bytes, not the recorded " + std::to_string(expected));
    out.resize(produced);
  }
  // Both methods are checked here over the final contents, in pieces because zlib takes the length
  // as a uInt. An empty entry keeps the starting value 0, so its record must hold 0.
  uLong crc = crc32(0L, Z_NULL, 0);
  for (size_t done = 0; done < out.size();) {
    const size_t n = std::min<size_t>(out.size() - done, 1u << 30);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(out.data() + done), static_cast<uInt>(n));
    done += n;
  }
  if (crc != entry.crc32) return invalid("CRC-32 of " + entry.name + " does not match");
  return out;
}

}  // namespace vesk::db
