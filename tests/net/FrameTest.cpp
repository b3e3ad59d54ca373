#include "net/Frame.h"

#include <gtest/gtest.h>

#include <optional>

#include <string>
#include <vector>

namespace {

std::vector<char> packed_map(int entries) {
  msgpack::sbuffer buf;
  msgpack::packer<msgpack::sbuffer> pk(buf);
  pk.pack_map(static_cast<std::uint32_t>(entries));
  for (int i = 0; i < entries; ++i) {
    pk.pack("k" + std::to_string(i));
    pk.pack(i);
  }
  return {buf.data(), buf.data() + buf.size()};
}

std::vector<char> frame_of(const std::vector<char>& body) {
  return net::EncodeFrame(body.data(), body.size());
}

std::vector<char> header(std::uint32_t n) {
  return {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
          static_cast<char>(n)};
}

TEST(FrameDecoder, SplitsFramesWhateverTheChunksAre) {
  const std::vector<char> a = packed_map(1);
  const std::vector<char> b = packed_map(3);
  std::vector<char> stream = frame_of(a);
  const std::vector<char> fb = frame_of(b);
  stream.insert(stream.end(), fb.begin(), fb.end());

  for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{5}, stream.size()}) {
    net::FrameDecoder d(1024);
    std::vector<std::vector<char>> got;
    for (std::size_t i = 0; i < stream.size(); i += chunk) {
      d.Feed(stream.data() + i, std::min(chunk, stream.size() - i));
      while (auto body = d.Next()) got.push_back(*body);
    }
    ASSERT_EQ(got.size(), 2u) << "chunk " << chunk;
    EXPECT_EQ(got[0], a);
    EXPECT_EQ(got[1], b);
    EXPECT_TRUE(d.AtBoundary());
  }
}

TEST(FrameDecoder, TellsACutFrameFromABoundary) {
  const std::vector<char> f = frame_of(packed_map(2));
  net::FrameDecoder d(1024);
  d.Feed(f.data(), f.size() - 1);
  EXPECT_FALSE(d.Next());
  EXPECT_FALSE(d.AtBoundary());
}

TEST(FrameDecoder, RefusesOnTheHeaderAlone) {
  struct Case {
    const char* name;
    std::vector<char> bytes;
    std::size_t max_frame;
  };
  std::vector<char> array_body = header(100);
  array_body.push_back(static_cast<char>(0x91));
  const std::vector<Case> cases = {
      {"over the limit", header(1025), 1024},
      {"65 MiB against the default", header(65u << 20), net::kDefaultMaxFrame},
      {"empty", header(0), 1024},
      {"array body", array_body, 1024},
  };
  for (const Case& c : cases) {
    net::FrameDecoder d(c.max_frame);
    d.Feed(c.bytes.data(), c.bytes.size());
    EXPECT_THROW(d.Next(), net::FrameError) << c.name;
  }
}

TEST(UnpackMap, AcceptsExactlyOneCompleteMap) {
  const std::vector<char> good = packed_map(2);
  EXPECT_EQ(net::UnpackMap(good).get().via.map.size, 2u);

  std::vector<char> trailing = good;
  trailing.push_back('\x01');
  std::vector<char> truncated(good.begin(), good.end() - 1);
  // A map that claims a billion entries in a few bytes must not reserve memory for them.
  std::vector<char> forged_count = {static_cast<char>(0xdf), 0x40, 0, 0, 0, 0x01, 0x02};
  // Array nesting deeper than any variant may have.
  std::vector<char> deep = {static_cast<char>(0x81), static_cast<char>(0xa1), 'a'};
  deep.insert(deep.end(), 200, static_cast<char>(0x91));
  deep.push_back(static_cast<char>(0xc0));
  std::vector<char> bad_byte = {static_cast<char>(0x81), static_cast<char>(0xc1), 0x01};

  for (const auto* body : {&trailing, &truncated, &forged_count, &deep, &bad_byte})
    EXPECT_THROW(net::UnpackMap(*body), net::FrameError);
}

TEST(UnpackMapInPlace, APacketIsReadWhereItArrivedAndItsFrameNotCopied) {
  msgpack::sbuffer buf;
  msgpack::packer<msgpack::sbuffer> pk(buf);
  const std::string packet(1000, 'p');
  pk.pack_map(1);
  pk.pack("args");
  pk.pack_bin(static_cast<std::uint32_t>(packet.size()));
  pk.pack_bin_body(packet.data(), static_cast<std::uint32_t>(packet.size()));
  const std::vector<char> frame = net::EncodeFrame(buf);

  net::FrameDecoder decoder;
  decoder.Feed(frame.data(), frame.size());
  const std::optional<std::vector<char>> body = decoder.Next();
  ASSERT_TRUE(body.has_value());
  EXPECT_EQ(body->size(), buf.size());
  EXPECT_TRUE(decoder.AtBoundary());
  const auto h = net::UnpackMapInPlace(*body);
  const msgpack::object* args = net::FindKey(h.get(), "args");
  ASSERT_NE(args, nullptr);
  EXPECT_EQ(std::string(args->via.bin.ptr, args->via.bin.size), packet);
  EXPECT_GE(args->via.bin.ptr, body->data());
  EXPECT_LT(args->via.bin.ptr, body->data() + body->size()) << "points into the body";
  // The decoder goes on with the next frame as before.
  decoder.Feed(frame.data(), frame.size());
  decoder.Feed(frame.data(), 3);
  EXPECT_EQ(decoder.Next()->size(), buf.size());
  EXPECT_FALSE(decoder.AtBoundary());
}

TEST(FindKey, FindsTextKeysOnly) {
  msgpack::sbuffer buf;
  msgpack::packer<msgpack::sbuffer> pk(buf);
  pk.pack_map(2);
  pk.pack(7);
  pk.pack("x");
  pk.pack("id");
  pk.pack(42);
  const auto h = net::UnpackMap(buf.data(), buf.size());
  ASSERT_NE(net::FindKey(h.get(), "id"), nullptr);
  EXPECT_EQ(net::FindKey(h.get(), "id")->via.u64, 42u);
  EXPECT_EQ(net::FindKey(h.get(), "7"), nullptr);
}

}  // namespace
