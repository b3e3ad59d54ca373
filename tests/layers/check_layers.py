#!/usr/bin/env python3
"""Checks the tree against the layer tables of docs/architecture.md.

The tables (every table of the document headed `folder | target | holds | uses`) are the input:
a row names a folder, the targets declared there and, in backticks, the targets they may use
(what those may use they may use too); its other words name outside libraries, of which only
Qt is checked. Against them this reads what CMake declared (the build graph that
ped_write_build_graph writes: targets, their folders, sources, headers and links) and the
`#include` lines of the tree, and reports:

- a target of the build no row names, a row in a folder that is not in the tree, a top-level
  folder no row names, a name in backticks under "uses" that no row declares;
- a link of a target to one of ours its row does not allow, or to Qt without Qt in its rows;
- an `#include` that a target's sources reach (through any header) of a header whose target its
  row does not allow, or of Qt's headers without Qt; each library's headers are also checked on
  their own, and files of targets this build does not configure (benchmarks, fuzzers) by the row
  of their folder.

Exit status 0 when the tree keeps to the tables, 1 with one line a fault otherwise.
"""

import argparse
import dataclasses
import os
import re
import subprocess
import sys

HEADER = ["folder", "target", "holds", "uses"]
SOURCE_SUFFIXES = (".cpp", ".cc", ".c")
CODE_SUFFIXES = SOURCE_SUFFIXES + (".h", ".hpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
NAME = re.compile(r"`([^`]+)`")
# A generator expression's head ("$<LINK_ONLY:", "$<LINK_LIBRARY:WHOLE_ARCHIVE,") is no name.
GENEX_HEAD = re.compile(r"\$<[A-Z_]+:")
# The folder whose helpers every test shares; they are checked within the tests that include them.
TEST_HELPERS = "tests"
# Targets declared at the top of the tree come from the files of cmake/ it includes.
TOP_TARGETS = "cmake"


def link_names(item):
    """The names of targets in one item of a link list, generator expressions unpacked."""
    return [t for t in re.split(r"[,>;\s]+", GENEX_HEAD.sub(",", item)) if t and not t.startswith("::@")]


def is_qt_header(name):
    first = name.split("/")[0]
    return re.match(r"^Q[A-Za-z]", first) is not None


@dataclasses.dataclass
class Row:
    folder: str     # without its trailing slash
    targets: list   # the targets declared there
    uses: list      # the targets they may use, as written
    qt: bool        # whether Qt is among the outside libraries they may use
    line: int       # where the row stands in the document


def parse_tables(text):
    """The rows of every layer table of the document."""
    rows = []
    in_table = False
    for number, line in enumerate(text.splitlines(), 1):
        if not line.startswith("|"):
            in_table = False
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if [c.lower() for c in cells] == HEADER:
            in_table = True
            continue
        if not in_table or set("".join(cells)) <= set("-: "):
            continue
        if len(cells) != len(HEADER):
            raise ValueError("docs line %d: %d cells, not %d" % (number, len(cells), len(HEADER)))
        folders = NAME.findall(cells[0])
        if len(folders) != 1:
            raise ValueError("docs line %d: one folder in backticks, not %r" % (number, cells[0]))
        targets = NAME.findall(cells[1])
        uses = NAME.findall(cells[3])
        qt = "Qt6" in NAME.sub("", cells[3])
        rows.append(Row(folders[0].rstrip("/"), targets, uses, qt, number))
    return rows


class Graph:
    def __init__(self):
        self.kind = {}
        self.folder = {}
        self.sources = {}
        self.headers = {}
        self.links = {}


def read_graph(path):
    graph = Graph()
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if fields[0] == "target":
                name = fields[1]
                graph.kind[name] = fields[2]
                graph.folder[name] = fields[3] if len(fields) > 3 else ""
                graph.sources[name] = []
                graph.headers[name] = []
                graph.links[name] = []
            elif fields[0] == "source":
                graph.sources[fields[1]].append(fields[2])
            elif fields[0] == "header":
                graph.headers[fields[1]].append(fields[2])
            elif fields[0] == "link":
                graph.links[fields[1]].append(fields[2])
    return graph


def tree_files(source_dir):
    """The files of the tree: those git tracks and the new ones it does not ignore."""
    try:
        out = subprocess.run(
            ["git", "-C", source_dir, "ls-files", "--cached", "--others", "--exclude-standard"],
            check=True, capture_output=True, text=True).stdout
        files = set(out.split())
    except (OSError, subprocess.CalledProcessError):
        files = set()
        for root, dirs, names in os.walk(source_dir):
            dirs[:] = [d for d in dirs if d not in (".git", "build")]
            for n in names:
                files.add(os.path.relpath(os.path.join(root, n), source_dir))
    return {f for f in files if os.path.isfile(os.path.join(source_dir, f))}


class Checker:
    def __init__(self, source_dir, rows, graph, files, doc_name):
        self.source_dir = source_dir
        self.rows = rows
        self.graph = graph
        self.files = files
        self.doc = doc_name
        self.faults = []
        self.row_of = {}
        for row in rows:
            for target in row.targets:
                self.row_of[target] = row
        self.owner = {}
        for target, headers in graph.headers.items():
            for header in headers:
                self.owner.setdefault(header, set()).add(target)
        for target, sources in graph.sources.items():
            for source in sources:
                self.owner.setdefault(source, set()).add(target)
        self.includes_cache = {}
        self.closure_cache = {}
        # Forbidden includes, each with the builds it was met in.
        self.bad_includes = {}

    def fault(self, text):
        if text not in self.faults:
            self.faults.append(text)

    # ---- the tables ----------------------------------------------------------------------

    def closure(self, row):
        """The targets a row's targets may use, and whether Qt is among what they may use."""
        key = id(row)
        if key in self.closure_cache:
            return self.closure_cache[key]
        allowed, qt = set(row.targets), row.qt
        pending = list(row.uses)
        seen_rows = {key}
        while pending:
            name = pending.pop()
            allowed.add(name)
            used = self.row_of.get(name)
            if used is None or id(used) in seen_rows:
                continue
            seen_rows.add(id(used))
            qt = qt or used.qt
            allowed.update(used.targets)
            pending.extend(used.uses)
        self.closure_cache[key] = (allowed, qt)
        return allowed, qt

    def check_tables(self):
        folders = {os.path.dirname(f) for f in self.files}
        every = set()
        for f in folders:
            while f:
                every.add(f)
                f = os.path.dirname(f)
        for row in self.rows:
            if row.folder not in every:
                self.fault("%s line %d: folder %s/ is not in the tree" % (self.doc, row.line, row.folder))
            for name in row.uses:
                if name not in self.row_of:
                    self.fault("%s line %d: %s uses `%s`, which no row declares"
                               % (self.doc, row.line, row.folder, name))
        for top in sorted({f.split("/")[0] for f in self.files if "/" in f}):
            if not any(r.folder == top or r.folder.startswith(top + "/") for r in self.rows):
                self.fault("%s: no row for the folder %s/" % (self.doc, top))
        for target in sorted(self.graph.kind):
            row = self.row_of.get(target)
            folder = self.graph.folder[target] or TOP_TARGETS
            if row is None:
                self.fault("%s: no row declares the target %s (%s/)" % (self.doc, target, folder))
            elif row.folder != folder:
                self.fault("%s line %d: %s is declared in %s/, not in %s/"
                           % (self.doc, row.line, target, folder, row.folder))

    # ---- links ---------------------------------------------------------------------------

    def check_links(self):
        for target in sorted(self.graph.links):
            row = self.row_of.get(target)
            if row is None:
                continue
            allowed, qt = self.closure(row)
            for item in self.graph.links[target]:
                for token in link_names(item):
                    if token in self.graph.kind and token not in allowed:
                        self.fault("%s links %s: not among what %s/ may use (%s line %d)"
                                   % (target, token, row.folder, self.doc, row.line))
                    elif token.startswith("Qt6::") and not qt:
                        self.fault("%s links %s: %s/ may not use Qt (%s line %d)"
                                   % (target, token, row.folder, self.doc, row.line))

    # ---- includes ------------------------------------------------------------------------

    def includes(self, path):
        """The includes of a file of the tree: (line number, spelling, file of the tree or None)."""
        if path in self.includes_cache:
            return self.includes_cache[path]
        found = []
        try:
            with open(os.path.join(self.source_dir, path), encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    spelling = m.group(2)
                    resolved = None
                    candidates = [spelling]
                    if m.group(1) == '"':
                        candidates.insert(0, os.path.normpath(os.path.join(os.path.dirname(path), spelling)))
                    for candidate in candidates:
                        if candidate in self.files:
                            resolved = candidate
                            break
                    found.append((number, m.group(1), spelling, resolved))
        except OSError:
            pass
        self.includes_cache[path] = found
        return found

    def owners(self, path):
        """The targets a file of the tree belongs to: those whose headers or sources hold it, or
        for a file no target of this build holds, the targets of its folder's row."""
        owners = self.owner.get(path)
        if owners:
            return owners
        row = self.row_for_folder(path)
        return set(row.targets) if row is not None else set()

    def walk(self, context, row, starts):
        """Every include reached from `starts` in the build of `context` (a target, or a row for
        files no target of this build compiles)."""
        allowed, qt = self.closure(row)
        seen = set(starts)
        pending = list(starts)
        while pending:
            path = pending.pop()
            for number, bracket, spelling, resolved in self.includes(path):
                where = "%s:%d" % (path, number)
                if resolved is None:
                    if bracket == "<" and is_qt_header(spelling) and not qt:
                        self.fault("%s: #include <%s> in %s: %s/ may not use Qt (%s line %d)"
                                   % (where, spelling, context, row.folder, self.doc, row.line))
                    continue
                owners = self.owners(resolved)
                test_helper = resolved.startswith(TEST_HELPERS + "/") and row.folder.startswith(TEST_HELPERS)
                if owners and not (owners & allowed) and not test_helper:
                    key = '%s: #include "%s" (%s)' % (where, spelling, ", ".join(sorted(owners)))
                    builds = self.bad_includes.setdefault(key, [])
                    if (context, row) not in builds:
                        builds.append((context, row))
                    continue
                if resolved not in seen:
                    seen.add(resolved)
                    pending.append(resolved)
        return seen

    def row_for_folder(self, path):
        best = None
        for row in self.rows:
            if path.startswith(row.folder + "/") and (best is None or len(row.folder) > len(best.folder)):
                best = row
        return best

    def check_includes(self):
        checked = set()
        for target in sorted(self.graph.kind):
            row = self.row_of.get(target)
            if row is None:
                continue
            sources = [s for s in self.graph.sources[target] if s in self.files]
            for source in sources:
                if source.endswith(SOURCE_SUFFIXES):
                    checked |= self.walk(target, row, [source])
            if self.graph.folder[target] != TEST_HELPERS:
                for header in self.graph.headers[target]:
                    if header in self.files:
                        checked |= self.walk(target, row, [header])
        # Files of targets this build does not configure, by the row of their folder.
        for path in sorted(self.files - checked):
            if not path.endswith(CODE_SUFFIXES) or path.startswith(TEST_HELPERS + "/"):
                continue
            if self.owner.get(path):
                continue
            row = self.row_for_folder(path)
            if row is not None and not any(t in self.graph.kind for t in row.targets):
                self.walk(row.folder + "/", row, [path])

    def run(self):
        self.check_tables()
        self.check_links()
        self.check_includes()
        for key, builds in self.bad_includes.items():
            lines = sorted({row.line for _, row in builds})
            self.fault("%s in %s: not among what %s may use (%s line%s %s)" % (
                key, ", ".join(context for context, _ in builds),
                ", ".join(sorted({row.folder + "/" for _, row in builds})),
                self.doc, "s" if len(lines) > 1 else "", ", ".join(map(str, lines))))
        return self.faults


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", required=True, help="the top of the tree")
    parser.add_argument("--graph", required=True, help="the build graph ped_write_build_graph wrote")
    parser.add_argument("--doc", default="docs/architecture.md", help="the document, from the top of the tree")
    args = parser.parse_args(argv)
    with open(os.path.join(args.source, args.doc), encoding="utf-8") as f:
        rows = parse_tables(f.read())
    if not rows:
        print("%s: no layer table (headed %s)" % (args.doc, " | ".join(HEADER)))
        return 1
    checker = Checker(args.source, rows, read_graph(args.graph), tree_files(args.source), args.doc)
    faults = checker.run()
    for fault in faults:
        print(fault)
    if faults:
        print("%d edge(s) or row(s) against %s" % (len(faults), args.doc))
        return 1
    print("%d targets, %d rows: every include and link keeps to %s"
          % (len(checker.graph.kind), len(rows), args.doc))
    return 0


if __name__ == "__main__":
    sys.exit(main())
