"""Logs in to a ped-appserver with a session file's operator and password, asks for a ticket,
logs in again with it and makes a call: the proof that a server answers.

    login.py HOST PORT SESSION_FILE
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "protocol"))
import pedclient as pc  # noqa: E402

OPCIO = "PED05906.rdmOpcioPrBase"


def main():
    host, port, session_file = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    session = pc.read_session(session_file)
    operator = session["login"]["operator"]
    first = pc.Connection(host, port, OPCIO, operator, session["login"]["password"], issue_ticket=True)
    first.close()
    if not first.ticket:
        print("no ticket issued", file=sys.stderr)
        return 1
    with pc.Connection(host, port, "cus.rdmCustProd", operator, ticket=first.ticket) as conn:
        code, _ = conn.call("GetTiposCusto")
    if code != 0:
        print(f"GetTiposCusto answered {code}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
