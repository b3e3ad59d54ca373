#!/usr/bin/python3
"""ped-appserver driven by the Python client, end to end, over TCP and TLS.

Usage: test_protocol.py PATH-TO-ped-appserver [unittest options]
"""

import datetime
import decimal
import os
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True  # the source tree stays clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pedclient as pc  # noqa: E402

SERVER_EXE = None
OPCIO = "PED05906.rdmOpcioPrBase"
CUSTO = "cus.rdmCustProd"
START_TIMEOUT = 30.0
STOP_TIMEOUT = 15.0
REPLY_TIMEOUT = 30.0
CONFLICT = "O registro foi alterado por outro usuário. Atualize e tente novamente."


class WireFormatTest(unittest.TestCase):
    """The client's encoder and decoder against the byte examples of the protocol document."""

    def test_variant_examples(self):
        cases = [
            (pc.Empty, "c7 00 00"),
            (None, "c0"),
            (False, "c2"),
            (True, "c3"),
            (-1, "ff"),
            (300, "cd 01 2c"),
            (1.5, "cb 3f f8 00 00 00 00 00 00"),
            (2.0, "cb 40 00 00 00 00 00 00 00"),
            ("ação", "a6 61 c3 a7 c3 a3 6f"),
            (pc.Date(2.0), "d7 01 40 00 00 00 00 00 00 00"),
            ([1, None], "92 01 c0"),
            (b"\x01\x02", "c4 02 01 02"),
        ]
        for value, wire in cases:
            with self.subTest(value=value):
                data = bytes.fromhex(wire)
                self.assertEqual(pc.encode_variant(value), data)
                decoded = pc.decode_variant(data)
                self.assertEqual(decoded, value)
                self.assertIs(type(decoded), type(value))

    def test_other_accepted_forms(self):
        cases = [
            ("c8 00 00 00", pc.Empty),
            ("c9 00 00 00 00 00", pc.Empty),
            ("c7 08 01 40 00 00 00 00 00 00 00", pc.Date(2.0)),
            ("ca 3f c0 00 00", 1.5),
            ("d3 00 00 00 00 00 00 01 2c", 300),
            ("cf 7f ff ff ff ff ff ff ff", 2**63 - 1),
        ]
        for wire, value in cases:
            with self.subTest(wire=wire):
                self.assertEqual(pc.decode_variant(bytes.fromhex(wire)), value)

    def test_refused_forms(self):
        cases = {
            "integer above 2^63-1": "cf 80 00 00 00 00 00 00 00",
            "map": "81 a1 61 01",
            "ext of another type": "d4 02 00",
            "timestamp ext": "d6 ff 00 00 00 01",
            "Empty carrying data": "d4 00 00",
            "Date of 4 bytes": "d6 01 00 00 00 00",
            "array claiming more than the bytes": "dd 7f ff ff ff",
            "truncated": "92 01",
            "bytes after": "c0 c0",
            "65 nested arrays": "91" * 65 + "c0",
        }
        for name, wire in cases.items():
            with self.subTest(name):
                with self.assertRaises(pc.ProtocolError):
                    pc.decode_variant(bytes.fromhex(wire))
        pc.decode_variant(bytes.fromhex("91" * 64 + "c0"))

    def test_packet_example_both_ways(self):
        wire = bytes.fromhex(
            "82 a6 66 69 65 6c 64 73 91 93 a8 43 44 46 49 4c 49 41 4c a6 73 74 72 69 6e 67 04"
            " a4 72 6f 77 73 91 91 a4 30 30 30 31")
        packet = pc.DataPacket([("CDFILIAL", "string", 4)], [["0001"]])
        self.assertEqual(packet.encode(), wire)
        decoded = pc.DataPacket.decode(wire)
        self.assertEqual(decoded.fields, packet.fields)
        self.assertEqual(decoded.rows, [["0001"]])
        self.assertIsNone(decoded.changes)

    def test_packet_cells_take_their_field_kind(self):
        fields = [("F", "float", 0), ("I", "integer", 0), ("B", "boolean", 0), ("D", "date", 0)]
        raw = {"fields": [list(f) for f in fields],
               "rows": [[3, 4.0, 1, 2], [None, None, False, pc.msgpack.ExtType(0, b"")]]}
        decoded = pc.DataPacket.decode(pc.msgpack.packb(raw, use_bin_type=True))
        self.assertEqual(decoded.rows, [[3.0, 4, True, pc.Date(2.0)], [None, None, False, None]])
        self.assertIs(type(decoded.rows[0][0]), float)
        self.assertIs(type(decoded.rows[0][1]), int)
        # and written back in the exact encoding of the kind: float 64 for the 3
        self.assertIn(bytes.fromhex("cb 40 08 00 00 00 00 00 00"), decoded.encode())

    def test_packet_refusals(self):
        def pack(obj):
            return pc.msgpack.packb(obj, use_bin_type=True)

        good_fields = [["A", "string", 4]]
        cases = {
            "empty": b"",
            "root not a map": pack([1]),
            "bytes after the map": pack({"fields": good_fields, "rows": []}) + b"\xc0",
            "missing rows": pack({"fields": good_fields}),
            "repeated key": bytes.fromhex("83") + pack("fields")[0:] + pack(good_fields)
            + pack("rows") + pack([]) + pack("rows") + pack([]),
            "unknown type": pack({"fields": [["A", "text", 4]], "rows": []}),
            "empty name": pack({"fields": [["", "string", 4]], "rows": []}),
            "negative size": pack({"fields": [["A", "string", -1]], "rows": []}),
            "names equal ignoring case": pack({"fields": [["ação", "string", 4],
                                                          ["AÇÃO", "string", 4]], "rows": []}),
            "row too wide": pack({"fields": good_fields, "rows": [["a", "b"]]}),
            "int in a string field": pack({"fields": good_fields, "rows": [[1]]}),
            "2 in a boolean field": pack({"fields": [["B", "boolean", 0]], "rows": [[2]]}),
            "1.5 in an integer field": pack({"fields": [["I", "integer", 0]], "rows": [[1.5]]}),
            "unknown change kind": pack({"fields": good_fields, "rows": [],
                                         "changes": [["X", [], ["a"]]]}),
            "insert with an original": pack({"fields": good_fields, "rows": [],
                                             "changes": [["I", ["a"], ["a"]]]}),
        }
        for name, data in cases.items():
            with self.subTest(name):
                with self.assertRaises(pc.PacketError) as cm:
                    pc.DataPacket.decode(data)
                self.assertTrue(str(cm.exception).startswith("Pacote de dados inválido: "))

    def test_frames(self):
        frame = pc.encode_frame({"id": 1, "method": "prxFormOpcio", "args": []})
        self.assertEqual(frame, bytes.fromhex(
            "00 00 00 1f 83 a2 69 64 01 a6 6d 65 74 68 6f 64"
            " ac 70 72 78 46 6f 72 6d 4f 70 63 69 6f a4 61 72 67 73 90"))
        reply = pc.decode_frame_body(bytes.fromhex(
            "83 a2 69 64 01 a6 72 65 73 75 6c 74 a4 30 30 30 31 a4 72 65 66 73 90"))
        self.assertEqual(reply, {"id": 1, "result": "0001", "refs": []})
        for name, body in {"empty": b"", "not a map": b"\x90", "bytes after": b"\x80\xc0",
                           "73 levels": bytes.fromhex("81 a1 61" + "91" * 72 + "c0")}.items():
            with self.subTest(name):
                with self.assertRaises(pc.ProtocolError):
                    pc.decode_frame_body(body)
        pc.decode_frame_body(bytes.fromhex("81 a1 61" + "91" * 71 + "c0"))


class ServerTest(unittest.TestCase):
    """A demo database of 50 products served on a free port for the whole class."""

    SERVER_OPTIONS = []
    LISTEN = "127.0.0.1:0"
    TLS = False  # the demo's self-signed pair, made by --init-demo

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory(prefix="ped-protocol-")
        cls.addClassCleanup(cls.dir.cleanup)
        db = os.path.join(cls.dir.name, "demo.db")
        session = os.path.join(cls.dir.name, "session.ini")
        cls.certificate = os.path.join(cls.dir.name, "server.crt")
        tls = ["--tls-cert", cls.certificate,
               "--tls-key", os.path.join(cls.dir.name, "server.key")] if cls.TLS else []
        init = subprocess.run(
            [SERVER_EXE, "--init-demo", "--db", db, "--session-out", session,
             "--products", "50"] + tls,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        if init.returncode != 0:
            raise RuntimeError(f"--init-demo failed: {init.stderr.decode(errors='replace')}")
        st = os.stat(session)
        if st.st_mode & 0o077:
            raise RuntimeError(f"session file readable by others: {oct(st.st_mode)}")
        cls.session = pc.read_session(session)
        cls.operator = cls.session["login"]["operator"]
        cls.password = cls.session["login"]["password"]

        out_path = os.path.join(cls.dir.name, "server.out")
        cls.err_path = os.path.join(cls.dir.name, "server.err")
        with open(out_path, "wb") as out, open(cls.err_path, "wb") as err:
            cls.proc = subprocess.Popen(
                [SERVER_EXE, "--db", db, "--listen", cls.LISTEN] + tls + cls.SERVER_OPTIONS,
                stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        cls.addClassCleanup(cls._stop_server)
        cls.host, cls.port = cls._wait_listening(out_path)

    @classmethod
    def _wait_listening(cls, out_path):
        deadline = time.monotonic() + START_TIMEOUT
        while time.monotonic() < deadline:
            with open(out_path, "rb") as f:
                first = f.readline()
            if first.endswith(b"\n"):
                text = first.decode().strip()
                prefix = "listening on "
                if not text.startswith(prefix):
                    raise RuntimeError(f"unexpected first line: {text!r}")
                host, port = text[len(prefix):].rsplit(":", 1)
                return host, int(port)
            if cls.proc.poll() is not None:
                raise RuntimeError(f"server exited with {cls.proc.returncode}: {cls._log()}")
            time.sleep(0.05)
        raise RuntimeError("server did not report its address in time")

    @classmethod
    def _log(cls):
        with open(cls.err_path, "rb") as f:
            return f.read().decode(errors="replace")[-4000:]

    @classmethod
    def _stop_server(cls):
        if cls.proc.poll() is None:
            cls.proc.send_signal(signal.SIGTERM)
            try:
                cls.proc.wait(timeout=STOP_TIMEOUT)
            except subprocess.TimeoutExpired:
                cls.proc.kill()
                cls.proc.wait(timeout=STOP_TIMEOUT)
                raise RuntimeError("server ignored SIGTERM")
        if cls.proc.returncode != 0:
            raise RuntimeError(f"server stopped with {cls.proc.returncode}: {cls._log()}")
        # the password travels in the hello only and is never logged
        if cls.password in cls._log():
            raise RuntimeError("the server's log holds the password")

    def connect(self, server=OPCIO, operator=None, password=None):
        conn = pc.Connection(self.host, self.port, server,
                             self.operator if operator is None else operator,
                             self.password if password is None else password,
                             connect_timeout=5.0, reply_timeout=REPLY_TIMEOUT)
        self.addCleanup(conn.close)
        return conn

    def setUp(self):
        self.conn = self.connect()

    def packet(self, method, *args):
        return pc.unwrap_packet(self.conn.call(method, *args))

    def records(self, method, *args):
        return self.packet(method, *args).records()


class LoginTest(ServerTest):
    def raw_first_frame(self, mapping):
        """Sends one first frame; returns the reply and whether the server then closed."""
        sock = socket.create_connection((self.host, self.port), timeout=REPLY_TIMEOUT)
        self.addCleanup(sock.close)
        sock.sendall(pc.encode_frame(mapping))
        header = b""
        while len(header) < 4:
            chunk = sock.recv(4 - len(header))
            self.assertTrue(chunk, "closed without a reply")
            header += chunk
        (n,) = struct.unpack(">I", header)
        body = b""
        while len(body) < n:
            chunk = sock.recv(n - len(body))
            self.assertTrue(chunk)
            body += chunk
        reply = pc.decode_frame_body(body)
        sock.settimeout(5.0)
        try:
            closed = sock.recv(1) == b""
        except OSError:
            closed = True
        return reply, closed

    def test_refusals(self):
        bad = "Operador ou senha inválidos."
        hello = {"hello": 1, "server": OPCIO, "operator": self.operator, "password": self.password}
        cases = {
            "wrong password": (dict(hello, password=self.password + "x"), bad),
            "empty password": (dict(hello, password=""), bad),
            "unknown operator": (dict(hello, operator="NINGUEM"), bad),
            "unknown module": (dict(hello, server="PED05906.rdmOutro"), None),
            "call as first frame": ({"id": 1, "method": "prxFormOpcio", "args": []}, None),
            "password not a str": (dict(hello, password=123), None),
            "protocol version 2": (dict(hello, hello=2),
                                   "Versão de protocolo não suportada pelo servidor de aplicação."),
        }
        for name, (frame, message) in cases.items():
            with self.subTest(name):
                reply, closed = self.raw_first_frame(frame)
                error = dict(reply["error"])
                self.assertEqual(error["code"], "login")
                self.assertIsInstance(error["message"], str)
                if message is not None:
                    self.assertEqual(error["message"], message)
                self.assertTrue(closed, "the connection stays open after a refused hello")

    def test_the_first_frame_is_small(self):
        sock = socket.create_connection((self.host, self.port), timeout=REPLY_TIMEOUT)
        self.addCleanup(sock.close)
        hello = {"hello": 1, "server": OPCIO, "operator": self.operator,
                 "password": "x" * pc.HELLO_FRAME_LIMIT}
        sock.sendall(pc.encode_frame(hello))
        try:
            self.assertEqual(sock.recv(1), b"", "a first frame over the limit was answered")
        except ConnectionResetError:
            pass

    def test_client_reports_refusal(self):
        with self.assertRaises(pc.LoginError) as cm:
            self.connect(password="errada")
        self.assertEqual((cm.exception.code, cm.exception.message),
                         ("login", "Operador ou senha inválidos."))

    def test_both_modules_accept_the_session_login(self):
        self.assertEqual(self.connect(CUSTO).call("GetTiposCusto")[0], 0)

    def test_a_ticket_logs_in_in_place_of_the_password(self):
        first = pc.Connection(self.host, self.port, OPCIO, self.operator, self.password,
                              issue_ticket=True)
        self.addCleanup(first.close)
        ticket = first.ticket
        self.assertIsInstance(ticket, str)
        self.assertGreaterEqual(len(ticket), 32)
        self.assertIsNone(self.connect().ticket, "a hello that did not ask got a ticket")
        for module in (OPCIO, CUSTO):
            with self.subTest(module):
                conn = pc.Connection(self.host, self.port, module, self.operator, ticket=ticket)
                self.addCleanup(conn.close)
                self.assertIsNone(conn.ticket)
        bad = "Operador ou senha inválidos."
        hello = {"hello": 1, "server": OPCIO, "operator": self.operator, "ticket": ticket}
        cases = {
            "wrong ticket": (dict(hello, ticket=ticket[:-1] + ("A" if ticket[-1] != "A" else "B")), bad),
            "another operator": (dict(hello, operator="NINGUEM"), bad),
            "ticket not a str": (dict(hello, ticket=1), bad),
            "password and ticket": (dict(hello, password=self.password), bad),
            "issue_ticket not a bool": ({"hello": 1, "server": OPCIO, "operator": self.operator,
                                         "password": self.password, "issue_ticket": 1}, bad),
        }
        for name, (frame, message) in cases.items():
            with self.subTest(name):
                reply, closed = self.raw_first_frame(frame)
                self.assertEqual(dict(reply["error"]), {"code": "login", "message": message})
                self.assertTrue(closed)


class CallTest(ServerTest):
    def test_reply_errors_leave_the_connection_usable(self):
        cases = [
            ("NaoExiste", (), "method"),
            ("GetTotal", ("0001",), "args"),
            ("GetTotal", ("0001", "0000000001", "x"), "args"),
            ("GetTotal", ("0001", None), "args"),
            ("GetTotal", ("0001", ["0000000001"]), "args"),
            ("GetTiposCusto", (), "method"),  # a method of the other module
        ]
        for method, args, code in cases:
            with self.subTest(method=method, args=args):
                with self.assertRaises(pc.RemoteError) as cm:
                    self.conn.call(method, *args)
                self.assertEqual(cm.exception.code, code)
                self.assertIsInstance(cm.exception.message, str)
                self.assertTrue(cm.exception.message)
                self.assertEqual(self.conn.call("GetTotal", "0001", "0000000001")[0], 0)

    def test_malformed_calls(self):
        cases = [
            ({"id": 1, "args": []}, "method"),
            ({"id": 1, "method": 5, "args": []}, "method"),
            ({"id": 1, "method": "GetTotal"}, "args"),
            ({"id": 1, "method": "GetTotal", "args": "0001"}, "args"),
            ({"id": 1, "method": "GetTipoItem", "args": [{"a": 1}]}, "args"),
        ]
        for call_id, (frame, code) in enumerate(cases, start=1):
            with self.subTest(frame=frame):
                reply = self.conn.exchange(dict(frame, id=call_id))
                self.assertEqual(reply["id"], call_id)
                self.assertEqual(dict(reply["error"])["code"], code)

    def test_call_without_positive_id_ends_the_connection(self):
        for call_id in (-1, "1", 1.0, None):
            with self.subTest(call_id=call_id):
                conn = self.connect()
                frame = {"method": "prxFormOpcio", "args": []}
                if call_id is not None:
                    frame["id"] = call_id
                conn.send_raw(pc.encode_frame(frame))
                self.assertTrue(conn.at_eof())

    # The transport still takes 0 for a positive id and serves the call.
    def test_call_id_zero_ends_the_connection(self):
        conn = self.connect()
        conn.send_raw(pc.encode_frame({"id": 0, "method": "prxFormOpcio", "args": []}))
        self.assertTrue(conn.at_eof())

    def test_broken_frames_end_the_connection_without_reply(self):
        def frame(body):
            return struct.pack(">I", len(body)) + body

        cases = {
            "length above the limit": struct.pack(">I", pc.FRAME_LIMIT + 1),
            "length 0": struct.pack(">I", 0),
            "body not a map": frame(b"\x90"),
            "bytes after the map": frame(b"\x80\xc0"),
            "invalid msgpack": frame(b"\xc1"),
            "truncated map": frame(b"\x81\xa2id"),
            "nested deeper than 72": frame(bytes.fromhex("81 a1 61" + "91" * 80 + "c0")),
            "container claiming more than the body": frame(bytes.fromhex("dd 00 ff ff ff")),
        }
        for name, data in cases.items():
            with self.subTest(name):
                conn = self.connect()
                conn.send_raw(data)
                self.assertTrue(conn.at_eof())
        # and the server goes on serving the others
        self.assertEqual(self.conn.call("GetTotal", "0001", "0000000001")[0], 0)

    def test_only_lengths_delimit_frames(self):
        calls = b"".join(pc.encode_frame({"id": n, "method": "GetTipoItem", "args": [code]})
                         for n, code in ((1, "006"), (2, "001")))
        self.conn.send_raw(calls)  # two frames in one segment
        first, second = self.conn.read_frame(), self.conn.read_frame()
        self.assertEqual((first["id"], second["id"]), (1, 2))
        self.assertEqual(pc.DataPacket.decode(first["result"][1]).rows, [["D"]])
        self.assertEqual(pc.DataPacket.decode(second["result"][1]).rows, [["A"]])
        for byte in pc.encode_frame({"id": 3, "method": "GetTipoItem", "args": ["006"]}):
            self.conn.send_raw(bytes([byte]))  # one frame over many
        self.assertEqual(self.conn.read_frame()["id"], 3)

    def test_method_names_ignore_case(self):
        self.assertEqual(self.conn.call("gettotal", "0001", "0000000001"),
                         self.conn.call("GETTOTAL", "0001", "0000000001"))

    def test_refs_hold_the_marked_arguments_or_every_one(self):
        # With "byref" only the marked arguments come back, in its order; without, every one.
        args = ["0001", "3", "0000000002"]
        marked = self.conn.exchange({"id": 1, "method": "GetListaProd", "args": args,
                                     "byref": [2]})
        unmarked = self.conn.exchange({"id": 2, "method": "GetListaProd", "args": args})
        none = self.conn.exchange({"id": 3, "method": "GetListaProd", "args": args,
                                   "byref": []})
        self.assertEqual(unmarked["refs"][:2], ["0001", "3"])
        self.assertEqual(marked["refs"], unmarked["refs"][2:])
        self.assertEqual(none["refs"], [])
        # The client writes back the same in both forms, and leaves by-value arguments alone.
        for mark_refs in (True, False):
            with self.subTest(mark_refs=mark_refs):
                lista = pc.Ref("0000000002")
                branch = "0001"
                self.conn.call("GetListaProd", branch, "3", lista, mark_refs=mark_refs)
                self.assertEqual(lista.value, marked["refs"][0])
                self.assertEqual(branch, "0001")

    def test_a_malformed_byref_is_an_args_error_and_the_connection_goes_on(self):
        cases = {"not an array": 2, "not a position": ["2"], "negative": [-1],
                 "past the arguments": [3], "repeated": [2, 2], "descending": [2, 0]}
        for n, (name, by_ref) in enumerate(cases.items(), start=1):
            with self.subTest(name):
                reply = self.conn.exchange({"id": n, "method": "GetListaProd",
                                            "args": ["0001", "3", "0000000002"],
                                            "byref": by_ref})
                error = dict(reply["error"])
                self.assertEqual(error["code"], "args")
                self.assertTrue(error["message"].startswith('Lista "byref" inválida:'))
        self.assertEqual(self.conn.call("GetTotal", "0001", "0000000001")[0], 0)

    def test_text_that_is_not_utf8_is_refused(self):
        invalid = b"\xa3PC\xc3"  # str of 3 bytes, cut inside a character
        sentinel = pc.msgpack.packb("SENTINELA")

        def call_frame(call_id, method, packed_arg):
            body = (b"\x83" + pc.msgpack.packb("id") + pc.msgpack.packb(call_id)
                    + pc.msgpack.packb("method") + pc.msgpack.packb(method)
                    + pc.msgpack.packb("args") + b"\x91" + packed_arg)
            return struct.pack(">I", len(body)) + body

        fields = [("CDFILIAL", "string", 4), ("CDPRODUTO", "string", 10),
                  ("CDITFORPRECO", "string", 3), ("VRPEFORMPREC", "float", 0),
                  ("DSFORMCALCPRECO", "string", 255), ("CDFATPRECO", "string", 3)]
        packet = pc.delta(fields, [("I", [], ["0001", "0000000004", "004", 1.0, "SENTINELA",
                                               "001"])]).encode()
        self.assertIn(sentinel, packet)
        packet_arg = pc.msgpack.packb(packet.replace(sentinel, invalid), use_bin_type=True)
        for call_id, (method, arg) in enumerate(
                [("GetPesqItens", invalid), ("SetItens", packet_arg)], start=1):
            with self.subTest(method=method):
                self.conn.send_raw(call_frame(call_id, method, arg))
                reply = self.conn.read_frame()
                self.assertEqual(reply["id"], call_id)
                self.assertEqual(dict(reply["error"])["code"], "args")
        self.assertEqual(self.records("GetItensAux", "0001", "0000000004", "004", "001"), [])


class LookupTest(ServerTest):
    def test_get_produto(self):
        packet = self.packet("GetProduto", "0001", "3")
        self.assertEqual(packet.fields, [("CDARVPROD", "string", 20), ("CDPRODUTO", "string", 10),
                                         ("NMPRODUTO", "string", 50)])
        self.assertEqual(len(packet.rows), 50)
        trees = [r[0] for r in packet.rows]
        self.assertEqual(trees, sorted(trees))
        self.assertEqual(packet.rows[0][:2], ["1010001", "0000000001"])
        self.assertEqual({r[1] for r in packet.rows}, {f"{n:010d}" for n in range(1, 51)})
        self.assertEqual(self.packet("GetProduto", "9999", "3").rows, [])
        self.assertEqual(self.packet("GetProduto", "0001", "9").rows, [])

    def test_get_lista_prod_writes_back_the_codes_found(self):
        cases = [
            (" 0000000003, 0000000001,0000000003, 9999999999", "0000000003,0000000001",
             ["0000000001", "0000000003"]),
            ("00000 00004", "0000000004", ["0000000004"]),
            ("9999999999", "", []),
        ]
        for given, written, rows in cases:
            with self.subTest(given=given):
                lista = pc.Ref(given)
                packet = pc.unwrap_packet(self.conn.call("GetListaProd", "0001", "3", lista))
                self.assertEqual(lista.value, written)
                self.assertEqual([r[packet.index("CDPRODUTO")] for r in packet.rows], rows)

    def test_cost_types(self):
        self.assertEqual(self.records("GetCustExped", "0001"),
                         [{"CDTIPOCUSTO": "01", "NMTIPOCUSTO": "Custo Atual"}])
        self.assertEqual(self.records("GetCustExped", "0002")[0]["CDTIPOCUSTO"], "02")
        for branch in ("0003", "9999"):
            self.assertEqual(self.records("GetCustExped", branch), [], branch)
        self.assertEqual(self.records("CapturaCodigo", "Custo Médio"), [{"CDTIPOCUSTO": "02"}])
        for name in ("Custo", "custo médio", "Custo Médio "):
            self.assertEqual(self.records("CapturaCodigo", name), [], name)

        custo = self.connect(CUSTO)
        packet = pc.unwrap_packet(custo.call("GetTiposCusto"))
        self.assertEqual(packet.fields, [("NRTIPOCUSTO", "integer", 0),
                                         ("CDTIPOCUSTO", "string", 2),
                                         ("NMTIPOCUSTO", "string", 50)])
        self.assertEqual(packet.rows, [[1, "01", "Custo Atual"], [2, "02", "Custo Médio"],
                                       [3, "03", "Custo Anterior"]])

    def test_catalogue(self):
        def codes(text):
            return [r["CDITFORPRECO"] for r in self.records("GetPesqItens", text)]

        self.assertEqual(codes(""), ["001", "002", "003", "004", "005", "006"])
        self.assertEqual(codes("   "), codes(""))
        self.assertEqual(codes(" MÃO "), ["001"])
        self.assertEqual(codes("de"), ["001", "005", "006"])
        self.assertEqual(codes("COMERCIAL"), ["006"])
        self.assertEqual(codes("%"), [])
        self.assertEqual(codes("xyz"), [])
        self.assertEqual(self.records("getItens_Nc", "005"), [{"NMITFORPRECO": "Margem de Lucro"}])
        self.assertEqual(self.records("getItens_Nc", "099"), [])
        for code, kind in (("006", "D"), ("001", "A"), ("004", "A")):
            self.assertEqual(self.records("GetTipoItem", code), [{"IDITFORPRECO": kind}], code)
        self.assertEqual(self.records("GetTipoItem", "099"), [])

    def test_composition_reads(self):
        items = self.records("GetItens", "0001", "0000000001", "001")
        self.assertEqual([(i["CDITFORPRECO"], i["NMITFORPRECO"], i["IDITFORPRECO"],
                           i["DSFORMCALCPRECO"]) for i in items],
                         [("001", "Mão de Obra", "A", "PC+MO+FR"),
                          ("002", "Frete", "A", "PC+MO+FR")])
        for i in items:
            self.assertEqual((i["CDFILIAL"], i["CDPRODUTO"], i["CDFATPRECO"]),
                             ("0001", "0000000001", "001"))
        seqs = [int(i["NRSEQFORMPRECOPCIO"]) for i in items]
        self.assertTrue(all(1 <= s <= 50 for s in seqs))
        self.assertEqual(self.records("GetItens", "0001", "0000000001", "002"), [])
        self.assertEqual(self.records("GetItens", "0002", "0000000001", "001"), [])

        self.assertEqual(self.records("GetItensAux", "0001", "0000000001", "002", "001"),
                         [{"CDITFORPRECO": "002"}])
        self.assertEqual(self.records("GetItensAux", "0001", "0000000001", "003", "001"), [])
        self.assertEqual(self.records("GetItensAux", "0001", "0000000001", "001", "002"), [])

        discounts = self.records("GetItens", "0001", "0000000021", "001")
        expected = sum(i["VRPEFORMPREC"] for i in discounts if i["IDITFORPRECO"] == "D")
        self.assertGreater(expected, 0)
        self.assertEqual(self.records("GetTotal", "0001", "0000000021"), [{"VRTOTAL": expected}])
        self.assertEqual(self.records("GetTotal", "0001", "0000000001"), [{"VRTOTAL": 0.0}])
        self.assertEqual(self.records("GetTotal", "0001", "9999999999"), [{"VRTOTAL": 0.0}])

    def test_prx_form_opcio_never_repeats(self):
        other = self.connect()
        seen = []
        for conn in (self.conn, other, self.conn, other):
            text = conn.call("prxFormOpcio")
            self.assertIsInstance(text, str)
            seen.append(int(text))
        self.assertGreater(seen[0], 50)  # the demo stores 1 to 50
        self.assertEqual(seen, sorted(set(seen)))


class SimulationTest(ServerTest):
    """The simulation of a price run, an addition: the prices the run would store, nothing
    stored; in parts; stored as shown, or refused once what it read has changed."""

    FIELDS = [("CDPRODUTO", "string", 10), ("CDARVPROD", "string", 20), ("NMPRODUTO", "string", 50),
              ("CDPRECOBASE", "string", 2), ("VRPRECOATUAL", "float", 0), ("VRPRECONOVO", "float", 0),
              ("VRVARIACAO", "float", 0), ("VRPERVARIACAO", "float", 0), ("IDERRO", "string", 1)]

    def calc_list(self, first, last, marked):
        packet = pc.unwrap_packet(self.conn.call(
            "GetProduto_Calc", "0001", first, last, "T", "3", pc.Ref("01"), pc.Ref(""), "",
            pc.Ref("001")))
        mark = packet.index("IDMARCADO")
        for i in marked:
            packet.rows[i][mark] = "S"
        return packet

    def simulate(self, token, most, packet, bases="01,02"):
        token, most = pc.Ref(token), pc.Ref(float(most))
        today = pc.Date.from_date(__import__("datetime").date.today())
        result = self.conn.call("SimulaCalculo", token, most, today, "", pc.Ref(bases),
                                packet.encode() if packet else None, "C", pc.Ref("001"))
        return result, token.value, most.value

    def test_simulate_in_parts_then_store_what_was_shown(self):
        packet = self.calc_list("1010001", "1010005ZZZ", [0, 1, 2])
        rows, token, left = [], "", 2.0
        result, token, left = self.simulate("", 2, packet)
        parts = [result]
        while left > 0:
            result, token, left = self.simulate(token, 2, None)
            parts.append(result)
        self.assertEqual(len(parts), 2)
        for part in parts:
            review, given = pc.unwrap(part)
            self.assertEqual(given, token)
            review = pc.DataPacket.decode(review)
            self.assertEqual(review.fields, self.FIELDS)
            rows += review.records()
        self.assertEqual(len(rows), 6)  # three products at two bases
        self.assertEqual([r["CDPRODUTO"] for r in rows[::2]], ["0000000001", "0000000002", "0000000003"])
        # Nothing in force before: no old price, no change; the run's own price.
        self.assertEqual((rows[0]["VRPRECOATUAL"], rows[0]["VRPRECONOVO"], rows[0]["VRVARIACAO"],
                          rows[0]["IDERRO"]), (None, 11.5, None, ""))
        before = self.calc_list("1010001", "1010001ZZZ", [])
        self.assertEqual(before.records()[0]["VRITEPREBASE"], 0.0, "a simulation stores nothing")

        stored = pc.unwrap(self.conn.call("GravaSimulacao", token))
        self.assertEqual(stored, [6, None])
        after = self.calc_list("1010001", "1010001ZZZ", [])
        self.assertEqual(after.records()[0]["VRITEPREBASE"], 11.5)
        with self.assertRaises(pc.BusinessError) as cm:
            pc.unwrap(self.conn.call("GravaSimulacao", token))
        self.assertEqual(cm.exception.message, "A simulação não está mais disponível. Simule novamente.")

        # Simulated again: the price stored is now the one in force.
        result, token, left = self.simulate("", 0, self.calc_list("1010001", "1010001ZZZ", [0]), "01")
        self.assertEqual(left, 0)
        again = pc.DataPacket.decode(pc.unwrap(result)[0]).records()
        self.assertEqual((again[0]["VRPRECOATUAL"], again[0]["VRPRECONOVO"], again[0]["VRVARIACAO"],
                          again[0]["VRPERVARIACAO"]), (11.5, 11.5, 0.0, 0.0))

    def test_a_store_after_a_change_is_a_conflict_naming_the_products(self):
        result, token, left = self.simulate("", 0, self.calc_list("1010004", "1010005ZZZ", [0, 1]))
        self.assertEqual(left, 0)
        pc.unwrap(result)
        # The same price from another text: what the simulation read changed all the same.
        pc.unwrap(self.conn.call("SetUpdFormPreco", "0001", "0000000005", "PC+FR+MO", pc.Ref("001")))
        with self.assertRaises(pc.BusinessError) as cm:
            pc.unwrap(self.conn.call("GravaSimulacao", token))
        self.assertEqual(cm.exception.code, 2)
        self.assertEqual(cm.exception.message,
                         "Os dados de 1 produtos mudaram desde a simulação. Simule novamente.\n"
                         "Produtos: 1010005.")
        self.assertEqual(self.calc_list("1010005", "1010005ZZZ", []).records()[0]["VRITEPREBASE"], 0.0)


class LimitsTest(ServerTest):
    """A server with room for one logged-in connection."""

    SERVER_OPTIONS = ["--max-connections", "1"]

    def setUp(self):
        # The place of the previous test's connection comes free once the server sees its close.
        for _ in range(100):
            try:
                self.conn = self.connect()
                return
            except pc.BusyError:
                time.sleep(0.05)
        self.conn = self.connect()

    def test_a_login_without_room_is_told_the_server_is_busy(self):
        with self.assertRaises(pc.BusyError) as cm:
            self.connect()
        self.assertEqual((cm.exception.code, cm.exception.message),
                         ("busy", "Servidor ocupado. Tente novamente em instantes."))
        self.assertEqual(self.conn.call("GetTotal", "0001", "0000000001")[0], 0)

    def test_a_connection_while_every_place_is_taken_is_answered_busy_at_once(self):
        other = socket.create_connection((self.host, self.port), timeout=REPLY_TIMEOUT)
        self.addCleanup(other.close)
        (n,) = struct.unpack(">I", other.recv(4, socket.MSG_WAITALL))
        reply = pc.decode_frame_body(other.recv(n, socket.MSG_WAITALL))
        self.assertEqual(dict(reply["error"])["code"], "busy")
        self.assertEqual(other.recv(1), b"")


def busy_answer(sock):
    """The "busy" code of the hello error a connection was answered with before it closed."""
    (n,) = struct.unpack(">I", sock.recv(4, socket.MSG_WAITALL))
    reply = pc.decode_frame_body(sock.recv(n, socket.MSG_WAITALL))
    code = dict(reply["error"])["code"]
    return code if sock.recv(1) == b"" else None


class AddressLimitTest(ServerTest):
    """Two connections from one address may wait for their login at once."""

    SERVER_OPTIONS = ["--max-waiting-per-address", "2"]

    def test_the_oldest_silent_connection_of_an_address_makes_room(self):
        silent = [socket.create_connection((self.host, self.port), timeout=REPLY_TIMEOUT)
                  for _ in range(2)]
        for sock in silent:
            self.addCleanup(sock.close)
        time.sleep(0.2)  # both admitted, in this order
        # A third from the same address: the oldest is answered "busy", the login goes on.
        conn = self.connect()
        self.assertEqual(busy_answer(silent[0]), "busy")
        self.assertEqual(conn.call("GetTotal", "0001", "0000000001")[0], 0)


class CallMemoryTest(ServerTest):
    """A server that gives one connection's calls 1 MiB, a call counting twice its frame."""

    SERVER_OPTIONS = ["--max-call-memory-per-connection", "1"]

    def test_a_call_over_the_connections_share_is_refused_and_the_connection_goes_on(self):
        with self.assertRaises(pc.RemoteError) as cm:
            self.conn.call("GetTipoItem", "x" * (600 << 10))
        self.assertEqual((cm.exception.code, cm.exception.message),
                         ("limit", "A chamada excede a memória que o servidor de aplicação "
                                   "reserva para uma conexão (1 MiB)."))
        self.assertEqual(self.conn.call("GetTotal", "0001", "0000000001")[0], 0)


def own_address():
    """An address of this machine off loopback (the one its default route leaves by), if any."""
    probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        probe.connect(("198.51.100.1", 9))  # nothing is sent over UDP by a connect
        address = probe.getsockname()[0]
    except OSError:
        return None
    finally:
        probe.close()
    return None if address.startswith("127.") else address


class TlsTest(ServerTest):
    """The demo's self-signed pair served on every address, so off loopback too."""

    LISTEN = "0.0.0.0:0"
    TLS = True

    def connect(self, server=OPCIO, operator=None, password=None, host=None, **tls):
        if not tls:
            tls = {"fingerprint": self.session["tls"]["fingerprint"]}
        conn = pc.Connection(host or own_address() or "127.0.0.1", self.port, server,
                             self.operator if operator is None else operator,
                             self.password if password is None else password,
                             connect_timeout=5.0, reply_timeout=REPLY_TIMEOUT, **tls)
        self.addCleanup(conn.close)
        return conn

    def logins(self):
        log = self._log()
        return log.count("logged in") + log.count("login refused")

    def test_login_and_calls_verified_by_fingerprint(self):
        self.assertEqual(self.conn.call("GetTipoItem", "006")[0], 0)
        big = "x" * (3 << 20)  # more than a socket takes at once
        self.assertEqual(self.conn.call("getItens_Nc", big)[0], 0)

    def test_login_verified_by_the_certificate_file(self):
        for host in ("127.0.0.1", "localhost"):
            with self.subTest(host=host):
                conn = self.connect(host=host, ca_file=self.certificate)
                self.assertTrue(conn.call("prxFormOpcio").isdigit())

    def test_a_server_that_is_not_the_pinned_one_gets_no_hello(self):
        other = os.path.join(self.dir.name, "other")
        os.mkdir(other)
        made = subprocess.run(
            [SERVER_EXE, "--init-demo", "--db", os.path.join(other, "d.db"), "--products", "1",
             "--tls-cert", os.path.join(other, "c.pem"), "--tls-key", os.path.join(other, "k.pem")],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(made.returncode, 0, made.stderr)
        before = self.logins()
        for tls in ({"fingerprint": "00" * 32}, {"ca_file": os.path.join(other, "c.pem")}):
            with self.subTest(**tls):
                with self.assertRaises(pc.UnverifiedServer):
                    self.connect(host="127.0.0.1", **tls)
        time.sleep(0.2)
        self.assertEqual(self.logins(), before)


class SetItensTest(ServerTest):
    """Changes built here, the way a data set loaded from GetItens builds its delta."""

    BRANCH = "0001"
    FACTOR = "001"

    def load(self, product, factor=FACTOR):
        return self.packet("GetItens", self.BRANCH, product, factor)

    def row(self, fields, **values):
        return [values.get(name) for name, _, _ in fields]

    def apply(self, fields, changes):
        return self.conn.call("SetItens", pc.delta(fields, changes))

    def assert_refused(self, fields, changes, message):
        result = self.apply(fields, changes)
        # a conflict has a code of its own: the client reloads rather than reading the text
        self.assertEqual(result, [2 if message == CONFLICT else 1, message])

    def test_insert_edit_delete(self):
        product = "0000000002"
        loaded = self.load(product)
        fields = loaded.fields
        before = loaded.records()
        self.assertEqual([r["CDITFORPRECO"] for r in before], ["001", "002"])
        key = dict(CDFILIAL=self.BRANCH, CDPRODUTO=product, CDFATPRECO=self.FACTOR)

        # insert: one sequence number from the server, one chosen here
        formula = "PC+MO+FR+EM+ML"
        embalagem = self.row(fields, CDITFORPRECO="004", VRPEFORMPREC=2.5,
                             DSFORMCALCPRECO=formula, NRSEQFORMPRECOPCIO=None, **key)
        margem = self.row(fields, CDITFORPRECO="005", VRPEFORMPREC=30.0,
                          DSFORMCALCPRECO=formula, NRSEQFORMPRECOPCIO=1000.0, **key)
        self.assertEqual(self.apply(fields, [("I", [], embalagem), ("I", [], margem)]), [0, None])
        after_insert = {r["CDITFORPRECO"]: r for r in self.load(product).records()}
        self.assertEqual(sorted(after_insert), ["001", "002", "004", "005"])
        self.assertEqual(after_insert["004"]["VRPEFORMPREC"], 2.5)
        self.assertEqual(after_insert["004"]["DSFORMCALCPRECO"], formula)
        self.assertEqual(after_insert["004"]["NMITFORPRECO"], "Embalagem")
        self.assertEqual(after_insert["005"]["NRSEQFORMPRECOPCIO"], 1000)
        assigned = int(after_insert["004"]["NRSEQFORMPRECOPCIO"])
        self.assertGreater(assigned, 50)
        self.assertEqual(self.records("GetItensAux", self.BRANCH, product, "004", self.FACTOR),
                         [{"CDITFORPRECO": "004"}])
        # the sequence moved past the number chosen by the client
        self.assertGreater(int(self.conn.call("prxFormOpcio")), 1000)

        # edit: original as loaded, new percentage
        stored = self.load(product)
        original = next(r for r in stored.rows if r[stored.index("CDITFORPRECO")] == "004")
        edited = list(original)
        edited[stored.index("VRPEFORMPREC")] = 3.75
        self.assertEqual(self.apply(fields, [("U", original, edited)]), [0, None])
        now = {r["CDITFORPRECO"]: r for r in self.load(product).records()}
        self.assertEqual(now["004"]["VRPEFORMPREC"], 3.75)
        self.assertEqual(int(now["004"]["NRSEQFORMPRECOPCIO"]), assigned)

        # an edit from a stale copy (the original percentage is no longer stored) is refused
        stale = list(edited)
        stale[stored.index("VRPEFORMPREC")] = 9.0
        self.assert_refused(fields, [("U", original, stale)], CONFLICT)
        self.assertEqual(self.load(product).records(), list(now.values()))

        # delete: the row goes and the formula of the others is cleared
        self.assertEqual(self.apply(fields, [("D", edited, [])]), [0, None])
        remaining = self.load(product).records()
        self.assertEqual([r["CDITFORPRECO"] for r in remaining], ["001", "002", "005"])
        self.assertEqual([r["DSFORMCALCPRECO"] for r in remaining], [None, None, None])
        self.assertEqual(self.records("GetItensAux", self.BRANCH, product, "004", self.FACTOR), [])
        # deleting it again finds nothing to delete
        self.assert_refused(fields, [("D", edited, [])], CONFLICT)

    def test_minimal_fields_and_discount_total_over_factors(self):
        product = "0000000022"
        fields = [("CDFILIAL", "string", 4), ("CDPRODUTO", "string", 10),
                  ("CDITFORPRECO", "string", 3), ("VRPEFORMPREC", "float", 0),
                  ("CDFATPRECO", "string", 3)]
        total = self.records("GetTotal", self.BRANCH, product)[0]["VRTOTAL"]
        row = ["0001", product, "006", 4.5, "002"]
        self.assertEqual(self.apply(fields, [("I", [], row)]), [0, None])
        stored = self.records("GetItens", self.BRANCH, product, "002")
        self.assertEqual(len(stored), 1)
        self.assertIsNone(stored[0]["DSFORMCALCPRECO"])
        self.assertEqual(self.records("GetTotal", self.BRANCH, product),
                         [{"VRTOTAL": total + 4.5}])

    def test_refused_changes_write_nothing(self):
        product = "0000000003"
        loaded = self.load(product)
        fields = loaded.fields
        before = loaded.records()
        key = dict(CDFILIAL=self.BRANCH, CDPRODUTO=product, CDFATPRECO=self.FACTOR)

        def new(item, percent=1.0, formula="PC+MO", **over):
            values = dict(key, CDITFORPRECO=item, VRPEFORMPREC=percent, DSFORMCALCPRECO=formula)
            values.update(over)
            return ("I", [], self.row(fields, **values))

        good = new("004")
        cases = [
            ([good, new("099")], "Item 099 não cadastrado."),
            ([good, new("001")], "Item 001 já cadastrado para o produto 0000000003 nesta filial"
                                 " e fator de ajuste."),
            ([good, new("004")], "Item 004 já cadastrado para o produto 0000000003 nesta filial"
                                 " e fator de ajuste."),
            ([new("004", formula="x" * 256)], "Item 004: fórmula excede 255 caracteres."),
            # a formula the price run could not read for the composition the packet leaves
            ([new("004", formula="PC*1.5+MO")], 'Item 004, fórmula "PC*1.5+MO": Fórmula inválida.'),
            ([new("004", formula="PC+MO+mo")],
             'Item 004, fórmula "PC+MO+mo": Item de Composição não cadastrado.'),
            ([new("004", percent=None)], "Item 004: percentual deve ser informado."),
            ([new("004", percent=float("nan"))], None),
            ([new("004", percent=float("inf"))], None),
            ([new("004", CDFILIAL="9999")], None),
            ([new("004", CDPRODUTO="9999999999")], None),
            ([new("004", CDFATPRECO="999")], None),
            ([new("0041")], None),
            # the delete erases the formula the update's original still carries
            ([good, ("D", loaded.rows[0], []),
              ("U", loaded.rows[1], loaded.rows[1][:1] + [None] * (len(fields) - 1))], CONFLICT),
        ]
        for changes, message in cases:
            with self.subTest(changes=[(k, n) for k, _, n in changes]):
                result = self.apply(fields, changes)
                self.assertIsInstance(result, list)
                self.assertEqual(result[0], 2 if message == CONFLICT else 1, result)
                self.assertIsInstance(result[1], str)
                if message is not None:
                    self.assertEqual(result[1], message)
                self.assertEqual(self.load(product).records(), before)

        # a formula of exactly 255 characters is stored
        self.assertEqual(self.apply(fields, [new("004", formula="PC+MO" + "+1" * 125)]), [0, None])
        self.assertEqual(self.records("GetItensAux", self.BRANCH, product, "004", self.FACTOR),
                         [{"CDITFORPRECO": "004"}])

    def test_an_item_keeps_the_percentage_rules_of_the_composition_screen(self):
        # Product 21 carries the discount 006 at 7 under factor 001; its total counts every factor.
        fields = [("CDFILIAL", "string", 4), ("CDPRODUTO", "string", 10),
                  ("CDITFORPRECO", "string", 3), ("VRPEFORMPREC", "float", 0),
                  ("CDFATPRECO", "string", 3)]
        percentage = ": percentual deve estar entre 1% e 100%."
        total = ": total do percentual de desconto deve estar entre 1% e 100%"
        cases = [
            ([["0001", "0000000005", "004", -50.0, "001"]], "Item 004" + percentage),
            ([["0001", "0000000005", "004", 0.0, "001"]], "Item 004" + percentage),
            ([["0001", "0000000005", "004", 250.0, "001"]], "Item 004" + percentage),
            ([["0001", "0000000005", "004", 1e308, "001"]], "Item 004" + percentage),
            ([["0001", "0000000021", "006", 94.0, "002"]], "Item 006" + total),
            ([["0001", "0000000021", "006", 60.0, "002"], ["0001", "0000000021", "006", 40.0, "003"]],
             "Item 006" + total),
        ]
        before = self.records("GetTotal", "0001", "0000000021")
        for rows, message in cases:
            with self.subTest(rows=rows):
                self.assert_refused(fields, [("I", [], row) for row in rows], message)
                self.assertEqual(self.records("GetItensAux", "0001", "0000000005", "004", "001"), [])
        self.assertEqual(self.records("GetTotal", "0001", "0000000021"), before)
        # a negative discount passes while the total stays within the bound
        self.assertEqual(self.apply(fields, [("I", [], ["0001", "0000000021", "006", -5.0, "002"])]),
                         [0, None])
        self.assertEqual(self.records("GetTotal", "0001", "0000000021"), [{"VRTOTAL": 2.0}])

    def test_argument_that_is_no_packet(self):
        bad_packet = pc.msgpack.packb({"fields": [["A", "string", 4]]}, use_bin_type=True)
        for arg in ("texto", None, [1], bad_packet):
            with self.subTest(arg=arg):
                with self.assertRaises(pc.RemoteError) as cm:
                    self.conn.call("SetItens", arg)
                self.assertEqual(cm.exception.code, "args")
        missing = pc.delta([("CDFILIAL", "string", 4)], [("I", [], ["0001"])])
        result = self.conn.call("SetItens", missing)
        self.assertFalse(result == [0, None], "a delta without the required fields was accepted")


class ArgumentTextTest(ServerTest):
    """What a client that is not the screens may send as text."""

    MARK = "\ufffd"

    def register(self, first, last, level="3", item="004"):
        return self.conn.call("CadastroAutomatico", "0001", pc.Ref(level), pc.Ref(first),
                              pc.Ref(last), item, 3.0, pc.Ref(""), pc.Ref("001"), "")

    def product_list(self, first, last, level="3"):
        return self.conn.call("GetProduto_Calc", "0001", first, last, "T", level, pc.Ref("01"),
                              pc.Ref("T"), "", pc.Ref("001"))

    def test_a_range_bound_with_a_control_character_at_an_end_is_refused(self):
        last_level = '" não é um código de produto do último nível.'
        for control in ("\t", "\n", "\0"):
            with self.subTest(control=control):
                self.assertEqual(self.register(control + "1010001", "1010003"),
                                 [1, 'Produto inicial inválido: "' + self.MARK + '1010001' + last_level])
                self.assertEqual(self.register("1010001", "1010003" + control),
                                 [1, 'Produto final inválido: "1010003' + self.MARK + last_level])
                self.assertEqual(self.product_list(control, "ZZZZZZZZZZ"),
                                 [1, 'Produto inicial inválido: "' + self.MARK
                                  + '" não é um código de produto.'])
        self.assertEqual(self.records("GetItensAux", "0001", "0000000001", "004", "001"), [])
        self.assertEqual(len(pc.unwrap_packet(self.product_list(" 1010001", "1010003ZZZ")).rows), 3)

    def test_a_message_quotes_an_argument_with_its_control_characters_marked(self):
        self.assertEqual(self.conn.call("GetLoop", pc.Ref("01\x1b[2J"), ""),
                         [1, "Preço Base 01" + self.MARK + "[2J não cadastrado."])
        self.assertEqual(self.conn.call("GetLoop", pc.Ref("0\x001"), ""),
                         [1, "Preço Base 0" + self.MARK + "1 não cadastrado."])
        self.assertEqual(self.register("1010001", "1010003", item="0\x1b["),
                         [1, "Item 0" + self.MARK + "[ não cadastrado."])
        with self.assertRaises(pc.RemoteError) as cm:
            self.conn.call("GetTotal\x1b[2J", "0001", "0000000001")
        self.assertEqual((cm.exception.code, cm.exception.message),
                         ("method", "Método GetTotal" + self.MARK
                          + "[2J não existe em PED05906.rdmOpcioPrBase."))
class FormulaPreviewTest(ServerTest):
    """What the formula editor's price preview reads, priced here by the rules docs/server.md
    states, against the price a run stores."""

    @staticmethod
    def price(formula_items, cost):
        """PC+MO+FR with MO and FR as their percentages of the cost, to the cent half away from
        zero on the decimal value of 15 significant digits."""
        mo, fr = (cost * formula_items["MO"] / 100, cost * formula_items["FR"] / 100)
        value = cost + mo + fr
        cents = decimal.Decimal("%.15g" % value).quantize(decimal.Decimal("0.01"),
                                                          rounding=decimal.ROUND_HALF_UP)
        return float(cents)

    def test_costs_items_and_bases_price_as_the_run_does(self):
        factor = pc.Ref(" 001")
        payload = pc.unwrap(self.conn.call("GetPrevisaoFormula", "0001", "0000000001", factor))
        self.assertEqual(factor.value, "001")
        self.assertEqual(len(payload), 3)
        costs, items, bases = (pc.DataPacket.decode(p) for p in payload)
        self.assertEqual(costs.fields, [("CDTIPOCUSTO", "string", 2), ("NMTIPOCUSTO", "string", 50),
                                        ("VRCUSTO", "float", 0)])
        self.assertEqual([(r[0], r[1]) for r in costs.rows],
                         [("01", "Custo Atual"), ("02", "Custo Médio"), ("03", "Custo Anterior"),
                          ("", None)])
        self.assertEqual([(r["SGITFORPRECO"], r["VRPEFORMPREC"]) for r in items.records()],
                         [("MO", 10.0), ("FR", 5.0)])
        self.assertEqual(bases.rows, [["01", "Preço de Venda"], ["02", "Preço Promocional"]])
        percentages = {r["SGITFORPRECO"]: r["VRPEFORMPREC"] for r in items.records()}

        today = pc.Date.from_date(datetime.date.today())
        for code, _, cost in costs.rows[:3]:
            with self.subTest(cost_type=code):
                cost_type, every, list_factor = pc.Ref(code), pc.Ref(""), pc.Ref("001")
                listed = pc.unwrap_packet(self.conn.call(
                    "GetProduto_Calc", "0001", "1010001", "1010001ZZZ", "T", "3", cost_type,
                    every, "", list_factor))
                listed.rows[0][listed.index("IDMARCADO")] = "S"
                run = pc.unwrap(self.conn.call(
                    "GetWhile", pc.Ref(""), pc.Ref(0.0), today, "", pc.Ref("01,02"), listed, "C",
                    pc.Ref("001")))
                self.assertEqual(run, [2, None])
                stored = pc.unwrap_packet(self.conn.call(
                    "GetProduto_Calc", "0001", "1010001", "1010001ZZZ", "T", "3", pc.Ref(code),
                    pc.Ref(""), "", pc.Ref("001")))
                self.assertEqual(stored.records()[0]["VRITEPREBASE"],
                                 self.price(percentages, cost))


class JournalTest(ServerTest):
    """A run, its place in the journal, its prices and its undo, as docs/protocol.md lists them."""

    def run_prices(self, first, last):
        cost_type, all_, factor = pc.Ref("01"), pc.Ref(""), pc.Ref("001")
        listed = self.packet("GetProduto_Calc", "0001", first, last, "T", "3", cost_type, all_,
                             "", factor)
        mark = listed.index("IDMARCADO")
        for row in listed.rows:
            row[mark] = "S"
        today = pc.Date.from_date(datetime.date.today())
        return pc.unwrap(self.conn.call("GetWhile", pc.Ref(""), pc.Ref(0.0), today, "",
                                        pc.Ref("01,02"), listed, "C", pc.Ref("001")))

    def test_a_run_its_prices_its_history_and_its_undo(self):
        stored, failed = self.run_prices("1010001", "1010002")
        self.assertEqual((stored, failed), (4, None))
        entry = self.records("GetCalculos", 1)[0]
        self.assertEqual((entry["IDCALCPRECO"], entry["CDOPERADOR"], entry["CDFILIAL"],
                          entry["DSLISTAPRECOBASE"], entry["QTPRODMARC"], entry["QTPRECOGRAV"],
                          entry["QTPRODFALHA"], entry["NRCALCESTORNO"]),
                         ("C", self.operator, "0001", "01,02", 2, 4, 0, None))
        self.assertIsInstance(entry["DTINICALC"], pc.Date)
        run = entry["NRCALCPRECO"]

        review = self.packet("GetPrecosCalculo", run)
        self.assertEqual(review.field_names(),
                         ["CDPRODUTO", "CDARVPROD", "NMPRODUTO", "CDPRECOBASE", "VRPRECOATUAL",
                          "VRPRECONOVO", "VRVARIACAO", "VRPERVARIACAO", "IDERRO"])
        self.assertEqual([(r["CDPRODUTO"], r["CDPRECOBASE"], r["VRPRECOATUAL"], r["VRPRECONOVO"],
                           r["IDERRO"]) for r in review.records()],
                         [("0000000001", "01", None, 11.5, ""), ("0000000001", "02", None, 11.5, ""),
                          ("0000000002", "01", None, 22.33, ""), ("0000000002", "02", None, 22.33, "")])

        prices, costs, cost_history = (pc.DataPacket.decode(p) for p in
                                       pc.unwrap(self.conn.call("GetHistoricoPreco", "0001",
                                                                "0000000001")))
        self.assertEqual([(r["CDPRECOBASE"], r["VRITEPREBASE"], r["NRCALCPRECO"])
                          for r in prices.records()], [("01", 11.5, run), ("02", 11.5, run)])
        self.assertEqual([r["CDTIPOCUSTO"] for r in costs.records()], ["01", "02", "03"])
        self.assertEqual([(r["NRCALCPRECO"], r["VRCUSTO"]) for r in cost_history.records()],
                         [(run, 10.0)])

        undo, put_back = pc.unwrap(self.conn.call("EstornaCalculo", run))
        self.assertEqual(put_back, 4)
        self.assertEqual(self.records("GetCalculos", 1)[0]["NRCALCESTORNADO"], run)
        history = pc.unwrap(self.conn.call("GetHistoricoPreco", "0001", "0000000001"))
        self.assertEqual(pc.DataPacket.decode(history[0]).rows, [])
        self.assertEqual(self.conn.call("EstornaCalculo", run),
                         [1, f"O cálculo {run} já foi estornado (lançamento {undo})."])


def main():
    global SERVER_EXE
    if len(sys.argv) < 2:
        sys.exit("usage: test_protocol.py PATH-TO-ped-appserver [unittest options]")
    SERVER_EXE = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)


if __name__ == "__main__":
    main()
