/*
 * Renders a PDF's pages on worker threads and stores them, in page order, as pictures of a new
 * folder. Each worker opens its own PdfDocument from the shared bytes, claims the next index under
 * mutex_, renders and encodes it, and files the result in rendered_. The taker pulls results from
 * rendered_ only at nextToTake_. room_ wakes workers when a page is taken or on stop, and ready_
 * wakes the taker when a result or an unreadable document arrives. importPdf is the taker side and
 * makes the folder only once a first page exists.
 */
#include "PdfImport.h"

#include "LibrarySession.h"
#include "PictureFiles.h"
#include "WriteBatch.h"

#include <QDir>
#include <QThread>

#include <algorithm>
#include <chrono>

PdfPageQueue::PdfPageQueue(QByteArray pdf, int workers) : pdf_(std::move(pdf)) {
    // std::max starts at least one worker, even for a count of 0 or less.
    for (int i = 0; i < std::max(workers, 1); ++i)
        workers_.emplace_back(&PdfPageQueue::work, this);
}

PdfPageQueue::~PdfPageQueue() {
    {
        const std::lock_guard lock(mutex_);
        // stopping_ is set under the lock so that a worker between its predicate check and its
        // wait cannot miss the notify. It is also the abandon flag passed to render, so a page
        // being drawn is given up.
        stopping_ = true;
    }
    room_.notify_all();
    for (std::thread &worker : workers_)
        worker.join();
}

int PdfPageQueue::defaultWorkers() {
    return std::clamp(QThread::idealThreadCount(), 1, 2);
}

int PdfPageQueue::pageCount() {
    const std::lock_guard lock(mutex_);
    return pageCount_;
}

std::optional<PdfPageQueue::Next> PdfPageQueue::takeNext() {
    std::unique_lock lock(mutex_);
    // Only the result at nextToTake_ is handed out. If page 1 finishes before page 0, takeNext
    // answers nullopt until page 0 is filed, so the order stays page order with two workers.
    if (const auto found = rendered_.find(nextToTake_); found != rendered_.end()) {
        Next next = std::move(found->second);
        rendered_.erase(found);
        ++nextToTake_;
        lock.unlock();
        // Taking a page lets a worker held by the pagesAhead limit claim another.
        room_.notify_all();
        return next;
    }
    // unreadable_ is never cleared, so every later call answers Failed again.
    if (unreadable_)
        return Next{Next::Kind::Failed, {}, *unreadable_};
    // pageCount_ stays 0 until a worker opens the document, so End cannot be reported before the
    // page count is known.
    if (pageCount_ > 0 && nextToTake_ >= pageCount_)
        return Next{};
    return std::nullopt;
}

std::optional<PdfPageQueue::Next> PdfPageQueue::waitForNext(const std::function<bool()> &cancelled) {
    // The user is heard within this time while a page takes long to render.
    constexpr auto cancelCheck = std::chrono::milliseconds(50);
    for (;;) {
        if (std::optional<Next> next = takeNext())
            return next;
        if (cancelled())
            return std::nullopt;
        std::unique_lock lock(mutex_);
        // The timed wait lets cancelled be asked every 50 ms. Its predicate matches the cases in
        // which takeNext answers something.
        ready_.wait_for(lock, cancelCheck, [this] {
            return rendered_.count(nextToTake_) > 0 || unreadable_ ||
                   (pageCount_ > 0 && nextToTake_ >= pageCount_);
        });
    }
}

void PdfPageQueue::work() {
    std::unique_ptr<PdfDocument> document;
    try {
        // If the bytes cannot be opened, every worker fails the same way and sets unreadable_.
        document = std::make_unique<PdfDocument>(pdf_);
    } catch (const std::exception &error) {
        {
            const std::lock_guard lock(mutex_);
            unreadable_ = QString::fromUtf8(error.what());
        }
        ready_.notify_all();
        return;
    }
    for (;;) {
        int index = 0;
        {
            std::unique_lock lock(mutex_);
            pageCount_ = document->pageCount();
            room_.wait(lock, [&] {
                // Example: with nextToTake_ 0 and pagesAhead 4, indexes 0 to 3 may be claimed, and
                // index 4 waits until page 0 is taken.
                return stopping_ || nextToRender_ >= pageCount_ || nextToRender_ < nextToTake_ + pagesAhead;
            });
            if (stopping_ || nextToRender_ >= pageCount_)
                return;
            index = nextToRender_++;
        }
        Next next;
        try {
            // When the destructor sets stopping_, render gives up and throws. The Failed result is
            // filed, but nobody takes it.
            const PdfDocument::Page page = document->render(index, &stopping_);
            next.picture = encodePagePicture(page.picture);
            next.dotsPerInch = page.dotsPerInch;
            next.kind = Next::Kind::Page;
        } catch (const std::exception &error) {
            // A page that fails fills its own slot, so the taker meets the failure only after all
            // earlier pages.
            next.kind = Next::Kind::Failed;
            next.failure = QString::fromUtf8(error.what());
        }
        finished(index, std::move(next));
    }
}

void PdfPageQueue::finished(int index, Next next) {
    {
        const std::lock_guard lock(mutex_);
        rendered_.emplace(index, std::move(next));
    }
    ready_.notify_all();
}

QString importPdf(LibrarySession &library, WriteBatch &batch, const std::function<int()> &parentFolder,
                  const PictureFile &file, ImportObserver &observer) {
    const auto unreadable = [&](const QString &reason) {
        return QStringLiteral("%1 (%2)").arg(QDir::toNativeSeparators(file.path), reason);
    };
    observer.showFileName(file.fileName);
    // The whole file is read before any worker starts, capped at the connection's maxLength; an
    // unreadable or oversized file throws here.
    PdfPageQueue pages(readRegularFile(file.nativePath, file.path, library.connection().maxLength()));
    std::shared_ptr<NodeRecord> folder;
    for (int number = 1;; ++number) {
        const std::optional<PdfPageQueue::Next> next =
            pages.waitForNext([&] { return observer.cancelled(); });
        // waitForNext answers nullopt only when the observer cancelled.
        if (!next)
            return {};
        if (next->kind == PdfPageQueue::Next::Kind::End)
            return {};
        if (next->kind == PdfPageQueue::Next::Kind::Failed)
            return unreadable(next->failure);
        // Cancelling is asked again, since waitForNext hands over a ready page without asking.
        if (observer.cancelled())
            return {};
        observer.showFileName(pdfPageNote(file.fileName, number));
        // The folder is made with the first page, so parentFolder is asked at most once and only
        // when a page exists.
        if (!folder) {
            const int parentId = parentFolder();
            batch.beforeWrite();
            folder = library.addFolder(parentId, pdfFolderName(file.fileName));
            observer.folderAdded(parentId, folder);
        }
        // A Failed result returned above keeps the pages stored before it.
        batch.beforeWrite();
        const auto picture = library.addPagePicture(folder->ID, pdfPageName(number), next->picture.extension,
                                                    next->picture.bytes,
                                                    pdfPageNote(file.fileName, number, next->dotsPerInch));
        observer.pictureAdded(folder->ID, picture);
        batch.pictureWritten();
    }
}
