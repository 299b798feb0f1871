// Print, Print to file and Print to Clipboard: the picture's place on the page, a real print into
// a PDF file read back with poppler's tools, the file names and formats of the picture export,
// its failures, and the clipboard's picture formats.

#include "WindowTestSupport.h"

#include "ComposedPicture.h"
#include "MessageCapture.h"
#include "MyCustomPlot.h"
#include "PrintDialog.h"

#include <QCheckBox>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>

namespace {

// The dialog's fields in the order the dialog makes them: width, height, line width, scale.
QLineEdit* field(QDialog& dialog, int index)
{
    // value(index) gives a null pointer instead of an out-of-range error when the dialog holds
    // fewer line edits, and callers dereference the result straight away.
    return dialog.findChildren<QLineEdit*>().value(index);
}

// Fixture for the three picture commands. viewOf puts a plot view in the window, acceptPrintDialog
// queues the answer to the options dialog that each command opens first, and pictureOf gives the
// pixel size the commands are expected to produce.
class PrintCommands : public WindowTest
{
protected:
    // A view of a source named name (a scripted source), selected.
    MyCustomPlot* viewOf(const QString& name)
    {
        // The source is written only after scripted sources are switched on, and the busy dialog
        // is queued before showSourceProgress runs, so the load needs no user.
        useScriptedSources();
        expectBusyDialog();
        DataSource* source =
            controller()->showSourceProgress(write(name, "scripted"), false, true);
        if (!source)
            return nullptr;
        // The plotted column is named after the source with "_a" added. The view that appears is
        // taken to be the last one in getPlots.
        controller()->addToPlot(source->getName() + QLatin1String("_a"));
        // Lets the events posted by addToPlot run before getPlots is read.
        QApplication::processEvents();
        // Returns null when no view appeared, so each caller's ASSERT_TRUE fails cleanly instead
        // of crashing.
        return controller()->getPlots().empty() ? nullptr : controller()->getPlots().back().data();
    }

    // Accepts the print dialog as it opens, after edit has changed its fields.
    static void acceptPrintDialog(std::function<void(QDialog&)> edit = {})
    {
        // Matches the options dialog by window title and class. The lambda runs in place of the
        // modal loop, and its return value becomes the result of exec.
        scriptedDialogs().driveExec(QStringLiteral("^Print Document$"), QStringLiteral("^QDialog$"),
            [edit](QDialog& dialog) {
                // With no edit, the dialog is accepted with its initial values.
                if (edit)
                    edit(dialog);
                return ScriptedDialogs::pressButton(dialog, QStringLiteral("OK"));
            });
    }

    // The size of the composed picture of a plot at its widget size: the header band above.
    static QSize pictureOf(const MyCustomPlot* plot)
    {
        // Only the height grows. For example, an 800 by 400 view gives 800 by (400 +
        // headerHeight).
        return QSize(plot->width(), plot->height() + ComposedPicture::headerHeight);
    }
};

} // namespace

TEST(PrintRect, CentredAndAsLargeAsFits)
{
    const struct
    {
        const char* name;
        QSizeF page;
        QSize picture;
        QRectF expected;
    } rows[] = {
        // factor min(1000 / 400, 1414 / 200) = 2.5; centred vertically: 707 - 2.5 * 100.
        { "2:1 on portrait fills the width", QSizeF(1000, 1414), QSize(400, 200),
            QRectF(0, 457, 1000, 500) },
        // factor min(1000 / 200, 1000 / 400) = 2.5: fills the height, 500 - 2.5 * 100 from left.
        { "tall fills the height", QSizeF(1000, 1000), QSize(200, 400), QRectF(250, 0, 500, 1000) },
        // factor 2; the half sizes 200 and 100 are whole pixels of the picture (401 / 2, 201 / 2).
        { "odd sides rounded toward zero", QSizeF(802, 1000), QSize(401, 201),
            QRectF(401 - 400, 500 - 200, 802, 402) },
        { "same size", QSizeF(300, 200), QSize(300, 200), QRectF(0, 0, 300, 200) },
        { "empty picture", QSizeF(300, 200), QSize(0, 200), QRectF() },
    };
    // Each coordinate is checked on its own, so a failure names both the row and the side that
    // differs. The empty picture must give a default QRectF, which is all zeros.
    for (const auto& row : rows) {
        const QRectF got = MainWindow::printRect(row.page, row.picture);
        EXPECT_DOUBLE_EQ(got.x(), row.expected.x()) << row.name;
        EXPECT_DOUBLE_EQ(got.y(), row.expected.y()) << row.name;
        EXPECT_DOUBLE_EQ(got.width(), row.expected.width()) << row.name;
        EXPECT_DOUBLE_EQ(got.height(), row.expected.height()) << row.name;
    }
}

TEST(PrintDialogOptions, InitialValues)
{
    const struct
    {
        bool synchronizedRow;
    } rows[] = { { false }, { true } };
    for (const auto& row : rows) {
        // No printer is passed, so nothing here can open the system print dialog.
        PrintDialog dialog(nullptr, QSize(1119, 508), row.synchronizedRow, nullptr);
        EXPECT_EQ(dialog.size(), QSize(1119, 508));
        EXPECT_TRUE(dialog.transparent());
        EXPECT_DOUBLE_EQ(dialog.lineWidth(), 1.0);
        EXPECT_DOUBLE_EQ(dialog.scale(), 1.0);
        EXPECT_FALSE(dialog.synchronized());
        EXPECT_TRUE(dialog.comment().isEmpty());
        // One check box is always present; the second exists only when the synchronized row is
        // asked for, and even then synchronized() starts false.
        EXPECT_EQ(dialog.findChildren<QCheckBox*>().size(), row.synchronizedRow ? 2 : 1);
    }
}

TEST_F(PrintCommands, NothingWithoutAView)
{
    // invokeMethod by name also proves that each slot exists. With no view, every slot must return
    // before it opens any dialog.
    for (const char* slot : { "on_actionPrint_triggered", "on_actionPrint_to_file_triggered",
             "on_actionPrint_to_Clipboard_triggered" })
        ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), slot));
    EXPECT_TRUE(scriptedDialogs().requests().empty());
}

TEST_F(PrintCommands, PrintsOnePageWithThePictureInItsPlace)
{
    // The printed PDF is checked with poppler's pdfinfo and pdftoppm, so the test is skipped when
    // either tool is not on the path.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        GTEST_SKIP() << "poppler-utils (pdfinfo, pdftoppm) are not installed";
    MyCustomPlot* plot = viewOf(QStringLiteral("printed.dat"));
    ASSERT_TRUE(plot);
    // A dark colour far from the white page lets the pixel scan below find the plot area by colour
    // alone.
    const QColor dark(20, 40, 120);
    plot->setBackground(QBrush(dark));
    const QString pdf = path(QStringLiteral("page.pdf"));
    QRect paint;
    int resolution = 0;
    // Clears the dialog's first check box. With it, the picture starts off transparent, and
    // clearing it makes the dark background reach the page.
    acceptPrintDialog([](QDialog& dialog) { dialog.findChildren<QCheckBox*>().value(0)->setChecked(false); });
    // The empty title pattern matches any title. The system print dialog is answered by sending
    // output to a PDF file, and the resolution and printable rectangle are recorded so the
    // expected place can be computed in printer pixels.
    scriptedDialogs().driveExec(QString(), QStringLiteral("^QPrintDialog$"), [&](QDialog& dialog) {
        QPrinter* printer = static_cast<QPrintDialog&>(dialog).printer();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
        printer->setPageOrientation(QPageLayout::Portrait);
        resolution = printer->resolution();
        // paintRectPixels is the printable area in device pixels. Its top-left corner is the page
        // margin, which the picture's placement is measured from.
        paint = printer->pageLayout().paintRectPixels(resolution);
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "on_actionPrint_triggered"));
    // Zero pending answers proves that both queued dialogs were opened.
    ASSERT_EQ(scriptedDialogs().pending(), 0);
    ASSERT_TRUE(QFileInfo(pdf).isFile());

    QProcess info;
    info.start(QStringLiteral("pdfinfo"), { pdf });
    ASSERT_TRUE(info.waitForFinished(60000));
    // The pattern is tied to a line start, so only a "Pages:" line reading exactly 1 passes.
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains(QRegularExpression(QStringLiteral("(^|\\n)Pages: +1\\n"))));

    // 50 dpi keeps the rendered page small enough to scan pixel by pixel. Printer pixels are
    // scaled by toPage: at 1200 dpi, for example, that is 50 / 1200.
    const int dpi = 50;
    QProcess render;
    render.start(QStringLiteral("pdftoppm"),
        { QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf,
            path(QStringLiteral("page")) });
    ASSERT_TRUE(render.waitForFinished(60000));
    const QImage page(path(QStringLiteral("page.png")));
    ASSERT_FALSE(page.isNull());
    // A copy is kept in the test output folder so the page can be looked at after a failure.
    page.save(testOutputDir() + QLatin1String("/printed-page.png"));

    // Where the plot's dark background must be: its part of the picture, placed on the page.
    const QSize picture = pictureOf(plot);
    // printRect places the picture inside the printable area, so the area's offset is added back.
    // factor is the picture's scale on the page: an 800-pixel-wide picture placed 4000 wide gives
    // 5. The background then begins 5 * headerHeight below the picture's top.
    const QRectF placed = MainWindow::printRect(paint.size(), picture);
    const double factor = placed.width() / picture.width();
    const double toPage = double(dpi) / resolution;
    const QRectF expected((paint.left() + placed.left()) * toPage,
        (paint.top() + placed.top() + factor * ComposedPicture::headerHeight) * toPage,
        placed.width() * toPage, factor * plot->height() * toPage);

    // The bounding box of every pixel within 25 of the dark colour in each channel. It starts
    // inverted, so right stays -1 when no pixel matches.
    int left = page.width(), top = page.height(), right = -1, bottom = -1;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            if (qAbs(c.red() - dark.red()) < 25 && qAbs(c.green() - dark.green()) < 25
                && qAbs(c.blue() - dark.blue()) < 25) {
                left = qMin(left, x);
                right = qMax(right, x);
                top = qMin(top, y);
                bottom = qMax(bottom, y);
            }
        }
    }
    ASSERT_GE(right, 0) << "no dark background on the page";
    EXPECT_NEAR(left, expected.left(), 2);
    // right and bottom are the last matching pixel, while QRectF's right() and bottom() are the
    // far edges, hence the +1. A tolerance of 2 covers rounding and smoothed edges.
    EXPECT_NEAR(right + 1, expected.right(), 2);
    EXPECT_NEAR(top, expected.top(), 2);
    EXPECT_NEAR(bottom + 1, expected.bottom(), 2);
}

TEST_F(PrintCommands, ANullPictureIsReportedAndNothingPrinted)
{
    ASSERT_TRUE(viewOf(QStringLiteral("broken.dat")));
    const QString pdf = path(QStringLiteral("never.pdf"));
    // A scale of 0 in the fourth field makes the composed picture null, which the command must
    // report once as a "Print Error" without writing the PDF.
    acceptPrintDialog([](QDialog& dialog) { field(dialog, 3)->setText(QStringLiteral("0")); });
    scriptedDialogs().driveExec(QString(), QStringLiteral("^QPrintDialog$"), [&](QDialog& dialog) {
        QPrinter* printer = static_cast<QPrintDialog&>(dialog).printer();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
        return int(QDialog::Accepted);
    });
    MessageCapture messages;
    ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "on_actionPrint_triggered"));
    EXPECT_EQ(messages.count(QtCriticalMsg, QStringLiteral("^Print Error ")), 1);
    EXPECT_FALSE(QFileInfo::exists(pdf));

    // Cancelled in the system's print dialog: nothing either.
    acceptPrintDialog();
    // Rejecting the system dialog must leave no file and no unanswered queued dialog.
    scriptedDialogs().answerExec(QString(), QStringLiteral("^QPrintDialog$"), QDialog::Rejected);
    ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "on_actionPrint_triggered"));
    EXPECT_EQ(scriptedDialogs().pending(), 0);
    EXPECT_FALSE(QFileInfo::exists(pdf));
}

TEST_F(PrintCommands, PrintToFileNamesAndFormats)
{
    MyCustomPlot* plot = viewOf(QStringLiteral("trace.dat"));
    ASSERT_TRUE(plot);
    const QSize expectedSize = pictureOf(plot);
    const QString png = QStringLiteral("PNG (*.png)");
    const QString svg = QStringLiteral("SVG (*.svg)");
    const QString all = QStringLiteral("All Files (*.*)");
    // Each row gives the typed name, the filter chosen and the name expected on disk. A name whose
    // extension matches the filter, in any case, is kept. Otherwise the filter's extension is
    // appended, so "pic.png" saved as SVG becomes "pic.png.svg". Under All Files, only .svg keeps
    // its name; anything else gets ".png" added.
    const struct
    {
        const char* typed;
        const QString& filter;
        const char* written;
        bool isSvg;
    } rows[] = {
        { "pic.PNG", png, "pic.PNG", false },
        { "pic", png, "pic.png", false },
        { "pic.png", svg, "pic.png.svg", true },
        { "vector", svg, "vector.svg", true },
        { "any.svg", all, "any.svg", true },
        { "any.SVG", all, "any.SVG", true },
        { "any", all, "any.png", false },
        { "any.jpg", all, "any.jpg.png", false },
    };
    // The first suggestion uses the documents folder. After a save, the suggestion follows the
    // folder that was used.
    QString folder = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation).value(0);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        acceptPrintDialog();
        scriptedDialogs().expect(ScriptedDialogs::Kind::SaveFile, QStringLiteral("^Save File$"),
            QString(), { QMessageBox::NoButton, { path(QLatin1String(row.typed)) }, row.filter });
        ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "on_actionPrint_to_file_triggered"));
        const ScriptedDialogs::Request& asked = scriptedDialogs().requests().back();
        EXPECT_EQ(asked.text, QStringLiteral("PNG (*.png);;SVG (*.svg);;All Files (*.*)"));
        // The suggested name comes from the source: "trace.dat" gives "trace.png" in the current
        // folder.
        EXPECT_EQ(asked.directory, folder + QLatin1String("/trace.png"));
        scriptedDialogs().verifyAndReset();
        // Every later row expects the folder of the previous save, which is also what "printpath"
        // must hold.
        folder = dir.path();
        EXPECT_EQ(stored(QStringLiteral("printpath")), dir.path());
        const QString written = path(QLatin1String(row.written));
        ASSERT_TRUE(QFileInfo(written).isFile()) << row.written;
        const QByteArray bytes = readAll(written);
        if (row.isSvg) {
            EXPECT_TRUE(bytes.contains("<svg")) << bytes.left(100).toStdString();
        } else {
            // The file must start with the eight-byte PNG signature, and its pixel size must equal
            // the composed picture at its initial scale of 1.
            EXPECT_TRUE(bytes.startsWith("\x89PNG\r\n\x1a\n"));
            EXPECT_EQ(QImage::fromData(bytes, "PNG").size(), expectedSize);
        }
        // Each file is removed after its row, so "any.svg" and "any.SVG" are checked separately
        // even where file names ignore case.
        QFile::remove(written);
    }
}

TEST_F(PrintCommands, PrintToFileFailuresKeepTheOldFile)
{
    // Four cases follow: a PNG and an SVG into a missing folder, a picture that cannot be drawn,
    // and a cancelled save dialog.
    ASSERT_TRUE(viewOf(QStringLiteral("trace.dat")));
    // A folder that is not there: reported.
    const QString nowhere = path(QStringLiteral("missing/pic.png"));
    acceptPrintDialog();
    scriptedDialogs().expect(ScriptedDialogs::Kind::SaveFile, QStringLiteral("^Save File$"), QString(),
        { QMessageBox::NoButton, { nowhere }, QStringLiteral("PNG (*.png)") });
    {
        MessageCapture messages;
        ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "on_actionPrint_to_file_triggered"));
        // The path is escaped because it contains characters such as '.' that would act as pattern
        // syntax. On failure, every captured message is printed.
        EXPECT_EQ(messages.count(QtCriticalMsg,
                      QStringLiteral("^File Error ") + QRegularExpression::escape(nowhere)),
            1)
            << messages.all().join(QLatin1Char('\n')).toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(nowhere));
    scriptedDialogs().verifyAndReset();

    const QString svgNowhere = path(QStringLiteral("missing/pic.svg"));
    acceptPrintDialog();
    scriptedDialogs().expect(ScriptedDialogs::Kind::SaveFile, QStringLiteral("^Save File$"), QString(),
        { QMessageBox::NoButton, { svgNowhere }, QStringLiteral("SVG (*.svg)") });
    {
        MessageCapture messages;
        ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "on_actionPrint_to_file_triggered"));
        EXPECT_EQ(messages.count(QtCriticalMsg,
                      QStringLiteral("^File Error ") + QRegularExpression::escape(svgNowhere)),
            1);
    }
    scriptedDialogs().verifyAndReset();

    // A picture that cannot be drawn (scale 0): reported, and the old file stays.
    const QString old = write(QStringLiteral("old.png"), "old picture");
    acceptPrintDialog([](QDialog& dialog) { field(dialog, 3)->setText(QStringLiteral("0")); });
    scriptedDialogs().expect(ScriptedDialogs::Kind::SaveFile, QStringLiteral("^Save File$"), QString(),
        { QMessageBox::NoButton, { old }, QStringLiteral("PNG (*.png)") });
    {
        MessageCapture messages;
        ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "on_actionPrint_to_file_triggered"));
        EXPECT_EQ(messages.count(QtCriticalMsg, QStringLiteral("^Print Error ")), 1);
    }
    EXPECT_EQ(readAll(old), QByteArray("old picture"));
    scriptedDialogs().verifyAndReset();

    // Cancelled: nothing written, "printpath" unchanged.
    settings().setValue(QStringLiteral("V2/printpath"), QStringLiteral("/kept"));
    acceptPrintDialog();
    // An empty file name stands for cancelling the save dialog.
    scriptedDialogs().answerSaveFile(QStringLiteral("^Save File$"), QString());
    ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "on_actionPrint_to_file_triggered"));
    EXPECT_EQ(stored(QStringLiteral("printpath")), QStringLiteral("/kept"));
    EXPECT_EQ(scriptedDialogs().requests().back().directory, QStringLiteral("/kept/trace.png"));
}

TEST_F(PrintCommands, ClipboardGetsThePictureInBothFormats)
{
    const ClipboardKeeper clipboard;
    MyCustomPlot* plot = viewOf(QStringLiteral("clip.dat"));
    ASSERT_TRUE(plot);
    // The clipboard is cleared first, so any picture found there can only come from the command.
    QApplication::clipboard()->clear();
    acceptPrintDialog([](QDialog& dialog) {
        // setText does not emit textEdited, so the ratio coupling does not rewrite the other
        // field, and both sizes stay as typed.
        field(dialog, 0)->setText(QStringLiteral("640"));
        field(dialog, 1)->setText(QStringLiteral("300"));
    });
    ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "on_actionPrint_to_Clipboard_triggered"));
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    for (const char* format : { "PNG", "image/png" }) {
        const QImage image = QImage::fromData(data->data(QLatin1String(format)), "PNG");
        // Both formats must decode as PNG at the typed size, with the header band added to the
        // height.
        EXPECT_EQ(image.size(), QSize(640, 300 + ComposedPicture::headerHeight)) << format;
    }
}
