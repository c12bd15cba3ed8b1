#pragma once
// The exports read back as other programs read them: a CSV file through
// Python's csv module, a workbook through tests/e2e/read_workbook.py (the
// zip of XML parts, every cell with its type).
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/harness.h"

namespace zolt::test {

using Rows = std::vector<std::vector<std::string>>;

inline bool havePython() { return std::system("command -v python3 >/dev/null 2>&1") == 0; }

// Output cut at the separators: 0x1E between rows, 0x1F between fields.
inline Rows splitRows(std::string_view text) {
    Rows rows;
    std::vector<std::string> row;
    std::string field;
    for (char c : text) {
        if (c == '\x1f' || c == '\x1e') {
            row.push_back(field);
            field.clear();
            if (c == '\x1e') rows.push_back(std::move(row)), row.clear();
        } else {
            field += c;
        }
    }
    row.push_back(field);
    rows.push_back(row);
    return rows;
}

// The rows of a CSV file as Python's csv module reads it; nullopt when
// python3 is not there.
inline std::optional<Rows> readCsvWithPython(const TempDrive& drive, const std::string& name) {
    if (!havePython()) return std::nullopt;
    const std::string script = drive.root() + "/read.py";
    std::ofstream(script) << "import csv, sys\n"
                             "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                             "    rows = list(csv.reader(f, strict=True))\n"
                             "sys.stdout.buffer.write('\\x1e'.join('\\x1f'.join(r) for r in rows).encode())\n";
    const BatchResult run = runBatch({.program = "/usr/bin/env", .args = {"python3", script, drive.path(name)}}, "");
    EXPECT_EQ(run.status, 0) << run.err;
    return splitRows(run.out);
}

// One sheet of a workbook as read_workbook.py gives it.
struct Sheet {
    std::string name;
    std::string frozen;      // "1/frozen": the rows above the pane, and its state
    std::string filter;      // the autofilter's range, "A1:I4"
    std::string headerBold;  // "1" or "0" per header cell
    std::string widths;      // "1:10.7,2:23.7,..." column (from 1) and width
    Rows cells;              // each cell its type letter and its text ("n12", "sRossi", "-")
};

inline std::optional<std::vector<Sheet>> readWorkbookWithPython(const TempDrive& drive, const std::string& name) {
    if (!havePython()) return std::nullopt;
    const BatchResult run = runBatch(
        {.program = "/usr/bin/env", .args = {"python3", ZOLT_SOURCE_DIR "/tests/e2e/read_workbook.py", drive.path(name)}},
        "");
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<Sheet> sheets;
    std::size_t start = 0;
    while (start <= run.out.size()) {
        std::size_t end = run.out.find('\x1d', start);
        if (end == std::string::npos) end = run.out.size();
        Rows rows = splitRows(std::string_view(run.out).substr(start, end - start));
        Sheet sheet;
        std::vector<std::string> meta = rows.front();
        meta.resize(5);
        sheet = {meta[0], meta[1], meta[2], meta[3], meta[4], Rows(rows.begin() + 1, rows.end())};
        sheets.push_back(std::move(sheet));
        start = end + 1;
    }
    return sheets;
}

}  // namespace zolt::test
