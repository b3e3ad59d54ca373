"""A client of ped-appserver written against docs/protocol.md alone.

It speaks the frames, the hello, the calls with by-reference write-back, the variant encoding
and the data packets, over TCP or TLS, so that a program in a language other than C++ can use
the server.
"""

import hashlib
import math
import socket
import ssl
import struct

import msgpack

FRAME_LIMIT = 256 * 1024 * 1024
HELLO_FRAME_LIMIT = 4096  # the server's limit for the first frame, before the login
FRAME_DEPTH_LIMIT = 72
ARRAY_DEPTH_LIMIT = 64
MAX_FIELDS = 4096
INT64_MAX = 2**63 - 1
INT64_MIN = -(2**63)

EXT_EMPTY = 0
EXT_DATE = 1

PACKET_ERROR_PREFIX = "Pacote de dados inválido: "
FIELD_TYPES = ("string", "fixedchar", "float", "integer", "date", "boolean")
CHANGE_KINDS = ("I", "U", "D")


class ProtocolError(Exception):
    """The peer broke the protocol; the connection is not usable any more."""


class ConnectionLost(ProtocolError):
    """The connection ended or timed out before the reply arrived."""


class UnverifiedServer(Exception):
    """The server's certificate is not the one the settings name; nothing was sent to it."""


class LoginError(Exception):
    """The hello was answered with an error: "login" (refused), "busy" or "internal"."""

    def __init__(self, code, message):
        super().__init__(message)
        self.code = code
        self.message = message


class BusyError(LoginError):
    """The server has no room for the connection now; trying again in a moment may work."""


class RemoteError(Exception):
    """A reply error ("method", "args", "internal", "limit", "busy"); the connection goes on."""

    def __init__(self, code, message):
        super().__init__(f"{code}: {message}")
        self.code = code
        self.message = message


class BusinessError(Exception):
    """A business failure of the result envelope: [code, message], nothing was written."""

    def __init__(self, code, message):
        super().__init__(message)
        self.code = code
        self.message = message


class PacketError(ValueError):
    def __init__(self, reason):
        super().__init__(PACKET_ERROR_PREFIX + reason)
        self.reason = reason


# ---------------------------------------------------------------------------------------------
# Variants

class _EmptyType:
    """The unassigned variant; distinct from Null (None)."""

    _instance = None

    def __new__(cls):
        if cls._instance is None:
            cls._instance = super().__new__(cls)
        return cls._instance

    def __repr__(self):
        return "Empty"

    def __bool__(self):
        return False


Empty = _EmptyType()


class Date:
    """Days since 1899-12-30 as a double, the time of day as the fraction."""

    __slots__ = ("days",)
    _EPOCH_ORDINAL = 693594  # date(1899, 12, 30).toordinal()

    def __init__(self, days):
        self.days = float(days)

    @classmethod
    def from_date(cls, d):
        return cls(d.toordinal() - cls._EPOCH_ORDINAL)

    def to_date(self):
        import datetime
        return datetime.date.fromordinal(int(math.floor(self.days)) + self._EPOCH_ORDINAL)

    def __eq__(self, other):
        return isinstance(other, Date) and other.days == self.days

    def __hash__(self):
        return hash(("Date", self.days))

    def __repr__(self):
        return f"Date({self.days!r})"


def _variant_to_msgpack(value, depth=0):
    """The msgpack-python object whose packing is the wire form of the variant."""
    if value is None:
        return None
    if value is Empty:
        return msgpack.ExtType(EXT_EMPTY, b"")
    if isinstance(value, bool):
        return value
    if isinstance(value, int):
        if not INT64_MIN <= value <= INT64_MAX:
            raise ValueError(f"integer out of the 64-bit signed range: {value}")
        return value
    if isinstance(value, float):
        return value
    if isinstance(value, str):
        return value
    if isinstance(value, Date):
        return msgpack.ExtType(EXT_DATE, struct.pack(">d", value.days))
    if isinstance(value, (bytes, bytearray, memoryview)):
        return bytes(value)
    if isinstance(value, DataPacket):
        return value.encode()
    if isinstance(value, (list, tuple)):
        if depth >= ARRAY_DEPTH_LIMIT:
            raise ValueError("arrays nest deeper than 64 levels")
        return [_variant_to_msgpack(v, depth + 1) for v in value]
    raise TypeError(f"not a variant: {type(value).__name__}")


def encode_variant(value):
    return msgpack.packb(_variant_to_msgpack(value), use_bin_type=True, use_single_float=False)


def _ext_hook(code, data):
    # Kept as ExtType so that _variant_from_msgpack decides; every other type is refused there.
    return msgpack.ExtType(code, data)


def _variant_from_msgpack(obj, depth=0):
    """A decoded msgpack object as a variant, refusing what is no variant."""
    if obj is None or isinstance(obj, (bool, str, float)):
        return obj
    if isinstance(obj, int):
        if obj > INT64_MAX:
            raise ProtocolError("integer above 2^63-1")
        return obj
    if isinstance(obj, bytes):
        return obj
    if isinstance(obj, list):
        if depth >= ARRAY_DEPTH_LIMIT:
            raise ProtocolError("arrays nest deeper than 64 levels")
        return [_variant_from_msgpack(v, depth + 1) for v in obj]
    if isinstance(obj, msgpack.ExtType):
        if obj.code == EXT_EMPTY:
            if obj.data:
                raise ProtocolError("Empty ext carrying data")
            return Empty
        if obj.code == EXT_DATE:
            if len(obj.data) != 8:
                raise ProtocolError("Date ext whose data is not 8 bytes long")
            return Date(struct.unpack(">d", obj.data)[0])
        raise ProtocolError(f"ext of type {obj.code}")
    # maps (pairs lists), timestamps (ext -1) and anything else
    raise ProtocolError(f"not a variant: {type(obj).__name__}")


class _Pairs(list):
    """A decoded map kept as its key/value pairs, so repeated keys can be seen."""


def _unpack_one(data):
    """Exactly one msgpack object from data; containers may not claim more than the bytes."""
    if not data:
        raise ValueError("empty input")
    n = len(data)
    try:
        return msgpack.unpackb(
            data, raw=False, use_list=True, strict_map_key=False, ext_hook=_ext_hook,
            object_pairs_hook=_Pairs, timestamp=0,
            max_str_len=n, max_bin_len=n, max_array_len=n, max_map_len=n, max_ext_len=n)
    except msgpack.ExtraData:
        raise ValueError("bytes after the object") from None
    except (msgpack.UnpackException, ValueError, TypeError, OverflowError) as e:
        raise ValueError(f"invalid msgpack ({e})") from None


def decode_variant(data):
    try:
        obj = _unpack_one(data)
    except ValueError as e:
        raise ProtocolError(str(e)) from None
    return _variant_from_msgpack(obj)


def _depth(obj):
    """Nesting depth of containers, iteratively (a hostile body must not exhaust the stack)."""
    deepest = 0
    stack = [(obj, 1)]
    while stack:
        o, d = stack.pop()
        if isinstance(o, _Pairs):
            deepest = max(deepest, d)
            for k, v in o:
                stack.append((k, d + 1))
                stack.append((v, d + 1))
        elif isinstance(o, list):
            deepest = max(deepest, d)
            stack.extend((v, d + 1) for v in o)
    return deepest


# ---------------------------------------------------------------------------------------------
# Data packets

def _fold_name(name):
    """Field names are unique ignoring the case of ASCII and Latin-1 letters."""
    out = []
    for ch in name:
        c = ord(ch)
        if 0x41 <= c <= 0x5A or (0xC0 <= c <= 0xDE and c != 0xD7):
            ch = chr(c + 0x20)
        out.append(ch)
    return "".join(out)


def _cell_from_wire(ftype, obj):
    """A cell as its field holds it, or raise ValueError."""
    if obj is None:
        return None
    if isinstance(obj, msgpack.ExtType) and obj.code == EXT_EMPTY and not obj.data:
        return None
    if ftype in ("string", "fixedchar"):
        if isinstance(obj, str):
            return obj
    elif ftype == "float":
        if isinstance(obj, float):
            return obj
        if isinstance(obj, int) and not isinstance(obj, bool) and obj <= INT64_MAX:
            return float(obj)
    elif ftype == "integer":
        if isinstance(obj, int) and not isinstance(obj, bool) and obj <= INT64_MAX:
            return obj
        if isinstance(obj, float) and math.isfinite(obj) and obj == int(obj) \
                and INT64_MIN <= int(obj) <= INT64_MAX:
            return int(obj)
    elif ftype == "date":
        if isinstance(obj, msgpack.ExtType) and obj.code == EXT_DATE and len(obj.data) == 8:
            return Date(struct.unpack(">d", obj.data)[0])
        if isinstance(obj, (int, float)) and not isinstance(obj, bool):
            return Date(obj)
    elif ftype == "boolean":
        if isinstance(obj, bool):
            return obj
        if isinstance(obj, int) and obj in (0, 1):
            return bool(obj)
    raise ValueError


def _cell_to_wire(ftype, value):
    """The exact variant encoding of a cell of that field type."""
    if value is None or value is Empty:
        return None
    if ftype in ("string", "fixedchar"):
        if isinstance(value, str):
            return value
    elif ftype == "float":
        if isinstance(value, (int, float)) and not isinstance(value, bool):
            return float(value)
    elif ftype == "integer":
        if isinstance(value, int) and not isinstance(value, bool):
            return _variant_to_msgpack(value)
    elif ftype == "date":
        if isinstance(value, Date):
            return _variant_to_msgpack(value)
    elif ftype == "boolean":
        if isinstance(value, bool):
            return value
    raise TypeError(f"a {ftype} field cannot hold {value!r}")


class DataPacket:
    """fields: [(name, type, size)]; rows: [[cell, ...]]; changes: [(kind, original, new)] or None."""

    def __init__(self, fields, rows=None, changes=None):
        self.fields = [tuple(f) for f in fields]
        self.rows = [list(r) for r in (rows or [])]
        self.changes = None if changes is None else [(k, list(o), list(n)) for k, o, n in changes]

    # -- access by name, ignoring case as the readers do
    def index(self, name):
        folded = _fold_name(name)
        for i, f in enumerate(self.fields):
            if _fold_name(f[0]) == folded:
                return i
        raise KeyError(name)

    def field_names(self):
        return [f[0] for f in self.fields]

    def records(self):
        """Rows as dicts keyed by field name, the way tests like to look at them."""
        names = self.field_names()
        return [dict(zip(names, row)) for row in self.rows]

    # -- wire
    def encode(self):
        width = len(self.fields)
        root = {"fields": [[n, t, s] for n, t, s in self.fields]}
        types = [f[1] for f in self.fields]

        def row_to_wire(row):
            if len(row) != width:
                raise ValueError("row of the wrong width")
            return [_cell_to_wire(t, v) for t, v in zip(types, row)]

        root["rows"] = [row_to_wire(r) for r in self.rows]
        if self.changes is not None:
            changes = []
            for kind, original, new in self.changes:
                if kind not in CHANGE_KINDS:
                    raise ValueError(f"unknown change kind {kind!r}")
                changes.append([kind,
                                row_to_wire(original) if original else [],
                                row_to_wire(new) if new else []])
            root["changes"] = changes
        # dicts keep insertion order: "fields", "rows", "changes"
        return msgpack.packb(root, use_bin_type=True, use_single_float=False)

    @classmethod
    def decode(cls, data):
        if not isinstance(data, (bytes, bytearray)):
            raise PacketError("não é um pacote de dados")
        try:
            root = _unpack_one(bytes(data))
        except ValueError as e:
            raise PacketError(str(e)) from None
        if not isinstance(root, _Pairs):
            raise PacketError("the root is not a map")
        entries = {}
        for key, value in root:
            if not isinstance(key, str):
                raise PacketError("a key is not a str")
            if key in entries:
                raise PacketError(f"repeated key {key!r}")
            entries[key] = value
        if "fields" not in entries or "rows" not in entries:
            raise PacketError("missing \"fields\" or \"rows\"")
        raw_fields = entries["fields"]
        if not isinstance(raw_fields, list):
            raise PacketError("\"fields\" is not an array")
        if len(raw_fields) > MAX_FIELDS:
            raise PacketError("more than 4096 fields")
        fields = []
        seen = set()
        for f in raw_fields:
            if not (isinstance(f, list) and len(f) == 3 and isinstance(f[0], str) and f[0]
                    and isinstance(f[1], str) and isinstance(f[2], int)
                    and not isinstance(f[2], bool) and 0 <= f[2] <= INT64_MAX):
                raise PacketError("malformed field")
            if f[1] not in FIELD_TYPES:
                raise PacketError(f"unknown type name {f[1]!r}")
            folded = _fold_name(f[0])
            if folded in seen:
                raise PacketError(f"repeated field name {f[0]!r}")
            seen.add(folded)
            fields.append((f[0], f[1], f[2]))
        types = [f[1] for f in fields]

        def row_from_wire(row):
            if not isinstance(row, list) or len(row) != len(types):
                raise PacketError("row of the wrong width")
            cells = []
            for t, obj in zip(types, row):
                try:
                    cells.append(_cell_from_wire(t, obj))
                except ValueError:
                    raise PacketError(f"a {t} field cannot hold {obj!r}") from None
            return cells

        raw_rows = entries["rows"]
        if not isinstance(raw_rows, list):
            raise PacketError("\"rows\" is not an array")
        rows = [row_from_wire(r) for r in raw_rows]
        changes = None
        if "changes" in entries:
            raw_changes = entries["changes"]
            if not isinstance(raw_changes, list):
                raise PacketError("malformed change")
            changes = []
            for c in raw_changes:
                if not (isinstance(c, list) and len(c) == 3 and isinstance(c[0], str)
                        and isinstance(c[1], list) and isinstance(c[2], list)):
                    raise PacketError("malformed change")
                kind = c[0]
                if kind not in CHANGE_KINDS:
                    raise PacketError(f"unknown change kind {kind!r}")
                want_original = kind != "I"
                want_new = kind != "D"
                if bool(c[1]) != want_original or bool(c[2]) != want_new:
                    raise PacketError("malformed change")
                changes.append((kind,
                                row_from_wire(c[1]) if want_original else [],
                                row_from_wire(c[2]) if want_new else []))
        return cls(fields, rows, changes)


def delta(fields, changes):
    """A Delta: no rows, every change listed."""
    return DataPacket(fields, [], changes)


# ---------------------------------------------------------------------------------------------
# Frames

def encode_frame(mapping):
    body = msgpack.packb(mapping, use_bin_type=True, use_single_float=False)
    if not body or len(body) > FRAME_LIMIT:
        raise ValueError("frame body out of bounds")
    return struct.pack(">I", len(body)) + body


def decode_frame_body(body):
    """The map of one frame body as a dict; refuses what the receiver must refuse."""
    if not body:
        raise ProtocolError("frame of length 0")
    try:
        obj = _unpack_one(body)
    except ValueError as e:
        raise ProtocolError(f"frame body: {e}") from None
    if not isinstance(obj, _Pairs):
        raise ProtocolError("frame body is not a map")
    if _depth(obj) > FRAME_DEPTH_LIMIT:
        raise ProtocolError("frame nested deeper than 72 levels")
    out = {}
    for key, value in obj:
        if not isinstance(key, str):
            raise ProtocolError("frame key is not a str")
        out[key] = value
    return out


class Ref:
    """An argument passed by reference: the reply's refs write it back."""

    __slots__ = ("value",)

    def __init__(self, value):
        self.value = value

    def __repr__(self):
        return f"Ref({self.value!r})"


def normal_fingerprint(text):
    """A SHA-256 fingerprint as 64 lower-case hex digits, whatever its case and colons."""
    hex_digits = text.replace(":", "").lower()
    if len(hex_digits) != 64 or any(c not in "0123456789abcdef" for c in hex_digits):
        raise ValueError(f"not a SHA-256 fingerprint: {text!r}")
    return hex_digits


def _tls(sock, host, ca_file, fingerprint):
    """Wraps the socket in TLS 1.2 or later and verifies the server before anything is sent."""
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    if ca_file:
        context.load_verify_locations(ca_file)
        # the file may hold the server's own certificate rather than an authority's
        context.verify_flags |= getattr(ssl, "VERIFY_X509_PARTIAL_CHAIN", 0x80000)
    else:
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE
    try:
        tls = context.wrap_socket(sock, server_hostname=host)
    except ssl.SSLCertVerificationError as e:
        raise UnverifiedServer(str(e)) from None
    if fingerprint:
        actual = hashlib.sha256(tls.getpeercert(binary_form=True)).hexdigest()
        if actual != normal_fingerprint(fingerprint):
            tls.close()
            raise UnverifiedServer(f"certificate {actual} is not the one pinned")
    return tls


class Connection:
    """One connection to one remote data module, for one operator.

    With ca_file (PEM certificates the server's must chain to, or be; its name is checked too)
    or fingerprint (SHA-256 of the server's certificate) the connection runs under TLS.
    """

    def __init__(self, host, port, server, operator, password=None,
                 connect_timeout=5.0, reply_timeout=60.0, frame_limit=FRAME_LIMIT,
                 ca_file=None, fingerprint=None, ticket=None, issue_ticket=False):
        self.ticket = None  # the login ticket the hello's answer carried, if asked
        self._reply_timeout = reply_timeout
        self._frame_limit = frame_limit
        self._next_id = 1
        self._sock = socket.create_connection((host, port), timeout=connect_timeout)
        try:
            if ca_file or fingerprint:
                self._sock = _tls(self._sock, host, ca_file, fingerprint)
            self._sock.settimeout(reply_timeout)
            self._sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            hello = {"hello": 1, "server": server, "operator": operator}
            if ticket is not None:
                hello["ticket"] = ticket          # a login ticket in place of the password
            else:
                hello["password"] = password
                if issue_ticket:
                    hello["issue_ticket"] = True
            reply = self.exchange(hello)
            if reply.get("ok") is True:
                issued = reply.get("ticket")
                self.ticket = issued if isinstance(issued, str) else None
                return
            err = reply.get("error")
            if isinstance(err, _Pairs):
                err = dict(err)
            if isinstance(err, dict):
                kind = BusyError if err.get("code") == "busy" else LoginError
                raise kind(err.get("code"), err.get("message"))
            raise ProtocolError("hello answered with neither ok nor error")
        except BaseException:
            self.close()
            raise

    def close(self):
        if self._sock is not None:
            try:
                self._sock.close()
            finally:
                self._sock = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    @property
    def closed(self):
        return self._sock is None

    # -- raw frames, also for tests of the server's refusals
    def send_raw(self, data):
        if self._sock is None:
            raise ConnectionLost("connection closed")
        try:
            self._sock.sendall(data)
        except OSError as e:
            self.close()
            raise ConnectionLost(str(e)) from None

    def _recv_exact(self, n):
        chunks = []
        while n:
            try:
                chunk = self._sock.recv(min(n, 1 << 20))
            except socket.timeout:
                self.close()
                raise ConnectionLost("no reply in time") from None
            except OSError as e:
                self.close()
                raise ConnectionLost(str(e)) from None
            if not chunk:
                self.close()
                raise ConnectionLost("connection closed by the server")
            chunks.append(chunk)
            n -= len(chunk)
        return b"".join(chunks)

    def read_frame(self):
        if self._sock is None:
            raise ConnectionLost("connection closed")
        (length,) = struct.unpack(">I", self._recv_exact(4))
        if length == 0 or length > self._frame_limit:
            self.close()
            raise ProtocolError(f"frame length {length} refused")
        body = self._recv_exact(length)
        try:
            return decode_frame_body(body)
        except ProtocolError:
            self.close()
            raise

    def exchange(self, mapping):
        self.send_raw(encode_frame(mapping))
        return self.read_frame()

    def at_eof(self, timeout=5.0):
        """True once the server has closed its side (used after a refusal)."""
        if self._sock is None:
            return True
        self._sock.settimeout(timeout)
        try:
            return self._sock.recv(1) == b""
        except socket.timeout:
            return False
        except OSError:
            return True
        finally:
            if self._sock is not None:
                self._sock.settimeout(self._reply_timeout)

    # -- calls
    def call(self, method, *args, mark_refs=True):
        """Calls a method; Ref arguments are written back; returns the result variant.

        With mark_refs the call lists the Ref arguments in "byref" and only those come back in
        "refs"; without it the call has no "byref" and every argument comes back."""
        call_id = self._next_id
        self._next_id += 1
        wire_args = [_variant_to_msgpack(a.value if isinstance(a, Ref) else a) for a in args]
        marked = [i for i, a in enumerate(args) if isinstance(a, Ref)]
        request = {"id": call_id, "method": method, "args": wire_args}
        if mark_refs:
            request["byref"] = marked
        reply = self.exchange(request)
        if reply.get("id") != call_id or isinstance(reply.get("id"), bool):
            self.close()
            raise ProtocolError(f"reply for id {reply.get('id')!r}, expected {call_id}")
        if "error" in reply:
            err = reply["error"]
            err = dict(err) if isinstance(err, _Pairs) else err
            if not isinstance(err, dict):
                self.close()
                raise ProtocolError("malformed error reply")
            raise RemoteError(err.get("code"), err.get("message"))
        expected = len(marked) if mark_refs else len(args)
        if "result" not in reply or not isinstance(reply.get("refs"), list) \
                or len(reply["refs"]) != expected:
            self.close()
            raise ProtocolError("reply without result and refs of the right length")
        try:
            result = _variant_from_msgpack(reply["result"])
            refs = [_variant_from_msgpack(r) for r in reply["refs"]]
        except ProtocolError:
            self.close()
            raise
        positions = marked if mark_refs else range(len(args))
        for i, value in zip(positions, refs):
            if isinstance(args[i], Ref):
                args[i].value = value
        return result


def unwrap(result):
    """The payload of a result envelope, or BusinessError for [code, message]."""
    if not (isinstance(result, list) and len(result) == 2 and isinstance(result[0], int)
            and not isinstance(result[0], bool)):
        raise ProtocolError(f"not a result envelope: {result!r}")
    code, payload = result
    if code != 0:
        raise BusinessError(code, payload)
    return payload


def unwrap_packet(result):
    payload = unwrap(result)
    return DataPacket.decode(payload)


# ---------------------------------------------------------------------------------------------
# Session file

def read_session(path):
    """The session INI as {section: {key: value}}."""
    sections = {}
    current = None
    with open(path, encoding="utf-8") as f:
        for raw in f:
            line = raw.strip()
            if not line or line[0] in ";#":
                continue
            if line.startswith("[") and line.endswith("]"):
                current = sections.setdefault(line[1:-1].strip(), {})
                continue
            if "=" not in line or current is None:
                continue
            key, value = line.split("=", 1)
            key = key.strip()
            value = value.strip()
            if len(value) >= 2 and value[0] == '"' and value[-1] == '"':
                value = value[1:-1]
            current[key] = value
    return sections
