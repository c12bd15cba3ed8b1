#pragma once
// tabulo04 --xlsx: both databases as one workbook for spreadsheet programs,
// "\zolt\archivio.xlsx", with the sheets "Libri" and "Utenti": the columns
// and rows of the CSV export, a code a number, every text a text cell as it
// is stored (leading zeros, a "+", a date or an "=" at its start stay text,
// never a number, a date or a formula). The header row is bold, frozen and
// filtered; each column as wide as its text. Replaced only by a whole new
// file, with no question and no use of the terminal; success says nothing, a
// failure is one line on standard error and status 1, the old workbook kept.
namespace zolt::exporter {

int runXlsxExport();

}  // namespace zolt::exporter
