/*
 * Tests WriteBatch, which groups library writes into transactions. A transaction commits after a
 * fixed number of pictures or after a fixed time, whichever is reached first, and whatever is open
 * is committed when the batch ends or the library closes. A second connection counts only
 * committed rows, and an injected clock lets the time limit be stepped to the millisecond.
 */
#include "WriteBatch.h"
#include "LibraryFiles.h"
#include "LibrarySession.h"
#include "TempProgramFolder.h"

#include <gtest/gtest.h>

namespace {

class WriteBatchTest : public ::testing::Test {
protected:
    WriteBatchTest() {
        library.open(folder.libraryPath());
        folder.writeFile(picture, "picture bytes");
    }

    // Each picture is written between beforeWrite and pictureWritten, the call order used around
    // every write in these tests.
    void writePictures(WriteBatch &batch, int count) {
        for (int i = 0; i < count; ++i) {
            batch.beforeWrite();
            library.addPicture(0, picture);
            batch.pictureWritten();
        }
    }

    // What another connection sees: the committed rows only.
    int committed() {
        db::Connection other = db::Connection::open(folder.libraryPath(), libraryPassword());
        db::Statement count = other.prepare("SELECT count(*) FROM PData");
        count.step();
        return static_cast<int>(count.integer(0));
    }

    TempProgramFolder folder;
    LibrarySession library;
    const QString picture = folder.file(QStringLiteral("p.jpg"));
    qint64 now = 0;
    // The clock reads now through this, so a test moves time forward by changing now between
    // writes.
    WriteBatch::Clock clock = [this] { return now; };
};

TEST_F(WriteBatchTest, CommitsEverySixtyFourPicturesOrQuarterSecondWhicheverComesFirst) {
    WriteBatch batch(library, clock);
    writePictures(batch, WriteBatch::filesPerBatch - 1);
    EXPECT_EQ(committed(), 0);
    writePictures(batch, 1);
    // 63 pictures leave nothing committed, and the 64th commits all of them at once.
    EXPECT_EQ(committed(), 64);

    writePictures(batch, 2);
    // Time alone commits nothing. One millisecond short of the limit the 2 new rows stay open, and
    // only the picture written after the limit is reached commits, giving 64 + 3 = 67.
    now += WriteBatch::batchMilliseconds - 1;
    EXPECT_EQ(committed(), 64);
    now += 1;
    writePictures(batch, 1);
    EXPECT_EQ(committed(), 67);

    // A folder row rides in the batch of the pictures after it.
    batch.beforeWrite();
    library.addFolder(0, QStringLiteral("folder"));
    // The folder row joins the open transaction but is not counted as a picture. The count stays
    // 67 until finish commits both rows, giving 69.
    writePictures(batch, 1);
    EXPECT_EQ(committed(), 67);
    EXPECT_TRUE(batch.finish());
    EXPECT_EQ(committed(), 69);
}

TEST_F(WriteBatchTest, WhatIsOpenIsCommittedWhenTheBatchEndsOrTheLibraryCloses) {
    {
        WriteBatch batch(library, clock);
        writePictures(batch, 3);
    }
    EXPECT_EQ(committed(), 3);

    WriteBatch batch(library, clock);
    writePictures(batch, 2);
    // Closing the library commits the 2 open rows, and a later finish still reports true.
    library.close();
    EXPECT_EQ(committed(), 5);
    EXPECT_TRUE(batch.finish());
}

TEST_F(WriteBatchTest, ABatchTheEngineRolledBackIsReportedLost) {
    WriteBatch batch(library, clock);
    writePictures(batch, 2);
    // The rollback behind the batch throws away both rows. finish reports the loss as false and
    // leaves no transaction open.
    library.connection().exec("ROLLBACK;");
    EXPECT_FALSE(batch.finish());
    EXPECT_EQ(committed(), 0);
    EXPECT_FALSE(library.connection().inTransaction());
}

} // namespace
