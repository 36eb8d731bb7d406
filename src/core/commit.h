// The log file's write path. Only the log stream uses this.
//
// Roles. At any moment at most one thread holds the right to write: it alone writes to the
// file, numbers halves (calls their PlaceFn), and reads or replaces the file descriptor. Every
// other thread that has a half to write hands it over and waits until the half is on file.
//
// Batches, the normal path. A thread whose half is ready and finds the right to write free
// takes it and writes its half straight away. Otherwise its half is on the list: a node in the
// thread's own storage, pointing at the text in the thread's own buffer. The holder of the right
// takes the whole list, numbers its halves and writes them with one writev(2), tells their
// threads, and goes on with the halves that came meanwhile; it gives the right up when none
// wait, or hands it, with the list, to one of the list's threads after a number of writes. A
// waiting thread's node is in one of these states:
//   waiting   its half is on the list; the thread spins or yields
//   sleeping  its half is on the list; the thread sleeps on a futex
//   written   its half is on file: the thread goes on
//   lead      the thread now holds the right to write, and writes the halves handed with it
//             (its own among them)
//   yours     its half is on file and the thread now holds the right to write (it asked to
//             keep it: a half in pieces, commit_exclusive(), a fork); the halves handed with it
//             wait until it is given up
//
// Locked, for thread checkers. Where ThreadSanitizer's runtime or valgrind's helgrind or drd
// is in the process and the proxy itself is not built for it, the checker cannot see the
// atomics that hand halves from thread to thread, and takes the hand-over for a race. Then the
// right to write is a pthread mutex, which every checker understands: each thread writes its
// own half with the mutex held, and nothing is handed from thread to thread.
//
// A thread that holds the right to write never waits for another thread's half, and never
// calls the target.
#pragma once

#include <stddef.h>
#include <sys/uio.h>

// A half's text, as its thread hands it over.
struct HalfText {
  const char *start;
  size_t len;
};
// Gives the text of the half `half`, taking its call number first when it begins a record.
// Called once per half by the thread that holds the right to write, as the half takes its place
// in the file: numbers then increase in file order, and only that thread touches the counter.
typedef HalfText (*PlaceFn)(void *half);

enum class WritePath { kBatches, kLocked };
// The path for this process: kLocked where a thread checker that cannot see the batches'
// hand-over is in the process (decided when asked; the log asks when it opens).
WritePath checked_write_path();

// The log is open on fd, and halves go through `path`. Decides here whether writes need
// SIGPIPE and SIGXFSZ held off (a pipe, a socket, a finite file size limit). Precondition: no
// other thread is in the write path (the load, before any half is handed over).
void commit_open(int fd, WritePath path);
// Writes the parts as they are, all of them. Precondition: before any half is handed over
// (only the opening thread writes), or holds the right to write (inside commit_exclusive()).
void commit_raw(const iovec *parts, int count);

// Runs fn(arg) holding the right to write, once every half handed over before is on file;
// nothing else is written meanwhile. Precondition: does not hold the right to write.
void commit_exclusive(void (*fn)(void *), void *arg);
// Puts another file in the log's place: the old one is closed, and with -1 later halves are
// dropped. Precondition: holds the right to write (inside commit_exclusive()).
void commit_replace(int fd);

// Writes a half and returns once it is on file; after commit_close() a half is dropped.
// Precondition: does not hold the right to write.
void commit(void *half, PlaceFn place);

// A half too long for one buffer goes in pieces: from commit_pieces_begin() returning true to
// commit_pieces_end() its thread holds the right to write, and the file is the half's alone.
// The pieces gather in one area of the write path and reach the file in a few large writes.
// commit_pieces_begin() returns false (holding nothing, writing nothing) when the log is
// closed. Precondition of begin: does not hold the right to write; of a piece and of the end:
// holds it, since begin returned true.
bool commit_pieces_begin(void *half, PlaceFn place);
void commit_piece(const char *text, size_t n);
void commit_pieces_end(const char *text, size_t n);

// Writes every half handed over so far (a half in pieces ends first), then the footer if there
// is one, and closes the file; later halves are dropped. Precondition: does not hold the right
// to write.
void commit_close(const char *footer, size_t n);

// Fork steps, run by the process's one fork handler in this order around the fork: prepare
// takes the right to write on the forking thread (a fork never comes in the middle of a write,
// and the child never waits for a thread it does not have); parent gives it back and writes the
// halves that came meanwhile; child starts the write path afresh with no half waiting (those
// are the parent's to write). A thread forking between the pieces of its own half holds the
// right already: its gathered pieces go out first, and it goes on with the half on both sides.
void commit_fork_prepare();
void commit_fork_parent();
void commit_fork_child();
