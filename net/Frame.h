#pragma once
// Framing shared by client and server: a 4-byte big-endian length, then one msgpack map.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <msgpack.hpp>

#include "platform/Exceptions.h"

namespace net {

inline constexpr std::size_t kFrameHeaderSize = 4;
// The price calculation's list of a million products takes about 100 MiB.
inline constexpr std::size_t kDefaultMaxFrame = 256u << 20;
// Variants nest at most 64 arrays deep, inside the frame's map and its argument array;
// the bound keeps a forged frame from driving the decoders into deep recursion.
inline constexpr std::size_t kMaxNesting = 72;

// A frame that breaks the framing rules; the connection that sent it cannot go on.
class FrameError : public vcl::ESocketError {
 public:
  using vcl::ESocketError::ESocketError;
};

// Header plus body; FrameError when the body does not fit a 32-bit length.
std::vector<char> EncodeFrame(const char* body, std::size_t size);
std::vector<char> EncodeFrame(const msgpack::sbuffer& body);
// The same into out, whose capacity is reused.
void EncodeFrame(const char* body, std::size_t size, std::vector<char>& out);
// Writes the header of a body of `size` bytes packed in place behind it; FrameError when it does
// not fit a 32-bit length.
void WriteFrameHeader(char* header, std::size_t size);

// The hello of docs/protocol.md as a whole frame. The buffer it was packed in is wiped, since it
// held the password; the caller wipes the frame once sent.
// With issue_ticket the hello asks for a login ticket.
std::vector<char> EncodeHello(const std::string& server, const std::string& op,
                              const std::string& password, bool issue_ticket = false);
// The hello that presents a login ticket in place of the password (wiped as EncodeHello's).
std::vector<char> EncodeTicketHello(const std::string& server, const std::string& op,
                                    const std::string& ticket);

// Unpacks a frame body; FrameError unless it is exactly one complete map within the nesting bound.
msgpack::object_handle UnpackMap(const char* data, std::size_t size);
msgpack::object_handle UnpackMap(const std::vector<char>& body);
// The same without copying texts and binaries: the objects point into the body, which must
// outlive them, so that a call carrying a packet of tens of megabytes holds it once.
msgpack::object_handle UnpackMapInPlace(const std::vector<char>& body);
msgpack::object_handle UnpackMapInPlace(std::vector<char>&& body) = delete;
// The same into a zone kept from frame to frame (cleared here) by a connection, which then
// allocates nothing for a small frame; the objects live until the zone's next use.
msgpack::object UnpackMapInPlace(const std::vector<char>& body, msgpack::zone& zone);
msgpack::object UnpackMapInPlace(std::vector<char>&& body, msgpack::zone& zone) = delete;

// The value under a text key of a map, or nullptr.
const msgpack::object* FindKey(const msgpack::object& map, std::string_view key);

// Splits a byte stream into frame bodies. A header announcing more than the limit, or a body
// that does not start as a map, is refused as soon as its first bytes arrive, before the body
// is stored; the body grows only with bytes actually received.
class FrameDecoder {
 public:
  explicit FrameDecoder(std::size_t max_frame = kDefaultMaxFrame);

  // A connection accepts only a small frame until it has logged in, then frames up to its limit.
  void SetMaxFrame(std::size_t max_frame);
  // The most bytes held at once since the decoder was made (for releasing memory after a close).
  std::size_t PeakBytes() const { return peak_; }

  void Feed(const char* data, std::size_t size);
  // The next complete body, or nullopt until more bytes arrive; FrameError for a refused frame.
  std::optional<std::vector<char>> Next();
  // Takes back a body Next gave once it is used, so that the next frame's bytes land in its
  // memory rather than in a new allocation. Large bodies are let go.
  void Recycle(std::vector<char>&& body);
  // True when no frame has begun: the stream may end here without cutting one.
  bool AtBoundary() const;
  void Clear();

  // The length the next frame's header announces, once its 4 bytes are here.
  std::optional<std::size_t> Announced() const;
  // Room for the whole of the frame begun and `after` bytes more, made at once: a large frame
  // granted its memory then grows no buffer by doubling, nor copies it on the way. Nothing for
  // a frame over the limit.
  void ReserveFrame(std::size_t after);
  // Drops the frame begun without storing it: its body bytes already here go to `drop`, bytes
  // behind it stay for the next frame. Returns how many of its bytes are still to come, which
  // the caller drops as they arrive before feeding any more. Requires Announced().
  std::size_t Discard(const std::function<void(const char*, std::size_t)>& drop);

 private:
  std::size_t max_frame_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0;  // start of the unread part of buffer_
  std::size_t peak_ = 0;
};

// Walks a call's body as its bytes arrive without keeping them, for the call's id: the reply to
// a call refused before it was read must carry it. Any key order; keeps only a few bytes.
class CallIdScanner {
 public:
  void Feed(const char* data, std::size_t size);
  // The positive integer under the top map's "id" key, once the whole map has passed; nullopt
  // for a body that has none, is cut short or does not parse.
  std::optional<std::uint64_t> Id() const;

 private:
  void finish_header();
  void integer(std::uint64_t value);
  void text(std::uint64_t length);
  void skip(std::uint64_t length);
  void open(std::uint64_t items);
  void item_done();

  struct Level {
    std::uint64_t left;      // items still to come; a map's keys and values count apart
    std::uint64_t seen = 0;  // in the top map, an even count means a key comes next
  };
  std::vector<Level> levels_;
  unsigned char header_[9] = {};
  std::size_t header_size_ = 0;  // the token's header, type byte included
  std::size_t header_have_ = 0;
  std::uint64_t payload_left_ = 0;  // bytes of a text, binary or extension still to skip
  bool key_may_be_id_ = false;      // a key of the top map being read, "id" so far
  std::size_t key_at_ = 0;
  bool after_id_key_ = false;       // the next item of the top map is the value of "id"
  bool started_ = false;
  bool ended_ = false;
  bool broken_ = false;
  std::optional<std::uint64_t> id_;
};

}  // namespace net
