// Power cuts: real runs of the three programs, their file-system calls
// recorded with strace, and every state a power cut could leave built from
// them under the model stated in power_cut.h:
//
// - a write reaches the disk whole or not at all within each 4 KiB block,
//   files independently;
// - a sync persists that file's data but no name;
// - creates, renames and removes persist in their order, but are certain
//   only after their folder's sync;
// - nothing after the crash point persists.
//
// On every state: each slot of a database is its old or its new 128 bytes;
// an export (and the backup) is the old one or the new one, whole; once
// biblio.004 holds new data, biblio.bak is the old biblio.004 whole; what a
// message or status 0 acknowledged is on the disk. And the next run of each
// program works on one state of each kind (the set of names, each kept file
// as before the run, as after it or in between).
//
// Each run checks first that the recording reproduces the files the run
// left, so the model is known to have seen every change.
//
// Before the programs synced a new database file's folder, and before the
// migration synced biblio.004 ahead of its closing line, this test failed:
// FirstRunOfTheManager (the saved book gone with the file's name, though
// "RECORD CORRENTE SALVATO!" was shown), MigrationIntoANewBookFile (the
// name of biblio.004 lost after status 0, and its slots after "Fine della
// conversione"), MigrationOverTheBookFile (old slots after "Fine della
// conversione").
#include <dirent.h>
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/fs_trace.h"
#include "tests/e2e/manager_fixture.h"
#include "tests/e2e/power_cut.h"
#include "tests/e2e/reliability.h"

namespace zolt::test {
namespace {

namespace pc = powercut;

const std::set<std::string> kDatabases = {"biblio.004", "utenti.004", "biblio.dat"};

struct Scenario {
    const char* name;
    std::string program;
    std::vector<std::string> args;
    std::function<void(const TempDrive&)> prepare;
    std::function<void(Session&)> play;  // up to the program's end
    std::vector<std::string> ackTexts;
    std::size_t acks;  // how many times they show
    std::set<std::string> wholeFiles;
    bool backupRule = false;
};

void PrintTo(const Scenario& s, std::ostream* out) { *out << s.name; }

// ---- the runs ----------------------------------------------------------

// The questions of the manager, each answered once it waits on the message row.
void answerOnMessageRow(Session& s, Answers answers) { ASSERT_TRUE(answerAll(s, answers, kMessagePrompt)); }

// From "Premi S per salvare.." through S to the message that says it is saved.
void save(Session& s) {
    ASSERT_TRUE(s.waitForText(kPressSToSave));
    s.type("S");
    answerOnMessageRow(s, {{kAskSave, "s"}});
    ASSERT_TRUE(s.waitForText(kSaved));
}

void fields(Session& s, const std::array<std::string, 4>& prompts, const std::array<std::string, 4>& values) {
    for (std::size_t i = 0; i < prompts.size(); ++i) answerOnMessageRow(s, {{prompts[i], values[i]}});
}

// A first run: the book file is made at the start, the borrower file at G.
void firstRunOfTheManager(Session& s) {
    ASSERT_TRUE(reachBookScreen(s));
    s.type("N");
    answerOnMessageRow(s, {{kAskNew, "s"}, {kAskRecordCode, "11"}});
    fields(s, kBookFieldPrompts, {"Il nome della rosa", "Eco", "853.914", "Bompiani"});
    save(s);
    s.type("M");
    answerOnMessageRow(s, {{kAskModify, "s"}, {kAskRecordCode, ""}});
    fields(s, kBookFieldPrompts, {"Il pendolo di Foucault", "Eco", "853.914", "Bompiani"});
    save(s);
    s.type("N");
    answerOnMessageRow(s, {{kAskNew, "s"}, {kAskRecordCode, "12"}});
    fields(s, kBookFieldPrompts, {"Se una notte d'inverno", "Calvino", "853.914", "Einaudi"});
    save(s);
    ASSERT_TRUE(reachBorrowerScreen(s));
    s.type("N");
    answerOnMessageRow(s, {{kAskNew, "s"}, {kAskUserCode, "7"}});
    fields(s, kUserFieldPrompts, {"Rossi", "Mario", "Via Roma 1", "06 123"});
    save(s);
    s.type("X");
    answerOnMessageRow(s, {{kExitQuestion, "s"}});
}

void migration(Session& s) { ASSERT_TRUE(answer(s, kConfirm, "SI")); }

void textExport(Session& s) {
    ASSERT_TRUE(answer(s, kAskSeparator, "1"));
    ASSERT_TRUE(answer(s, kConfirm, "SI"));
}

const Scenario kScenarios[] = {
    {.name = "FirstRunOfTheManager",
     .program = "zolt04",
     .prepare = [](const TempDrive&) {},
     .play = firstRunOfTheManager,
     .ackTexts = {std::string(kSaved)},
     .acks = 4},
    {.name = "MigrationIntoANewBookFile",
     .program = "trav0304",
     .prepare = [](const TempDrive& d) { zoltdata(d, "legacy 40"); },
     .play = migration,
     .ackTexts = {kConversionDone},
     .acks = 1,
     .wholeFiles = {"biblio.bak"},
     .backupRule = true},
    {.name = "MigrationOverTheBookFile",
     .program = "trav0304",
     .prepare =
         [](const TempDrive& d) {
             zoltdata(d, "books 100");  // a backup of four blocks
             zoltdata(d, "legacy 40");
             d.write("biblio.bak", "last week's backup");
         },
     .play = migration,
     .ackTexts = {kConversionDone},
     .acks = 1,
     .wholeFiles = {"biblio.bak"},
     .backupRule = true},
    {.name = "TextExportOverOldExports",
     .program = "tabulo04",
     .prepare =
         [](const TempDrive& d) {
             zoltdata(d, "books 100");
             zoltdata(d, "users 30");
             d.write("biblio.txt", "yesterday's books\r\n");
             d.write("utenti.txt", "yesterday's borrowers\r\n");
         },
     .play = textExport,
     .ackTexts = {"file di uscita 'biblio.txt'", "file di uscita 'utenti.txt'", kConversionDone},
     .acks = 3,
     .wholeFiles = {"biblio.txt", "utenti.txt"}},
    {.name = "CsvExport",
     .program = "tabulo04",
     .args = {"--csv"},
     .prepare =
         [](const TempDrive& d) {
             zoltdata(d, "books 100");
             zoltdata(d, "users 30");
             d.write("biblio.csv", "old\r\n");
         },
     .play = [](Session&) {},
     .acks = 0,
     .wholeFiles = {"biblio.csv", "utenti.csv"}},
    {.name = "WorkbookExport",
     .program = "tabulo04",
     .args = {"--xlsx"},
     .prepare =
         [](const TempDrive& d) {
             zoltdata(d, "books 100");
             zoltdata(d, "users 30");
             d.write("archivio.xlsx", "last week's workbook");
         },
     .play = [](Session&) {},
     .acks = 0,
     .wholeFiles = {"archivio.xlsx"}},
};

// The regular files of the data folder, by name.
std::map<std::string, std::string> filesOf(const TempDrive& drive) {
    std::map<std::string, std::string> files;
    for (const std::string& name : drive.names()) {
        struct stat st;
        if (::lstat(drive.path(name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) files[name] = drive.read(name);
    }
    return files;
}

// Names and lengths, for a report.
std::string describe(const pc::Files& files) {
    std::string out;
    for (const auto& [name, content] : files) out += name + " " + (content ? std::to_string(content->size()) : "-") + "; ";
    return out;
}

// ---- the checks on the states ------------------------------------------

int16_t codeAt(const pc::Content& file, std::uint64_t slot) {
    const std::string image = pc::slotImage(file, slot);
    return static_cast<int16_t>(static_cast<uint8_t>(image[0]) | (static_cast<uint8_t>(image[1]) << 8));
}

// The slots before the first code-0 one.
std::uint64_t dataRecords(const pc::Content& file) {
    std::uint64_t n = 0;
    while (codeAt(file, n) != 0) ++n;
    return n;
}

std::string shortly(const pc::Content& c) {
    if (!c) return "no file";
    return std::to_string(c->size()) + " bytes";
}

class StateChecks {
public:
    StateChecks(const Scenario& scenario, const pc::Recording& r) : scenario_(scenario), r_(r) {}

    void crashPoint(std::size_t c) {
        const auto [certain, made] = pc::nameChanges(r_, c);
        const pc::Ack* ack = pc::ackAt(r_, c);
        for (std::size_t p = certain; p <= made; ++p) {
            ++nameStates_;
            const auto names = pc::namesAfter(r_, p);
            where_ = "crash after " + (c == 0 ? std::string("nothing") : r_.described[c - 1]) + " (event " +
                     std::to_string(c) + "), " + std::to_string(p) + " of " + std::to_string(made) +
                     " name changes on the disk" + (ack ? ", after " + ack->what : "");
            const bool newBooks = databases(c, names, ack);
            wholeFiles(c, names, ack);
            if (scenario_.backupRule && newBooks) backup(c, names);
            kinds(c, names);
        }
    }

    const std::vector<std::string>& failures() const { return failures_; }
    std::size_t nameStates() const { return nameStates_; }
    std::size_t fileStates() const { return fileStates_; }
    const std::map<std::string, pc::Files>& kindsFound() const { return kinds_; }

private:
    void fail(const std::string& what) {
        if (failures_.size() < 6) failures_.push_back(what + "\n    at " + where_);
    }

    pc::Content initial(const std::string& name) const {
        auto it = r_.initialNames.find(name);
        if (it == r_.initialNames.end()) return std::nullopt;
        return r_.initialData[static_cast<std::size_t>(it->second)];
    }

    // Each slot: an image the run gave it, and none older than what was
    // acknowledged. True when biblio.004 may hold new data.
    bool databases(std::size_t c, const std::map<std::string, int>& names, const pc::Ack* ack) {
        bool newBooks = false;
        for (const std::string& name : kDatabases) {
            const pc::Content before = initial(name);
            const pc::Content acknowledged = ack ? ack->files.at(name) : before;
            std::vector<const pc::SlotWrite*> earlier, later;
            std::uint64_t slots = (before ? before->size() : 0) / pc::kSlot + 1;
            if (acknowledged) slots = std::max<std::uint64_t>(slots, acknowledged->size() / pc::kSlot + 1);
            if (auto it = r_.slotWrites.find(name); it != r_.slotWrites.end()) {
                for (const pc::SlotWrite& w : it->second) {
                    if (w.event >= c) break;
                    (!ack || w.event >= ack->appliesFrom ? later : earlier).push_back(&w);
                    slots = std::max(slots, w.slot + 1);
                }
            }
            const auto found = names.find(name);
            for (std::uint64_t slot = 0; slot < slots; ++slot) {
                std::set<std::string> allowed = {pc::slotImage(acknowledged, slot)};
                for (const pc::SlotWrite* w : later)
                    if (w->slot == slot) allowed.insert(w->image);
                const std::set<std::string> possible =
                    found == names.end() ? std::set<std::string>{pc::slotImage(std::nullopt, slot)}
                                         : pc::slotStates(r_, found->second, c, slot);
                for (const std::string& image : possible) {
                    if (allowed.contains(image)) continue;
                    bool older = image == pc::slotImage(before, slot);
                    for (const pc::SlotWrite* w : earlier)
                        older = older || (w->slot == slot && w->image == image);
                    const std::string what = found == names.end() ? "nothing (the file's name is not on the disk)"
                                             : older ? "an older record"
                                                     : "bytes no write left there";
                    fail(name + " slot " + std::to_string(slot + 1) + " can hold " + what +
                         (ack ? ", though " + ack->what + " acknowledged its record" : ""));
                    break;
                }
                if (name == "biblio.004" && before)
                    for (const std::string& image : possible) newBooks = newBooks || image != pc::slotImage(before, slot);
            }
        }
        return newBooks;
    }

    std::vector<pc::Content> statesOf(const std::map<std::string, int>& names, const std::string& name, std::size_t c) {
        auto it = names.find(name);
        if (it == names.end()) return {std::nullopt};
        std::vector<pc::Content> states;
        for (std::string& s : pc::fileStates(r_, it->second, c)) states.emplace_back(std::move(s));
        fileStates_ += states.size();
        return states;
    }

    // The old file or the new one, whole; the acknowledged one once acknowledged.
    void wholeFiles(std::size_t c, const std::map<std::string, int>& names, const pc::Ack* ack) {
        for (const std::string& name : scenario_.wholeFiles) {
            const pc::Content before = ack ? ack->files.at(name) : initial(name);
            const pc::Content after = r_.finalFiles.at(name);
            for (const pc::Content& state : statesOf(names, name, c)) {
                if (state != before && state != after) {
                    fail(name + " can be neither the " + std::string(ack ? "acknowledged" : "old") + " file (" +
                         shortly(before) + ") nor the new one (" + shortly(after) + "): " + shortly(state));
                    break;
                }
            }
        }
    }

    void backup(std::size_t c, const std::map<std::string, int>& names) {
        const pc::Content oldBooks = initial("biblio.004");
        if (!oldBooks || oldBooks->empty()) return;
        for (const pc::Content& state : statesOf(names, "biblio.bak", c)) {
            if (state != oldBooks) {
                fail("biblio.004 can hold new data while biblio.bak is " + shortly(state) +
                     ", not the old biblio.004 whole (" + shortly(oldBooks) + ")");
                break;
            }
        }
    }

    std::string kindOf(const std::string& name, const pc::Content& state) const {
        if (!kDatabases.contains(name) && !scenario_.wholeFiles.contains(name)) return "there";
        if (state == initial(name)) return "as before";
        if (state == r_.finalFiles.at(name)) return "as after";
        return "in between";
    }

    // One state of each kind for the next runs.
    void kinds(std::size_t c, const std::map<std::string, int>& names) {
        std::vector<std::pair<std::string, std::map<std::string, pc::Content>>> choices;  // per name: kind -> state
        for (const auto& [name, inode] : names) {
            std::map<std::string, pc::Content> byKind;
            for (const pc::Content& state : statesOf(names, name, c)) byKind.try_emplace(kindOf(name, state), state);
            choices.emplace_back(name, std::move(byKind));
        }
        std::function<void(std::size_t, std::string, pc::Files)> combine = [&](std::size_t i, std::string kind,
                                                                                 pc::Files files) {
            if (kinds_.size() >= kMaxKinds) return;
            if (i == choices.size()) {
                kinds_.try_emplace(kind, std::move(files));
                return;
            }
            for (const auto& [k, state] : choices[i].second) {
                pc::Files more = files;
                more[choices[i].first] = state;
                combine(i + 1, kind + choices[i].first + " " + k + "; ", std::move(more));
            }
        };
        combine(0, "", {});
    }

    static constexpr std::size_t kMaxKinds = 16;
    const Scenario& scenario_;
    const pc::Recording& r_;
    std::string where_;
    std::size_t nameStates_ = 0, fileStates_ = 0;
    std::vector<std::string> failures_;
    std::map<std::string, pc::Files> kinds_;
};

// ---- the next runs -----------------------------------------------------

std::size_t lines(const std::string& text) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) ++n;
    return n;
}

// zolt04 starts and ends, tabulo04 exports what is there, trav0304 converts.
void nextRuns(const std::string& kind, const pc::Files& files) {
    SCOPED_TRACE("the next runs on: " + kind);
    TempDrive drive;
    for (const auto& [name, content] : files)
        if (content) drive.write(name, *content);
    {
        Session s({.program = "zolt04", .drive = drive.root()});
        ASSERT_TRUE(reachBookScreen(s));
        EXPECT_FALSE(s.contains(kExitRequest)) << s.dump();
        s.type("X");
        answerOnMessageRow(s, {{kExitQuestion, "s"}});
        EXPECT_EQ(s.waitExit(), 0) << s.dump();
    }
    const pc::Content books = drive.exists("biblio.004") ? pc::Content(drive.read("biblio.004")) : std::nullopt;
    const pc::Content users = drive.exists("utenti.004") ? pc::Content(drive.read("utenti.004")) : std::nullopt;
    const BatchResult exported = runBatch("tabulo04", drive.root(), "1\rSI\r");
    ASSERT_EQ(exported.status, 0) << exported.out << exported.err;
    EXPECT_NE(exported.out.find(kConversionDone), std::string::npos) << exported.out;
    EXPECT_EQ(lines(drive.read("biblio.txt")), dataRecords(books) + 1);
    EXPECT_EQ(lines(drive.read("utenti.txt")), dataRecords(users) + 1);

    const pc::Content legacy = drive.exists("biblio.dat") ? pc::Content(drive.read("biblio.dat")) : std::nullopt;
    const BatchResult migrated = runBatch("trav0304", drive.root(), "SI\r");
    ASSERT_EQ(migrated.status, 0) << migrated.out << migrated.err;
    EXPECT_NE(migrated.out.find(kConversionDone), std::string::npos) << migrated.out;
    const pc::Content converted = drive.read("biblio.004");
    for (std::uint64_t slot = 0; slot <= dataRecords(legacy); ++slot)
        EXPECT_EQ(codeAt(converted, slot), codeAt(legacy, slot)) << "slot " << slot + 1;
}

// ---- the test ----------------------------------------------------------

class PowerCut : public testing::TestWithParam<Scenario> {};

TEST_P(PowerCut, LeavesWholeRecordsAndWhatWasAcknowledged) {
    const Scenario& scenario = GetParam();
    TempDrive drive;
    scenario.prepare(drive);
    const std::map<std::string, std::string> before = filesOf(drive);
    const std::string log = drive.root() + "/calls.log";
    int status;
    {
        Session s(trace::traced({.program = scenario.program, .args = scenario.args, .drive = drive.root()}, log));
        ASSERT_NO_FATAL_FAILURE(scenario.play(s));
        status = s.waitExit(60000);
        ASSERT_EQ(status, 0) << s.dump();
    }

    pc::Recorder recorder(drive.root() + "/zolt", before, kDatabases, scenario.wholeFiles, scenario.ackTexts);
    for (const trace::Call& call : trace::readLog(log)) recorder.take(call);
    const pc::Recording r = recorder.finish(status);

    // The recording leaves what the run left: every name, every byte.
    pc::Files recorded, onDisk;
    for (const auto& [name, inode] : pc::namesAfter(r, r.nameOps.size()))
        recorded[name] = pc::contentOf(r, inode, r.events + 1, [](std::size_t) { return true; });
    for (const auto& [name, bytes] : filesOf(drive)) onDisk[name] = bytes;
    ASSERT_EQ(describe(recorded), describe(onDisk)) << "the recording misses a change the run made";
    ASSERT_TRUE(recorded == onDisk) << "the recording misses a change the run made";
    ASSERT_EQ(r.acks.size(), scenario.acks + 1) << "acknowledgements seen on the screen, and the end";

    StateChecks checks(scenario, r);
    for (std::size_t c = 0; c <= r.events; ++c) checks.crashPoint(c);
    std::printf("%zu events, %zu sets of names, %zu file states; next runs on %zu kinds of state\n", r.events,
                checks.nameStates(), checks.fileStates(), checks.kindsFound().size());
    for (const std::string& failure : checks.failures()) ADD_FAILURE() << failure;
    if (!checks.failures().empty()) return;

    for (const auto& [kind, files] : checks.kindsFound()) ASSERT_NO_FATAL_FAILURE(nextRuns(kind, files));
}

INSTANTIATE_TEST_SUITE_P(Runs, PowerCut, testing::ValuesIn(kScenarios),
                         [](const testing::TestParamInfo<Scenario>& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace zolt::test
