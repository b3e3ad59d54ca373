/*
 * Turns msgpack maps into length-prefixed frames and back, reporting malformed input as
 * FrameError. On the receiving side, bytes pass through FrameDecoder::Feed, Next cuts a body out
 * of them, an UnpackMap variant decodes it and FindKey looks values up; Recycle may then return
 * the body's memory. For a large frame a caller can act once Announced knows its length, either
 * making room with ReserveFrame or dropping it with Discard, whose bytes CallIdScanner can read
 * for the call's id. The decoder's methods share buffer_ and pos_: bytes before pos_ are consumed,
 * and an unfinished frame starts at pos_.
 */
#include "net/Frame.h"

#include <algorithm>
#include <limits>

#include "platform/VariantMsgpack.h"

namespace net {

namespace {

// A buffer larger than this is given back once it holds nothing unread.
constexpr std::size_t kKeptBuffer = 256u << 10;

bool starts_map(unsigned char first) {
  return (first >= 0x80 && first <= 0x8f) || first == 0xde || first == 0xdf;
}

// Texts and binaries point into the body instead of being copied.
bool refer_to_body(msgpack::type::object_type /*type*/, std::size_t /*length*/, void* /*data*/) {
  return true;
}

// Tests size before reading data[0], so an empty body is refused without touching its data
// pointer.
void check_starts_map(const char* data, std::size_t size) {
  if (size == 0 || !starts_map(static_cast<unsigned char>(data[0])))
    throw FrameError("frame is not a map");
}

// Runs an unpack, turning msgpack's failures into FrameError.
template <typename Unpack>
void unpack_checked(Unpack&& unpack) {
  // The order of the handlers matters: insufficient_bytes and size_overflow derive from
  // unpack_error, so catching that first would hide both.
  try {
    unpack();
  } catch (const msgpack::insufficient_bytes&) {
    throw FrameError("frame holds an incomplete map");
  } catch (const msgpack::size_overflow&) {
    throw FrameError("frame exceeds a decoding limit");
  } catch (const msgpack::unpack_error& e) {
    throw FrameError(std::string("frame is not valid msgpack: ") + e.what());
  } catch (const std::bad_alloc&) {
    throw FrameError("frame exceeds a decoding limit");
  }
}

// A complete object takes at least one byte, so offset 0 means none was finished. The one-byte
// body 0x80, an empty map, passes with offset 1; with a further byte behind it, offset 1 differs
// from size 2 and the body is refused.
void check_whole_map(const msgpack::object& map, std::size_t offset, std::size_t size) {
  if (offset == 0) throw FrameError("frame holds an incomplete map");
  if (offset != size) throw FrameError("frame holds bytes after its map");
  if (map.type != msgpack::type::MAP) throw FrameError("frame is not a map");
}

msgpack::object_handle unpack_map(const char* data, std::size_t size,
                                  msgpack::unpack_reference_func refer) {
  check_starts_map(data, size);
  // No count may exceed the body size: a forged count cannot reserve memory the body never fills.
  const msgpack::unpack_limit limit = vcl::UntrustedUnpackLimit(size, kMaxNesting);
  std::size_t offset = 0;
  msgpack::object_handle handle;
  unpack_checked([&] { handle = msgpack::unpack(data, size, offset, refer, nullptr, limit); });
  check_whole_map(handle.get(), offset, size);
  return handle;
}

// The bytes of a token's header after its type byte (an extension's type byte included).
std::size_t header_extra(unsigned char type) {
  // In these ranges the type byte itself carries the value, length or count, so nothing more
  // belongs to the header.
  if (type <= 0xbf || type >= 0xe0) return 0;
  switch (type) {
    case 0xc4: case 0xcc: case 0xd0: case 0xd4: case 0xd5: case 0xd6: case 0xd7: case 0xd8:
    case 0xd9:
      return 1;
    // 0xc7 has one length byte plus the extension's type byte, while the others here have a
    // two-byte length, count or value.
    case 0xc5: case 0xc7: case 0xcd: case 0xd1: case 0xda: case 0xdc: case 0xde: return 2;
    case 0xc8: return 3;
    case 0xc6: case 0xca: case 0xce: case 0xd2: case 0xdb: case 0xdd: case 0xdf: return 4;
    case 0xc9: return 5;
    // The largest header: 1 + 8 bytes, which is exactly what CallIdScanner's header_ array holds.
    case 0xcb: case 0xcf: case 0xd3: return 8;
    default: return 0;  // nil, false, true and the unused 0xc1
  }
}

// Needs four readable bytes at `at`. They are read as unsigned because a plain char above 0x7f
// could sign-extend and spoil the sum; 00 00 01 02 gives 256 + 2 = 258.
std::size_t read_length(const std::vector<char>& buffer, std::size_t at) {
  const auto* h = reinterpret_cast<const unsigned char*>(buffer.data() + at);
  return (std::size_t{h[0]} << 24) | (std::size_t{h[1]} << 16) | (std::size_t{h[2]} << 8) |
         std::size_t{h[3]};
}

}  // namespace

std::vector<char> EncodeFrame(const char* body, std::size_t size) {
  std::vector<char> out;
  EncodeFrame(body, size, out);
  return out;
}

void WriteFrameHeader(char* header, std::size_t size) {
  if (size > std::numeric_limits<std::uint32_t>::max()) throw FrameError("frame too large to encode");
  const auto n = static_cast<std::uint32_t>(size);
  header[0] = static_cast<char>((n >> 24) & 0xff);
  header[1] = static_cast<char>((n >> 16) & 0xff);
  header[2] = static_cast<char>((n >> 8) & 0xff);
  header[3] = static_cast<char>(n & 0xff);
}

void EncodeFrame(const char* body, std::size_t size, std::vector<char>& out) {
  // Checked here as well as in WriteFrameHeader, so that an oversized body is refused before out
  // is resized for it.
  if (size > std::numeric_limits<std::uint32_t>::max()) throw FrameError("frame too large to encode");
  // The resize may move out's storage, so body must not point into out.
  out.resize(kFrameHeaderSize + size);
  WriteFrameHeader(out.data(), size);
  std::copy_n(body, size, out.begin() + kFrameHeaderSize);
}

std::vector<char> EncodeFrame(const msgpack::sbuffer& body) {
  return EncodeFrame(body.data(), body.size());
}

namespace {

std::vector<char> encode_hello(const std::string& server, const std::string& op, const char* kind,
                               const std::string& secret, bool issue_ticket) {
  msgpack::sbuffer buf;
  msgpack::packer<msgpack::sbuffer> pk(buf);
  // The count must equal the pairs packed below: hello, server, operator and the secret make 4,
  // and issue_ticket is the fifth. A wrong count would make the receiver's decoder find the map
  // incomplete or bytes left over.
  pk.pack_map(issue_ticket ? 5 : 4);
  pk.pack("hello");
  pk.pack(1);
  pk.pack("server");
  pk.pack(server);
  pk.pack("operator");
  pk.pack(op);
  // Here kind is the key itself, so the receiver tells a password from a ticket by the key's name.
  pk.pack(kind);
  pk.pack(secret);
  if (issue_ticket) {
    pk.pack("issue_ticket");
    pk.pack(true);
  }
  std::vector<char> frame = EncodeFrame(buf);
  std::fill(buf.data(), buf.data() + buf.size(), '\0');
  return frame;
}

}  // namespace

std::vector<char> EncodeHello(const std::string& server, const std::string& op,
                              const std::string& password, bool issue_ticket) {
  return encode_hello(server, op, "password", password, issue_ticket);
}

std::vector<char> EncodeTicketHello(const std::string& server, const std::string& op,
                                    const std::string& ticket) {
  return encode_hello(server, op, "ticket", ticket, false);
}

msgpack::object_handle UnpackMap(const char* data, std::size_t size) {
  return unpack_map(data, size, nullptr);
}

msgpack::object_handle UnpackMapInPlace(const std::vector<char>& body) {
  return unpack_map(body.data(), body.size(), refer_to_body);
}

msgpack::object UnpackMapInPlace(const std::vector<char>& body, msgpack::zone& zone) {
  check_starts_map(body.data(), body.size());
  const msgpack::unpack_limit limit = vcl::UntrustedUnpackLimit(body.size(), kMaxNesting);
  // Ends the life of objects unpacked into this zone earlier. A body refused by check_starts_map
  // above leaves them untouched.
  zone.clear();
  std::size_t offset = 0;
  msgpack::object map;
  unpack_checked([&] {
    map = msgpack::unpack(zone, body.data(), body.size(), offset, refer_to_body, nullptr, limit);
  });
  check_whole_map(map, offset, body.size());
  return map;
}

msgpack::object_handle UnpackMap(const std::vector<char>& body) {
  return UnpackMap(body.data(), body.size());
}

// Searches in order and returns the first match when a key is repeated. Keys of other types,
// binaries included, are passed over. The pointer leads into the map's own storage and lives no
// longer than that.
const msgpack::object* FindKey(const msgpack::object& map, std::string_view key) {
  if (map.type != msgpack::type::MAP) return nullptr;
  for (std::uint32_t i = 0; i < map.via.map.size; ++i) {
    const msgpack::object_kv& kv = map.via.map.ptr[i];
    if (kv.key.type == msgpack::type::STR &&
        std::string_view(kv.key.via.str.ptr, kv.key.via.str.size) == key)
      return &kv.val;
  }
  return nullptr;
}

FrameDecoder::FrameDecoder(std::size_t max_frame) : max_frame_(max_frame) {}

// Takes effect at the following Next, even for a frame already partly buffered, since Next
// compares the length with the limit on each call.
void FrameDecoder::SetMaxFrame(std::size_t max_frame) { max_frame_ = max_frame; }

void FrameDecoder::Feed(const char* data, std::size_t size) {
  // Drop what was consumed before growing, so the buffer holds one frame and a read's worth.
  if (pos_ > 0 && (pos_ == buffer_.size() || pos_ >= buffer_.size() / 2)) {
    // Waiting until half the buffer is consumed keeps the move cheap: with 1000 bytes buffered,
    // pos_ 600 moves 400 bytes, while pos_ 400 moves none yet.
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(pos_));
    pos_ = 0;
  }
  buffer_.insert(buffer_.end(), data, data + size);
  peak_ = std::max(peak_, buffer_.capacity());
}

// A throw leaves pos_ where it was, so calling again meets the same frame and throws again. The
// limit is tested before waiting for the body, so a refused length is not buffered up to.
std::optional<std::vector<char>> FrameDecoder::Next() {
  const std::size_t available = buffer_.size() - pos_;
  if (available < kFrameHeaderSize) return std::nullopt;
  const auto* h = reinterpret_cast<const unsigned char*>(buffer_.data() + pos_);
  const std::size_t length = read_length(buffer_, pos_);
  if (length > max_frame_)
    throw FrameError("frame of " + std::to_string(length) + " bytes exceeds the limit of " +
                     std::to_string(max_frame_));
  if (length == 0) throw FrameError("empty frame");
  if (available > kFrameHeaderSize && !starts_map(h[kFrameHeaderSize]))
    throw FrameError("frame is not a map");
  // Subtracting the header cannot wrap, because available was found to be at least
  // kFrameHeaderSize above.
  if (available - kFrameHeaderSize < length) return std::nullopt;
  if (pos_ == 0 && available == kFrameHeaderSize + length && length > kKeptBuffer) {
    // A large frame alone in the buffer is handed over rather than copied.
    std::vector<char> body = std::move(buffer_);
    body.erase(body.begin(), body.begin() + kFrameHeaderSize);
    Clear();
    return body;
  }
  const auto begin = buffer_.begin() + static_cast<std::ptrdiff_t>(pos_ + kFrameHeaderSize);
  if (pos_ + kFrameHeaderSize + length == buffer_.size()) {
    // The frame is all the buffer holds (a large call always is): it becomes the body, so that
    // its bytes are not held twice.
    std::vector<char> body = std::move(buffer_);
    body.erase(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(pos_ + kFrameHeaderSize));
    // Leaves buffer_ without capacity, the state in which Recycle accepts a body back.
    buffer_ = std::vector<char>();
    pos_ = 0;
    return body;
  }
  if (length > kKeptBuffer) {
    // A large frame with the start of the next behind it: the buffer becomes the body and the
    // few bytes behind move to a buffer of their own, so that the large bytes are never copied.
    const std::size_t end = pos_ + kFrameHeaderSize + length;
    // The bytes behind must be copied out before the move takes the buffer away. With pos_ 0, a
    // length of 300000 and 300010 bytes buffered, end is 300004 and rest gets 6 bytes.
    std::vector<char> rest(buffer_.begin() + static_cast<std::ptrdiff_t>(end), buffer_.end());
    std::vector<char> body = std::move(buffer_);
    body.resize(end);
    body.erase(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(pos_ + kFrameHeaderSize));
    buffer_ = std::move(rest);
    pos_ = 0;
    return body;
  }
  // A small frame with more bytes behind it is copied out, and pos_ just steps over it; Feed
  // removes the consumed bytes later.
  std::vector<char> body(begin, begin + static_cast<std::ptrdiff_t>(length));
  pos_ += kFrameHeaderSize + length;
  // One large frame must not pin its buffer for the rest of a long-lived connection.
  if (pos_ == buffer_.size() && buffer_.capacity() > kKeptBuffer) Clear();
  return body;
}

// Accepts the body only while buffer_ owns no memory, so unread bytes are never overwritten.
// Otherwise nothing is moved and the vector stays with the caller. Clearing it keeps the capacity,
// which is the point of taking it.
void FrameDecoder::Recycle(std::vector<char>&& body) {
  if (buffer_.capacity() == 0 && body.capacity() <= kKeptBuffer) {
    buffer_ = std::move(body);
    buffer_.clear();
    pos_ = 0;
  }
}

bool FrameDecoder::AtBoundary() const { return pos_ == buffer_.size(); }

void FrameDecoder::Clear() {
  // Swapping with an empty vector releases the memory, which clear() would keep; unread bytes are
  // lost too.
  std::vector<char>().swap(buffer_);
  pos_ = 0;
}

std::optional<std::size_t> FrameDecoder::Announced() const {
  if (buffer_.size() - pos_ < kFrameHeaderSize) return std::nullopt;
  return read_length(buffer_, pos_);
}

void FrameDecoder::ReserveFrame(std::size_t after) {
  const std::optional<std::size_t> length = Announced();
  if (!length || *length > max_frame_) return;  // Next refuses it
  // Consumed bytes go first, so that the reservation below counts from the start of the frame. For
  // a length of 1000000 and after 65536 it asks for 4 + 1000000 + 65536 = 1065540 bytes.
  if (pos_ > 0) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(pos_));
    pos_ = 0;
  }
  buffer_.reserve(kFrameHeaderSize + *length + after);
  peak_ = std::max(peak_, buffer_.capacity());
}

std::size_t FrameDecoder::Discard(const std::function<void(const char*, std::size_t)>& drop) {
  const std::size_t length = read_length(buffer_, pos_);
  const std::size_t body = pos_ + kFrameHeaderSize;
  // The minimum stops at the end of this frame, so bytes of the next one are not dropped. With a
  // length of 1000 and 300 body bytes here, drop gets 300 and 700 is returned.
  const std::size_t here = std::min(length, buffer_.size() - body);
  if (here > 0) drop(buffer_.data() + body, here);
  pos_ = body + here;
  if (pos_ == buffer_.size()) {
    buffer_.clear();
    pos_ = 0;
  }
  return length - here;
}

// ---- CallIdScanner ----------------------------------------------------------------------------

void CallIdScanner::Feed(const char* data, std::size_t size) {
  std::size_t at = 0;
  while (at < size && !broken_) {
    if (payload_left_ > 0) {
      const std::size_t n = static_cast<std::size_t>(
          std::min<std::uint64_t>(payload_left_, static_cast<std::uint64_t>(size - at)));
      // Compares a candidate key byte by byte across chunks, stopping at the first mismatch.
      for (std::size_t k = 0; k < n && key_may_be_id_; ++k, ++key_at_)
        key_may_be_id_ = key_at_ < 2 && data[at + k] == "id"[key_at_];
      at += n;
      payload_left_ -= n;
      if (payload_left_ == 0) item_done();
      continue;
    }
    if (ended_) {
      broken_ = true;  // bytes after the map
      return;
    }
    const auto byte = static_cast<unsigned char>(data[at++]);
    // The first byte fixes how many to collect: 0xd9 makes 2, 0xcf makes 9.
    if (header_have_ == 0) header_size_ = 1 + header_extra(byte);
    header_[header_have_++] = byte;
    if (header_have_ == header_size_) finish_header();
  }
}

std::optional<std::uint64_t> CallIdScanner::Id() const {
  // Zero counts as no id, which lets finish_header pass 0 for negatives, nil, booleans and floats.
  if (broken_ || !ended_ || !id_ || *id_ == 0) return std::nullopt;
  return id_;
}

void CallIdScanner::finish_header() {
  header_have_ = 0;
  const unsigned char type = header_[0];
  const auto be = [&](std::size_t from, std::size_t count) {
    std::uint64_t v = 0;
    for (std::size_t k = 0; k < count; ++k) v = (v << 8) | header_[from + k];
    return v;
  };
  if (!started_) {
    started_ = true;
    if (!((type >= 0x80 && type <= 0x8f) || type == 0xde || type == 0xdf)) {
      broken_ = true;
      return;
    }
  }
  if (type <= 0x7f) return integer(type);
  if (type >= 0xe0) return integer(0);  // negative: no id
  // Doubled because keys and values are counted as separate items: 0x82 announces two pairs and
  // opens a level of 4.
  if (type <= 0x8f) return open(2u * (type & 0x0fu));
  if (type <= 0x9f) return open(type & 0x0fu);
  if (type <= 0xbf) return text(type & 0x1fu);
  switch (type) {
    case 0xc1: broken_ = true; return;
    case 0xc4: case 0xc5: case 0xc6: return skip(be(1, header_size_ - 1));
    // The last header byte is the extension's type, not part of the length, hence 2 is subtracted
    // rather than 1.
    case 0xc7: case 0xc8: case 0xc9: return skip(be(1, header_size_ - 2));
    case 0xd4: return skip(1);
    case 0xd5: return skip(2);
    case 0xd6: return skip(4);
    case 0xd7: return skip(8);
    case 0xd8: return skip(16);
    case 0xcc: case 0xcd: case 0xce: case 0xcf: return integer(be(1, header_size_ - 1));
    case 0xd0: case 0xd1: case 0xd2: case 0xd3: {
      // A signed integer holding a positive value is a positive integer all the same.
      const bool negative = (header_[1] & 0x80) != 0;
      return integer(negative ? 0 : be(1, header_size_ - 1));
    }
    case 0xd9: case 0xda: case 0xdb: return text(be(1, header_size_ - 1));
    case 0xdc: case 0xdd: return open(be(1, header_size_ - 1));
    case 0xde: case 0xdf: return open(2u * be(1, header_size_ - 1));
    default: return integer(0);  // nil, booleans, floats
  }
}

void CallIdScanner::integer(std::uint64_t value) {
  if (after_id_key_ && levels_.size() == 1) id_ = value;
  item_done();
}

void CallIdScanner::text(std::uint64_t length) {
  // An even seen means a key is due, so an "id" used as a value or inside a nested map does not
  // qualify.
  key_may_be_id_ = levels_.size() == 1 && levels_[0].seen % 2 == 0 && length == 2;
  key_at_ = 0;
  skip(length);
}

void CallIdScanner::skip(std::uint64_t length) {
  payload_left_ = length;
  // Feed finishes an item when its payload runs out, which cannot happen for an empty one, so it
  // is finished here.
  if (length == 0) item_done();
}

void CallIdScanner::open(std::uint64_t items) {
  // Tested before the empty case, so even an empty container is refused below 72 open levels. The
  // announced count is merely stored, so a huge one reserves no memory.
  if (levels_.size() >= kMaxNesting) {
    broken_ = true;
    return;
  }
  if (items == 0) {
    item_done();
    return;
  }
  levels_.push_back({items});
}

// Counts a finished item and closes the containers it completes. For 81 a2 69 64 07, the map opens
// with left 2; the key "id" sets after_id_key_ and leaves 1; the 7 is stored by integer, left
// reaches 0, the level is popped and ended_ is set.
void CallIdScanner::item_done() {
  const bool id_key = key_may_be_id_ && key_at_ == 2;
  key_may_be_id_ = false;
  for (;;) {
    if (levels_.empty()) {
      ended_ = true;  // the top map itself
      return;
    }
    Level& level = levels_.back();
    // Must precede the increment, since it asks whether the item just finished was a key.
    if (levels_.size() == 1) after_id_key_ = level.seen % 2 == 0 && id_key;
    ++level.seen;
    if (--level.left > 0) return;
    levels_.pop_back();  // the container is whole: an item of the level above
  }
}

}  // namespace net
