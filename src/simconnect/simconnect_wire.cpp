// Encoding and decoding of the wire frames shared by our SimConnect client
// library and the simulator stand-in.
#include "simconnect/simconnect_wire.h"

#include <fmt/format.h>

#include <new>
#include <utility>

namespace qhv {

// Converts between packet or message structures and length-prefixed binary frames, and cuts a byte
// stream into such frames. Received bytes are collected in the frame buffer, which yields one
// payload at a time; a decoder reads the leading id, picks the matching type and lets that type's
// field list pull values through the reader. The writer and reader overloads mirror each other, so
// a change to one side's layout needs the same change on the other. Malformed input ends in a
// WireError.
void WireWriter::raw(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::byte*>(data);
  out_.insert(out_.end(), bytes, bytes + size);
}

// The length goes first and no terminator follows, so "abc" takes 4 + 3 = 7 bytes.
void WireWriter::write(std::string_view textIn) {
  write(static_cast<DWORD>(textIn.size()));
  raw(textIn.data(), textIn.size());
}

void WireWriter::write(std::span<const std::byte> bytes) {
  write(static_cast<DWORD>(bytes.size()));
  raw(bytes.data(), bytes.size());
}

// Written field by field, so padding in the structure never reaches the wire. The reader's
// overload must keep this same order.
void WireWriter::write(const SIMCONNECT_DATA_INITPOSITION& position) {
  (*this)(position.Latitude, position.Longitude, position.Altitude, position.Pitch, position.Bank, position.Heading,
          position.OnGround, position.Airspeed);
}

std::span<const std::byte> WireReader::take(std::size_t size) {
  // Comparing with the remainder avoids an overflow in pos_ + size. With 10 bytes and pos_ at 8,
  // asking for 4 fails as 4 > 2, and pos_ stays put.
  if (size > in_.size() - pos_)
    throw WireError(fmt::format("short frame: {} bytes wanted at offset {} of {}", size, pos_, in_.size()));
  const auto part = in_.subspan(pos_, size);
  pos_ += size;
  return part;
}

void WireReader::raw(void* data, std::size_t size) { std::memcpy(data, take(size).data(), size); }

void WireReader::read(std::string& textIn) {
  const DWORD size = dword();
  // The length is checked against the payload before the string allocates, so a false length
  // throws here.
  const auto bytes = take(size);
  textIn.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void WireReader::read(std::span<const std::byte>& bytes) {
  const DWORD size = dword();
  bytes = take(size);
}

void WireReader::read(SIMCONNECT_DATA_INITPOSITION& position) {
  (*this)(position.Latitude, position.Longitude, position.Altitude, position.Pitch, position.Bank, position.Heading,
          position.OnGround, position.Airspeed);
}

void WireReader::expectEnd() const {
  if (pos_ != in_.size()) throw WireError(fmt::format("{} bytes left over at the end of a frame", in_.size() - pos_));
}

namespace {

// Walks the variant's alternatives at compile-time indices until one has this op. A new packet
// type becomes decodable by joining ClientPacket; running past the last alternative means the op
// is unknown.
template <std::size_t I = 0>
ClientPacket lf_decodePacket(DWORD op, WireReader& reader) {
  if constexpr (I == std::variant_size_v<ClientPacket>) {
    throw WireError(fmt::format("unknown packet op {}", op));
  } else {
    using P = std::variant_alternative_t<I, ClientPacket>;
    if (static_cast<DWORD>(P::OP) != op) return lf_decodePacket<I + 1>(op, reader);
    P packet;
    P::fields(packet, reader);
    return packet;
  }
}

template <class M>
void lf_decodeMessage(WireReader& reader, std::vector<std::uint64_t>& storage) {
  constexpr bool HAS_DATA = std::is_base_of_v<SIMCONNECT_RECV_SIMOBJECT_DATA, M>;
  M message{};
  RecvWire<M>::fields(message, reader);
  std::span<const std::byte> data;
  // Only data messages carry this trailing block, so for the others leftover bytes make expectEnd
  // throw.
  if constexpr (HAS_DATA) reader(data);
  reader.expectEnd();
  message.dwID = RecvWire<M>::ID;
  message.dwVersion = SIMCONNECT_WIRE_VERSION;
  std::size_t size = sizeof(M);
  // Counts the header and the actual packed values, so with little data dwSize can be below
  // sizeof(M).
  if constexpr (HAS_DATA) size = SIMOBJECT_DATA_OFFSET + data.size();
  message.dwSize = static_cast<DWORD>(size);
  // Room for at least a whole M, since one is constructed there, rounded up to 8-byte words: 45
  // bytes need (45 + 7) / 8 = 6 words.
  storage.assign((std::max(size, sizeof(M)) + 7) / 8, 0);
  auto* bytes = reinterpret_cast<std::byte*>(storage.data());
  new (bytes) M(message);
  if constexpr (HAS_DATA) {
    // Must follow the construction of M, which would otherwise overwrite the first values.
    if (!data.empty()) std::memcpy(bytes + SIMOBJECT_DATA_OFFSET, data.data(), data.size());
  }
}

}  // namespace

// Op and send id precede the fields and must be read in that order. Leftover bytes reject the
// whole packet, even if its fields decoded.
DecodedClientPacket gf_decodeClientPacket(std::span<const std::byte> payload) {
  WireReader reader(payload);
  const DWORD op = reader.dword();
  DecodedClientPacket decoded;
  decoded.sendId = reader.dword();
  decoded.packet = lf_decodePacket(op, reader);
  reader.expectEnd();
  return decoded;
}

std::string_view gf_clientPacketName(const ClientPacket& packet) {
  return std::visit([](const auto& p) { return std::remove_cvref_t<decltype(p)>::NAME; }, packet);
}

RecvMessage gf_decodeServerMessage(std::span<const std::byte> payload) {
  WireReader reader(payload);
  RecvMessage result;
  // Reading the id here moves the reader to the first field, where each lf_decodeMessage call
  // starts. The storage is passed in because only this function is a friend of RecvMessage.
  switch (reader.dword()) {
    case SIMCONNECT_RECV_ID_EXCEPTION: lf_decodeMessage<SIMCONNECT_RECV_EXCEPTION>(reader, result.storage_); break;
    case SIMCONNECT_RECV_ID_OPEN: lf_decodeMessage<SIMCONNECT_RECV_OPEN>(reader, result.storage_); break;
    case SIMCONNECT_RECV_ID_QUIT: lf_decodeMessage<SIMCONNECT_RECV_QUIT>(reader, result.storage_); break;
    case SIMCONNECT_RECV_ID_EVENT: lf_decodeMessage<SIMCONNECT_RECV_EVENT>(reader, result.storage_); break;
    case SIMCONNECT_RECV_ID_EVENT_OBJECT_ADDREMOVE:
      lf_decodeMessage<SIMCONNECT_RECV_EVENT_OBJECT_ADDREMOVE>(reader, result.storage_);
      break;
    case SIMCONNECT_RECV_ID_EVENT_FILENAME: lf_decodeMessage<SIMCONNECT_RECV_EVENT_FILENAME>(reader, result.storage_); break;
    case SIMCONNECT_RECV_ID_EVENT_FRAME: lf_decodeMessage<SIMCONNECT_RECV_EVENT_FRAME>(reader, result.storage_); break;
    case SIMCONNECT_RECV_ID_SIMOBJECT_DATA: lf_decodeMessage<SIMCONNECT_RECV_SIMOBJECT_DATA>(reader, result.storage_); break;
    case SIMCONNECT_RECV_ID_SIMOBJECT_DATA_BYTYPE:
      lf_decodeMessage<SIMCONNECT_RECV_SIMOBJECT_DATA_BYTYPE>(reader, result.storage_);
      break;
    case SIMCONNECT_RECV_ID_ASSIGNED_OBJECT_ID:
      lf_decodeMessage<SIMCONNECT_RECV_ASSIGNED_OBJECT_ID>(reader, result.storage_);
      break;
    case SIMCONNECT_RECV_ID_CLIENT_DATA: lf_decodeMessage<SIMCONNECT_RECV_CLIENT_DATA>(reader, result.storage_); break;
    default: throw WireError("unknown message id");
  }
  return result;
}

void WireFrameBuffer::append(const std::byte* data, std::size_t size) {
  // Consumed bytes are dropped here rather than in next, which keeps the last payload view intact
  // until now. Waiting for an empty buffer or more than 65536 consumed bytes avoids shifting the
  // rest for every small frame.
  if (start_ > 0 && (start_ == data_.size() || start_ > 65536)) {
    data_.erase(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(start_));
    start_ = 0;
  }
  data_.insert(data_.end(), data, data + size);
}

bool WireFrameBuffer::next(std::span<const std::byte>& payload) {
  const std::size_t available = data_.size() - start_;
  if (available < sizeof(DWORD)) return false;
  DWORD size = 0;
  std::memcpy(&size, data_.data() + start_, sizeof size);
  // Checked before waiting for the body, so an oversized length fails at once instead of letting
  // the buffer grow.
  if (size > MAX_WIRE_PAYLOAD_BYTES) throw WireError(fmt::format("frame of {} bytes is too long", size));
  // The earlier check rules out underflow in the subtraction. A 5-byte payload needs 9 bytes
  // available; until then start_ is unchanged and the length is read again next time.
  if (available - sizeof(DWORD) < size) return false;
  payload = std::span<const std::byte>(data_.data() + start_ + sizeof(DWORD), size);
  start_ += sizeof(DWORD) + size;
  return true;
}

}  // namespace qhv
