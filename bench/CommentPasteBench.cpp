// Pasting into the print dialog's comment field, which keeps at most four laid-out lines by
// removing characters before the cursor: 10,000 and 100,000 characters (one line, or lines of
// 80), the cursor at the end of a short comment or in its middle. Peer in the same run:
// QTextEdit::setPlainText of the same text at the same width, laid out once.

#include "BenchApp.h"
#include "PrintDialog.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QTextCursor>
#include <QTextEdit>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

QtMessageHandler sPrevious = nullptr;

void warningsOnly(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg && sPrevious)
        sPrevious(type, context, message);
}

const QString comment = QStringLiteral("Bench 3\nrun 12");

// n characters of letters and blanks; with lines, a line feed after every 80.
QString pasted(int n, bool lines)
{
    QString text;
    text.reserve(n);
    for (int i = 0; i < n; ++i) {
        if (lines && i % 81 == 80)
            text += QLatin1Char('\n');
        else
            text += QChar(QLatin1Char(i % 7 == 6 ? ' ' : char('a' + i % 26)));
    }
    return text;
}

// Arguments: characters, lines of 80 (1) or one line (0), cursor in the middle (1) or at the
// end (0).
void BM_CommentPaste(benchmark::State& state)
{
    const QString text = pasted(int(state.range(0)), state.range(1) != 0);
    const int cursorAt = state.range(2) ? 4 : int(comment.size());
    for (auto _ : state) {
        PrintDialog dialog(nullptr, QSize(1119, 508), false, nullptr);
        dialog.show();
        QTextEdit* field = dialog.commentField();
        field->setPlainText(comment);
        QTextCursor cursor = field->textCursor();
        cursor.setPosition(cursorAt);
        field->setTextCursor(cursor);
        QApplication::processEvents();
        const auto start = std::chrono::steady_clock::now();
        field->insertPlainText(text);
        field->document()->documentLayout()->documentSize();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (PrintDialog::laidOutLines(*field->document()) > 4)
            state.SkipWithError("more than four lines remain");
    }
}

// The peer: the same text set into a text field of the comment's width and wrapping, laid out.
void BM_TextEditSetPlainText(benchmark::State& state)
{
    const QString text = pasted(int(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        PrintDialog dialog(nullptr, QSize(1119, 508), false, nullptr);
        QTextEdit field;
        field.setLineWrapMode(QTextEdit::WidgetWidth);
        field.setWordWrapMode(QTextOption::WrapAnywhere);
        field.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        field.setFixedSize(dialog.commentField()->size());
        field.show();
        QApplication::processEvents();
        const auto start = std::chrono::steady_clock::now();
        field.setPlainText(text);
        field.document()->documentLayout()->documentSize();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}

void arguments(benchmark::internal::Benchmark* bench)
{
    for (int n : { 10000, 100000 })
        for (int lines : { 0, 1 })
            for (int middle : { 0, 1 })
                bench->Args({ n, lines, middle });
}

} // namespace

BENCHMARK(BM_CommentPaste)->Apply(arguments)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextEditSetPlainText)
    ->ArgsProduct({ { 10000, 100000 }, { 0, 1 } })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return runBenchmarksInApplication<QApplication>(argc, argv, warningsOnly, &sPrevious);
}
