#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codec/StreamFormat.h"
#include "platform/image/ImageCodec.h"
#include "support/BmpFixture.h"

// Recordings whose every picture differs from the one before, for tests that
// compare pictures reached in different ways.
namespace ostrel::test {

enum class PayloadKind { Png, Jpeg, Bmp };

inline const char* kindName(PayloadKind kind) {
  switch (kind) {
    case PayloadKind::Png:
      return "png";
    case PayloadKind::Jpeg:
      return "jpeg";
    case PayloadKind::Bmp:
      break;
  }
  return "bmp";
}

// One region's picture: gradients and stripes that differ with `seed`.
inline std::vector<uint8_t> regionPayload(PayloadKind kind, int width, int height, int seed) {
  std::vector<uint8_t> bgrx;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      bgrx.insert(bgrx.end(),
                  {static_cast<uint8_t>(seed * 37 + x * 5), static_cast<uint8_t>(seed * 11 + y * 7),
                   static_cast<uint8_t>((x + y + seed) % 3 == 0 ? 250 : seed * 53), 0});
  std::vector<uint8_t> out;
  const platform::BgrxView view{bgrx.data(), width, height, static_cast<std::ptrdiff_t>(width) * 4};
  if (kind == PayloadKind::Png) {
    platform::encodePng(view, out);
  } else if (kind == PayloadKind::Jpeg) {
    platform::encodeJpeg(view, 90, out);
  } else {
    BmpLayout layout;
    layout.width = width;
    layout.height = height;
    for (int y = height - 1; y >= 0; --y) {
      const auto* row = bgrx.data() + static_cast<std::size_t>(y) * width * 4;
      layout.rows.emplace_back(row, row + static_cast<std::size_t>(width) * 4);
    }
    out = makeBmp(layout);
  }
  return out;
}

// `count` records for a screen of width × height: the first paints it all;
// later ones paint one to three regions of assorted sizes over earlier ones,
// some reaching past the edges; every fourth record is empty. Record
// `damaged` (from 1; 0 for none) holds, before one good region, what a
// damaged file holds: a piece without markers, a payload that is no
// picture, and a picture cut short.
inline std::vector<std::vector<uint8_t>> variedRecords(PayloadKind kind, int count, int width, int height,
                                                       int damaged = 0) {
  std::vector<std::vector<uint8_t>> records(static_cast<std::size_t>(count));
  codec::appendRegionRecord(records[0], 0, 0, regionPayload(kind, width, height, 1));
  for (int frame = 2; frame <= count; ++frame) {
    std::vector<uint8_t>& record = records[static_cast<std::size_t>(frame) - 1];
    if (frame == damaged) {
      const std::string garbage = "no markers here";
      record.insert(record.end(), garbage.begin(), garbage.end());
      record.insert(record.end(), codec::REGION_TRAILER.begin(), codec::REGION_TRAILER.end());
      const std::string notAPicture = "BM but not a bitmap at all";
      codec::appendRegionRecord(record, 3, 3,
                                {reinterpret_cast<const uint8_t*>(notAPicture.data()), notAPicture.size()});
      std::vector<uint8_t> cut = regionPayload(PayloadKind::Png, 20, 20, frame);
      cut.resize(cut.size() / 2);
      codec::appendRegionRecord(record, 5, 5, cut);
    } else if (frame % 4 == 0) {
      continue;
    }
    for (int region = 0; region <= frame % 3; ++region) {
      const int seed = frame * 3 + region;
      const int w = 4 + seed * 7 % (width / 2), h = 3 + seed * 5 % (height / 2);
      const int x = seed * 13 % width - 4, y = seed * 17 % height - 3;
      codec::appendRegionRecord(record, x, y, regionPayload(kind, w, h, seed));
    }
  }
  return records;
}

inline std::string joinedStream(const std::vector<std::vector<uint8_t>>& records) {
  std::string stream;
  for (const auto& record : records) {
    stream.append(record.begin(), record.end());
    stream.append(codec::FRAME_SEPARATOR.begin(), codec::FRAME_SEPARATOR.end());
  }
  return stream;
}

}  // namespace ostrel::test
