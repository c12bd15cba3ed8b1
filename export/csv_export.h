#pragma once
// tabulo04 --csv: both databases as CSV files for spreadsheets and scripts,
// "\zolt\biblio.csv" and "\zolt\utenti.csv", with no question and no use of
// the terminal. Each file is replaced only by a whole new one. Success says
// nothing; a failure writes one plain line on standard error and ends with
// status 1, the earlier CSV files left as they were.
namespace zolt::exporter {

int runCsvExport();

}  // namespace zolt::exporter
