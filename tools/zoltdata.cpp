// zoltdata, the demo and test data tool: writes database files for the demo
// (make run), the tests and the benchmarks, through the system's own storage
// code. Deterministic: the same command always writes the same bytes. Not
// installed. Its help and errors are in Italian, as the programs'.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "console/cp437.h"
#include "console/error_table.h"
#include "storage/data_folder.h"
#include "storage/failure.h"
#include "storage/file_table.h"
#include "storage/record_file.h"
#include "storage/records.h"

namespace {

using namespace zolt;

// Turns a command line into database files whose contents follow from the entry number alone, with
// no clock or random source. run() picks the command, checks its arguments, then the folder, and
// only then lets a writer empty and refill a file. The writers build each record from the fixed
// tables below, by remainders of the entry number, and store it by slot through RecordFile; lend()
// instead changes a record already there. Storage errors come back through the handler that run()
// installs, which ends the process. Changing a table's length or order changes the bytes written.
constexpr const char* kUsage =
    "Uso: zoltdata COMANDO RADICE ...\n"
    "     zoltdata --help   questo testo, sull'uscita standard\n"
    "Scrive archivi di ZOLT di prova, per la dimostrazione (make run), i test e i\n"
    "benchmark, con il codice di storage dei programmi: lo stesso comando scrive\n"
    "sempre gli stessi byte. RADICE fa da radice dell'unit\u00e0: la cartella\n"
    "RADICE/zolt deve esistere.\n"
    "  demo RADICE              8 libri, 5 utenti, 2 prestiti: biblio.004, utenti.004\n"
    "  books RADICE N [--gap P] biblio.004 con N libri in ordine (N fino a 65535);\n"
    "                           con --gap un record di codice 0 (campi vuoti) al\n"
    "                           posto P e i libri seguenti un posto pi\u00f9 avanti\n"
    "  users RADICE M           utenti.004 con M utenti (M fino a 65535)\n"
    "  loans RADICE LIBRO:UTENTE[:DATA] ...\n"
    "                           presta il libro del posto LIBRO all'utente del posto\n"
    "                           UTENTE dalla DATA (01/03/24 se manca); UTENTE 0 lo\n"
    "                           restituisce\n"
    "  legacy RADICE K          biblio.dat (versione 0.3) con K libri (K fino a\n"
    "                           65535); ogni quarto prestato all'utente del posto 1,\n"
    "                           2 o 3\n"
    "Il record della k-esima voce ha codice k fino a 32767; oltre, i codici\n"
    "continuano sotto lo zero (-1, -2, ... -32768): 65535 voci, ognuna con il suo.\n"
    "books, users, demo e legacy sostituiscono i file che scrivono.\n"
    "Stato di uscita: 0 fatto, 1 errore (una riga sull'errore standard),\n"
    "2 argomenti non validi.\n";

// Ends the process, so parseCount() and parseLoan() can call it from deep inside the parsing and
// need no error value to return. It is reached before a file is emptied, because run() parses the
// arguments first.
[[noreturn]] void usage() {
    std::fputs("zoltdata: argomenti non validi\n", stderr);
    std::fputs(kUsage, stderr);
    std::exit(2);
}

// One line, as the programs write it: the error's text, then what to mend.
[[noreturn]] void reportFailure(int errorNumber, std::source_location, std::string_view note) {
    // The error texts are in code page 437 and must be turned into UTF-8 for the terminal.
    std::string line = "zoltdata: " + cp437::utf8(errorText(errorNumber));
    if (!note.empty()) line += ": " + std::string(note);
    line += "\n";
    std::fputs(line.c_str(), stderr);
    // std::exit does not run the destructors of local objects, so a file held by an OpenRecordFile
    // further up the stack has to be closed here.
    closeAllFiles();
    std::exit(1);
}

// Before anything is written: the folder the files go into.
void requireFolder(const char* drive) {
    // The path of the books file stands for the folder as a whole, also when the command writes
    // another file. A missing file in an existing folder passes. The drive argument serves the
    // message; run() sets ZOLT_DRIVE before this call.
    const HostPath host = resolvePath(paths::books);
    if (host.status != HostPath::Status::folderMissing) return;
    std::fprintf(stderr, "zoltdata: la cartella %s/zolt non esiste: crearla prima (mkdir -p %s/zolt)\n", drive, drive);
    std::exit(1);
}

// Title and author sit in one entry so that the same index picks both. In the strings, a \x escape
// takes in all hex digits that follow it: an accented letter just before a digit or a letter from
// a to f needs the literal split in two.
struct Title {
    const char* title;
    const char* author;
};

// Text is code page 437: 0x85 is a-grave, 0x8A e-grave, 0x95 o-grave.
constexpr Title kTitles[] = {
    {"I promessi sposi", "Alessandro Manzoni"},
    {"La coscienza di Zeno", "Italo Svevo"},
    {"Il fu Mattia Pascal", "Luigi Pirandello"},
    {"I Malavoglia", "Giovanni Verga"},
    {"Il barone rampante", "Italo Calvino"},
    {"Se questo \x8A un uomo", "Primo Levi"},
    {"Il deserto dei Tartari", "Dino Buzzati"},
    {"La luna e i fal\x95", "Cesare Pavese"},
    {"Il giardino dei Finzi-Contini", "Giorgio Bassani"},
    {"Le avventure di Pinocchio", "Carlo Collodi"},
    {"Cuore", "Edmondo De Amicis"},
    {"Il Gattopardo", "Giuseppe Tomasi di Lampedusa"},
    {"Gli indifferenti", "Alberto Moravia"},
    {"Cristo si \x8A fermato a Eboli", "Carlo Levi"},
    {"Il sentiero dei nidi di ragno", "Italo Calvino"},
    {"Lessico famigliare", "Natalia Ginzburg"},
    {"La ragazza di Bube", "Carlo Cassola"},
    {"Canne al vento", "Grazia Deledda"},
    {"Uno, nessuno e centomila", "Luigi Pirandello"},
    {"Le citt\x85 invisibili", "Italo Calvino"},
    {"Il partigiano Johnny", "Beppe Fenoglio"},
    {"La storia", "Elsa Morante"},
    {"Il visconte dimezzato", "Italo Calvino"},
    {"Mastro-don Gesualdo", "Giovanni Verga"},
};

constexpr const char* kPublishers[] = {
    "Edizioni del Lago", "Casa Editrice Aurora", "Libreria del Ponte", "Edizioni Sette Colli",
    "Tipografia Moderna", "Editrice La Torre",
};

// 16 surnames against 13 names: the lengths share no factor, so a full name comes back only after
// 16 * 13 = 208 users.
constexpr const char* kSurnames[] = {
    "Rossi", "Bianchi", "Ferrari", "Esposito", "Romano", "Colombo", "Ricci", "Marino",
    "Greco", "Bruno", "Gallo", "Conti", "De Luca", "Mancini", "Costa", "Giordano",
};

constexpr const char* kNames[] = {
    "Giulia", "Marco", "Francesca", "Luca", "Chiara", "Andrea", "Sara", "Matteo",
    "Elena", "Paolo", "Anna", "Davide", "Laura",
};

constexpr const char* kStreets[] = {
    "Via Roma", "Via Garibaldi", "Corso Italia", "Via Mazzini", "Piazza Dante",
    "Via Verdi", "Viale dei Mille", "Via Manzoni",
};

constexpr const char* kTowns[] = {"Milano", "Bergamo", "Como", "Lecco", "Monza", "Varese", "Pavia"};

// Takes the array by reference, so a plain pointer does not compile instead of giving a wrong
// count.
template <class T, std::size_t N>
constexpr std::size_t countOf(const T (&)[N]) { return N; }

// The largest file the tool writes: every 16-bit code but 0 once.
constexpr int kMaxEntries = 65535;

// The code of the k-th entry (k from 1): k while it fits, then on below zero.
int16_t codeOf(int k) { return static_cast<int16_t>(k <= 32767 ? k : 32767 - k); }

// Entries are numbered k = 1, 2, ... in slot order; their texts follow k.
std::string titleFor(int k) {
    // k must be at least 1: with 0 the unsigned index would wrap to a huge number.
    std::size_t i = static_cast<std::size_t>(k - 1);
    std::string title = kTitles[i % countOf(kTitles)].title;
    std::size_t round = i / countOf(kTitles);
    if (round > 0) title += " (vol. " + std::to_string(round + 1) + ")";
    return title;
}

std::string classificationFor(int k, std::size_t width) {
    // Shelf marks of the 850s, then the author's initials.
    const char* author = kTitles[static_cast<std::size_t>(k - 1) % countOf(kTitles)].author;
    // The last word of the author counts as the surname: "Edmondo De Amicis" gives AMI. Three
    // bytes are copied whatever follows, so a surname added to the table needs at least three
    // letters.
    const char* surname = std::strrchr(author, ' ');
    std::string initials = surname ? std::string(surname + 1, 3) : "XXX";
    for (char& c : initials) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    // The narrow form drops the point and the number to fit: width 5 leaves two initials, so k = 4
    // gives 854VE. The width must be at least 3, or the subtraction wraps.
    if (width < 10) return std::to_string(850 + k % 10) + initials.substr(0, width - 3);
    // At most 3 + 1 + 2 + 1 + 3 = 10 characters, since k % 97 stays below 100; that is why the
    // test above is for 10. k = 2 gives "852.2 SVE".
    return std::to_string(850 + k % 10) + "." + std::to_string(k % 97) + " " + initials;
}

// Serves both the current and the old record layout; the classification is the one text made to
// the layout's width. It leaves the book on the shelf, so a loan must be set after this call.
template <class Record>
void fillBook(Record& book, int k) {
    std::size_t i = static_cast<std::size_t>(k - 1);
    book.setCode(codeOf(k));
    book.setTitle(titleFor(k));
    book.setAuthor(kTitles[i % countOf(kTitles)].author);
    book.setClassification(classificationFor(k, Record::kClassificationWidth));
    // The i / 7 term shifts the cycle by one after seven books, so that publishers do not simply
    // repeat in step: i = 6 gives 30 % 6 = 0, and i = 7 gives 36 % 6 = 0 again.
    book.setPublisher(kPublishers[(i * 5 + i / 7) % countOf(kPublishers)]);
    book.setBorrower(0);
    book.setLoanDate("");
}

// Each field steps through its table at its own pace, so neighbours differ in more than one field.
// User 1 is Luca Rossi, 02 1234567, Via Roma 1, Milano; user 2 is Anna Bianchi, 012 1242486, Via
// Mazzini 14, Bergamo.
UserRecord userFor(int k) {
    std::size_t i = static_cast<std::size_t>(k - 1);
    UserRecord user;
    user.setCode(codeOf(k));
    user.setSurname(kSurnames[i % countOf(kSurnames)]);
    user.setName(kNames[(i * 7 + 3) % countOf(kNames)]);
    char phone[16];
    // The prefix is 02, 012, 022, 032 or 042 and the number has seven digits, so the longest text
    // is 11 characters and fits the buffer.
    std::snprintf(phone, sizeof phone, "0%d %07d", 2 + static_cast<int>(i % 5) * 10,
                  static_cast<int>((i * 7919 + 1234567) % 10'000'000));
    user.setPhone(phone);
    user.setAddress(std::string(kStreets[(i * 3) % countOf(kStreets)]) + " " +
                    std::to_string(1 + (i * 13) % 120) + ", " + kTowns[i % countOf(kTowns)]);
    return user;
}

// Empties the file named by the system path if it exists; opening it then
// reports a missing folder.
void replaceFile(std::string_view systemPath) {
    HostPath host = resolvePath(systemPath);
    // Without this, a shorter run would overwrite the first slots and leave the old records after
    // them.
    if (host.exists && ::truncate(host.path.c_str(), 0) != 0) {
        std::fprintf(stderr, "zoltdata: impossibile svuotare %s: %s\n", host.path.c_str(), std::strerror(errno));
        std::exit(1);
    }
}

int parseCount(const char* text, int low, int high) {
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    // Refuses an empty text, trailing characters as in "3x" and values out of range. A number too
    // large for long comes back from strtol as its limit, which the range check also refuses.
    if (end == text || *end != '\0' || value < low || value > high) usage();
    return static_cast<int>(value);
}

// A record that ends the data: code 0, text fields blank.
BookRecord gapRecord() {
    BookRecord blank;  // code and borrower 0
    blank.setTitle("");
    blank.setAuthor("");
    blank.setClassification("");
    blank.setPublisher("");
    blank.setLoanDate("");
    return blank;
}

// The entry number k and the slot run apart once the gap is passed: with 5 books and gap 3, slots
// 1 to 6 hold codes 1, 2, 0, 3, 4, 5. Gap 0 means none, as slots start at 1.
void writeBooks(int count, int gapSlot) {
    replaceFile(paths::books);
    const OpenRecordFile file(paths::books);
    int slot = 1;
    for (int k = 1; k <= count; ++k, ++slot) {
        // The gap takes this slot and moves slot on, so the book of this round lands one place
        // later.
        if (slot == gapSlot) RecordFile::write(file.number(), slot++, gapRecord().data());
        BookRecord book;
        fillBook(book, k);
        RecordFile::write(file.number(), slot, book.data());
    }
    // Here slot is the first one after those written. A gap already placed lies below it and is
    // not written twice; with 5 books, gap 6 is written here.
    if (gapSlot >= slot) RecordFile::write(file.number(), gapSlot, gapRecord().data());  // after the last book
}

void writeUsers(int count) {
    replaceFile(paths::users);
    const OpenRecordFile file(paths::users);
    for (int k = 1; k <= count; ++k) RecordFile::write(file.number(), k, userFor(k).data());
}

// Reads the whole record, changes the two loan fields and writes it back, so title and code stay
// as they were. The borrower is stored as the number given, without a look at the users file. With
// user 0 a date on the command line is dropped.
void lend(int file, int bookSlot, int userSlot, std::string_view date) {
    BookRecord book;
    RecordFile::read(file, bookSlot, book.data());
    book.setBorrower(static_cast<int16_t>(userSlot));
    book.setLoanDate(userSlot == 0 ? "" : date);
    RecordFile::write(file, bookSlot, book.data());
}

struct Loan {
    int bookSlot;
    int userSlot;
    std::string date;
};

// BOOK:USER[:DATE]
Loan parseLoan(const std::string& text) {
    std::size_t first = text.find(':');
    if (first == std::string::npos) usage();
    // A missing second colon means no date: "4:2" takes the default, while "2:1:05/05/24" gives
    // book 2, user 1 and the rest as the date.
    std::size_t second = text.find(':', first + 1);
    std::string book = text.substr(0, first);
    std::string user = text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    std::string date = second == std::string::npos ? "01/03/24" : text.substr(second + 1);
    // The user stops at 32767 because the borrower is stored in 16 signed bits; 0 is let through,
    // as it returns the book.
    return {parseCount(book.c_str(), 1, kMaxEntries), parseCount(user.c_str(), 0, 32767), date};
}

void writeLegacy(int count) {
    replaceFile(paths::legacyBooks);
    const OpenRecordFile file(paths::legacyBooks);
    for (int k = 1; k <= count; ++k) {
        LegacyBookRecord book;
        fillBook(book, k);
        if (k % 4 == 0) {
            // Goes round the first three users: k = 4, 8, 12 give 1, 2, 3, and k = 16 gives 1
            // again. The file is written without checking that these users exist.
            book.setBorrower(static_cast<int16_t>(1 + (k / 4 - 1) % 3));
            book.setLoanDate("15/01/03");
        }
        RecordFile::write(file.number(), k, book.data());
    }
}

int run(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--help") {
        std::fputs(kUsage, stdout);
        // Output is buffered, so a full disk or closed pipe may show up only at the flush; it then
        // gives status 1.
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    if (argc < 3) usage();
    const std::string_view command = argv[1];
    ::setenv("ZOLT_DRIVE", argv[2], 1);
    // Must come before the first storage call, so that a failure there is reported in the tool's
    // own way.
    setStorageFailureHandler(reportFailure);

    if (command == "demo" && argc == 3) {
        requireFolder(argv[2]);
        writeBooks(8, 0);
        writeUsers(5);
        // Opened after writeBooks() is done, since the loans change records that must already be
        // in the file.
        const OpenRecordFile books(paths::books);
        lend(books.number(), 2, 1, "12/02/24");
        lend(books.number(), 5, 3, "20/02/24");
    } else if (command == "books" && (argc == 4 || argc == 6)) {
        int count = parseCount(argv[3], 0, kMaxEntries);
        int gap = 0;
        if (argc == 6) {
            if (std::string_view(argv[4]) != "--gap") usage();
            // One more than the largest count, so that a gap can still follow the 65535th book.
            gap = parseCount(argv[5], 1, kMaxEntries + 1);
        }
        requireFolder(argv[2]);
        writeBooks(count, gap);
    } else if (command == "users" && argc == 4) {
        const int count = parseCount(argv[3], 0, kMaxEntries);
        requireFolder(argv[2]);
        writeUsers(count);
    } else if (command == "loans" && argc >= 4) {
        std::vector<Loan> loans;
        // The whole list is parsed before the file is opened: a mistake in the last loan leaves
        // the earlier ones unwritten too.
        for (int i = 3; i < argc; ++i) loans.push_back(parseLoan(argv[i]));
        requireFolder(argv[2]);
        const OpenRecordFile books(paths::books);
        // Loans are applied in the order given, so the last one for a book wins. The file is not
        // emptied first, unlike in the other commands.
        for (const Loan& loan : loans) lend(books.number(), loan.bookSlot, loan.userSlot, loan.date);
    } else if (command == "legacy" && argc == 4) {
        const int count = parseCount(argv[3], 0, kMaxEntries);
        requireFolder(argv[2]);
        writeLegacy(count);
    } else {
        usage();
    }
    closeAllFiles();
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
