// The log file's write path. Record halves reach the file in batches: a thread whose half is
// ready puts it on the list of waiting halves; the one thread that holds the right to write
// takes the whole list, numbers its halves and writes them with one writev(2) straight from
// their threads' buffers, while their threads wait. Each thread goes on only once the write
// that holds its half has returned. Only the log stream uses this.
#pragma once

#include <stddef.h>
#include <sys/uio.h>

// A half's text, as its thread hands it over.
struct HalfText {
  const char *start;
  size_t len;
};
// Gives the text of the half `half`, taking its call number first when it begins a record.
// Called once per half by the thread that writes it, as the half takes its place in the file:
// numbers then increase in file order, and only that thread touches the counter.
typedef HalfText (*PlaceFn)(void *half);

// The log is open on fd: write the header with commit_raw(), then take halves. Decides here
// whether writes need SIGPIPE and SIGXFSZ held off (a pipe, a socket, a finite file size
// limit).
void commit_open(int fd);
// Writes as they are, all of them, to the file: before any half is taken (nothing else writes
// yet), or inside commit_exclusive().
void commit_raw(const iovec *parts, int count);

// Runs fn(arg) with the right to write held, once every half handed over before is on file;
// nothing else is written meanwhile. fn may put another file in the log's place with
// commit_replace(): the old one is closed, and with -1 later halves are dropped.
void commit_exclusive(void (*fn)(void *), void *arg);
void commit_replace(int fd);

// Writes a half and returns once it is on file; after commit_close() a half is dropped.
void commit(void *half, PlaceFn place);

// A half too long for one buffer goes in pieces, and the file is the half's alone from the
// first piece to the last. commit_pieces_begin() returns false (and writes nothing) when the
// log is closed.
bool commit_pieces_begin(void *half, PlaceFn place);
void commit_piece(const char *text, size_t n);
void commit_pieces_end(const char *text, size_t n);

// Writes every half taken so far (a half in pieces ends first), then the footer if there is
// one, and closes the file; later halves are dropped.
void commit_close(const char *footer, size_t n);
