#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Archives put together byte by byte, for what no writer makes: directory
// entries that share bytes or run into the directory, names flagged UTF-8
// that are not, gigabytes in a few kilobytes.
namespace ostrel::testing {

struct HandMadeMember {
  std::string name;  // the stored bytes
  std::string data;  // as stored: deflated unless method is 0
  uint16_t method = 8;
  uint16_t flags = 0;
  uint32_t crc = 0;
  uint64_t size = 0;  // inflated
};

inline std::string rawDeflate(std::string_view text, int flush = Z_FINISH) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, static_cast<uLong>(text.size())) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, flush);
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  return out;
}

inline uint32_t crcOf(std::string_view text) {
  return static_cast<uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(text.data()), text.size()));
}

inline HandMadeMember deflatedMember(std::string name, std::string_view content) {
  return {std::move(name), rawDeflate(content), 8, 0, crcOf(content), content.size()};
}

inline HandMadeMember storedMember(std::string name, std::string_view content) {
  return {std::move(name), std::string(content), 0, 0, crcOf(content), content.size()};
}

// `mebibytes` MiB of zero bytes without deflating them all: one MiB deflated
// with a full flush (so that it needs nothing before it) repeated, then an
// empty final block. About a thousand to one.
inline HandMadeMember zeroMember(std::string name, uint64_t mebibytes) {
  const std::string mebibyte(std::size_t{1} << 20, '\0');
  const std::string block = rawDeflate(mebibyte, Z_FULL_FLUSH);
  const uint32_t blockCrc = crcOf(mebibyte);
  HandMadeMember member{std::move(name), {}, 8, 0, static_cast<uint32_t>(crc32(0, nullptr, 0)),
                        mebibytes << 20};
  member.data.reserve(block.size() * mebibytes + 2);
  for (uint64_t i = 0; i < mebibytes; ++i) {
    member.data += block;
    member.crc =
        static_cast<uint32_t>(crc32_combine(member.crc, blockCrc, static_cast<z_off_t>(mebibyte.size())));
  }
  member.data += rawDeflate({});
  return member;
}

class HandMadeZip {
 public:
  // A member's local header and its data, as they lie in an archive.
  static std::string localPart(const HandMadeMember& m) {
    std::string out;
    put32(out, 0x04034B50);
    put16(out, 20);
    put16(out, m.flags);
    put16(out, m.method);
    put32(out, 0);
    put32(out, m.crc);
    put32(out, static_cast<uint32_t>(m.data.size()));
    put32(out, static_cast<uint32_t>(m.size));
    put16(out, static_cast<uint16_t>(m.name.size()));
    put16(out, 0);
    return out + m.name + m.data;
  }

  // Appends a member's local header and data; gives the header's offset.
  uint64_t addLocal(const HandMadeMember& m) {
    const uint64_t offset = bytes_.size();
    bytes_ += localPart(m);
    return offset;
  }

  // Appends a member and a directory entry for it; gives its offset.
  uint64_t add(const HandMadeMember& m) {
    const uint64_t offset = addLocal(m);
    addEntry(m, offset);
    return offset;
  }

  // A directory entry for `m` whose local header is at `offset`;
  // `compressedSize` as stated, the size of its data unless given.
  void addEntry(const HandMadeMember& m, uint64_t offset, int64_t compressedSize = -1) {
    entries_.push_back(
        {m, offset, compressedSize < 0 ? m.data.size() : static_cast<uint64_t>(compressedSize)});
  }

  // The archive: what was added, the directory and the end record; with
  // `zip64`, every size and offset in ZIP64 extra fields and a ZIP64 end
  // record as well.
  std::string finish(bool zip64 = false) const {
    std::string out = bytes_;
    const uint64_t directoryOffset = out.size();
    for (const auto& e : entries_) {
      std::string extra;
      if (zip64) {
        put16(extra, 0x0001);
        put16(extra, 24);
        put64(extra, e.member.size);
        put64(extra, e.compressedSize);
        put64(extra, e.offset);
      }
      const auto narrow = [zip64](uint64_t v) { return zip64 ? 0xFFFFFFFFu : static_cast<uint32_t>(v); };
      put32(out, 0x02014B50);
      put16(out, zip64 ? 45 : 20);
      put16(out, zip64 ? 45 : 20);
      put16(out, e.member.flags);
      put16(out, e.member.method);
      put32(out, 0);
      put32(out, e.member.crc);
      put32(out, narrow(e.compressedSize));
      put32(out, narrow(e.member.size));
      put16(out, static_cast<uint16_t>(e.member.name.size()));
      put16(out, static_cast<uint16_t>(extra.size()));
      put16(out, 0);
      put16(out, 0);
      put16(out, 0);
      put32(out, 0);
      put32(out, narrow(e.offset));
      out += e.member.name;
      out += extra;
    }
    const uint64_t directorySize = out.size() - directoryOffset;
    if (zip64) {
      const uint64_t recordOffset = out.size();
      put32(out, 0x06064B50);
      put64(out, 44);
      put16(out, 45);
      put16(out, 45);
      put32(out, 0);
      put32(out, 0);
      put64(out, entries_.size());
      put64(out, entries_.size());
      put64(out, directorySize);
      put64(out, directoryOffset);
      put32(out, 0x07064B50);
      put32(out, 0);
      put64(out, recordOffset);
      put32(out, 1);
    }
    put32(out, 0x06054B50);
    put16(out, 0);
    put16(out, 0);
    put16(out, zip64 ? 0xFFFF : static_cast<uint16_t>(entries_.size()));
    put16(out, zip64 ? 0xFFFF : static_cast<uint16_t>(entries_.size()));
    put32(out, zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(directorySize));
    put32(out, zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(directoryOffset));
    put16(out, 0);
    return out;
  }

 private:
  struct Entry {
    HandMadeMember member;
    uint64_t offset;
    uint64_t compressedSize;
  };
  static void put16(std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
  }
  static void put32(std::string& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
  }
  static void put64(std::string& out, uint64_t v) {
    put32(out, static_cast<uint32_t>(v));
    put32(out, static_cast<uint32_t>(v >> 32));
  }

  std::string bytes_;
  std::vector<Entry> entries_;
};

}  // namespace ostrel::testing
