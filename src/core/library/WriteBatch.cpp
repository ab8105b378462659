/*
 * Groups a long operation's writes into explicit transactions. beforeWrite opens one,
 * pictureWritten counts pictures and commits once the count or the age limit is reached, and
 * finish settles whatever is still open without throwing, as the destructor does.
 */
#include "WriteBatch.h"

#include "LibrarySession.h"

WriteBatch::WriteBatch(LibrarySession &library, Clock clock) : library_(library), clock_(std::move(clock)) {
    if (!clock_) {
        steady_.start();
        // Without a given clock, the milliseconds elapsed on steady_, started here, are used.
        clock_ = [this] { return steady_.elapsed(); };
    }
}

WriteBatch::~WriteBatch() {
    finish();
}

void WriteBatch::beforeWrite() {
    if (open_)
        return;
    library_.connection().exec("BEGIN;");
    open_ = true;
    // Count and age restart with each batch, so the 64th picture, or the first picture written 250
    // ms after BEGIN, commits it.
    pictures_ = 0;
    openedAt_ = clock_();
}

void WriteBatch::pictureWritten() {
    ++pictures_;
    if (pictures_ >= filesPerBatch || clock_() - openedAt_ >= batchMilliseconds)
        commit();
}

void WriteBatch::commit() {
    if (!open_)
        return;
    // A failed commit leaves the batch open for finish() to settle.
    library_.connection().exec("COMMIT;");
    open_ = false;
}

bool WriteBatch::finish() noexcept {
    if (!open_)
        return true;
    // Cleared before committing, so a second call does nothing.
    open_ = false;
    // Closing the library commits what is open (LibrarySession::close).
    if (!library_.isOpen())
        return true;
    try {
        db::Connection &connection = library_.connection();
        if (!connection.inTransaction())
            return false;
        connection.exec("COMMIT;");
        return true;
    } catch (...) {
        try {
            if (library_.isOpen() && library_.connection().inTransaction())
                library_.connection().exec("ROLLBACK;");
        } catch (...) {
        }
        return false;
    }
}
