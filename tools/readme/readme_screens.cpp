// Prints the README's pictures of the book screen and the borrower screen,
// taken from a real run of zolt04 on the demo data in a pseudo-terminal, so
// the pictures stay true to the program.
//
//   readme_screens ZOLTDATA   (ZOLTDATA: the data tool that writes the demo)
//
// Each picture is printed as "<!-- screen:NAME -->", a fenced text block of
// the 25 rows (trailing blanks removed) and "<!-- /screen -->".
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "tests/e2e/harness.h"

using zolt::test::cp437;
using zolt::test::Session;
using zolt::test::TempDrive;

namespace {

[[noreturn]] void fail(const std::string& what) {
    std::cerr << "readme_screens: " << what << "\n";
    std::exit(1);
}

void check(const testing::AssertionResult& ok) {
    if (!ok) fail(ok.message());
}

void printScreen(const Session& s, const std::string& name) {
    std::cout << "<!-- screen:" << name << " -->\n```text\n";
    for (int r = 1; r <= s.rows(); ++r) {
        std::string line = zolt::test::utf8(s.row(r));
        while (!line.empty() && line.back() == ' ') line.pop_back();
        std::cout << line << "\n";
    }
    std::cout << "```\n<!-- /screen -->\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) fail("usage: readme_screens ZOLTDATA");
    TempDrive drive;
    const std::string command = std::string(argv[1]) + " demo '" + drive.root() + "' >/dev/null";
    if (std::system(command.c_str()) != 0) fail("the data tool failed: " + command);

    Session s({.program = "zolt04", .drive = drive.root()});
    check(s.waitForText(cp437("Premi un tasto per iniziare")));
    s.key("Enter");
    check(s.waitForRow(7, cp437("Codice:")));
    s.type("p");  // the second book of the demo is lent
    check(s.waitForRow(7, cp437("Codice:           2")));
    check(s.settle());
    printScreen(s, "books");

    s.type("g");
    check(s.waitForText(cp437("GESTIONE UTENTI")));
    check(s.settle());
    printScreen(s, "borrowers");

    s.key("F8");
    if (s.waitExit() != 0) fail("zolt04 did not end with status 0");
    return 0;
}
