/*
 * Checks the framing under the network calls: a body travels behind a four-byte length, and the
 * receiving side cuts a stream of arbitrary chunks back into bodies. A FrameDecoder is fed bytes
 * and asked for bodies until it has none; Announced and Discard serve a frame that is given up
 * once its header is known. UnpackMap and UnpackMapInPlace turn a body into a msgpack map, in
 * which FindKey looks up text keys. CallIdScanner works beside them and finds a call's id from the
 * pieces of a body as they pass.
 */
#include "net/Frame.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// Gives the body {"k0": 0, "k1": 1, ...}. It has to be a map, since the decoder refuses a body
// that opens as an array.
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

// Writes the length with its high byte first: 1025, or 0x401, becomes 00 00 04 01. No body
// follows, so a case can show what is refused on these four bytes.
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

  // Chunks of 1 and 3 cut the four-byte header itself. The last size delivers both frames in a
  // single Feed, which is why Next is called until it gives nothing.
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
  // One byte short is not an error, as more may come, so Next gives nothing and does not throw.
  // AtBoundary is what tells a stream that ends here from one that ends between frames.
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
  // The header promises 100 bytes and one arrives. 0x91 opens an array of one element, so the
  // frame is refused without waiting for the other 99.
  std::vector<char> array_body = header(100);
  array_body.push_back(static_cast<char>(0x91));
  const std::vector<Case> cases = {
      {"over the limit", header(1025), 1024},
      {"257 MiB against the default", header(257u << 20), net::kDefaultMaxFrame},
      {"empty", header(0), 1024},
      {"array body", array_body, 1024},
  };
  for (const Case& c : cases) {
    net::FrameDecoder d(c.max_frame);
    // Feed takes the bytes without complaint; the refusal comes out of Next. A length of 1025 is
    // one past the limit, and zero is refused because even an empty map takes one byte.
    d.Feed(c.bytes.data(), c.bytes.size());
    EXPECT_THROW(d.Next(), net::FrameError) << c.name;
  }
}

TEST(UnpackMap, AcceptsExactlyOneCompleteMap) {
  const std::vector<char> good = packed_map(2);
  EXPECT_EQ(net::UnpackMap(good).get().via.map.size, 2u);

  std::vector<char> trailing = good;
  // A body must be used up exactly: one byte after a complete map is refused just as a map that
  // lacks its last byte.
  trailing.push_back('\x01');
  std::vector<char> truncated(good.begin(), good.end() - 1);
  // A map that claims a billion entries in a few bytes must not reserve memory for them.
  std::vector<char> forged_count = {static_cast<char>(0xdf), 0x40, 0, 0, 0, 0x01, 0x02};
  // Array nesting deeper than any variant may have.
  std::vector<char> deep = {static_cast<char>(0x81), static_cast<char>(0xa1), 'a'};
  // Each 0x91 is an array of one element, so these nest 200 deep around the nil 0xc0. The body is
  // complete and well formed, and depth is what it is refused for.
  deep.insert(deep.end(), 200, static_cast<char>(0x91));
  deep.push_back(static_cast<char>(0xc0));
  // 0xc1 is the one type byte that msgpack leaves unused; here it stands where the value of the
  // key "a" would, or rather where the map's first key is due.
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
  // The objects in h point into body's bytes, so body must outlive h and must not change while h
  // is in use.
  const auto h = net::UnpackMapInPlace(*body);
  const msgpack::object* args = net::FindKey(h.get(), "args");
  ASSERT_NE(args, nullptr);
  EXPECT_EQ(std::string(args->via.bin.ptr, args->via.bin.size), packet);
  EXPECT_GE(args->via.bin.ptr, body->data());
  EXPECT_LT(args->via.bin.ptr, body->data() + body->size()) << "points into the body";
  // The decoder goes on with the next frame as before.
  decoder.Feed(frame.data(), frame.size());
  // Three bytes of a further header stay behind once Next has taken the whole frame, so the
  // decoder is not at a boundary.
  decoder.Feed(frame.data(), 3);
  EXPECT_EQ(decoder.Next()->size(), buf.size());
  EXPECT_FALSE(decoder.AtBoundary());
}

TEST(FindKey, FindsTextKeysOnly) {
  msgpack::sbuffer buf;
  msgpack::packer<msgpack::sbuffer> pk(buf);
  // The integer key comes first, so the lookup has to step over a key that is not text, and asking
  // for "7" must not match the number 7.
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

// A call refused before it is read is answered with its id, found as its bytes go by, whatever
// the order of the keys and the pieces the bytes come in; a body that does not parse has none.
TEST(CallIdScanner, FindsTheTopMapsIdAsTheBytesGoBy) {
  using Packer = msgpack::packer<msgpack::sbuffer>;
  const auto body = [](const std::function<void(Packer&)>& fill) {
    msgpack::sbuffer buf;
    Packer pk(buf);
    fill(pk);
    return std::vector<char>(buf.data(), buf.data() + buf.size());
  };
  const std::string large(70000, 'x');
  // The id comes third, behind 105,300 bytes of arguments (70,000, 300 and 35,000) that the
  // scanner has to step over by their lengths. Its type is left open so that the cases can pass a
  // number or a text.
  const auto call = [&](Packer& pk, auto id) {
    pk.pack_map(4);
    pk.pack("method");
    pk.pack("Echo");
    pk.pack("args");
    pk.pack_array(3);
    pk.pack(large);  // str32 of the text, str16 and bin of its half below
    pk.pack(large.substr(0, 300));
    pk.pack_bin(static_cast<std::uint32_t>(large.size() / 2));
    pk.pack_bin_body(large.data(), static_cast<std::uint32_t>(large.size() / 2));
    pk.pack("id");
    pk.pack(id);
    pk.pack("byref");
    pk.pack_array(0);
  };
  // Only the key is packed here, because the packer writes a positive number in an unsigned form.
  // The value is added by hand: 0xd1 announces a signed 16-bit number, and 0x0102 is 258.
  std::vector<char> signed_id = body([](Packer& pk) {
    pk.pack_map(1);
    pk.pack("id");
  });
  signed_id.insert(signed_id.end(), {static_cast<char>(0xd1), 0x01, 0x02});  // int16 258
  std::vector<char> cut = body([&](Packer& pk) { call(pk, 7); });
  // The byte removed is the empty "byref" array at the very end. The id 7 has gone by whole, and
  // still counts for nothing because the map is not complete.
  cut.resize(cut.size() - 1);
  std::vector<char> trailing = body([&](Packer& pk) { call(pk, 7); });
  trailing.push_back(0x01);
  // A map of two whose first entry is a good id, 5. The unused byte 0xc1 comes where the second
  // key should be, so an id already seen has to be given up.
  const std::vector<char> bad_byte = {static_cast<char>(0x82), static_cast<char>(0xa2), 'i', 'd',
                                      0x05, static_cast<char>(0xc1), 0x00};

  // No id stands for two things: a body that does not parse as one map, and a map whose own "id"
  // is missing or is not a positive number.
  const struct {
    const char* what;
    std::vector<char> bytes;
    std::optional<std::uint64_t> id;
  } cases[] = {
      {"after large arguments", body([&](Packer& pk) { call(pk, 123456789012ull); }), 123456789012ull},
      {"a small id", body([&](Packer& pk) { call(pk, 9); }), 9},
      {"first, with an ext and nested maps",
       body([](Packer& pk) {
         pk.pack_map(3);
         pk.pack("id");
         pk.pack(300);
         pk.pack("x");
         pk.pack_map(1);
         pk.pack("id");  // not the top map's
         pk.pack(5);
         pk.pack("e");
         pk.pack_ext(3, 1);
         pk.pack_ext_body("abc", 3);
       }),
       300},
      {"only nested", body([](Packer& pk) {
         pk.pack_map(1);
         pk.pack("a");
         pk.pack_map(1);
         pk.pack("id");
         pk.pack(5);
       }),
       std::nullopt},
      {"a signed positive id", signed_id, 258},
      {"zero", body([&](Packer& pk) { call(pk, 0); }), std::nullopt},
      {"negative", body([&](Packer& pk) { call(pk, -4); }), std::nullopt},
      {"a text id", body([&](Packer& pk) { call(pk, "7"); }), std::nullopt},
      {"a key that starts like it", body([](Packer& pk) {
         pk.pack_map(1);
         pk.pack("idx");
         pk.pack(5);
       }),
       std::nullopt},
      {"cut short", cut, std::nullopt},
      {"bytes after the map", trailing, std::nullopt},
      {"an unused type byte", bad_byte, std::nullopt},
  };
  for (const auto& c : cases) {
    // The scanner has to keep its place from one Feed to the next. Pieces of one byte part each
    // multi-byte length and the key "id" itself, and the answer must be the same for all sizes.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, c.bytes.size()}) {
      SCOPED_TRACE(std::string(c.what) + " in pieces of " + std::to_string(piece));
      net::CallIdScanner scanner;
      for (std::size_t at = 0; at < c.bytes.size(); at += piece)
        scanner.Feed(c.bytes.data() + at, std::min(piece, c.bytes.size() - at));
      EXPECT_EQ(scanner.Id(), c.id);
    }
  }
}

// A frame refused on its header: what arrived of it is dropped, what follows it stays.
TEST(FrameDecoder, DiscardsTheFrameBegunAndKeepsTheNext) {
  const std::vector<char> big = frame_of(packed_map(200));
  const std::vector<char> next = frame_of(packed_map(1));
  net::FrameDecoder d;
  EXPECT_FALSE(d.Announced());
  d.Feed(big.data(), 3);
  EXPECT_FALSE(d.Announced());
  d.Feed(big.data() + 3, 100);
  // The length is known once the fourth header byte is in, and counts the body without the header.
  ASSERT_EQ(d.Announced(), big.size() - 4);
  std::vector<char> dropped;
  const auto drop = [&](const char* p, std::size_t n) { dropped.insert(dropped.end(), p, p + n); };
  // Of the 103 bytes fed, 4 are header and 99 body. Discard hands those 99 to the callback and
  // returns what has yet to arrive: size - 4 - 99, which is size - 103.
  std::size_t left = d.Discard(drop);
  EXPECT_EQ(left, big.size() - 103);
  EXPECT_EQ(dropped, std::vector<char>(big.begin() + 4, big.begin() + 103));

  // Whole, with the next frame behind it.
  std::vector<char> both = big;
  both.insert(both.end(), next.begin(), next.end());
  dropped.clear();
  // The rest of the first frame was never fed, yet these bytes are read as a new header. Discard
  // therefore forgets the frame, and the caller has to drop the number of bytes it returned before
  // feeding the decoder again.
  d.Feed(both.data(), both.size());
  // Called when the frame is already buffered: the bytes fed so far must survive it.
  d.ReserveFrame(0);
  EXPECT_EQ(d.Discard(drop), 0u);
  EXPECT_EQ(dropped, std::vector<char>(big.begin() + 4, big.end()));
  EXPECT_EQ(d.Next(), packed_map(1));
  EXPECT_TRUE(d.AtBoundary());
}

}  // namespace
