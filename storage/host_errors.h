#pragma once
// The host's errors as the system's error numbers: one table, the reason
// beside each case (host_errors.cpp), for each kind of call. An error not
// listed is 75, "Errore di accesso al percorso di ricerca del file".
namespace zolt::hostError {

// Refusals of one access direction that make an open try the next one.
bool refusesAccess(int err);
// Opening an existing file, creating one, a transfer (read, write, sync).
int onOpen(int err);
int onCreate(int err);
int onTransfer(int err);
// A transfer that found no room: the file is closed before "Disco pieno".
bool meansDiskFull(int err);
// Any call of copia04 on its destination (its folders and its copies).
int onBackup(int err);

}  // namespace zolt::hostError
