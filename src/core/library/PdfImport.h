#pragma once

#include "DirectoryImport.h"
#include "PdfPages.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct PictureFile;

// Renders a PDF's pages on threads of its own, each with its own document, a few pages ahead of
// the thread that takes them, so that the taker only stores pictures. Made, used and destroyed on
// one thread, the taker's.
class PdfPageQueue {
public:
    static constexpr int pagesAhead = 4;

    struct Next {
        enum class Kind { Page, Failed, End };
        Kind kind = Kind::End;
        PagePicture picture;
        // Why no page came (Failed): the document or this page could not be read.
        QString failure;
        // What the page was drawn at (see pageResolution).
        double dotsPerInch = PdfDocument::dotsPerInch;
    };

    explicit PdfPageQueue(QByteArray pdf, int workers = defaultWorkers());
    // Gives up the pages still being rendered and waits for the workers.
    ~PdfPageQueue();
    PdfPageQueue(const PdfPageQueue &) = delete;
    PdfPageQueue &operator=(const PdfPageQueue &) = delete;

    // What comes next in page order once it is ready; nullopt while it is being rendered.
    std::optional<Next> takeNext();
    // Waits for what comes next, asking cancelled now and then; nullopt once it answers true.
    std::optional<Next> waitForNext(const std::function<bool()> &cancelled);
    // The document's page count; 0 until a worker has opened it.
    int pageCount();

    // One worker a core, two at most: a third finds no core free beside the window's thread.
    static int defaultWorkers();

private:
    void work();
    void finished(int index, Next next);

    const QByteArray pdf_;
    std::mutex mutex_;
    std::condition_variable room_;
    // A page rendered or the document found unreadable: the taker may go on.
    std::condition_variable ready_;
    std::atomic<bool> stopping_ = false;
    int pageCount_ = 0;
    int nextToRender_ = 0;
    int nextToTake_ = 0;
    std::optional<QString> unreadable_;
    std::map<int, Next> rendered_;
    std::vector<std::thread> workers_;
};

// Adds a PDF file as a folder named after it (pdfFolderName), holding one picture per page in page
// order, named pdfPageName with the note pdfPageNote. parentFolder answers the folder's parent;
// it is asked only once the first page is ready, so a PDF that gives nothing leaves no folder
// behind (nor the folder of a directory that holds nothing else). Each page is shown to the
// observer before it is stored; cancelling keeps the pages stored so far.
//
// Answers, for the user, the file's path and why it gave no pages or no more pages ("<path>
// (<reason>)"); nothing when it was added whole or cancelled. Throws when the file cannot be read or a row
// cannot be written.
QString importPdf(LibrarySession &library, WriteBatch &batch, const std::function<int()> &parentFolder,
                  const PictureFile &file, ImportObserver &observer);
