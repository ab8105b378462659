// LoadTrees over a library of 20,000 nodes (1,000 folders on three levels, 19,000 pictures) with
// 1 KB and with 100 KB pictures, and ShowNode of a 4000 x 3000 JPEG against a plain Qt decode.
// Run: build/bench/catalogue_bench (the 100 KB library takes about 2 GB of temporary disk).
#include "BenchSupport.h"
#include "LibraryFiles.h"
#include "ScriptedDialogs.h"
#include "TForm1.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

// Builds a library file and a catalogue file in its own temporary folder and fills the library
// with 1,000 folders and 19,000 pictures in one transaction; the folder is removed with the
// object.
struct Library {
    QTemporaryDir dir;
    int largestPictureId = 0;

    // Each of the 19,000 pictures carries pictureBytes bytes; a non-empty showPicture adds one
    // more root-level picture whose ID goes into largestPictureId, which otherwise stays 0.
    explicit Library(int pictureBytes, const QByteArray &showPicture = {}) {
        createLibraryFile(dir.filePath(QLatin1String(libraryFileName)));
        createCatalogueFile(dir.filePath(QLatin1String(catalogueFileName)));
        db::Connection library = openLibrary(dir.filePath(QLatin1String(libraryFileName)));
        db::Transaction fill(library);
        // ?3 is bound once but used twice, so each row's Note repeats its FName; Pass is always
        // the empty string.
        db::Statement insert = library.prepare("INSERT INTO PData(ID, PID, FName, Ext, Pic, Folder, BMark, "
                                               "Pass, Note) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, '', ?3)");
        // Folders: IDs 1-10 at the root, 11-100 below them, 101-1000 below those.
        int id = 0;
        // Gives each folder a parent one level up: folder 37 goes under 1 + 7 = 8 (range 1-10),
        // folder 250 under 11 + 70 = 81 (range 11-100).
        auto parentOf = [](int folderId) {
            if (folderId <= 10)
                return 0;
            if (folderId <= 100)
                return 1 + folderId % 10;
            return 11 + folderId % 90;
        };
        for (; id < 1000;) {
            ++id;
            insert.bind(1, id)
                .bind(2, parentOf(id))
                .bind(3, QStringLiteral("Folder %1").arg((id * 7919) % 10007));
            // Folders have no extension and a null Pic; Folder is 2 for every 13th ID (13, 26,
            // ...) and 1 for the rest.
            insert.bind(4, QString()).bindNull(5).bind(6, id % 13 == 0 ? 2 : 1).bind(7, 0).run();
            // Clears the step so the same statement can be bound and run again for the next row.
            insert.reset();
        }
        // A repeating byte pattern rather than zeros: byte 0 is 7, byte 1 is 138.
        QByteArray bytes(pictureBytes, '\0');
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>((i * 131 + 7) % 251);
        // IDs continue at 1001; pictures go round the folders, picture 0 into folder 1 and picture
        // 1000 into folder 1 again, 19 per folder, and every 50th (380 in all) has BMark 1.
        for (int picture = 0; picture < 19000; ++picture) {
            ++id;
            insert.bind(1, id)
                .bind(2, 1 + picture % 1000)
                .bind(3, QStringLiteral("Score %1").arg((id * 104729) % 100003));
            insert.bind(4, QStringLiteral(".jpg"))
                .bindBlob(5, bytes)
                .bind(6, 0)
                .bind(7, picture % 50 == 0 ? 1 : 0)
                .run();
            insert.reset();
        }
        if (!showPicture.isEmpty()) {
            // After the two loops id is 20,000, so this picture gets ID 20,001 under the root.
            ++id;
            insert.bind(1, id).bind(2, 0).bind(3, QStringLiteral("Large")).bind(4, QStringLiteral(".jpg"));
            insert.bindBlob(5, showPicture).bind(6, 0).bind(7, 0).run();
            largestPictureId = id;
        }
        fill.commit();
    }
};

// The home variable must name the library's folder before TForm1 is built; the scripted rejections
// hold only while the constructor runs.
std::unique_ptr<TForm1> openWindowOn(const Library &library) {
    qputenv("TABVORA_HOME", QFile::encodeName(library.dir.path()));
    // The locked folders ask for their passwords as the window opens; each prompt is cancelled.
    ScriptedDialogsScope dialogs;
    dialogs->modals.assign(1000, [](QDialog &) { return int(QDialog::Rejected); });
    return std::make_unique<TForm1>();
}

void BM_LoadTrees(benchmark::State &state) {
    static std::map<int, std::unique_ptr<Library>> libraries;
    const int pictureBytes = static_cast<int>(state.range(0));
    // One library per picture size, made before the timed loop, so its building is never measured.
    auto &library = libraries[pictureBytes];
    if (!library)
        library = std::make_unique<Library>(pictureBytes);
    auto window = openWindowOn(*library);
    for (auto _ : state)
        window->LoadTrees();
    // The iterator walks items at every depth, so this counts the whole tree, not just its roots.
    int entries = 0;
    for (QTreeWidgetItemIterator it(window->TreeView1); *it; ++it)
        ++entries;
    state.counters["entries"] = entries;
    state.counters["rss_MB"] = residentMegabytes();
    // The counters are read first; releasing the window and the library afterwards keeps their
    // memory out of the next argument's run.
    window.reset();
    library.reset();
}
// The 100 KB library first, so that its resident memory is not inflated by the other run.
BENCHMARK(BM_LoadTrees)->Arg(100 * 1024)->Arg(1024)->Unit(benchmark::kMillisecond)->Iterations(5);

QByteArray largeJpeg() {
    QImage image(4000, 3000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient shade(0, 0, 4000, 3000);
    shade.setColorAt(0, Qt::white);
    shade.setColorAt(1, QColor(0xe0, 0xd8, 0xc8));
    painter.fillRect(image.rect(), shade);
    painter.setPen(QPen(Qt::black, 3));
    for (int y = 100; y < 3000; y += 40)
        painter.drawLine(50, y, 3950, y);
    for (int i = 0; i < 4000; ++i)
        painter.drawEllipse(QPointF((i * 97) % 3900 + 50, (i * 61) % 2900 + 50), 9, 7);
    // The painter must be ended before the image is encoded.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return bytes;
}

const QByteArray &jpegBytes() {
    // Encoded once per process and shared by the plain decode and ShowNode runs, so both decode
    // the same bytes.
    static const QByteArray bytes = largeJpeg();
    return bytes;
}

void BM_PlainDecode(benchmark::State &state) {
    for (auto _ : state) {
        QBuffer buffer;
        // A new buffer each pass, so every read starts from the first byte.
        buffer.setData(jpegBytes());
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "JPG");
        benchmark::DoNotOptimize(reader.read());
    }
    state.counters["jpeg_KB"] = jpegBytes().size() / 1024.0;
}
BENCHMARK(BM_PlainDecode)->Unit(benchmark::kMillisecond);

void BM_ShowNode(benchmark::State &state) {
    // 1 KB pictures plus the large JPEG at the root; ShowNode is asked for that one picture each
    // time.
    Library library(1024, jpegBytes());
    auto window = openWindowOn(library);
    for (auto _ : state)
        window->ShowNode(library.largestPictureId);
}
BENCHMARK(BM_ShowNode)->Unit(benchmark::kMillisecond);

void BM_Search(benchmark::State &state) {
    Library library(1024);
    auto window = openWindowOn(library);
    window->Edit1->setText(QStringLiteral("score 1"));
    for (auto _ : state)
        window->Button1Click();
    // The number of top-level results left by the last click.
    state.counters["results"] = window->TreeView3->topLevelItemCount();
}
BENCHMARK(BM_Search)->Unit(benchmark::kMillisecond);

// A folder holding 5,000 nodes (50 sub-folders of 99 pictures of 20 KB), deleted with its question
// answered Yes.
void BM_DeleteFolder(benchmark::State &state) {
    for (auto _ : state) {
        // Building the library, opening the window and choosing the folder are left out of the
        // time; only the deletion is measured.
        state.PauseTiming();
        QTemporaryDir dir;
        createLibraryFile(dir.filePath(QLatin1String(libraryFileName)));
        createCatalogueFile(dir.filePath(QLatin1String(catalogueFileName)));
        {
            db::Connection library = openLibrary(dir.filePath(QLatin1String(libraryFileName)));
            db::Transaction fill(library);
            db::Statement insert = library.prepare(
                "INSERT INTO PData(ID, PID, FName, Ext, Pic, Folder) VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
            const QByteArray bytes(20 * 1024, 'p');
            // ID 1 is the top folder; 50 sub-folders of 99 pictures follow, 5,001 rows with it.
            int id = 1;
            insert.bind(1, id)
                .bind(2, 0)
                .bind(3, QStringLiteral("Doomed"))
                .bind(4, QString())
                .bindNull(5)
                .bind(6, 1)
                .run();
            insert.reset();
            for (int sub = 0; sub < 50; ++sub) {
                const int folderId = ++id;
                insert.bind(1, folderId)
                    .bind(2, 1)
                    .bind(3, QStringLiteral("Sub %1").arg(sub))
                    .bind(4, QString());
                insert.bindNull(5).bind(6, 1).run();
                insert.reset();
                for (int p = 0; p < 99; ++p) {
                    insert.bind(1, ++id).bind(2, folderId).bind(3, QStringLiteral("p%1").arg(p));
                    insert.bind(4, QStringLiteral(".jpg")).bindBlob(5, bytes).bind(6, 0).run();
                    insert.reset();
                }
            }
            fill.commit();
        }
        qputenv("TABVORA_HOME", QFile::encodeName(dir.path()));
        auto window = std::make_unique<TForm1>();
        // The top folder must be current before the delete is asked for, since the delete works on
        // the current item.
        window->TreeView1->setCurrentItem(window->TreeView1->topLevelItem(0));
        ScriptedDialogsScope dialogs;
        // The scope is made after the window so its one Yes goes to the delete's question.
        dialogs->answers.push_back(Dialogs::Answer::Yes);
        state.ResumeTiming();
        window->DelMenuClick();
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DeleteFolder)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv) {
    // The offscreen platform is set before QApplication is made, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
