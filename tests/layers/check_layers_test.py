#!/usr/bin/env python3
"""The layer check on small trees of its own: what it lets through and what it reports."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402

DOC = """# Architecture

| folder | target | holds | uses |
|---|---|---|---|
| `low/` | `ped_low` | the bottom | std |
| `mid/` | `ped_mid` | the middle | `ped_low` |
| `high/` | `ped_high`, `high-program` | the top | `ped_mid`, Qt6 Widgets |
| `tests/` | `ped_test_headers` | helpers | nothing |
| `tests/mid/` | `ped_mid_test` | the middle's test | `ped_mid`, `ped_test_headers` |
"""

FILES = {
    "low/Low.h": "#pragma once\n#include <string>\n",
    "low/Low.cpp": '#include "low/Low.h"\n',
    "mid/Mid.h": '#pragma once\n#include "low/Low.h"\n',
    "mid/Mid.cpp": '#include "mid/Mid.h"\n',
    "high/High.h": '#pragma once\n#include "mid/Mid.h"\n#include <QWidget>\n',
    "high/High.cpp": '#include "high/High.h"\n',
    "high/main.cpp": '#include "high/High.h"\n',
    "tests/mid/Fixture.h": '#pragma once\n#include "mid/Mid.h"\n',
    "tests/mid/MidTest.cpp": '#include "tests/mid/Fixture.h"\n',
}

GRAPH = """target\tped_low\tSTATIC_LIBRARY\tlow
source\tped_low\tlow/Low.cpp
header\tped_low\tlow/Low.h
target\tped_mid\tSTATIC_LIBRARY\tmid
source\tped_mid\tmid/Mid.cpp
header\tped_mid\tmid/Mid.h
link\tped_mid\tped_low
target\tped_high\tSTATIC_LIBRARY\thigh
source\tped_high\thigh/High.cpp
header\tped_high\thigh/High.h
link\tped_high\tped_mid
link\tped_high\tQt6::Widgets
target\thigh-program\tEXECUTABLE\thigh
source\thigh-program\thigh/main.cpp
link\thigh-program\t$<LINK_LIBRARY:WHOLE_ARCHIVE,ped_high>
target\tped_test_headers\tINTERFACE_LIBRARY\ttests
header\tped_test_headers\ttests/mid/Fixture.h
target\tped_mid_test\tEXECUTABLE\ttests/mid
source\tped_mid_test\ttests/mid/MidTest.cpp
link\tped_mid_test\tped_mid
link\tped_mid_test\tped_test_headers
link\tped_mid_test\tGTest::gtest
"""


class LayerCheckTest(unittest.TestCase):
    def faults(self, files=None, graph=GRAPH, doc=DOC):
        tree = dict(FILES)
        tree.update(files or {})
        with tempfile.TemporaryDirectory() as top:
            for path, text in tree.items():
                os.makedirs(os.path.join(top, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(top, path), "w") as f:
                    f.write(text)
            rows = check_layers.parse_tables(doc)
            graph_path = os.path.join(top, "graph.tsv")
            with open(graph_path, "w") as f:
                f.write(graph)
            checker = check_layers.Checker(top, rows, check_layers.read_graph(graph_path),
                                           {p for p in tree}, "docs/architecture.md")
            return checker.run()

    def test_a_tree_that_keeps_to_the_table_passes(self):
        self.assertEqual(self.faults(), [])

    def test_an_upward_edge_is_reported_where_it_is_written(self):
        cases = [
            ("a source including a higher folder", {"low/Low.cpp": '#include "high/High.h"\n'},
             'low/Low.cpp:1: #include "high/High.h" (ped_high) in ped_low'),
            ("a header reached from a source", {"mid/Mid.h": '#pragma once\n#include "high/High.h"\n'},
             'mid/Mid.h:2: #include "high/High.h" (ped_high) in ped_mid, ped_mid_test: not among what'
             ' mid/, tests/mid/ may use'),
            ("a library's header on its own", {"low/Low.h": '#pragma once\n#include "mid/Mid.h"\n'},
             'low/Low.h:2: #include "mid/Mid.h" (ped_mid) in ped_low'),
            ("a test helper reaching past its test's links",
             {"tests/mid/Fixture.h": '#pragma once\n#include "high/High.h"\n'},
             'tests/mid/Fixture.h:2: #include "high/High.h" (ped_high) in ped_mid_test'),
            ("production code including a test helper", {"mid/Mid.cpp": '#include "tests/mid/Fixture.h"\n'},
             'mid/Mid.cpp:1: #include "tests/mid/Fixture.h" (ped_test_headers) in ped_mid'),
            ("Qt below the rows that name it", {"mid/Mid.cpp": "#include <QString>\n"},
             "mid/Mid.cpp:1: #include <QString> in ped_mid: mid/ may not use Qt"),
        ]
        for name, files, expected in cases:
            with self.subTest(name):
                faults = self.faults(files)
                self.assertEqual(len(faults), 1, faults)
                self.assertTrue(faults[0].startswith(expected), faults[0])

    def test_links_and_rows_that_the_table_does_not_allow_are_reported(self):
        cases = [
            ("an upward link", GRAPH + "link\tped_low\t$<LINK_ONLY:ped_mid>\n", DOC,
             "ped_low links ped_mid: not among what low/ may use"),
            ("Qt linked below its rows", GRAPH + "link\tped_mid\tQt6::Core\n", DOC,
             "ped_mid links Qt6::Core: mid/ may not use Qt"),
            ("a target no row names", GRAPH + "target\tped_extra\tSTATIC_LIBRARY\tmid\n", DOC,
             "docs/architecture.md: no row declares the target ped_extra"),
            ("a row in a folder the tree lacks", GRAPH,
             DOC + "| `gone/` | | nothing | nothing |\n", "docs/architecture.md line 10: folder gone/"),
            ("a use no row declares", GRAPH,
             DOC.replace("| `ped_low` |\n", "| `ped_lwo` |\n"), "docs/architecture.md line 6: mid uses `ped_lwo`"),
        ]
        for name, graph, doc, expected in cases:
            with self.subTest(name):
                faults = self.faults(graph=graph, doc=doc)
                self.assertTrue(any(f.startswith(expected) for f in faults), faults)


if __name__ == "__main__":
    unittest.main()
