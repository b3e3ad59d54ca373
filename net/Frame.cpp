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

void check_starts_map(const char* data, std::size_t size) {
  if (size == 0 || !starts_map(static_cast<unsigned char>(data[0])))
    throw FrameError("frame is not a map");
}

// Runs an unpack, turning msgpack's failures into FrameError.
template <typename Unpack>
void unpack_checked(Unpack&& unpack) {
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
  if (size > std::numeric_limits<std::uint32_t>::max()) throw FrameError("frame too large to encode");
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
  pk.pack_map(issue_ticket ? 5 : 4);
  pk.pack("hello");
  pk.pack(1);
  pk.pack("server");
  pk.pack(server);
  pk.pack("operator");
  pk.pack(op);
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

void FrameDecoder::SetMaxFrame(std::size_t max_frame) { max_frame_ = max_frame; }

void FrameDecoder::Feed(const char* data, std::size_t size) {
  // Drop what was consumed before growing, so the buffer holds one frame and a read's worth.
  if (pos_ > 0 && (pos_ == buffer_.size() || pos_ >= buffer_.size() / 2)) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(pos_));
    pos_ = 0;
  }
  buffer_.insert(buffer_.end(), data, data + size);
  peak_ = std::max(peak_, buffer_.capacity());
}

std::optional<std::vector<char>> FrameDecoder::Next() {
  const std::size_t available = buffer_.size() - pos_;
  if (available < kFrameHeaderSize) return std::nullopt;
  const auto* h = reinterpret_cast<const unsigned char*>(buffer_.data() + pos_);
  const std::size_t length = (std::size_t{h[0]} << 24) | (std::size_t{h[1]} << 16) |
                             (std::size_t{h[2]} << 8) | std::size_t{h[3]};
  if (length > max_frame_)
    throw FrameError("frame of " + std::to_string(length) + " bytes exceeds the limit of " +
                     std::to_string(max_frame_));
  if (length == 0) throw FrameError("empty frame");
  if (available > kFrameHeaderSize && !starts_map(h[kFrameHeaderSize]))
    throw FrameError("frame is not a map");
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
    buffer_ = std::vector<char>();
    pos_ = 0;
    return body;
  }
  std::vector<char> body(begin, begin + static_cast<std::ptrdiff_t>(length));
  pos_ += kFrameHeaderSize + length;
  // One large frame must not pin its buffer for the rest of a long-lived connection.
  if (pos_ == buffer_.size() && buffer_.capacity() > kKeptBuffer) Clear();
  return body;
}

void FrameDecoder::Recycle(std::vector<char>&& body) {
  if (buffer_.capacity() == 0 && body.capacity() <= kKeptBuffer) {
    buffer_ = std::move(body);
    buffer_.clear();
    pos_ = 0;
  }
}

bool FrameDecoder::AtBoundary() const { return pos_ == buffer_.size(); }

void FrameDecoder::Clear() {
  std::vector<char>().swap(buffer_);
  pos_ = 0;
}

}  // namespace net
