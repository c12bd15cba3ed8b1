#pragma once
// The programs' own texts that the tests look for, spelled once: the
// questions, messages and titles as they stand on the screen (code page 437
// bytes; these are plain ASCII). A test of one screen may keep the texts
// only that screen shows beside its cases.
#include <array>
#include <string>
#include <string_view>

namespace zolt::test::texts {

// zolt04: the opening screen, the titles, the loan line.
inline const std::string kPressToStart = "Premi un tasto per iniziare.......";
inline const std::string kBookTitle = "GESTIONE BIBLIOTECA";
inline const std::string kUserTitle = "GESTIONE UTENTI";
inline const std::string kHelpTitle = "ZOLT - HELP";
inline const std::string kLentTo = "Prestato all'utente : ";
inline const std::string kNoBorrowerLine = "Prestato all'utente :  0  --------------- ---------------";

// Every screen program: the notice that stands in a window below 80x25.
inline const std::string kSizeNotice = "ZOLT: allargare il terminale a 80x25";

// zolt04: the labels of the fields on the two screens, 17 characters each,
// and the loan's date under the loan line.
inline const std::string kCodeLabel = "Codice:          ";
inline const std::string kTitleLabel = "Titolo:          ";
inline const std::string kAuthorLabel = "Autore:          ";
inline const std::string kClassificationLabel = "Classificazione: ";
inline const std::string kPublisherLabel = "Editore:         ";
inline const std::string kUserCodeLabel = "Codice utente:   ";
inline const std::string kSurnameLabel = "Cognome:         ";
inline const std::string kNameLabel = "Nome:            ";
inline const std::string kAddressLabel = "Indirizzo:       ";
inline const std::string kPhoneLabel = "Telefono:        ";
inline const std::string kLentFrom = "Dalla data: ";

// zolt04: the questions on the message row.
inline const std::string kAskSave = "Sei sicuro di salvare? (S/N)";
inline const std::string kAskModify = "Vuoi modificare questo record? (S/N): ";
inline const std::string kAskNew = "Vuoi inserire un nuovo record? (S/N): ";
inline const std::string kAskRecordCode = "Digita il codice (invio per lo stesso): ";
inline const std::string kAskCodeToFind = "Codice da trovare:";
inline const std::string kExitQuestion = "Sei sicuro di uscire dal programma? (S/N): ";
inline const std::string kAskUserCode = "Digita il codice : ";
inline const std::string kAskSearchKey = "Digita la chiave di ricerca:";
inline const std::string kAskBorrowerCode = "Digita il codice utente (invio per canc.):";
inline const std::string kAskLoanDate = "Data di prestito ('X' per canc.) ";
inline const std::string kAskSaveOrRepeat = "Digita (S) per salvare o (R) per ripetere: ";

// zolt04: the field edits after M and N, in the order they are asked.
inline const std::string kAskTitle = "Digita il titolo (max 40 car.): ";
inline const std::string kAskAuthor = "Digita l'autore (max 25 car.) :";
inline const std::string kAskClassification = "Digita la classificazione (max 10 car.) :";
inline const std::string kAskPublisher = "Digita l'editore (max 25 car.) :";
inline const std::array<std::string, 4> kBookFieldPrompts = {kAskTitle, kAskAuthor, kAskClassification,
                                                             kAskPublisher};
inline const std::string kAskSurname = "Digita il cognome (max 15 car.): ";
inline const std::string kAskName = "Digita il nome (max 15 car.) :";
inline const std::string kAskAddress = "Digita l'indirizzo (max 50 car.) :";
inline const std::string kAskPhone = "Digita il telefono (max 15 car.) :";
inline const std::array<std::string, 4> kUserFieldPrompts = {kAskSurname, kAskName, kAskAddress, kAskPhone};

// zolt04: the messages.
inline const std::string kSaved = "RECORD CORRENTE SALVATO!";
inline const std::string kPressSToSave = "Premi S per salvare..";
inline const std::string kEndOfRecords = "Fine dei record!";
inline const std::string kRefused = "Codice duplicato o errato! ricominciare la procedura.";
inline const std::string kNotFound = "Record non trovato - fine ricerca";
inline const std::string kManagerEmergencyExit = "ZOLT - Uscita dal programma eseguita per emergenza!";
inline const std::string kEmergencyAdvice = "Usare questa procedura solo in caso di necessita'.";
inline const std::string kLookingUpBorrower = "Ricerca utente - attendere....";
inline const std::string kWrongBorrower = "Codice utente errato! ripetere la procedura.";
inline const std::string kSearchKeyLabel = "Chiave di ricerca: ";
inline const std::string kSearching = "Ricerca in corso - attendere";
inline const std::string kNoSearchKey = "Stringa di ricerca mancante!";
inline const std::string kCreditsTitle = "ZOLT 0.4 03/12/98 - Gestione semplice Biblioteca e utenti";

// zolt04: the loan query (Q).
inline const std::string kQueryTitle = "ZOLT - Ricerca dei libri prestati all'utente:";
inline const std::string kNoBookLent = "Nessun libro dato in prestito!";
inline const std::string kNextPage = "Premi invio per vedere la pagina seguente....";
inline const std::string kBackToUsers = "Premi invio per tornare alla gestione utenti....";

// tabulo04 and trav0304.
inline const std::string kAskSeparator = "Digita la scelta:? ";
inline const std::string kConfirm = "Vuoi continuare con la conversione (SI/NO)? ";
inline const std::string kConversionDone = "Fine della conversione : programma terminato.";
inline const std::string kStoppedByUser = "Programma terminato dall'utente.";
inline const std::string kExportStart = "Inizio della conversione dei database.......";
inline const std::string kExportEmergencyExit = "tabulo04 - Uscita dal programma eseguita per emergenza!";
inline const std::string kMigrationEmergencyExit = "trav0304 - Uscita dal programma eseguita per emergenza!";

// The abnormal ends of every program.
inline const std::string kExitRequest = "Premere un tasto per tornare al sistema";
inline const std::string kBreak = "*Interruzione*";

}  // namespace zolt::test::texts

// The texts of the errors the tests reach.
namespace zolt::test::errorText {
inline const std::string diskFull = "Disco pieno";
inline const std::string permissionDenied = "Permesso negato";
inline const std::string pathAccess = "Errore di accesso al percorso di ricerca del file";
inline const std::string tooManyFiles = "Troppi file";
inline const std::string deviceError = "Errore di I/O su periferica";
inline const std::string badRecordNumber = "Numero del record errato";
inline const std::string pathNotFound = "Percorso di ricerca non trovato";
inline const std::string inputPastEnd = "Input oltre la fine del file";
}  // namespace zolt::test::errorText

namespace zolt::test {
// The fatal report line up to its location code: the error's text, the
// 8-character program field ("ZOLT04  ").
inline std::string reportHead(std::string_view text, std::string_view programField) {
    return std::string(text) + " nel modulo " + std::string(programField) + " all'indirizzo ";
}
}  // namespace zolt::test
